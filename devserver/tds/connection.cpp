/*
 * Serves one TDS client connection with two threads: a reader that pulls bytes off the socket,
 * strips TLS when the link calls for it and queues whole messages, and a worker that takes those
 * messages in order and answers them. The reader also drives the TLS handshake carried inside
 * PRELOGIN packets, and it raises the cancel flag the moment an Attention message arrives, so a
 * request that is still running can stop early. The worker moves through the prelogin, login and
 * logged-in states and turns SQL batches, RPC calls and transaction-manager requests into engine
 * calls; ReplySink turns the engine's results into tokens for the packet writer. Both threads
 * share the message queue, the closed and cancel flags and the condition variable, all guarded by
 * m_mutex.
 */
#include "connection.h"

#include "login7.h"
#include "prelogin.h"
#include "requests.h"

#include <QStringList>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// With QtWarningMsg as the default level, the "connection closed" warnings in this file are
// printed without the category having to be enabled.
Q_LOGGING_CATEGORY(lcTds, "tavrino.tds", QtWarningMsg)

namespace devserver::tds {

namespace {

const QString kServerName = QStringLiteral("TAVRINO");

// Picks the highest version the server knows that does not exceed the client's. Anything below
// 0x72000000 becomes 7.1, and that includes versions below 7.1, which handleLogin then refuses.
quint32 negotiatedVersion(quint32 client)
{
    if (client >= TdsVersion::V7_4)
        return TdsVersion::V7_4;
    if (client >= TdsVersion::V7_3B)
        return TdsVersion::V7_3B;
    if (client >= TdsVersion::V7_3A)
        return TdsVersion::V7_3A;
    if (client >= 0x72000000)
        return TdsVersion::V7_2;
    return TdsVersion::V7_1;
}

// Calls made by well-known id carry no name, so the id is mapped to the procedure's name and both
// forms reach the same dispatch. An unknown id gives "proc id N", which ends up in the EXEC
// fallback of runRpcCall.
QString procedureName(const RpcCall& call)
{
    if (call.procName.isEmpty()) {
        switch (call.procId) {
        case ProcId::CursorOpen: return QStringLiteral("sp_cursoropen");
        case ProcId::CursorFetch: return QStringLiteral("sp_cursorfetch");
        case ProcId::CursorOption: return QStringLiteral("sp_cursoroption");
        case ProcId::CursorClose: return QStringLiteral("sp_cursorclose");
        case ProcId::ExecuteSql: return QStringLiteral("sp_executesql");
        case ProcId::Prepare: return QStringLiteral("sp_prepare");
        case ProcId::Execute: return QStringLiteral("sp_execute");
        case ProcId::PrepExec: return QStringLiteral("sp_prepexec");
        case ProcId::Unprepare: return QStringLiteral("sp_unprepare");
        default: return QStringLiteral("proc id %1").arg(call.procId);
        }
    }
    return call.procName;
}

// "master.dbo.sp_executesql" and "sp_executesql" alike.
QString bareName(const QString& name)
{
    // Keeps only the text after the last dot and lowercases it, e.g. "Master.DBO.SP_ExecuteSQL"
    // becomes "sp_executesql".
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot >= 0 ? name.mid(dot + 1) : name).toLower();
}

} // namespace

// Turns what the engine reports into tokens of the current reply. The DONE of a statement
// is held back until the next token shows whether more follows (the MORE bit).
class Connection::ReplySink final : public ResultSink
{
public:
    enum class Mode { Batch, Rpc };

    ReplySink(Connection& c, Mode mode) : m_c(c), m_mode(mode) {}

    // A new result first sends the held DONE of the previous statement with MORE set. It then
    // keeps the column types, because encodeEngineRow needs them for every row that follows.
    void beginResult(const std::vector<ColumnInfo>& columns) override
    {
        if (m_c.cancelled())
            return;
        flushPending();
        m_types.clear();
        for (const ColumnInfo& col : columns)
            m_types.push_back(col.type);
        m_scratch.clear();
        encodeColMetadata(m_scratch, resultColumnsFor(columns), m_c.dialect());
        m_c.writer().append(m_scratch);
    }

    void row(const std::vector<SqlValue>& values) override
    {
        if (m_c.cancelled())
            return;
        m_scratch.resize(0); // unlike clear(), keeps the buffer for the next row
        encodeEngineRow(m_scratch, m_types, values);
        m_c.writer().append(m_scratch);
        // Test hold: when the count reaches holdAfter's value, the packets written so far go out
        // and the engine's row call blocks until a cancel or a close, up to 24 hours. A client
        // therefore sees a partial result. With 0 this never triggers, because the count is at
        // least 1 when it is compared.
        if (++m_rowsSent == m_rowsBeforeHold) {
            m_c.writer().sendPending();
            m_c.waitCancellable(std::chrono::hours(24));
        }
    }

