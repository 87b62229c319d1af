// Test host: fresh platforms for tests that cannot start the server in their own process
// (the Windows build under Wine). A test connects to the host over TDS as the client does;
// its connection is its control line: "start" gives it a platform of its own (in memory, on
// a port of its own), the later requests reach that platform's database, journal and
// faults, and the platform ends with the connection.
//
// A request is one batch (test_host_protocol.h). Operations:
//   start [demo]                        -> one row: the platform's port
//   sqlite_exec <sql>                   -> nothing, or an error
//   sqlite_query <sql>                  -> one row per cell (row, col, cell); the cell typed:
//                                          "i:17", "d:1.5", "s:text", or NULL
//   delivery_step                       -> one row: the messages that changed state
//   journal                             -> rows (entry, connection, text)
// A text longer than 4000 characters comes in pieces on consecutive rows of the same
// cell or entry.
//   clear_journal | drop_connections | stop_listening | resume_listening
//   refuse_logins <0|1>
//   fail_next <pattern> <number> <message> <severity>
//   delay_statements <pattern> <milliseconds>
//   hold_results <pattern> <rows first>
#pragma once

#include "engine.h"

namespace devserver {

class TestHost : public Engine
{
public:
    std::unique_ptr<EngineSession> openSession(const QString& loginName, const QString& database) override;
};

} // namespace devserver
