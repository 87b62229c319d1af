// Client requests after login: SQL_BATCH (0x01), RPC (0x03) and TRANSACTION_MANAGER (0x0E).
// Each starts with ALL_HEADERS (TDS 7.2+): `total u32` counting itself, then entries of
// `length u32, type u16, data`; type 2 carries the 8-byte transaction descriptor.
#pragma once

#include "values.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace devserver::tds {

// Skips ALL_HEADERS if the payload starts with a well-formed one; returns the offset of
// what follows (0 when there is none, as TDS 7.1 clients send). -1 on a malformed block.
qsizetype allHeadersEnd(const QByteArray& payload, quint64* transactionDescriptor = nullptr);
QByteArray encodeAllHeaders(quint64 transactionDescriptor = 0);

bool decodeSqlBatch(const QByteArray& payload, QString& text, QString* error = nullptr);
QByteArray encodeSqlBatch(const QString& text, quint64 transactionDescriptor = 0);

// Procedure ids of the system procedures (RPC with name length 0xFFFF).
namespace ProcId {
constexpr quint16 CursorOpen = 2;
constexpr quint16 CursorFetch = 7;
constexpr quint16 CursorOption = 8;
constexpr quint16 CursorClose = 9;
constexpr quint16 ExecuteSql = 10;
constexpr quint16 Prepare = 11;
constexpr quint16 Execute = 12;
constexpr quint16 PrepExec = 13;
constexpr quint16 Unprepare = 15;
} // namespace ProcId

struct RpcParameter
{
    QString name;       // empty from FreeTDS
    quint8 status = 0;  // 0x01 output
    TypeInfo type;
    Value value;
    friend bool operator==(const RpcParameter&, const RpcParameter&) = default;
};

struct RpcCall
{
    QString procName;   // empty when procId is used
    quint16 procId = 0;
    quint16 options = 0;
    std::vector<RpcParameter> parameters;
    friend bool operator==(const RpcCall&, const RpcCall&) = default;
};

// One RPC message may carry several calls, separated by 0xFF (0x80 before TDS 7.2).
bool decodeRpc(const QByteArray& payload, std::vector<RpcCall>& calls, QString* error = nullptr);
QByteArray encodeRpc(const RpcCall& call, quint64 transactionDescriptor = 0);

// TRANSACTION_MANAGER request types.
namespace TmType {
constexpr quint16 Begin = 5;
constexpr quint16 Commit = 7;
constexpr quint16 Rollback = 8;
constexpr quint16 Save = 9;
} // namespace TmType

struct TmRequest
{
    quint16 type = 0;
    quint8 isolation = 0; // Begin
    QString name;
    bool beginAfter = false; // Commit/Rollback: start a new transaction at once
    quint64 transactionDescriptor = 0;
    friend bool operator==(const TmRequest&, const TmRequest&) = default;
};

bool decodeTm(const QByteArray& payload, TmRequest& out, QString* error = nullptr);
QByteArray encodeTm(const TmRequest& request);

// Parameter names in the order a declaration lists them: "@P1 INT,@P2 NVARCHAR(50)" gives
// {"@P1", "@P2"}.
QStringList declaredParameterNames(const QString& declaration);
// Replaces every @name token of the statement (outside string literals, quoted names and
// comments) that has an entry in `literals` (keys lower case, with '@').
QString substituteParameters(const QString& statement, const QHash<QString, QString>& literals);

} // namespace devserver::tds