    // The result stalls after this many rows (0: it does not).
    void holdAfter(int rows) { m_rowsBeforeHold = rows; }

    // rowCount below zero means "no count", so the Count bit stays clear. curCmd depends on
    // whether the statement produced columns, and m_types is cleared so that the next statement
    // without a result gets 0. The DONE is held rather than written, because MORE is still
    // unknown.
    void statementDone(qint64 rowCount) override
    {
        if (m_c.cancelled())
            return;
        flushPending();
        DoneToken d;
        d.token = m_mode == Mode::Batch ? TokenType::Done : TokenType::DoneInProc;
        d.curCmd = m_types.empty() ? 0 : 0xC1;
        if (rowCount >= 0) {
            d.status |= DoneStatus::Count;
            d.rowCount = quint64(rowCount);
        }
        if (m_errorOpen)
            d.status |= DoneStatus::Error;
        m_errorOpen = false;
        m_types.clear();
        m_pending = d;
    }

    // RETURNSTATUS is written at once, while its DONEPROC is held like a statement DONE, so a
    // later token can still set MORE on it.
    void procedureDone(int returnStatus) override
    {
        if (m_c.cancelled())
            return;
        flushPending();
        m_scratch.clear();
        encodeReturnStatus(m_scratch, returnStatus);
        m_c.writer().append(m_scratch);
        DoneToken d;
        d.token = TokenType::DoneProc;
        if (m_errorOpen)
            d.status |= DoneStatus::Error;
        m_errorOpen = false;
        m_pending = d;
    }

    // A severity of 11 or more counts as an error. It marks the next DONE with Error and the whole
    // request as failed. The severity is clamped to fit the token byte, e.g. 30 is sent as 25.
    void message(const ServerMessage& msg) override
    {
        if (m_c.cancelled())
            return;
        flushPending();
        MessageToken t;
        t.isError = msg.severity >= 11;
        t.number = msg.number;
        t.state = quint8(msg.state);
        t.severity = quint8(std::clamp(msg.severity, 0, 25));
        t.text = msg.text;
        t.server = kServerName;
        t.procedure = msg.procedure;
        t.line = msg.line;
        m_scratch.clear();
        encodeMessage(m_scratch, t, m_c.dialect());
        m_c.writer().append(m_scratch);
        if (t.isError) {
            m_errorOpen = true;
            m_anyError = true;
        }
    }

    // Returns true when the whole duration passed with no cancel and no close, and false as soon
    // as either happens.
    bool wait(std::chrono::milliseconds duration) override { return m_c.waitCancellable(duration); }
    bool cancelled() const override { return m_c.cancelled(); }

    bool anyError() const { return m_anyError; }

    // Ends a SQL batch: the last DONE goes out without MORE.
    void finishBatch()
    {
        // Order of the final DONE: a cancel gives an error DONE; an open error flushes the held
        // DONE with MORE and then adds an error DONE; otherwise the held DONE goes out without
        // MORE.
        if (m_c.cancelled()) {
            // The request was cancelled: close the interrupted reply with an error DONE.
            flushPending();
            writeDone(TokenType::Done, DoneStatus::Error, 0);
            return;
        }
        if (m_errorOpen) {
            flushPending();
            writeDone(m_mode == Mode::Batch ? TokenType::Done : TokenType::DoneInProc, DoneStatus::Error, 0);
            m_errorOpen = false;
            return;
        }
        if (m_pending) {
            m_pending->status &= ~DoneStatus::More;
            m_scratch.clear();
            encodeDone(m_scratch, *m_pending, m_c.dialect());
            m_c.writer().append(m_scratch);
            m_pending.reset();
            return;
        }
        // The engine reported nothing, so a bare DONE still closes the reply.
        writeDone(TokenType::Done, 0, 0);
    }

