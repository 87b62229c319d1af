#include "local_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace devserver {

namespace {

// The mobile segments file: the environment's shared data folder first, then the places
// where the project's shared/ folder sits relative to a build or a working directory.
QString findSegmentsFile()
{
    const QString name = QStringLiteral("mobile_segments.csv.gz");
    QStringList candidates;
    const QString shared = qEnvironmentVariable("TAVRINO_SHARED_DATA");
    if (!shared.isEmpty())
        candidates << QDir(shared).filePath(name);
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

LocalPlatform::LocalPlatform(LocalPlatformOptions options) : m_options(std::move(options)) {}

LocalPlatform::~LocalPlatform()
{
    stop();
}

bool LocalPlatform::start(QString* error)
{
    if (m_server)
        return true;
    PlatformEngineOptions engineOptions;
    engineOptions.dbFile = m_options.dbFile;
    engineOptions.demo = m_options.demo;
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
    m_server = std::make_unique<Server>(*m_engine, serverOptions);
    if (!m_server->start(error)) {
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
    return m_server ? m_server->port() : 0;
}

PlatformEngine& LocalPlatform::engine()
{
    Q_ASSERT(m_engine);
    return *m_engine;
}

Server& LocalPlatform::server()
{
    Q_ASSERT(m_server);
    return *m_server;
}

} // namespace devserver
