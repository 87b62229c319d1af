/*
 * Implements a blocking test client over a plain TCP socket: connectTo opens the socket, login
 * sends PRELOGIN then LOGIN7, and batch and rpc each send one request and read one reply. Outgoing
 * messages are split into packets of m_packetSize, which login updates from the server's
 * packet-size ENVCHANGE. Incoming packets are read header by header until end-of-message, and the
 * joined payload goes to a TokenDecoder whose dialect login sets. Reply's helpers filter the
 * decoded token list by kind, and failures leave their text in m_error.
 */
#include "client.h"

#include "tds/prelogin.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devserver::tds {

// Rows of every result set in the reply are concatenated, in arrival order.
std::vector<std::vector<Value>> Reply::rows() const
{
    std::vector<std::vector<Value>> out;
    for (const Token& t : tokens) {
        if (const auto* r = std::get_if<RowToken>(&t))
            out.push_back(r->values);
    }
    return out;
}

std::vector<ResultColumn> Reply::columns() const
{
    std::vector<ResultColumn> out;
    // Each COLMETADATA overwrites the previous one, so the last wins; the result is empty when
    // there is none.
    for (const Token& t : tokens) {
        if (const auto* c = std::get_if<ColMetadataToken>(&t))
            out = c->columns;
    }
    return out;
}

std::vector<MessageToken> Reply::errors() const
{
    std::vector<MessageToken> out;
    for (const Token& t : tokens) {
        // Messages are split by isError alone: this collects the errors and infos() collects the
        // rest.
        if (const auto* m = std::get_if<MessageToken>(&t); m && m->isError)
            out.push_back(*m);
    }
    return out;
}

std::vector<MessageToken> Reply::infos() const
{
    std::vector<MessageToken> out;
    for (const Token& t : tokens) {
        if (const auto* m = std::get_if<MessageToken>(&t); m && !m->isError)
            out.push_back(*m);
    }
    return out;
}

std::vector<DoneToken> Reply::dones() const
{
    std::vector<DoneToken> out;
    for (const Token& t : tokens) {
        if (const auto* d = std::get_if<DoneToken>(&t))
            out.push_back(*d);
    }
    return out;
}

const DoneToken* Reply::lastDone() const
{
    // Scans backwards so the final DONE is found first; returns nullptr when the reply has no
    // DONE.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        if (const auto* d = std::get_if<DoneToken>(&*it))
            return d;
    }
    return nullptr;
}

TdsClient::~TdsClient()
{
    close();
}

