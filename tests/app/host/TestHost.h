// Test host: fresh platforms, and link relays, for tests that cannot have them in their
// own process (the Windows build under Wine). A test connects to the host over TDS as the
// client does; its connection is its control line. "start" gives it a platform of its own
// (in memory, on a port of its own) that the later requests reach; "relay_start" a relay
// in front of a port. What a line started ends with the line.
//
// A request is one batch (TestHostProtocol.h). Operations:
//   start [demo]                      -> one row (port): the platform's port
//   sqlite_exec <sql>                 -> nothing, or an error
//   sqlite_query <sql>                -> one row per cell (row, col, cell); the cell typed:
//                                        "i:17", "d:1.5", "s:text", or NULL
//   delivery_step                     -> one row (changed): the messages that changed state
//   journal                           -> rows (entry, connection, text)
//   clear_journal | drop_connections | stop_listening | resume_listening
//   refuse_logins <0|1>
//   fail_next <pattern> <number> <message> <severity>
//   delay_statements <pattern> <milliseconds>
//   hold_results <pattern> <rows first>
//   relay_start <server port>         -> one row (port): the relay's port
//   relay_lose_reply <pattern> <nth> | relay_cut_before <pattern> <nth> | relay_hold <pattern>
//   relay_release | relay_close_links
//   relay_counts                      -> one row (lost, accepted)
// A text longer than a cell takes several rows of the same cell or entry, in order.
#pragma once

#include "devserver/engine.h"

namespace tavrino::test {

class TestHost : public devserver::Engine
{
public:
    std::unique_ptr<devserver::EngineSession> openSession(const QString& loginName, const QString& database) override;
};

} // namespace tavrino::test
