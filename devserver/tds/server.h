// TDS listener: accepts clients on 127.0.0.1, logs them in and hands their requests to an
// Engine. One accept thread plus one thread per connection; statements of one connection
// run in order. Also the support hooks: statement journal and fault injection.
#pragma once

#include "engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace devserver {

struct ServerOptions
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0; // 0 picks a free port
    QString login = QStringLiteral("sms_user");
    QString password = QStringLiteral("jzz_eikw@gwea588044");
    QString database = QStringLiteral("pushsms0718");
    QString journalFile; // every statement appended here too, when set: one line per statement,
                         // "<connection>\t<text>" with \\, \n, \r and \t escaped
    // PEM certificate and private key: when both are set the server offers TLS as SQL Server
    // does (the client's PRELOGIN chooses login-only or whole-session encryption).
    QString certificateFile;
    QString keyFile;
    bool forceEncryption = false; // every session encrypted; clients that cannot are turned away
    bool recordWire = false;      // keep every byte sent and received on each socket (tests)
};

// The bytes of one connection exactly as they crossed its socket (TLS records, not their content).
struct WireRecord
{
    int connection = 0;
    QByteArray fromClient;
    QByteArray toClient;
};

struct JournalEntry
{
    int connection = 0; // 1, 2, ... in order of accepted connections
    QString text;       // the statement text as the client sent it
};

class Server
{
public:
    Server(Engine& engine, ServerOptions options = {});
    ~Server();

    bool start(QString* error = nullptr); // binds and starts accepting
    void stop();                          // stops listening and closes every connection
    quint16 port() const;

    // Journal of every statement received, per connection, in order: SQL_BATCH text exactly as
    // sent; for RPC (sp_executesql, sp_prepexec, sp_execute, other procedures) the statement
    // after the parameters were put in as literals. Transaction-manager requests are not
    // statements and are not journaled. Thread-safe.
    std::vector<JournalEntry> journal() const;
    QStringList journalTexts() const; // texts only, all connections, in arrival order
    void clearJournal();

    // Fault injection, applied before a statement reaches the engine. Patterns are
    // QRegularExpression patterns, matched case-insensitively anywhere in the statement text
    // (as journaled; anchor with ^ and $ when needed).
    // The next matching statement is answered with this error (ERROR token + DONE with the
    // error bit) instead of running; each call arms one failure, used once, in call order.
    void failNext(const QString& pattern, int number, const QString& message, int severity = 16);
    // Matching statements wait this long before running; ATTENTION (a client time-out or
    // cancel) ends the wait. The same pattern again replaces the delay; zero removes it.
    void delayStatements(const QString& pattern, std::chrono::milliseconds delay);
    // Matching statements send this many rows of their result, then hold the rest until the
    // client cancels (ATTENTION) or goes away: a result that stalls in mid-stream. The same
    // pattern again replaces the count; zero removes the rule.
    void holdResults(const QString& pattern, int rowsFirst);
    // Resets every client connection (the listener stays); FreeTDS then reports the link dead.
    void dropAllConnections();
    // While set, every login is answered with error 18456 (existing sessions go on).
    void setRefuseLogins(bool refuse);
    void stopListening();  // connections stay, new ones are refused
    bool resumeListening(QString* error = nullptr); // same port again

    // What each connection sent and received on the wire, in order of connections; empty
    // unless ServerOptions::recordWire is set. Thread-safe.
    std::vector<WireRecord> wire() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace devserver
