// tavrino-devserver: the local stand-in for the platform's SQL Server.
#include "local_platform.h"

#include "TavrinoVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Index 0 is the read end and index 1 the write end of the pipe that carries signals into the
// event loop; both stay -1 until pipe2 succeeds in main.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The handler only writes one byte, which is safe inside a signal handler. Quitting happens
    // later in the notifier's slot on the main thread, and the write's result is ignored because
    // nothing useful can be done with it here.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Fills in the certificate, made in the data folder when none is given; note says where it is.
bool setUpEncryption(const QCommandLineParser& parser, const QCommandLineOption& certOption,
                     const QCommandLineOption& keyOption, const QCommandLineOption& noEncryptionOption,
                     const QCommandLineOption& forceEncryptionOption, devserver::LocalPlatformOptions& options,
                     QString& note, QTextStream& err)
{
    // With --no-encryption, certificateFile and keyFile stay empty. Combining it with any TLS
    // option is a usage error: false makes main exit with 2.
    if (parser.isSet(noEncryptionOption)) {
        if (parser.isSet(certOption) || parser.isSet(keyOption) || parser.isSet(forceEncryptionOption)) {
            err << "tavrino-devserver: --no-encryption goes with none of --cert, --key, --force-encryption" << Qt::endl;
            return false;
        }
        note = QStringLiteral("TLS: off");
        return true;
    }
    // Recorded before the certificate is chosen, so it applies to a given certificate and to a
    // made one alike.
    options.forceEncryption = parser.isSet(forceEncryptionOption);
    if (parser.isSet(certOption) || parser.isSet(keyOption)) {
        // Only one of --cert and --key is rejected; when both are given, the paths are taken as
        // they stand.
        if (!parser.isSet(certOption) || !parser.isSet(keyOption)) {
            err << "tavrino-devserver: --cert and --key go together" << Qt::endl;
            return false;
        }
        options.certificateFile = parser.value(certOption);
        options.keyFile = parser.value(keyOption);
    } else {
        // Neither file was given. The data folder follows --db, so options.dbFile must already be
        // set when this runs.
        QString error;
        const std::optional<devserver::ServerCertificate> made =
            devserver::ensureServerCertificate(devserver::dataFolder(options.dbFile), &error);
        if (!made) {
            err << "tavrino-devserver: " << error << Qt::endl;
            return false;
        }
        options.certificateFile = made->certificateFile;
        options.keyFile = made->keyFile;
        // The first line of the note appears only when the certificate was just made; the += below
        // then adds the line with its path.
        if (made->created)
            note = QStringLiteral("made a self-signed certificate for TLS\n");
    }
    // The path is absolute, so the printed location holds whatever the working directory is.
    note += QStringLiteral("TLS certificate: ") + QFileInfo(options.certificateFile).absoluteFilePath()
            + (options.forceEncryption ? QStringLiteral(" (every session encrypted)") : QString());
    return true;
}

} // namespace

// Exit codes: 2 for command-line errors, 1 for start-up failures, otherwise the code the event
// loop returns.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrino-devserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRINO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local platform server: the platform database on SQLite behind a TDS 7.4 listener on 127.0.0.1."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The default is 1433, while --port 0 asks for a free port.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port (0 picks a free one)."),
                                        QStringLiteral("N"), QStringLiteral("1433"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite database file (default: in memory)."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Demo users, bulletin and history; deliver sends every second."));
    const QCommandLineOption journalOption(QStringLiteral("journal"),
                                           QStringLiteral("Append every statement received to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption certOption(
        QStringLiteral("cert"),
        QStringLiteral("PEM certificate for TLS (default: tavrino-devserver.crt in the data folder, made on first start)."),
        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("PEM private key of the --cert certificate."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption noEncryptionOption(QStringLiteral("no-encryption"),
                                                QStringLiteral("Offer no TLS: every session in clear text."));
    const QCommandLineOption forceEncryptionOption(
        QStringLiteral("force-encryption"),
        QStringLiteral("Encrypt every session; clients that cannot encrypt are turned away."));
    parser.addOptions({portOption, dbOption, demoOption, journalOption, certOption, keyOption,
                       noEncryptionOption, forceEncryptionOption});
    // process() exits the program itself on --help, --version or an unknown option.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool portOk = false;
    // toUInt rejects text and negative numbers. The range check catches numbers that fit a uint
    // but not a port, e.g. 70000.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "tavrino-devserver: bad port " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    // SIGINT/SIGTERM end the event loop through a pipe (the handler only writes a byte);
    // installed before the (slow) start so an early signal still stops cleanly.
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) {
        err << "tavrino-devserver: pipe failed" << Qt::endl;
        return 1;
    }
    // Watches the read end on the main thread; activated fires once a signal's byte has arrived.
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        // Drains the byte so the notifier does not fire again for it. quit() only makes exec()
        // return; the cleanup after it does the rest.
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    // Empty mask and no flags; SIGINT and SIGTERM share the one handler.
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    // Only these fields come from the command line; the segment and wire-recording fields keep
    // their defaults.
    devserver::LocalPlatformOptions options;
    options.port = quint16(port);
    options.dbFile = parser.value(dbOption);
    options.demo = parser.isSet(demoOption);
    options.journalFile = parser.value(journalOption);
    QString encryptionNote;
    // This must come after dbFile is set, because a made certificate goes in the folder derived
    // from it.
    if (!setUpEncryption(parser, certOption, keyOption, noEncryptionOption, forceEncryptionOption, options,
                         encryptionNote, err))
        return 2;
    devserver::LocalPlatform platform(options);
    QString error;
    if (!platform.start(&error)) {
        err << "tavrino-devserver: " << error << Qt::endl;
        return 1;
    }

    if (options.dbFile.isEmpty()) {
        err << "tavrino-devserver: warning: no --db file given; the database lives in memory and everything in it "
               "is lost when the server stops"
            << Qt::endl;
    }
    // The port the platform reports is printed, which matters when --port 0 was given.
    out << "listening on 127.0.0.1:" << platform.port() << Qt::endl;
    out << encryptionNote << Qt::endl;
    if (options.demo) {
        out << "demo logins (password Demo@2026): demo_admin, demo_user, demo_new" << Qt::endl;
    }

    // The demo delivers every second (abandoned batches are refunded in the same step);
    // without it, batches left incomplete for a day are still refunded, checked each minute.
    QTimer delivery;
    if (options.demo) {
        // The timer fires on the main thread and calls the engine directly, one step per second.
        QObject::connect(&delivery, &QTimer::timeout, &app, [&platform] { platform.engine().deliveryStep(); });
        delivery.start(1000);
    } else {
        // Without --demo the timer only refunds abandoned batches, once a minute.
        QObject::connect(&delivery, &QTimer::timeout, &app, [&platform] { platform.engine().refundAbandonedBatches(); });
        delivery.start(60000);
    }

    const int rc = app.exec();
    // The timer stops before the platform does, so no step runs against a stopped engine.
    delivery.stop();
    platform.stop();
    out << "stopped" << Qt::endl;
    return rc;
}