    // Ends one RPC call: its statements' DONEINPROCs, RETURNSTATUS, RETURNVALUEs, DONEPROC.
    void finishRpc(const std::vector<ReturnValueToken>& returnValues, bool more)
    {
        // After a cancel the held DONE is dropped and the call ends in an error DONEPROC. The
        // return status and the return values are sent only when no error came up at any time in
        // this sink, so a failed sp_prepexec returns no handle. MORE on the DONEPROC tells the
        // client that further calls of the same message follow.
        const bool cancelled = m_c.cancelled();
        if (!cancelled) {
            if (m_errorOpen) {
                flushPending();
                writeDone(TokenType::DoneInProc, DoneStatus::Error | DoneStatus::More, 0);
                m_errorOpen = false;
            }
            flushPending();
        } else {
            m_pending.reset();
        }
        const bool failed = m_anyError || cancelled;
        if (!failed) {
            m_scratch.clear();
            encodeReturnStatus(m_scratch, 0);
            for (const ReturnValueToken& rv : returnValues)
                encodeReturnValue(m_scratch, rv, m_c.dialect());
            m_c.writer().append(m_scratch);
        }
        writeDone(TokenType::DoneProc, quint16((failed ? DoneStatus::Error : 0) | (more ? DoneStatus::More : 0)), 0);
    }

private:
    // Called only when another token is about to follow, which is why it always sets MORE.
    void flushPending()
    {
        if (!m_pending)
            return;
        m_pending->status |= DoneStatus::More;
        m_scratch.clear();
        encodeDone(m_scratch, *m_pending, m_c.dialect());
        m_c.writer().append(m_scratch);
        m_pending.reset();
    }

    void writeDone(quint8 token, quint16 status, quint64 rows)
    {
        DoneToken d;
        d.token = token;
        d.status = status;
        d.rowCount = rows;
        m_scratch.clear();
        encodeDone(m_scratch, d, m_c.dialect());
        m_c.writer().append(m_scratch);
    }

    Connection& m_c;
    Mode m_mode;
    std::vector<SqlType> m_types;
    std::optional<DoneToken> m_pending;
    int m_rowsSent = 0;
    int m_rowsBeforeHold = 0;
    bool m_errorOpen = false; // an error since the last DONE
    bool m_anyError = false;
    QByteArray m_scratch;
};

// The spid is 50 + id mod 30000, which stays within 50..30049, e.g. id 30001 gives 51. The writer
// gets the same value for its packet headers, and it sends through sendRaw, so TLS applies to
// every reply.
Connection::Connection(ConnectionHost& host, int socket, int id)
    : m_host(host)
    , m_socket(socket)
    , m_id(id)
    , m_spid(quint16(50 + id % 30000))
    , m_writer([this](const char* data, qsizetype size) { return sendRaw(data, size); }, kDefaultPacketSize,
               quint16(50 + id % 30000))
{
}

// The shutdown wakes both threads (recv returns, and waits see m_closed) before the join. The
// descriptor is closed last, so no thread still uses it.
Connection::~Connection()
{
    shutdownSocket();
    join();
    if (m_socket >= 0)
        ::close(m_socket);
}

// Both threads capture this, so the object must outlive them; the destructor ensures that by
// joining them.
void Connection::start()
{
    m_reader = std::thread([this] { readLoop(); });
    m_worker = std::thread([this] { workLoop(); });
}

// Setting cancel as well lets a worker that is held in waitCancellable, or in a stalled row,
// return at once; takeMessage then returns false.
void Connection::shutdownSocket()
{
    ::shutdown(m_socket, SHUT_RDWR);
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_cancel = true;
    m_cv.notify_all();
}

// A linger time of zero plus disconnecting makes the peer see a reset instead of an orderly close.
void Connection::resetSocket()
{
    // Connecting a TCP socket to AF_UNSPEC drops the connection with a reset.
    linger l{1, 0};
    ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(m_socket, &unspecified, sizeof unspecified);
    shutdownSocket();
}

void Connection::join()
{
    if (m_reader.joinable())
        m_reader.join();
    if (m_worker.joinable())
        m_worker.join();
}

bool Connection::sendRaw(const char* data, qsizetype size)
{
    // m_encryptWrites becomes true only after a full-protection handshake; with login-only
    // protection, writes stay in clear text.
    if (!m_encryptWrites.load())
        return writeSocket(data, size);
    QByteArray records;
    if (!m_tls->encrypt(data, size, records)) {
        qCWarning(lcTds) << "connection" << m_id << "closed: TLS:" << m_tls->errorString();
        return false;
    }
    return writeSocket(records.constData(), records.size());
}

