// One client connection: a reader thread that joins packets into messages (and notices
// ATTENTION at once) and a worker thread that logs the client in and runs its requests
// in order. Blocking POSIX sockets; nothing here needs an event loop. When PRELOGIN
// settles on encryption, the reader carries out the TLS handshake (inside PRELOGIN
// packets) and then decrypts what arrives; the worker encrypts what it sends.
#pragma once

#include "engine.h"
#include "packet.h"
#include "prelogin.h"
#include "tds/server.h"
#include "tls.h"
#include "tokens.h"

#include <QHash>
#include <QLoggingCategory>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcTds)

namespace devserver::tds {

struct RpcCall;

// What a connection needs from the server that owns it.
class ConnectionHost
{
public:
    virtual ~ConnectionHost() = default;
    virtual Engine& engine() = 0;
    virtual const ServerOptions& options() const = 0;
    virtual bool refuseLogins() const = 0;
    virtual void journal(int connection, const QString& text) = 0;
    // The injected failure for this statement, if one is armed (it is then used up).
    virtual std::optional<ServerMessage> takeFailure(const QString& text) = 0;
    virtual std::chrono::milliseconds delayFor(const QString& text) = 0;
    // The server's TLS context; null when the server has no certificate.
    virtual const TlsContext* tls() const = 0;
    // Every chunk of bytes as it crossed the socket, for the wire record.
    virtual void recordWire(int connection, bool fromClient, const char* data, qsizetype size) = 0;
    // The rows a statement sends before its result stalls; 0 when it does not.
    virtual int rowsBeforeHold(const QString& text) = 0;
};

class Connection
{
public:
    Connection(ConnectionHost& host, int socket, int id);
    ~Connection(); // joins both threads and closes the socket

    void start();
    // From any thread: the socket stops working, both threads end soon.
    void shutdownSocket();
    // Like shutdownSocket, but the client sees a reset (RST), as when a server is killed.
    void resetSocket();
    void join();
    bool finished() const { return m_finished.load(); }
    int id() const { return m_id; }

    // Used by the reply sink while a request runs.
    bool cancelled() const { return m_cancel.load() || m_writer.failed(); }
    bool waitCancellable(std::chrono::milliseconds duration);
    MessageWriter& writer() { return m_writer; }
    Dialect dialect() const { return m_dialect; }

private:
    enum class State { Prelogin, Login, LoggedIn, Closing };
    // What the bytes on the socket are: TDS packets, the TLS handshake inside PRELOGIN
    // packets, TLS records carrying the LOGIN7 message only, or TLS records for good.
    enum class Link { Clear, Handshake, LoginOnly, Encrypted };

    void readLoop();
    bool receive(PacketReader& reader, const char* data, qsizetype size);
    int queueMessages(PacketReader& reader); // messages queued, or -1 when the stream is malformed
    bool continueHandshake(PacketReader& reader);
    void workLoop();
    bool takeMessage(Message& out);
    void handle(const Message& m);
    void handlePrelogin(const Message& m);
    void handleLogin(const Message& m);
    void handleBatch(const Message& m);
    void handleRpc(const Message& m);
    void handleTm(const Message& m);
    void acknowledgeAttention();
    bool rejectLogin(const QString& user, std::optional<MessageToken> first = {});

    // Runs one statement text through fault injection and the engine, writing into the
    // current reply. Returns false when the statement ended in an error.
    class ReplySink;
    bool runStatement(const QString& text, ReplySink& sink);
    void runRpcCall(const RpcCall& call, bool last);

    void sendTokens(const QByteArray& tokens); // one whole message
    bool sendRaw(const char* data, qsizetype size); // through TLS once the session is encrypted
    bool writeSocket(const char* data, qsizetype size);
    MessageToken errorToken(int number, int severity, const QString& text, int state = 1) const;

    ConnectionHost& m_host;
    int m_socket;
    int m_id;
    quint16 m_spid;
    State m_state = State::Prelogin;
    std::atomic<Link> m_link{Link::Clear};
    Link m_linkAfterHandshake = Link::Clear;
    std::unique_ptr<TlsSession> m_tls;
    std::atomic<bool> m_encryptWrites{false};
    Dialect m_dialect;
    MessageWriter m_writer;
    std::unique_ptr<EngineSession> m_session;
    QString m_user;

    // Prepared statements (sp_prepare/sp_prepexec): handle -> statement and declaration.
    struct Prepared
    {
        QString statement;
        QString declaration;
    };
    QHash<qint32, Prepared> m_prepared;
    qint32 m_nextHandle = 1;
    quint64 m_transaction = 0; // descriptor of the open transaction, 0 when none
    quint64 m_nextTransaction = 1;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Message> m_queue;
    bool m_closed = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::thread m_reader;
    std::thread m_worker;
};

} // namespace devserver::tds
