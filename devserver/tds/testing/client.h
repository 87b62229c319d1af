// A small blocking TDS client for tests, the benchmark and manual poking: PRELOGIN,
// LOGIN7, SQL batches, RPC, ATTENTION and raw packets. Not for production use.
#pragma once

#include "tds/login7.h"
#include "tds/packet.h"
#include "tds/requests.h"
#include "tds/tokens.h"

#include <QString>

#include <optional>
#include <vector>

namespace devserver::tds {

// The tokens of one reply message, with helpers for the common questions.
struct Reply
{
    std::vector<Token> tokens;

    std::vector<std::vector<Value>> rows() const;
    std::vector<ResultColumn> columns() const; // of the last COLMETADATA
    std::vector<MessageToken> errors() const;
    std::vector<MessageToken> infos() const;
    std::vector<DoneToken> dones() const;
    bool hasError() const { return !errors().empty(); }
    const DoneToken* lastDone() const;
};

class TdsClient
{
public:
    TdsClient() = default;
    ~TdsClient();
    TdsClient(const TdsClient&) = delete;
    TdsClient& operator=(const TdsClient&) = delete;

    bool connectTo(quint16 port, const QString& host = QStringLiteral("127.0.0.1"));
    // PRELOGIN then LOGIN7; true when the reply has a LOGINACK.
    bool login(const QString& user, const QString& password, const QString& database = QStringLiteral("pushsms0718"),
               quint32 tdsVersion = TdsVersion::V7_4, int packetSize = kDefaultPacketSize, Reply* reply = nullptr);
    bool batch(const QString& sql, Reply& reply);
    bool rpc(const RpcCall& call, Reply& reply);

    bool sendMessage(PacketType type, const QByteArray& payload);
    bool sendRaw(const QByteArray& bytes);
    bool sendAttention();
    // Reads one reply message (timeoutMs < 0: wait for ever). False on close or time-out.
    bool readReply(Reply& reply, int timeoutMs = 30000);
    bool readMessage(Message& out, int timeoutMs = 30000);
    // True when the server closed the connection (reads EOF within the time-out).
    bool waitClosed(int timeoutMs = 5000);
    void close();
    bool isOpen() const { return m_socket >= 0; }

    QString errorString() const { return m_error; }
    int packetSize() const { return m_packetSize; }

private:
    int m_socket = -1;
    int m_packetSize = kDefaultPacketSize;
    TokenDecoder m_decoder;
    QString m_error;
};

// RPC parameter helpers.
RpcParameter rpcText(const QString& value, const QString& name = {}); // NVARCHAR(4000)
RpcParameter rpcNText(const QString& value, const QString& name = {}); // NTEXT, as FreeTDS sends statements
RpcParameter rpcInt(std::optional<qint64> value, const QString& name = {}, bool output = false);

} // namespace devserver::tds
