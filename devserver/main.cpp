// tavrino-devserver: the local stand-in for the platform's SQL Server.
#include "local_platform.h"
#include "test_host.h"

#include "TavrinoVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The test host until a signal ends it.
int serveTests(QCoreApplication& app, quint16 port)
{
    devserver::TestHost host;
    devserver::ServerOptions options;
    options.port = port;
    devserver::Server server(host, options);
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "tavrino-devserver: " << error << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "listening on 127.0.0.1:" << server.port() << Qt::endl;
    out << "test host: each connection starts a fresh platform" << Qt::endl;
    const int rc = app.exec();
    server.stop();
    out << "stopped" << Qt::endl;
    return rc;
}

} // namespace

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
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port (0 picks a free one)."),
                                        QStringLiteral("N"), QStringLiteral("1433"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite database file (default: in memory)."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Demo users, bulletin and history; deliver sends every second."));
    const QCommandLineOption journalOption(QStringLiteral("journal"),
                                           QStringLiteral("Append every statement received to FILE."), QStringLiteral("FILE"));
    const QCommandLineOption testHostOption(
        QStringLiteral("test-host"),
        QStringLiteral("Serve tests run elsewhere (the Windows build under Wine): each connection gets a fresh "
                       "platform of its own."));
    parser.addOptions({portOption, dbOption, demoOption, journalOption, testHostOption});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool portOk = false;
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
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    if (parser.isSet(testHostOption))
        return serveTests(app, quint16(port));

    devserver::LocalPlatformOptions options;
    options.port = quint16(port);
    options.dbFile = parser.value(dbOption);
    options.demo = parser.isSet(demoOption);
    options.journalFile = parser.value(journalOption);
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
    out << "listening on 127.0.0.1:" << platform.port() << Qt::endl;
    if (options.demo) {
        out << "demo logins (password Demo@2026): demo_admin, demo_user, demo_new" << Qt::endl;
    }

    // The demo delivers every second (abandoned batches are refunded in the same step);
    // without it, batches left incomplete for a day are still refunded, checked each minute.
    QTimer delivery;
    if (options.demo) {
        QObject::connect(&delivery, &QTimer::timeout, &app, [&platform] { platform.engine().deliveryStep(); });
        delivery.start(1000);
    } else {
        QObject::connect(&delivery, &QTimer::timeout, &app, [&platform] { platform.engine().refundAbandonedBatches(); });
        delivery.start(60000);
    }

    const int rc = app.exec();
    delivery.stop();
    platform.stop();
    out << "stopped" << Qt::endl;
    return rc;
}
