// The local platform in one object: the SQLite engine with the server's tables and
// procedures behind a TDS listener on 127.0.0.1. Used by the executable and started
// in-process by the integration and GUI tests (its threads do not need the caller's
// event loop, so a client blocked in an ODBC call is still answered).
#pragma once

#include "engine/platform_engine.h"
#include "tds/server.h"

#include <QString>

#include <memory>

namespace devserver {

struct LocalPlatformOptions
{
    quint16 port = 0;      // 0 picks a free port
    QString dbFile;        // empty: in memory
    bool demo = false;     // demo users, bulletin, history
    QString journalFile;   // empty: journal kept in memory only
    QString segmentsFile;  // mobile segments CSV (gz); empty: looked up beside the project, else built-in table
    bool builtInSegments = false; // the small built-in segment table only: a quick start for tests
};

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