bool Connection::writeSocket(const char* data, qsizetype size)
{
    // The bytes are recorded as they go on the wire, that is, after encryption.
    m_host.recordWire(m_id, false, data, size);
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE. Partial sends are
        // resumed, EINTR is retried and any other error fails the write.
        const ssize_t n = ::send(m_socket, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void Connection::readLoop()
{
    PacketReader reader;
    char buffer[64 * 1024];
    for (;;) {
        // Zero means the peer closed the connection and a negative value is an error; both end the
        // loop, after which the closed state is published for the worker.
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        m_host.recordWire(m_id, true, buffer, n);
        if (!receive(reader, buffer, n))
            break;
    }
    ::shutdown(m_socket, SHUT_RDWR);
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_cancel = true;
    m_cv.notify_all();
}

// Takes bytes from the socket as the link has them now; false when the connection must end.
bool Connection::receive(PacketReader& reader, const char* data, qsizetype size)
{
    // The link is read once per chunk, so the whole chunk is handled in the state it had when it
    // arrived.
    const Link link = m_link.load();
    if (link == Link::Clear) {
        reader.feed(data, size);
        return queueMessages(reader) >= 0;
    }
    if (link == Link::Handshake) {
        reader.feed(data, size);
        return continueHandshake(reader);
    }
    QByteArray plain;
    if (!m_tls->decrypt(data, size, plain)) {
        qCWarning(lcTds) << "connection" << m_id << "closed: TLS:" << m_tls->errorString();
        return false;
    }
    reader.feed(plain);
    const int queued = queueMessages(reader);
    // Only the LOGIN7 message was encrypted: what follows it comes in clear text.
    if (link == Link::LoginOnly && queued > 0)
        m_link = Link::Clear;
    return queued >= 0;
}

// Returns how many whole messages were queued, or -1 on malformed framing. Attention sets cancel
// under the lock right away, so the request the worker is running sees it before the message
// itself is taken.
int Connection::queueMessages(PacketReader& reader)
{
    Message m;
    PacketReader::Result r;
    int queued = 0;
    while ((r = reader.next(m)) == PacketReader::Result::Message) {
        std::lock_guard lock(m_mutex);
        if (m.type == quint8(PacketType::Attention))
            m_cancel = true;
        m_queue.push_back(std::move(m));
        // m is reset after the move, so next() starts from an empty message.
        m = Message();
        ++queued;
        m_cv.notify_all();
    }
    if (r == PacketReader::Result::Error) {
        qCWarning(lcTds) << "connection" << m_id << "closed: malformed packet:" << reader.errorString();
        return -1;
    }
    return queued;
}

// The TLS handshake travels in PRELOGIN packets both ways. Once it is complete the link
// carries TLS records directly; the client sends nothing more until it has the server's
// last flight, so no bytes can be waiting behind it.
bool Connection::continueHandshake(PacketReader& reader)
{
    Message m;
    PacketReader::Result r;
    while ((r = reader.next(m)) == PacketReader::Result::Message) {
        if (m.type != quint8(PacketType::Prelogin)) {
            qCWarning(lcTds) << "connection" << m_id << "closed: message type" << m.type << "during the TLS handshake";
            return false;
        }
        QByteArray out;
        // Every PRELOGIN payload here is handshake data, and out receives the server's next
        // flight, if there is one.
        const TlsSession::Step step = m_tls->handshake(m.payload, out);
        if (step == TlsSession::Step::Done) {
            // The link switches before the final flight is written. That flight still goes through
            // writeSocket as PRELOGIN packets.
            m_link = m_linkAfterHandshake;
            m_encryptWrites = m_linkAfterHandshake == Link::Encrypted;
        }
        if (!out.isEmpty()) {
            const QByteArray packets = encodeMessage(quint8(PacketType::Prelogin), out, kDefaultPacketSize, m_spid);
            if (!writeSocket(packets.constData(), packets.size()))
                return false;
        }
        if (step == TlsSession::Step::Failed) {
            qCWarning(lcTds) << "connection" << m_id << "closed: TLS handshake failed:" << m_tls->errorString();
            return false;
        }
        if (step == TlsSession::Step::Done) {
            // Bytes left in the reader would have been framed as clear-text packets, so they end
            // the connection.
            if (reader.pendingBytes() > 0) {
                qCWarning(lcTds) << "connection" << m_id << "closed: data behind the TLS handshake";
                return false;
            }
            return true;
        }
    }
    if (r == PacketReader::Result::Error) {
        qCWarning(lcTds) << "connection" << m_id << "closed: malformed packet:" << reader.errorString();
        return false;
    }
    return true;
}

bool Connection::takeMessage(Message& out)
{
    std::unique_lock lock(m_mutex);
    // Wakes on a new message or on close. Close wins even when messages are still queued.
    m_cv.wait(lock, [this] { return m_closed || !m_queue.empty(); });
    if (m_closed)
        return false;
    out = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

bool Connection::waitCancellable(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_cv.wait_for(lock, duration, [this] { return m_closed || m_cancel.load(); });
}

void Connection::workLoop()
{
    Message m;
    // The loop ends when a handler sets Closing or when takeMessage reports that the socket
    // closed.
    while (m_state != State::Closing && takeMessage(m)) {
        if (m.type == quint8(PacketType::Attention)) {
            acknowledgeAttention(); // arrived after the reply had gone out
            continue;
        }
        // An exception in handling closes only this connection; the worker thread then reaches its
        // normal cleanup.
        try {
            handle(m);
        } catch (const std::exception& e) {
            qCWarning(lcTds) << "connection" << m_id << "closed:" << e.what();
            m_state = State::Closing;
        }
        if (m_writer.failed())
            m_state = State::Closing;
        // A cancel that came in while the request ran: its reply is complete; now the ack.
        bool attention = false;
        {
            std::lock_guard lock(m_mutex);
            // Removes one queued Attention, so the same cancel is not acknowledged a second time.
            // After close there is nobody left to acknowledge.
            if (m_cancel && !m_closed) {
                attention = true;
                for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                    if (it->type == quint8(PacketType::Attention)) {
                        m_queue.erase(it);
                        break;
                    }
                }
            }
        }
        if (attention)
            acknowledgeAttention();
    }
    // The session is released on the worker thread, and the shutdown also ends the reader's recv.
    // m_finished is set last.
    m_session.reset();
    ::shutdown(m_socket, SHUT_RDWR);
    m_finished = true;
}

void Connection::acknowledgeAttention()
{
    {
        // Clearing cancel before the reply means the next request does not start cancelled.
        std::lock_guard lock(m_mutex);
        m_cancel = false;
    }
    QByteArray tokens;
    DoneToken d;
    d.status = DoneStatus::Attention;
    encodeDone(tokens, d, m_dialect);
    sendTokens(tokens);
}

void Connection::sendTokens(const QByteArray& tokens)
{
    m_writer.append(tokens);
    m_writer.endMessage();
}

// Severity 11 or more sets isError; the line number is fixed at 1.
MessageToken Connection::errorToken(int number, int severity, const QString& text, int state) const
{
    MessageToken t;
    t.isError = severity >= 11;
    t.number = number;
    t.severity = quint8(severity);
    t.state = quint8(state);
    t.text = text;
    t.server = kServerName;
    t.line = 1;
    return t;
}

void Connection::handle(const Message& m)
{
    const auto type = PacketType(m.type);
    // Ignore is checked before the state, so even an ignored LOGIN7 gets only a DONE.
    if (m.status & PacketStatus::Ignore) {
        // The client abandoned this message; answer it with a bare DONE.
        QByteArray tokens;
        encodeDone(tokens, DoneToken{}, m_dialect);
        sendTokens(tokens);
        return;
    }
    switch (m_state) {
    // PRELOGIN is optional: a LOGIN7 in the Prelogin state falls through and is handled. Any other
    // type, in any state, closes the connection.
    case State::Prelogin:
        if (type == PacketType::Prelogin)
            return handlePrelogin(m);
        [[fallthrough]];
    case State::Login:
        if (type == PacketType::Login7)
            return handleLogin(m);
        break;
    case State::LoggedIn:
        if (type == PacketType::SqlBatch)
            return handleBatch(m);
        if (type == PacketType::Rpc)
            return handleRpc(m);
        if (type == PacketType::TransactionManager)
            return handleTm(m);
        break;
    case State::Closing:
        return;
    }
    qCWarning(lcTds) << "connection" << m_id << "closed: unexpected message type" << m.type;
    m_state = State::Closing;
}

void Connection::handlePrelogin(const Message& m)
{
    std::vector<PreloginOption> options;
    QString error;
    if (!decodePrelogin(m.payload, options, &error)) {
        qCWarning(lcTds) << "connection" << m_id << "closed:" << error;
        m_state = State::Closing;
        return;
    }
    const TlsContext* tls = m_host.tls();
    // The choice depends on what the client asked for, on whether the host has a TLS context and
    // on forceEncryption. Refused still sends the answer and then closes.
    const EncryptionChoice choice = chooseEncryption(clientEncryption(options), tls != nullptr, m_host.options().forceEncryption);
    if (choice.protection == LinkProtection::LoginOnly || choice.protection == LinkProtection::Full) {
        // Set before the answer goes out: the client's first handshake bytes follow it.
        m_tls = std::make_unique<TlsSession>(*tls);
        m_linkAfterHandshake = choice.protection == LinkProtection::Full ? Link::Encrypted : Link::LoginOnly;
        m_link = Link::Handshake;
    }
    m_writer.append(encodePrelogin(serverPreloginOptions(choice.answer)));
    m_writer.endMessage();
    m_state = choice.protection == LinkProtection::Refused ? State::Closing : State::Login;
}

// Sends the optional first message, then error 18456 at severity 14 and an error DONE, and closes
// the connection. It always returns false.
bool Connection::rejectLogin(const QString& user, std::optional<MessageToken> first)
{
    QByteArray tokens;
    if (first)
        encodeMessage(tokens, *first, m_dialect);
    encodeMessage(tokens, errorToken(18456, 14, QStringLiteral("Login failed for user '%1'.").arg(user)), m_dialect);
    encodeDone(tokens, DoneToken{TokenType::Done, DoneStatus::Error, 0, 0}, m_dialect);
    sendTokens(tokens);
    m_state = State::Closing;
    return false;
}

void Connection::handleLogin(const Message& m)
{
    Login7 login;
    QString error;
    if (!decodeLogin7(m.payload, login, &error)) {
        qCWarning(lcTds) << "connection" << m_id << "closed:" << error;
        m_state = State::Closing;
        return;
    }
    // The dialect is set before the version check, so even the rejection is encoded for the
    // client's version.
    m_dialect.tdsVersion = negotiatedVersion(login.tdsVersion);
    if (login.tdsVersion < 0x71000000) {
        rejectLogin(login.userName, errorToken(18452, 14, QStringLiteral("TDS versions before 7.1 are not supported.")));
        return;
    }
    const ServerOptions& options = m_host.options();
    // The user name is compared case-insensitively, the password exactly.
    if (m_host.refuseLogins() || login.userName.compare(options.login, Qt::CaseInsensitive) != 0
        || login.password != options.password) {
        rejectLogin(login.userName);
        return;
    }
    // An empty database name means the default and is accepted.
    if (!login.database.isEmpty() && login.database.compare(options.database, Qt::CaseInsensitive) != 0) {
        rejectLogin(login.userName,
                    errorToken(4060, 11,
                               QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.")
                                   .arg(login.database)));
        return;
    }
    m_session = m_host.engine().openSession(login.userName, options.database);
    if (!m_session) {
        rejectLogin(login.userName);
        return;
    }
    m_user = login.userName;

    // 0 means the default size, and the size is capped at kMaxPacketSize and raised to at least
    // 512, e.g. 256 becomes 512.
    int packetSize = login.packetSize == 0 ? kDefaultPacketSize : int(std::min<quint32>(login.packetSize, kMaxPacketSize));
    packetSize = std::max(packetSize, 512);

    // Token order of the reply: database change, its info message, collation, language, its info
    // message, LOGINACK, packet size, DONE.
    QByteArray tokens;
    EnvChangeToken db;
    db.type = EnvChangeType::Database;
    db.newText = options.database;
    db.oldText = QStringLiteral("master");
    encodeEnvChange(tokens, db);
    encodeMessage(tokens, errorToken(5701, 0, QStringLiteral("Changed database context to '%1'.").arg(options.database), 2),
                  m_dialect);
    EnvChangeToken collation;
    collation.type = EnvChangeType::Collation;
    collation.newBytes = serverCollation();
    encodeEnvChange(tokens, collation);
    EnvChangeToken language;
    language.type = EnvChangeType::Language;
    language.newText = QStringLiteral("us_english");
    encodeEnvChange(tokens, language);
    encodeMessage(tokens, errorToken(5703, 0, QStringLiteral("Changed language setting to us_english.")), m_dialect);
    LoginAckToken ack;
    ack.tdsVersion = m_dialect.tdsVersion;
    ack.progName = QStringLiteral("Microsoft SQL Server");
    ack.major = 16;
    ack.minor = 0;
    ack.buildHi = 0x10;
    ack.buildLo = 0x00;
    encodeLoginAck(tokens, ack);
    EnvChangeToken size;
    size.type = EnvChangeType::PacketSize;
    size.newText = QString::number(packetSize);
    size.oldText = QString::number(packetSize);
    encodeEnvChange(tokens, size);
    encodeDone(tokens, DoneToken{}, m_dialect);
    sendTokens(tokens);
    // The new size is set after the reply has gone out, so the reply itself still uses the old
    // size.
    m_writer.setPacketSize(packetSize);
    m_state = State::LoggedIn;
}

bool Connection::runStatement(const QString& text, ReplySink& sink)
{
    // The statement is journalled first, so failed and injected statements are recorded too.
    m_host.journal(m_id, text);
    // An injected failure is reported in place of running the statement.
    if (std::optional<ServerMessage> failure = m_host.takeFailure(text)) {
        sink.message(*failure);
        return false;
    }
    sink.holdAfter(m_host.rowsBeforeHold(text));
    const std::chrono::milliseconds delay = m_host.delayFor(text);
    // A delay that a cancel cuts short abandons the statement, as does a cancel that arrived
    // before it.
    if (delay.count() > 0 && !waitCancellable(delay))
        return false;
    if (cancelled())
        return false;
    try {
        m_session->executeBatch(text, sink);
    } catch (const std::exception& e) {
        ServerMessage msg;
        msg.number = 50000;
        msg.text = QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what()));
        sink.message(msg);
    }
    // The result covers every error this sink has seen, not just those of this statement.
    return !sink.anyError();
}

