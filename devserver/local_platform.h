// The local platform in one object: the SQLite engine with the server's tables and
// procedures behind a TDS listener on 127.0.0.1. Used by the executable and started
// in-process by the integration and GUI tests (its threads do not need the caller's
// event loop, so a client blocked in an ODBC call is still answered).
#pragma once

#include "engine/platform_engine.h"
#include "tds/server.h"

#include <QString>

#include <memory>
#include <optional>

namespace devserver {

struct LocalPlatformOptions
{
    quint16 port = 0;      // 0 picks a free port
    QString dbFile;        // empty: in memory
    bool demo = false;     // demo users, bulletin, history
    QString journalFile;   // empty: journal kept in memory only
    QString segmentsFile;  // mobile segments CSV (gz); empty: looked up beside the project, else built-in table
    bool builtInSegments = false; // the small built-in segment table only: a quick start for tests
    QString certificateFile;      // PEM certificate and key: the server offers TLS (see ServerOptions)
    QString keyFile;
    bool forceEncryption = false;
    bool recordWire = false;
};

// The server's own certificate when none is given: tavrino-devserver.crt and .key in the data
// folder, made there on first start.
struct ServerCertificate
{
    QString certificateFile;
    QString keyFile;
    bool created = false; // made just now
};
// The data folder: the database file's folder, or the per-user data folder of the server
// when the database lives in memory.
QString dataFolder(const QString& dbFile);
// Uses the certificate and key in the folder, or makes them (folder too) when neither exists.
std::optional<ServerCertificate> ensureServerCertificate(const QString& folder, QString* error);

class LocalPlatform
{
public:
    explicit LocalPlatform(LocalPlatformOptions options = {});
    ~LocalPlatform();

    bool start(QString* error = nullptr);
    void stop();

    quint16 port() const;
    PlatformEngine& engine();
    Server& server();

private:
    LocalPlatformOptions m_options;
    std::unique_ptr<PlatformEngine> m_engine;
    std::unique_ptr<Server> m_server;
};

} // namespace devserver
