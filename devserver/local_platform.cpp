/*
 * Runs a local server: it opens a PlatformEngine on the configured database and segments file,
 * then starts a Server on top of it. start() builds the engine first and the server second, and
 * undoes both if either fails. The server is given a reference to the engine, so stop() always
 * destroys the server before the engine. Helper functions locate the data folder and the segments
 * file, and create a self-signed certificate pair when none exists.
 */
#include "local_platform.h"

#include "tds/tls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace devserver {

namespace {

// The mobile segments file: the environment's shared data folder first, then the places
// where the project's shared/ folder sits relative to a build or a working directory.
QString findSegmentsFile()
{
    // Candidates are tried in order and the first existing file wins, returned as an absolute
    // path. The result is empty when none exists.
    const QString name = QStringLiteral("mobile_segments.csv.gz");
    QStringList candidates;
    const QString shared = qEnvironmentVariable("TAVRINO_SHARED_DATA");
    if (!shared.isEmpty())
        candidates << QDir(shared).filePath(name);
    // applicationDirPath() needs a QCoreApplication, so the build-relative places are skipped
    // without one.
    if (QCoreApplication::instance()) {
        const QDir exe(QCoreApplication::applicationDirPath());
        candidates << exe.filePath(QStringLiteral("../../shared/data/") + name)
                   << exe.filePath(QStringLiteral("../../../shared/data/") + name)
                   << exe.filePath(QStringLiteral("../shared/data/") + name);
    }
    candidates << QDir::current().filePath(QStringLiteral("../shared/data/") + name)
               << QDir::current().filePath(QStringLiteral("shared/data/") + name);
    for (const QString& c : candidates) {
        if (QFileInfo(c).isFile())
            return QFileInfo(c).absoluteFilePath();
    }
    return {};
}

} // namespace

QString dataFolder(const QString& dbFile)
{
    // The folder of the database file, or a tavrino-devserver folder in the generic data location
    // when no file is given.
    if (!dbFile.isEmpty())
        return QFileInfo(dbFile).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tavrino-devserver");
}

std::optional<ServerCertificate> ensureServerCertificate(const QString& folder, QString* error)
{
    const QDir dir(folder);
    ServerCertificate files{dir.filePath(QStringLiteral("tavrino-devserver.crt")),
                            dir.filePath(QStringLiteral("tavrino-devserver.key"))};
    const bool haveCertificate = QFileInfo::exists(files.certificateFile);
    const bool haveKey = QFileInfo::exists(files.keyFile);
    if (haveCertificate && haveKey)
        return files;
    // A lone certificate or key is reported instead of being overwritten, because a new pair would
    // replace the existing file.
    if (haveCertificate != haveKey) {
        if (error)
            *error = QStringLiteral("%1 is there without %2; remove it to have a new pair made")
                         .arg(haveCertificate ? files.certificateFile : files.keyFile,
                              haveCertificate ? files.keyFile : files.certificateFile);
        return std::nullopt;
    }
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return std::nullopt;
    }
    // The pair is issued for this machine's host name. created marks a freshly written pair.
    if (!tds::writeSelfSignedCertificate(files.certificateFile, files.keyFile, {QSysInfo::machineHostName()}, error))
        return std::nullopt;
    files.created = true;
    return files;
}

LocalPlatform::LocalPlatform(LocalPlatformOptions options) : m_options(std::move(options)) {}

LocalPlatform::~LocalPlatform()
{
    stop();
}

bool LocalPlatform::start(QString* error)
{
    // Calling start() while running does nothing and reports success.
    if (m_server)
        return true;
    PlatformEngineOptions engineOptions;
    engineOptions.dbFile = m_options.dbFile;
    engineOptions.demo = m_options.demo;
    // With builtInSegments, no file is set. Otherwise an explicit path wins over the search.
    if (!m_options.builtInSegments)
        engineOptions.segmentsFile = m_options.segmentsFile.isEmpty() ? findSegmentsFile() : m_options.segmentsFile;
    m_engine = std::make_unique<PlatformEngine>(engineOptions);
    if (!m_engine->open(error)) {
        m_engine.reset();
        return false;
    }
    ServerOptions serverOptions;
    serverOptions.port = m_options.port;
    serverOptions.journalFile = m_options.journalFile;
    serverOptions.certificateFile = m_options.certificateFile;
    serverOptions.keyFile = m_options.keyFile;
    serverOptions.forceEncryption = m_options.forceEncryption;
    serverOptions.recordWire = m_options.recordWire;
    m_server = std::make_unique<Server>(*m_engine, serverOptions);
    if (!m_server->start(error)) {
        // The server is reset before the engine it refers to.
        m_server.reset();
        m_engine.reset();
        return false;
    }
    return true;
}

void LocalPlatform::stop()
{
    if (m_server)
        m_server->stop();
    m_server.reset();
    m_engine.reset();
}

quint16 LocalPlatform::port() const
{
    // Reports 0 when the server is not running.
    return m_server ? m_server->port() : 0;
}

PlatformEngine& LocalPlatform::engine()
{
    // Valid only between a successful start() and stop().
    Q_ASSERT(m_engine);
    return *m_engine;
}

Server& LocalPlatform::server()
{
    Q_ASSERT(m_server);
    return *m_server;
}

} // namespace devserver