void Connection::handleBatch(const Message& m)
{
    QString text;
    QString error;
    if (!decodeSqlBatch(m.payload, text, &error)) {
        qCWarning(lcTds) << "connection" << m_id << "closed:" << error;
        m_state = State::Closing;
        return;
    }
    ReplySink sink(*this, ReplySink::Mode::Batch);
    // The result is not needed here: the errors already travel in the sink's tokens.
    runStatement(text, sink);
    sink.finishBatch();
    m_writer.endMessage();
}

void Connection::handleRpc(const Message& m)
{
    std::vector<RpcCall> calls;
    QString error;
    // The message framing was fine, so the connection stays open; only this request fails.
    if (!decodeRpc(m.payload, calls, &error)) {
        // A well-framed request we cannot read: answer with an error, keep the connection.
        QByteArray tokens;
        encodeMessage(tokens, errorToken(8009, 16, QStringLiteral("The incoming RPC request is incorrect: %1").arg(error)),
                      m_dialect);
        encodeDone(tokens, DoneToken{TokenType::DoneProc, DoneStatus::Error, 0, 0}, m_dialect);
        sendTokens(tokens);
        return;
    }
    // Each call gets its own sink, and only the last one's DONEPROC is sent without MORE.
    for (size_t i = 0; i < calls.size(); ++i)
        runRpcCall(calls[i], i + 1 == calls.size());
    m_writer.endMessage();
}

