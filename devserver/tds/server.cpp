/*
 * Runs a TCP listener on a background thread that accepts clients and creates one Connection per
 * socket, while Impl is the ConnectionHost those connections call back into for the engine,
 * options, journal, fault rules, TLS context and wire recording. Server::start opens the journal
 * file and loads TLS before listen binds and spawns the accept thread. stop reverses this: it
 * wakes and joins the accept thread, then shuts down and destroys the remaining connections.
 * Connections, journal, fault rules and wire records each have their own mutex, and the
 * refuse-logins flag is atomic. The accept loop also reaps finished connections on every pass of
 * its one-second poll.
 */
#include "tds/server.h"

#include "connection.h"
#include "tls.h"

#include <QFile>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devserver {

using tds::Connection;

namespace {

// A one-shot failure: takeFailure hands out message for the first statement that matches and
// erases the rule.
struct FailRule
{
    QRegularExpression pattern;
    ServerMessage message;
};

// source keeps the pattern text so that a later delayStatements call with the same text can find
// and replace this rule.
struct DelayRule
{
    QString source;
    QRegularExpression pattern;
    std::chrono::milliseconds delay;
};

// Same shape as DelayRule; rowsFirst is always positive, because holdResults stores no rule for
// zero.
struct HoldRule
{
    QString source;
    QRegularExpression pattern;
    int rowsFirst;
};

QRegularExpression compile(const QString& pattern)
{
    // Dot matches newlines too, so a pattern such as insert.*values also matches a statement split
    // over several lines.
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// One journal line: newlines, tabs and backslashes escaped.
QString escapeForJournal(const QString& text)
{
    QString out;
    // The extra 8 leaves room for a few escapes before the string has to grow.
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        // Backslashes are doubled so that a literal backslash-n in a statement (written as \\n)
        // stays distinct from an escaped newline (written as \n).
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// Connection threads call the overrides concurrently, so each one that reads shared state takes
// the mutex for that state.
struct Server::Impl final : tds::ConnectionHost
{
    Impl(Engine& e, ServerOptions o) : m_engine(e), m_options(std::move(o)) {}

    Engine& engine() override { return m_engine; }
    const ServerOptions& options() const override { return m_options; }
    bool refuseLogins() const override { return m_refuseLogins.load(); }

    // The in-memory list grows until clearJournal is called. The file line is written and flushed
    // under the same lock, so lines from different connections never interleave and the file keeps
    // the same order as m_journal.
    void journal(int connection, const QString& text) override
    {
        std::lock_guard lock(m_journalMutex);
        m_journal.push_back({connection, text});
        if (m_journalFile.isOpen()) {
            m_journalFile.write(QString::number(connection).toUtf8() + '\t' + escapeForJournal(text).toUtf8() + '\n');
            m_journalFile.flush();
        }
    }

    // Rules are scanned in the order they were armed, and only the first match is consumed. Two
    // failNext calls with the same pattern therefore fail two successive matching statements.
    // Returns nullopt when nothing matches.
    std::optional<ServerMessage> takeFailure(const QString& text) override
    {
        std::lock_guard lock(m_faultMutex);
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
            if (it->pattern.match(text).hasMatch()) {
                ServerMessage msg = it->message;
                m_failures.erase(it);
                return msg;
            }
        }
        return std::nullopt;
    }

    const tds::TlsContext* tls() const override { return m_tls.get(); }

    // Returns before locking when recording is off. The record for a connection id is created with
    // its first bytes, and the map ordering is what gives wire() its ascending id order.
    void recordWire(int connection, bool fromClient, const char* data, qsizetype size) override
    {
        if (!m_options.recordWire)
            return;
        std::lock_guard lock(m_wireMutex);
        WireRecord& record = m_wire[connection];
        record.connection = connection;
        (fromClient ? record.fromClient : record.toClient).append(data, size);
    }

    // The first matching rule wins. Because delayStatements removes a rule and appends its
    // replacement, a replaced rule moves to the end of the list. A result of 0 means no wait.
    std::chrono::milliseconds delayFor(const QString& text) override
    {
        std::lock_guard lock(m_faultMutex);
        for (const DelayRule& rule : m_delays) {
            if (rule.pattern.match(text).hasMatch())
                return rule.delay;
        }
        return std::chrono::milliseconds(0);
    }

    // The first matching rule wins; 0 means the results are not held.
    int rowsBeforeHold(const QString& text) override
    {
        std::lock_guard lock(m_faultMutex);
        for (const HoldRule& rule : m_holds) {
            if (rule.pattern.match(text).hasMatch())
                return rule.rowsFirst;
        }
        return 0;
    }

    // Binds IPv4 only, and an empty host falls back to loopback. With m_port 0 the kernel picks a
    // port; getsockname reads it back into m_port, so a later resumeListening binds that same port
    // again.
    bool listen(QString* error)
    {
        // The message uses errno, so this must run right after the failing call; the bad-address
        // case sets EINVAL itself. Closing here leaves m_listenFd at -1 after any failure.
        auto fail = [&](const QString& what) {
            if (error)
                *error = QStringLiteral("%1 %2:%3: %4").arg(what, m_options.host).arg(m_port).arg(QString::fromLocal8Bit(std::strerror(errno)));
            if (m_listenFd >= 0)
                ::close(m_listenFd);
            m_listenFd = -1;
            return false;
        };
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_port);
        const QByteArray host = m_options.host.isEmpty() ? QByteArray("127.0.0.1") : m_options.host.toLatin1();
        if (::inet_pton(AF_INET, host.constData(), &addr.sin_addr) != 1) {
            errno = EINVAL;
            return fail(QStringLiteral("bad address"));
        }
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listenFd < 0)
            return fail(QStringLiteral("socket"));
        const int one = 1;
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return fail(QStringLiteral("cannot bind"));
        if (::listen(m_listenFd, 128) != 0)
            return fail(QStringLiteral("cannot listen on"));
        socklen_t len = sizeof addr;
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // stopAccepting writes a byte into this pipe to break the accept thread out of poll.
        if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
            return fail(QStringLiteral("pipe for"));
        // The thread starts last, only once every descriptor it polls is valid.
        m_acceptThread = std::thread([this] { acceptLoop(); });
        return true;
    }