void TdsClient::close()
{
    // Safe to call repeatedly; the socket is set to -1 after the first close.
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

bool TdsClient::connectTo(quint16 port, const QString& host)
{
    close();
    // Reset so that a reused client starts at the default packet size and with a fresh decoder
    // until login negotiates again.
    m_packetSize = kDefaultPacketSize;
    m_decoder = TokenDecoder();
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, host.toLatin1().constData(), &addr.sin_addr);
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        m_error = QStringLiteral("connect: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        close();
        return false;
    }
    const int one = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool TdsClient::sendRaw(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of SIGPIPE.
    while (left > 0) {
        const ssize_t n = ::send(m_socket, p, size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 is treated as a failure as well as a real error, so the loop cannot spin.
        if (n <= 0) {
            m_error = QStringLiteral("send failed");
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool TdsClient::sendMessage(PacketType type, const QByteArray& payload)
{
    return sendRaw(encodeMessage(quint8(type), payload, m_packetSize));
}

// An ATTENTION message has an empty payload.
bool TdsClient::sendAttention()
{
    return sendRaw(encodeMessage(quint8(PacketType::Attention), QByteArray()));
}

bool TdsClient::readMessage(Message& out, int timeoutMs)
{
    // Server packets (type 0x04), read header by header.
    QByteArray payload;
    quint8 status = 0;
    for (;;) {
        char header[kHeaderSize];
        auto readExactly = [&](char* dst, qsizetype n) -> bool {
            qsizetype have = 0;
            while (have < n) {
                // The time-out applies to each poll, so a message arriving in several pieces can
                // take longer than timeoutMs in total. A negative value skips poll and lets recv
                // block.
                if (timeoutMs >= 0) {
                    pollfd p{m_socket, POLLIN, 0};
                    if (::poll(&p, 1, timeoutMs) <= 0) {
                        m_error = QStringLiteral("time-out");
                        return false;
                    }
                }
                const ssize_t k = ::recv(m_socket, dst + have, size_t(n - have), 0);
                if (k < 0 && errno == EINTR)
                    continue;
                if (k <= 0) {
                    m_error = QStringLiteral("connection closed");
                    return false;
                }
                have += k;
            }
            return true;
        };
        if (!readExactly(header, kHeaderSize))
            return false;
        const PacketHeader h = decodeHeader(header);
        // The length field counts the header itself, so any value below the header size is
        // invalid; exactly the header size means an empty body.
        if (h.length < kHeaderSize) {
            m_error = QStringLiteral("bad packet length");
            return false;
        }
        const qsizetype body = h.length - kHeaderSize;
        const qsizetype at = payload.size();
        // Each packet's body is appended after the previous ones, so a multi-packet message ends
        // up as one contiguous payload.
        payload.resize(at + body);
        if (!readExactly(payload.data() + at, body))
            return false;
        out.type = h.type;
        status = h.status;
        // Only the end-of-message status stops the loop; type and status come from the last packet
        // read.
        if (status & PacketStatus::EndOfMessage)
            break;
    }
    out.status = status;
    out.payload = std::move(payload);
    return true;
}

bool TdsClient::readReply(Reply& reply, int timeoutMs)
{
    // Cleared first so a failed read leaves an empty reply rather than stale tokens.
    reply = Reply();
    Message m;
    if (!readMessage(m, timeoutMs))
        return false;
    if (!m_decoder.decode(m.payload, reply.tokens, &m_error))
        return false;
    return true;
}

// Drains and discards incoming data until recv reports EOF or an error. Returns false when nothing
// arrives within one poll time-out.
bool TdsClient::waitClosed(int timeoutMs)
{
    char buffer[4096];
    for (;;) {
        pollfd p{m_socket, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
}

bool TdsClient::login(const QString& user, const QString& password, const QString& database, quint32 tdsVersion,
                      int packetSize, Reply* reply)
{
    std::vector<PreloginOption> options = {
        {PreloginToken::Version, QByteArray("\x01\x03\x00\x11\x00\x00", 6)},
        {PreloginToken::Encryption, QByteArray(1, char(Encryption::Off))},
        {PreloginToken::InstOpt, QByteArray("MSSQLServer", 12)},
        {PreloginToken::ThreadId, QByteArray(4, '\0')},
        {PreloginToken::Mars, QByteArray(1, '\0')},
    };
    if (!sendMessage(PacketType::Prelogin, encodePrelogin(options)))
        return false;
    Message m;
    // The PRELOGIN reply must be read to keep the stream in step, but its content is not checked.
    if (!readMessage(m))
        return false;
    Login7 login;
    login.tdsVersion = tdsVersion;
    login.packetSize = quint32(packetSize);
    login.hostName = QStringLiteral("testhost");
    login.userName = user;
    login.password = password;
    login.appName = QStringLiteral("TdsClient");
    login.serverName = QStringLiteral("127.0.0.1");
    login.libraryName = QStringLiteral("tavrino-test");
    login.database = database;
    // Versions at or above 0x72000000 decode with the 7.4 dialect, lower ones with 7.1; for
    // example, 0x71000001 selects V7_1.
    m_decoder.setDialect(Dialect{tdsVersion >= 0x72000000 ? TdsVersion::V7_4 : TdsVersion::V7_1});
    if (!sendMessage(PacketType::Login7, encodeLogin7(login)))
        return false;
    Reply r;
    if (!readReply(r))
        return false;
    bool ok = false;
    for (const Token& t : r.tokens) {
        if (std::holds_alternative<LoginAckToken>(t))
            ok = true;
        if (const auto* e = std::get_if<EnvChangeToken>(&t); e && e->type == EnvChangeType::PacketSize)
            m_packetSize = e->newText.toInt();
    }
    if (reply)
        *reply = r;
    // error text is set only when login failed and the server sent at least one error.
    if (!ok && !r.errors().empty())
        m_error = r.errors().front().text;
    return ok;
}

bool TdsClient::batch(const QString& sql, Reply& reply)
{
    // Short-circuits: nothing is read if the send fails.
    return sendMessage(PacketType::SqlBatch, encodeSqlBatch(sql)) && readReply(reply);
}

bool TdsClient::rpc(const RpcCall& call, Reply& reply)
{
    return sendMessage(PacketType::Rpc, encodeRpc(call)) && readReply(reply);
}

RpcParameter rpcText(const QString& value, const QString& name)
{
    RpcParameter p;
    p.name = name;
    p.type.type = DataType::NVarChar;
    // maxLength counts bytes: 8000 bytes hold 4000 two-byte characters, matching the
    // NVARCHAR(4000) in the header.
    p.type.maxLength = 8000;
    p.type.collation = serverCollation();
    p.value = Value::fromText(value);
    return p;
}

RpcParameter rpcNText(const QString& value, const QString& name)
{
    RpcParameter p;
    p.name = name;
    p.type.type = DataType::NText;
    p.type.maxLength = 0x7FFFFFFF;
    p.type.collation = serverCollation();
    p.value = Value::fromText(value);
    return p;
}

RpcParameter rpcInt(std::optional<qint64> value, const QString& name, bool output)
{
    RpcParameter p;
    p.name = name;
    // A status of 1 marks the parameter as output; nullopt sends a null value of the same INTN(4)
    // type.
    p.status = output ? 1 : 0;
    p.type.type = DataType::IntN;
    p.type.maxLength = 4;
    p.value = value ? Value::fromInt(*value) : Value();
    return p;
}

} // namespace devserver::tds