void Connection::runRpcCall(const RpcCall& call, bool last)
{
    ReplySink sink(*this, ReplySink::Mode::Rpc);
    const QString name = bareName(procedureName(call));
    const auto& p = call.parameters;
    std::vector<ReturnValueToken> returnValues;

    // Gives an empty string for a missing parameter or one that is not text.
    auto textParam = [&](size_t i) -> QString {
        return i < p.size() && p[i].value.kind == Value::Kind::Text ? p[i].value.text : QString();
    };
    // Substitutes parameters [first..] into the statement; names from the declaration
    // unless the client named them.
    auto bind = [&](const QString& statement, const QString& declaration, size_t first) {
        // E.g. a statement, then a declaration of two names, then two unnamed values: the values
        // take the first and second declared names. Keys are lowercased.
        const QStringList declared = declaredParameterNames(declaration);
        QHash<QString, QString> literals;
        for (size_t i = first; i < p.size(); ++i) {
            QString key = p[i].name;
            if (key.isEmpty() && qsizetype(i - first) < declared.size())
                key = declared[qsizetype(i - first)];
            if (!key.isEmpty())
                literals.insert(key.toLower(), sqlLiteral(p[i].value));
        }
        return substituteParameters(statement, literals);
    };
    // The handle goes back as an INT return value, carrying the ordinal and name of parameter
    // index.
    auto handleValue = [&](qint32 handle, size_t index) {
        ReturnValueToken rv;
        rv.ordinal = quint16(index);
        rv.name = index < p.size() ? p[index].name : QString();
        rv.type = typeInfoFor(SqlType::Int);
        rv.value = Value::fromInt(handle);
        return rv;
    };
    auto fail = [&](int number, const QString& text) {
        ServerMessage msg;
        msg.number = number;
        msg.text = text;
        msg.procedure = name;
        sink.message(msg);
    };

    // Parameter 0 is the statement, parameter 1 is its declaration and the values start at 2.
    if (name == QLatin1String("sp_executesql")) {
        runStatement(bind(textParam(0), textParam(1), 2), sink);
    } else if (name == QLatin1String("sp_prepexec") || name == QLatin1String("sp_prepare")) {
        // Handles count up per connection. sp_prepare only stores the statement, while sp_prepexec
        // also runs it with the values from index 3 on.
        const qint32 handle = m_nextHandle++;
        m_prepared.insert(handle, Prepared{textParam(2), textParam(1)});
        if (name == QLatin1String("sp_prepexec"))
            runStatement(bind(textParam(2), textParam(1), 3), sink);
        returnValues.push_back(handleValue(handle, 0));
    } else if (name == QLatin1String("sp_execute")) {
        // A missing handle parameter is read as handle 0.
        const qint32 handle = p.empty() ? 0 : qint32(p[0].value.integer);
        const auto it = m_prepared.constFind(handle);
        if (it == m_prepared.constEnd())
            fail(8179, QStringLiteral("Could not find prepared statement with handle %1.").arg(handle));
        else
            runStatement(bind(it->statement, it->declaration, 1), sink);
    } else if (name == QLatin1String("sp_unprepare")) {
        // Removing an unknown handle does nothing.
        if (!p.empty())
            m_prepared.remove(qint32(p[0].value.integer));
    } else if (name.startsWith(QLatin1String("sp_cursor"))) {
        fail(16937, QStringLiteral("Server cursors are not supported by this server; use forward-only statements."));
    } else {
        // Any other procedure: run it as EXEC with the parameters as literals.
        QStringList args;
        for (const RpcParameter& param : p)
            args.append(param.name.isEmpty() ? sqlLiteral(param.value) : param.name + QStringLiteral(" = ") + sqlLiteral(param.value));
        runStatement(QStringLiteral("EXEC ") + procedureName(call) + (args.isEmpty() ? QString() : u' ' + args.join(QStringLiteral(", "))),
                     sink);
    }
    sink.finishRpc(returnValues, !last);
}