    // Does nothing when no accept thread is running, so stop after stopListening is harmless. The
    // descriptors are closed only after the join, so the thread never polls a closed descriptor.
    void stopAccepting()
    {
        if (!m_acceptThread.joinable())
            return;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &byte, 1);
        m_acceptThread.join();
        ::close(m_wakePipe[0]);
        ::close(m_wakePipe[1]);
        ::close(m_listenFd);
        m_listenFd = -1;
    }

    void acceptLoop()
    {
        for (;;) {
            pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
            // The 1000 ms time-out makes reapFinished run at least once a second, even when no
            // client connects.
            const int n = ::poll(fds, 2, 1000);
            if (n < 0 && errno != EINTR)
                break;
            // Any event on the wake pipe ends the loop. This is checked before accepting, so a
            // stop wins over pending clients.
            if (fds[1].revents)
                break;
            reapFinished();
            // A time-out (0), EINTR (-1) or wake-free pass without a pending client skips the
            // accept.
            if (n <= 0 || !(fds[0].revents & POLLIN))
                continue;
            const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(m_connectionsMutex);
            // Pre-increment makes the first connection id 1, matching JournalEntry's numbering.
            auto connection = std::make_unique<Connection>(*this, client, ++m_nextConnectionId);
            connection->start();
            m_connections.push_back(std::move(connection));
        }
    }

    void reapFinished()
    {
        std::list<std::unique_ptr<Connection>> done;
        {
            std::lock_guard lock(m_connectionsMutex);
            // Only finished connections move out under the lock. Those still running stay in the
            // list, in accept order.
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                if ((*it)->finished()) {
                    done.push_back(std::move(*it));
                    it = m_connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Destroyed outside the lock: each joins its threads.
    }

    void closeConnections()
    {
        std::list<std::unique_ptr<Connection>> all;
        {
            std::lock_guard lock(m_connectionsMutex);
            // Swapping empties m_connections under the lock, so the lock is not held while threads
            // are joined.
            all.swap(m_connections);
        }
        // Every socket is shut down before any destructor joins, so all connection threads wake
        // together instead of one at a time.
        for (auto& c : all)
            c->shutdownSocket();
        all.clear(); // joins
    }

    void dropConnections()
    {
        std::lock_guard lock(m_connectionsMutex);
        // Only the sockets are reset here. The Connection objects stay in the list until
        // reapFinished sees them finished.
        for (auto& c : m_connections)
            c->resetSocket();
    }

    Engine& m_engine;
    ServerOptions m_options;
    // Holds the configured port until listen succeeds, then the port actually bound.
    quint16 m_port = 0;
    bool m_started = false;
    int m_listenFd = -1;
    // Index 0 is the read end polled by acceptLoop; index 1 is the write end used by
    // stopAccepting.
    int m_wakePipe[2] = {-1, -1};
    std::thread m_acceptThread;

    std::mutex m_connectionsMutex;
    std::list<std::unique_ptr<Connection>> m_connections;
    int m_nextConnectionId = 0;

    mutable std::mutex m_journalMutex;
    std::vector<JournalEntry> m_journal;
    // Open only when ServerOptions::journalFile is set; journal() writes to it only while it is
    // open.
    QFile m_journalFile;

    std::mutex m_faultMutex;
    std::vector<FailRule> m_failures;
    std::vector<DelayRule> m_delays;
    std::vector<HoldRule> m_holds;
    // Atomic so that connection threads can read it through refuseLogins without a lock.
    std::atomic<bool> m_refuseLogins{false};

    std::unique_ptr<tds::TlsContext> m_tls;
    mutable std::mutex m_wireMutex;
    std::map<int, WireRecord> m_wire;
};

Server::Server(Engine& engine, ServerOptions options) : d(std::make_unique<Impl>(engine, std::move(options)))
{
    d->m_port = d->m_options.port;
}

Server::~Server()
{
    stop();
}

// Calling this again after a successful start returns true and does nothing. The journal opens in
// append mode, so lines from earlier runs are kept.
bool Server::start(QString* error)
{
    if (d->m_started)
        return true;
    if (!d->m_options.journalFile.isEmpty()) {
        d->m_journalFile.setFileName(d->m_options.journalFile);
        if (!d->m_journalFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (error)
                *error = QStringLiteral("cannot open the journal %1: %2").arg(d->m_options.journalFile, d->m_journalFile.errorString());
            return false;
        }
    }
    const ServerOptions& o = d->m_options;
    // TLS is set up only when both files are given; exactly one of them is an error.
    if (!o.certificateFile.isEmpty() || !o.keyFile.isEmpty()) {
        if (o.certificateFile.isEmpty() || o.keyFile.isEmpty()) {
            if (error)
                *error = QStringLiteral("TLS needs both a certificate and its key");
            return false;
        }
        // A null result means loading failed; load has already filled error.
        d->m_tls = tds::TlsContext::load(o.certificateFile, o.keyFile, error);
        if (!d->m_tls)
            return false;
    }
    if (!d->listen(error))
        return false;
    d->m_started = true;
    return true;
}

void Server::stop()
{
    if (!d->m_started)
        return;
    d->stopAccepting();
    d->closeConnections();
    // Closed under the journal lock so no journal() call can be writing to the file at the same
    // moment.
    std::lock_guard lock(d->m_journalMutex);
    d->m_journalFile.close();
    d->m_started = false;
}

quint16 Server::port() const
{
    return d->m_port;
}

std::vector<JournalEntry> Server::journal() const
{
    std::lock_guard lock(d->m_journalMutex);
    return d->m_journal;
}

QStringList Server::journalTexts() const
{
    std::lock_guard lock(d->m_journalMutex);
    QStringList texts;
    texts.reserve(qsizetype(d->m_journal.size()));
    for (const JournalEntry& e : d->m_journal)
        texts.append(e.text);
    return texts;
}

void Server::clearJournal()
{
    std::lock_guard lock(d->m_journalMutex);
    d->m_journal.clear();
}

void Server::failNext(const QString& pattern, int number, const QString& message, int severity)
{
    ServerMessage msg;
    msg.number = number;
    msg.severity = severity;
    msg.text = message;
    std::lock_guard lock(d->m_faultMutex);
    // Appended, so among rules that match the same statement, the earliest armed is used first.
    d->m_failures.push_back({compile(pattern), msg});
}

void Server::delayStatements(const QString& pattern, std::chrono::milliseconds delay)
{
    std::lock_guard lock(d->m_faultMutex);
    auto& rules = d->m_delays;
    // Rules are removed by exact text equality of the source, not by regex equivalence: "^x" and
    // "^X" are separate rules.
    rules.erase(std::remove_if(rules.begin(), rules.end(), [&](const DelayRule& r) { return r.source == pattern; }), rules.end());
    // Zero or a negative delay only removes the rule.
    if (delay.count() > 0)
        rules.push_back({pattern, compile(pattern), delay});
}

void Server::holdResults(const QString& pattern, int rowsFirst)
{
    std::lock_guard lock(d->m_faultMutex);
    auto& rules = d->m_holds;
    rules.erase(std::remove_if(rules.begin(), rules.end(), [&](const HoldRule& r) { return r.source == pattern; }), rules.end());
    // Zero or a negative count only removes the rule.
    if (rowsFirst > 0)
        rules.push_back({pattern, compile(pattern), rowsFirst});
}

void Server::dropAllConnections()
{
    d->dropConnections();
}

std::vector<WireRecord> Server::wire() const
{
    std::lock_guard lock(d->m_wireMutex);
    std::vector<WireRecord> records;
    // Copied out under the lock, in ascending connection id order.
    for (const auto& [id, record] : d->m_wire)
        records.push_back(record);
    return records;
}

void Server::setRefuseLogins(bool refuse)
{
    d->m_refuseLogins = refuse;
}

void Server::stopListening()
{
    // m_started stays true and connections keep running; only the accept thread and the listening
    // socket go.
    if (d->m_started)
        d->stopAccepting();
}

bool Server::resumeListening(QString* error)
{
    // If the server was never started, this does a full start, journal and TLS included.
    if (!d->m_started)
        return start(error);
    // A running accept thread means the server is already listening.
    if (d->m_acceptThread.joinable())
        return true;
    // Rebinds m_port, which after the first listen holds the real port, not 0.
    return d->listen(error);
}

} // namespace devserver
