// TYPE_INFO and values of the TDS data types: the column types the server sends in
// COLMETADATA and the parameter types clients send in RPC requests.
#pragma once

#include "bytes.h"
#include "engine.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace devserver::tds {

// Type ids (the first byte of TYPE_INFO).
namespace DataType {
constexpr quint8 Null = 0x1F;
constexpr quint8 Int1 = 0x30;
constexpr quint8 Bit = 0x32;
constexpr quint8 Int2 = 0x34;
constexpr quint8 Int4 = 0x38;
constexpr quint8 DateTim4 = 0x3A;
constexpr quint8 Flt4 = 0x3B;
constexpr quint8 Money = 0x3C;
constexpr quint8 DateTime = 0x3D;
constexpr quint8 Flt8 = 0x3E;
constexpr quint8 Money4 = 0x7A;
constexpr quint8 Int8 = 0x7F;
constexpr quint8 Guid = 0x24;
constexpr quint8 IntN = 0x26;
constexpr quint8 BitN = 0x68;
constexpr quint8 DecimalN = 0x6A;
constexpr quint8 NumericN = 0x6C;
constexpr quint8 FltN = 0x6D;
constexpr quint8 MoneyN = 0x6E;
constexpr quint8 DateTimN = 0x6F;
constexpr quint8 DateN = 0x28;
constexpr quint8 TimeN = 0x29;
constexpr quint8 DateTime2N = 0x2A;
constexpr quint8 DateTimeOffsetN = 0x2B;
constexpr quint8 Char = 0x2F;
constexpr quint8 VarChar = 0x27;
constexpr quint8 Binary = 0x2D;
constexpr quint8 VarBinary = 0x25;
constexpr quint8 BigVarBinary = 0xA5;
constexpr quint8 BigVarChar = 0xA7;
constexpr quint8 BigBinary = 0xAD;
constexpr quint8 BigChar = 0xAF;
constexpr quint8 NVarChar = 0xE7;
constexpr quint8 NChar = 0xEF;
constexpr quint8 Text = 0x23;
constexpr quint8 NText = 0x63;
constexpr quint8 Image = 0x22;
} // namespace DataType

// The collation the server declares everywhere: LCID 0x0409, UTF-8 flag set (TDS 7.4
// clients then send VARCHAR parameters as UTF-8).
QByteArray serverCollation();

struct TypeInfo
{
    quint8 type = DataType::Null;
    quint32 maxLength = 0; // bytes; 0xFFFF on a USHORTLEN type means PLP (max)
    quint8 precision = 0;
    quint8 scale = 0;
    QByteArray collation; // 5 bytes on character types

    bool isPlp() const;
    friend bool operator==(const TypeInfo&, const TypeInfo&) = default;
};

// A decoded value of any supported type, before it becomes a literal or a SqlValue.
struct Value
{
    enum class Kind { Null, Integer, Bit, Float, Decimal, Text, Binary, DateTime, Date, Time, Guid };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QString text;     // Text; Decimal and Guid as their canonical strings
    QByteArray bytes; // Binary
    QDateTime dateTime; // DateTime (in UTC); Date uses its date, Time its time

    static Value null() { return {}; }
    static Value fromInt(qint64 v) { Value x; x.kind = Kind::Integer; x.integer = v; return x; }
    static Value fromText(const QString& v) { Value x; x.kind = Kind::Text; x.text = v; return x; }
    static Value fromFloat(double v) { Value x; x.kind = Kind::Float; x.real = v; return x; }
    static Value fromDateTime(const QDateTime& v) { Value x; x.kind = Kind::DateTime; x.dateTime = v; return x; }
    friend bool operator==(const Value&, const Value&) = default;
};

// TYPE_INFO as in RPC parameters and COLMETADATA (text types carry no table name here).
bool readTypeInfo(ByteReader& r, TypeInfo& out);
void writeTypeInfo(ByteWriter& w, const TypeInfo& t);

// A value of the given type (length prefix included). False on malformed or unsupported.
bool readValue(ByteReader& r, const TypeInfo& t, Value& out);
// Writes a value as the given type; supports the types writeTypeInfo gets from the
// server's SqlTypes and the parameter types the test client sends.
void writeValue(ByteWriter& w, const TypeInfo& t, const Value& v);

// The TYPE_INFO the server declares for each engine column type.
TypeInfo typeInfoFor(SqlType type);

// A T-SQL literal: N'...' with quotes doubled, bare numbers, NULL, '...' for times, 0x... for binary.
QString sqlLiteral(const Value& v);
SqlValue toSqlValue(const Value& v);

// DATETIME: days since 1900-01-01 (i32) and 1/300 s ticks since midnight (u32).
void dateTimeToTds(const QDateTime& dt, qint32& days, quint32& ticks);
QDateTime dateTimeFromTds(qint32 days, quint32 ticks);

} // namespace devserver::tds