void Connection::handleTm(const Message& m)
{
    TmRequest request;
    QString error;
    QByteArray tokens;
    // A malformed request gets an error reply, and the connection stays open.
    if (!decodeTm(m.payload, request, &error)) {
        encodeMessage(tokens, errorToken(8009, 16, error), m_dialect);
        encodeDone(tokens, DoneToken{TokenType::Done, DoneStatus::Error, 0, 0}, m_dialect);
        sendTokens(tokens);
        return;
    }
    // Runs a transaction statement in the engine; only its errors reach the client.
    class ErrorsOnly final : public ResultSink
    {
    public:
        std::vector<ServerMessage> errors;
        void beginResult(const std::vector<ColumnInfo>&) override {}
        void row(const std::vector<SqlValue>&) override {}
        void statementDone(qint64) override {}
        void procedureDone(int) override {}
        void message(const ServerMessage& msg) override
        {
            if (msg.severity >= 11)
                errors.push_back(msg);
        }
        // Never interrupts, so transaction statements always run to the end.
        bool wait(std::chrono::milliseconds) override { return true; }
        bool cancelled() const override { return false; }
    };
    auto run = [&](const QString& sql) {
        ErrorsOnly sink;
        m_session->executeBatch(sql, sink);
        for (const ServerMessage& e : sink.errors) {
            MessageToken t = errorToken(e.number, e.severity, e.text, e.state);
            encodeMessage(tokens, t, m_dialect);
        }
        return sink.errors.empty();
    };
    auto begin = [&]() {
        if (!run(QStringLiteral("BEGIN TRANSACTION")))
            return false;
        // Ids come from a per-connection counter, and the env change carries the id's 8 bytes as
        // they lie in memory.
        m_transaction = m_nextTransaction++;
        EnvChangeToken e;
        e.type = EnvChangeType::BeginTransaction;
        e.newBytes = QByteArray(reinterpret_cast<const char*>(&m_transaction), 8);
        encodeEnvChange(tokens, e);
        return true;
    };
    auto end = [&](bool commit) {
        // Even when the engine reports a failure, the id is cleared and the env change is still
        // sent.
        if (m_transaction == 0)
            return true; // nothing open: nothing to do
        const bool ok = run(commit ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("ROLLBACK TRANSACTION"));
        EnvChangeToken e;
        e.type = commit ? EnvChangeType::CommitTransaction : EnvChangeType::RollbackTransaction;
        e.oldBytes = QByteArray(reinterpret_cast<const char*>(&m_transaction), 8);
        encodeEnvChange(tokens, e);
        m_transaction = 0;
        return ok;
    };
    bool ok = true;
    switch (request.type) {
    case TmType::Begin:
        // A Begin while a transaction is open succeeds without nesting.
        ok = m_transaction != 0 || begin();
        break;
    case TmType::Commit:
    case TmType::Rollback:
        ok = end(request.type == TmType::Commit);
        // beginAfter starts the next transaction only when ending the current one succeeded.
        if (ok && request.beginAfter)
            ok = begin();
        break;
    default:
        break; // save points: accepted, nothing to do
    }
    // One DONE closes the reply, with Error set when any step failed.
    encodeDone(tokens, DoneToken{TokenType::Done, quint16(ok ? 0 : DoneStatus::Error), 0, 0}, m_dialect);
    sendTokens(tokens);
}

} // namespace devserver::tds
