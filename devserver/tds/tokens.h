// Tokens of a tabular result (packet type 0x04), server to client: encoders used by the
// server and a decoder used by the test client, the benchmark and the fuzz target.
#pragma once

#include "engine.h"
#include "values.h"

#include <QByteArray>
#include <QString>

#include <variant>
#include <vector>

namespace devserver::tds {

namespace TokenType {
constexpr quint8 ReturnStatus = 0x79; // i32
constexpr quint8 ColMetadata = 0x81;
constexpr quint8 Order = 0xA9;
constexpr quint8 Error = 0xAA;
constexpr quint8 Info = 0xAB;
constexpr quint8 ReturnValue = 0xAC;
constexpr quint8 LoginAck = 0xAD;
constexpr quint8 FeatureExtAck = 0xAE;
constexpr quint8 Row = 0xD1;
constexpr quint8 NbcRow = 0xD2;
constexpr quint8 EnvChange = 0xE3;
constexpr quint8 Done = 0xFD;
constexpr quint8 DoneProc = 0xFE;
constexpr quint8 DoneInProc = 0xFF;
} // namespace TokenType

namespace DoneStatus {
constexpr quint16 Final = 0x00;
constexpr quint16 More = 0x01;
constexpr quint16 Error = 0x02;
constexpr quint16 InTransaction = 0x04;
constexpr quint16 Count = 0x10;
constexpr quint16 Attention = 0x20;
constexpr quint16 ServerError = 0x100;
} // namespace DoneStatus

namespace EnvChangeType {
constexpr quint8 Database = 1;
constexpr quint8 Language = 2;
constexpr quint8 PacketSize = 4;
constexpr quint8 Collation = 7;
constexpr quint8 BeginTransaction = 8;
constexpr quint8 CommitTransaction = 9;
constexpr quint8 RollbackTransaction = 10;
} // namespace EnvChangeType

// Field widths that differ between TDS 7.1 and 7.2+: DONE row count (u32/u64), message
// line number (u16/i32), user type (u16/u32).
struct Dialect
{
    quint32 tdsVersion = 0x74000004;
    bool atLeast72() const { return tdsVersion >= 0x72000000; }
};

struct DoneToken
{
    quint8 token = TokenType::Done; // Done, DoneProc or DoneInProc
    quint16 status = 0;
    quint16 curCmd = 0;
    quint64 rowCount = 0;
    friend bool operator==(const DoneToken&, const DoneToken&) = default;
};

struct MessageToken // ERROR (0xAA) or INFO (0xAB)
{
    bool isError = true;
    qint32 number = 0;
    quint8 state = 1;
    quint8 severity = 16;
    QString text;
    QString server;
    QString procedure;
    qint32 line = 1;
    friend bool operator==(const MessageToken&, const MessageToken&) = default;
};

struct EnvChangeToken
{
    quint8 type = 0;
    // B_VARCHAR types (database, language, packet size) as text; others as raw bytes.
    QString newText;
    QString oldText;
    QByteArray newBytes;
    QByteArray oldBytes;
    friend bool operator==(const EnvChangeToken&, const EnvChangeToken&) = default;
};

struct LoginAckToken
{
    quint8 interface = 1;
    quint32 tdsVersion = 0x74000004;
    QString progName;
    quint8 major = 16, minor = 0, buildHi = 0, buildLo = 0;
    friend bool operator==(const LoginAckToken&, const LoginAckToken&) = default;
};

struct ResultColumn
{
    QString name;
    quint32 userType = 0;
    quint16 flags = 0x0001; // nullable
    TypeInfo type;
    friend bool operator==(const ResultColumn&, const ResultColumn&) = default;
};

struct ColMetadataToken
{
    std::vector<ResultColumn> columns;
    friend bool operator==(const ColMetadataToken&, const ColMetadataToken&) = default;
};

struct RowToken
{
    std::vector<Value> values;
    friend bool operator==(const RowToken&, const RowToken&) = default;
};

struct ReturnStatusToken
{
    qint32 value = 0;
    friend bool operator==(const ReturnStatusToken&, const ReturnStatusToken&) = default;
};

struct ReturnValueToken
{
    quint16 ordinal = 0;
    QString name;
    quint8 status = 1;
    quint32 userType = 0;
    quint16 flags = 0;
    TypeInfo type;
    Value value;
    friend bool operator==(const ReturnValueToken&, const ReturnValueToken&) = default;
};

using Token = std::variant<ColMetadataToken, RowToken, DoneToken, MessageToken, EnvChangeToken, LoginAckToken,
                           ReturnStatusToken, ReturnValueToken>;

// Encoders: each appends one token.
void encodeDone(QByteArray& out, const DoneToken& t, Dialect d = {});
void encodeMessage(QByteArray& out, const MessageToken& t, Dialect d = {});
void encodeEnvChange(QByteArray& out, const EnvChangeToken& t);
void encodeLoginAck(QByteArray& out, const LoginAckToken& t);
void encodeColMetadata(QByteArray& out, const std::vector<ResultColumn>& columns, Dialect d = {});
// A ROW token; the values follow the column types. Unknown combinations are converted.
void encodeRow(QByteArray& out, const std::vector<ResultColumn>& columns, const std::vector<Value>& values);
void encodeReturnStatus(QByteArray& out, qint32 value);
void encodeReturnValue(QByteArray& out, const ReturnValueToken& t, Dialect d = {});
void encodeToken(QByteArray& out, const Token& t, Dialect d = {});

// The server's fast path from engine types: COLMETADATA for engine columns, ROW for engine values.
std::vector<ResultColumn> resultColumnsFor(const std::vector<ColumnInfo>& columns);
void encodeEngineRow(QByteArray& out, const std::vector<SqlType>& types, const std::vector<SqlValue>& values);

// Decodes a whole reply message. Keeps the last COLMETADATA across calls, so the
// messages of one connection can be fed in turn.
class TokenDecoder
{
public:
    explicit TokenDecoder(Dialect d = {}) : m_dialect(d) {}
    bool decode(const QByteArray& payload, std::vector<Token>& out, QString* error = nullptr);
    // Decodes tokens from the reader until it ends; leaves ok() false on malformed input.
    bool decodeOne(ByteReader& r, Token& out, QString* error = nullptr);
    void setDialect(Dialect d) { m_dialect = d; }

private:
    Dialect m_dialect;
    std::vector<ResultColumn> m_columns;
};

} // namespace devserver::tds
