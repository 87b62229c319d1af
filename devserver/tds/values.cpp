/*
 * Decodes and encodes TDS column and parameter types and their values, converting between wire
 * bytes and a tagged Value. familyOf sorts each type id by how its length is carried: fixed, one
 * byte, scale-driven, three-byte date, two bytes or four bytes. readTypeInfo, writeTypeInfo,
 * readValue and writeValue all switch on that family first and on the type id second. A value must
 * be read or written with the same TypeInfo that was read or declared for it, because its length
 * prefix and layout depend on maxLength and scale. Decoded values then become T-SQL literals
 * through sqlLiteral or engine values through toSqlValue.
 */
#include "values.h"

#include <QTime>

#include <algorithm>

namespace devserver::tds {

namespace {

// Day zero for DATETIME, SMALLDATETIME and for TIME values placed on a date. DATE, DATETIME2 and
// DATETIMEOFFSET count their days from kDateEpoch instead.
const QDate kTdsEpoch(1900, 1, 1);
const QDate kDateEpoch(1, 1, 1);
constexpr qint64 kMsPerDay = 86400000;

// How a type's length travels on the wire. For Unknown, readTypeInfo and readValue return false
// and writeValue writes nothing.
enum class Family { Fixed, ByteLen, Scaled, Date, UShortLen, LongLen, Unknown };

Family familyOf(quint8 type)
{
    using namespace DataType;
    switch (type) {
    case Null: case Int1: case Bit: case Int2: case Int4: case DateTim4: case Flt4: case Money:
    case DateTime: case Flt8: case Money4: case Int8:
        return Family::Fixed;
    case Guid: case IntN: case BitN: case DecimalN: case NumericN: case FltN: case MoneyN: case DateTimN:
    case Char: case VarChar: case Binary: case VarBinary:
        return Family::ByteLen;
    case TimeN: case DateTime2N: case DateTimeOffsetN:
        return Family::Scaled;
    case DateN:
        return Family::Date;
    case BigVarBinary: case BigVarChar: case BigBinary: case BigChar: case NVarChar: case NChar:
        return Family::UShortLen;
    case Text: case NText: case Image:
        return Family::LongLen;
    default:
        return Family::Unknown;
    }
}

// Byte width of a Fixed-family value. Every type not listed falls into the 8-byte default,
// including Money, DateTime, Flt8 and Int8, so call this only for Fixed types.
int fixedSize(quint8 type)
{
    using namespace DataType;
    switch (type) {
    case Null: return 0;
    case Int1: case Bit: return 1;
    case Int2: return 2;
    case Int4: case DateTim4: case Flt4: case Money4: return 4;
    default: return 8;
    }
}

// Character types whose TYPE_INFO carries 5 collation bytes after the length. The one-byte-length
// Char and VarChar get none.
bool hasCollation(quint8 type)
{
    using namespace DataType;
    return type == BigVarChar || type == BigChar || type == NVarChar || type == NChar || type == Text || type == NText;
}

bool isUnicode(quint8 type)
{
    return type == DataType::NVarChar || type == DataType::NChar || type == DataType::NText;
}

bool isBinary(quint8 type)
{
    using namespace DataType;
    return type == BigVarBinary || type == BigBinary || type == Image || type == Binary || type == VarBinary;
}

// Unicode types are read as UTF-16 code units, half the byte count. Other character types are
// taken as UTF-8, which matches the UTF-8 collation the server declares.
Value textOrBytes(quint8 type, const QByteArray& data)
{
    Value v;
    if (isBinary(type)) {
        v.kind = Value::Kind::Binary;
        v.bytes = data;
    } else if (isUnicode(type)) {
        v.kind = Value::Kind::Text;
        ByteReader r(data);
        v.text = r.utf16(data.size() / 2);
    } else {
        v.kind = Value::Kind::Text;
        v.text = QString::fromUtf8(data);
    }
    return v;
}

// magnitude is little-endian and is folded into a 128-bit integer, which holds up to 16 bytes.
// Digits come out lowest first. For example, bytes 0x39 0x30 (12345) at scale 2 give "12345", and
// the dot goes in at index 3, giving "123.45". A value of 5 at scale 2 is padded to "005" and
// becomes "0.05".
QString decimalString(bool positive, QByteArrayView magnitude, int scale)
{
    unsigned __int128 m = 0;
    for (qsizetype i = magnitude.size() - 1; i >= 0; --i)
        m = (m << 8) | quint8(magnitude[i]);
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    if (scale > 0) {
        while (digits.size() <= scale)
            digits.prepend(u'0');
        digits.insert(digits.size() - scale, u'.');
    }
    // A zero magnitude with a negative sign would print as "-0.00". The sign is therefore dropped
    // when every character is a zero or the dot.
    if (!positive && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == u'0' || c == u'.'; }))
        positive = true; // no "-0"

    return positive ? digits : u'-' + digits;
}

// Time of day in 10^-scale second units, as TIME/DATETIME2 carry it.
QTime timeFromUnits(quint64 units, int scale)
{
    // Scales the units up to 100 ns (scale 7) and then truncates to milliseconds. Example at scale
    // 3: 45296789 units × 10^4 = 452967890000, and dividing by 10000 gives 45296789 ms, which is
    // 12:34:56.789. The modulo wraps anything at or past midnight.
    quint64 ns100 = units;
    for (int i = scale; i < 7; ++i)
        ns100 *= 10;
    const qint64 ms = qint64(ns100 / 10000);
    return QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay));
}

int timeBytes(int scale)
{
    // Width of the time part: 3 bytes for scales 0–2, 4 bytes for 3–4, and 5 bytes for 5–7.
    // readTypeInfo rejects scales above 7.
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// Little-endian unsigned integer of n bytes, used for 3-byte day counts and 3–5 byte time parts.
// writeUInt mirrors it and keeps only the low n bytes.
quint64 readUInt(ByteReader& r, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v |= quint64(r.u8()) << (8 * i);
    return v;
}

void writeUInt(ByteWriter& w, quint64 v, int n)
{
    for (int i = 0; i < n; ++i)
        w.u8(quint8(v >> (8 * i)));
}

// Binary values go out unchanged. Every other non-Text kind is first rendered through sqlLiteral,
// so an Integer 42 sent as NVarChar becomes "42" in UTF-16 (4 bytes), and a Float 3 becomes "3.0".
// Unicode types take the QString's UTF-16 units at 2 bytes each; all other types take UTF-8.
QByteArray valueBytes(quint8 type, const Value& v)
{
    if (v.kind == Value::Kind::Binary)
        return v.bytes;
    QString text = v.kind == Value::Kind::Text ? v.text : sqlLiteral(v);
    if (isUnicode(type))
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return text.toUtf8();
}

} // namespace

QByteArray serverCollation()
{
    return QByteArray("\x09\x04\xD0\x04\x00", 5);
}

bool TypeInfo::isPlp() const
{
    // Text, NText and Image belong to LongLen, so they are never PLP here.
    return familyOf(type) == Family::UShortLen && maxLength == 0xFFFF;
}

// t is reset first, so any field the type does not carry stays zero. Fixed types send no length,
// so maxLength comes from fixedSize instead. DecimalN and NumericN add precision and scale after
// the length byte. Scaled types carry only a scale, and DATE carries nothing. The final r.ok()
// turns a truncated header into false.
bool readTypeInfo(ByteReader& r, TypeInfo& t)
{
    t = TypeInfo();
    t.type = r.u8();
    switch (familyOf(t.type)) {
    case Family::Fixed:
        t.maxLength = quint32(fixedSize(t.type));
        break;
    case Family::ByteLen:
        t.maxLength = r.u8();
        if (t.type == DataType::DecimalN || t.type == DataType::NumericN) {
            t.precision = r.u8();
            t.scale = r.u8();
        }
        break;
    case Family::Scaled:
        t.scale = r.u8();
        if (t.scale > 7)
            return false;
        break;
    case Family::Date:
        t.maxLength = 3;
        break;
    case Family::UShortLen:
        t.maxLength = r.u16();
        break;
    case Family::LongLen:
        t.maxLength = r.u32();
        break;
    case Family::Unknown:
        return false;
    }
    if (hasCollation(t.type))
        t.collation = r.bytes(5);
    return r.ok();
}

// Writes the fields in the same order readTypeInfo reads them. Fixed and Date types emit only the
// type byte. maxLength is cut to one byte for ByteLen types and to two bytes for UShortLen types.
void writeTypeInfo(ByteWriter& w, const TypeInfo& t)
{
    w.u8(t.type);
    switch (familyOf(t.type)) {
    case Family::Fixed:
    case Family::Date:
    case Family::Unknown:
        break;
    case Family::ByteLen:
        w.u8(quint8(t.maxLength));
        if (t.type == DataType::DecimalN || t.type == DataType::NumericN) {
            w.u8(t.precision);
            w.u8(t.scale);
        }
        break;
    case Family::Scaled:
        w.u8(t.scale);
        break;
    case Family::UShortLen:
        w.u16(quint16(t.maxLength));
        break;
    case Family::LongLen:
        w.u32(t.maxLength);
        break;
    }
    if (hasCollation(t.type)) {
        // Takes the first 5 bytes of t.collation. A TypeInfo whose collation is shorter than that
        // gets serverCollation instead, so exactly 5 bytes are always emitted here.
        QByteArray c = t.collation.left(5);
        if (c.size() < 5)
            c = serverCollation();
        w.bytes(c);
    }
}

bool readValue(ByteReader& r, const TypeInfo& t, Value& out)
{
    using namespace DataType;
    // out is reset to Null up front, so every path that returns true early (a NULL marker) leaves
    // Kind::Null. The result is false for an unknown type, a length the type does not allow, or
    // short input.
    out = Value();
    const Family family = familyOf(t.type);
    if (family == Family::Unknown)
        return false;

    // Decodes a fixed-layout body. It serves both the Fixed types and the nullable N types once
    // their length byte has chosen a width. len matters only for money: 4 bytes are one signed
    // i32, and 8 bytes are the high 32-bit half followed by the low half.
    auto fromFixed = [&](quint8 type, int len) -> bool {
        switch (type) {
        case Int1: out = Value::fromInt(r.u8()); break;
        // Any non-zero byte counts as 1, and the kind is switched from Integer to Bit after
        // fromInt.
        case Bit: out = Value::fromInt(r.u8() ? 1 : 0); out.kind = Value::Kind::Bit; break;
        case Int2: out = Value::fromInt(qint16(r.u16())); break;
        case Int4: out = Value::fromInt(r.i32()); break;
        case Int8: out = Value::fromInt(r.i64()); break;
        case Flt4: out = Value::fromFloat(r.f32()); break;
        case Flt8: out = Value::fromFloat(r.f64()); break;
        case Money4:
        case Money: {
            qint64 cents;
            if (len == 4) {
                cents = r.i32();
            } else {
                const quint32 hi = r.u32();
                const quint32 lo = r.u32();
                cents = qint64((quint64(hi) << 32) | lo);
            }
            out.kind = Value::Kind::Decimal;
            // Money is held in ten-thousandths, hence scale 4. The magnitude is computed as
            // -(cents+1)+1 so the most negative qint64 does not overflow. Example: cents = -15000
            // gives magnitude 15000, which prints as "-1.5000".
            const bool neg = cents < 0;
            const quint64 mag = neg ? quint64(-(cents + 1)) + 1 : quint64(cents);
            QByteArray m(reinterpret_cast<const char*>(&mag), 8);
            out.text = decimalString(!neg, m, 4);
            break;
        }
        case DateTim4: {
            // SMALLDATETIME: unsigned days since 1900-01-01, then minutes since midnight.
            const quint16 days = r.u16();
            const quint16 minutes = r.u16();
            out = Value::fromDateTime(QDateTime(kTdsEpoch.addDays(days), QTime(0, 0).addSecs(minutes * 60), Qt::UTC));
            break;
        }
        case DateTime: {
            const qint32 days = r.i32();
            const quint32 ticks = r.u32();
            out = Value::fromDateTime(dateTimeFromTds(days, ticks));
            break;
        }
        case Null:
            break;
        default:
            return false;
        }
        return r.ok();
    };

    switch (family) {
    case Family::Fixed:
        return fromFixed(t.type, fixedSize(t.type));
    case Family::ByteLen: {
        // A length byte of 0 means NULL. need(len) checks that the whole body is present before
        // the width dispatch.
        const quint8 len = r.u8();
        if (!r.ok())
            return false;
        if (len == 0)
            return true; // NULL
        if (!r.need(len))
            return false;
        switch (t.type) {
        // For the nullable numeric types, the length byte picks the width, and any other length is
        // rejected.
        case IntN:
            if (len == 1) return fromFixed(Int1, 1);
            if (len == 2) return fromFixed(Int2, 2);
            if (len == 4) return fromFixed(Int4, 4);
            if (len == 8) return fromFixed(Int8, 8);
            return false;
        case BitN:
            return len == 1 && fromFixed(Bit, 1);
        case FltN:
            return (len == 4 && fromFixed(Flt4, 4)) || (len == 8 && fromFixed(Flt8, 8));
        case MoneyN:
            return (len == 4 && fromFixed(Money4, 4)) || (len == 8 && fromFixed(Money, 8));
        case DateTimN:
            return (len == 4 && fromFixed(DateTim4, 4)) || (len == 8 && fromFixed(DateTime, 8));
        case Guid: {
            if (len != 16)
                return false;
            // Bytes 0–3, 4–5 and 6–7 are reversed into big-endian order, and the last 8 bytes are
            // kept as they are. The result is printed as upper-case hex grouped 8-4-4-4-12.
            const QByteArray g = r.bytes(16);
            // The first three groups are LE.
            QByteArray be;
            be.append(g[3]).append(g[2]).append(g[1]).append(g[0]).append(g[5]).append(g[4]).append(g[7]).append(g[6]);
            be.append(g.mid(8));
            const QString hex = QString::fromLatin1(be.toHex()).toUpper();
            out.kind = Value::Kind::Guid;
            out.text = hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
            return true;
        }
        case DecimalN:
        case NumericN: {
            // The length covers one sign byte plus the magnitude. The cap of 17 leaves at most 16
            // magnitude bytes, which fits decimalString's 128-bit accumulator. A sign byte of 1
            // means positive; any other value means negative.
            if (len < 2 || len > 17)
                return false;
            const bool positive = r.u8() == 1;
            const QByteArrayView mag = r.view(len - 1);
            out.kind = Value::Kind::Decimal;
            out.text = decimalString(positive, mag, t.scale);
            return r.ok();
        }
        default:
            // Char, VarChar, Binary and VarBinary take their len bytes raw.
            out = textOrBytes(t.type, r.bytes(len));
            return r.ok();
        }
    }
    case Family::Date: {
        // DATE: length 0 means NULL. Otherwise the length must be exactly 3, holding a
        // little-endian day count since 0001-01-01.
        const quint8 len = r.u8();
        if (len == 0)
            return r.ok();
        if (len != 3)
            return false;
        const quint64 days = readUInt(r, 3);
        out.kind = Value::Kind::Date;
        out.dateTime = QDateTime(kDateEpoch.addDays(qint64(days)), QTime(0, 0), Qt::UTC);
        return r.ok();
    }
    case Family::Scaled: {
        const quint8 len = r.u8();
        if (len == 0)
            return r.ok();
        const int tb = timeBytes(t.scale);
        // Expected length: the time bytes, plus 3 day bytes for DATETIME2, or plus 3 day bytes and
        // 2 offset bytes for DATETIMEOFFSET. At scale 7 these are 5, 8 and 10.
        const int expected = t.type == TimeN ? tb : t.type == DateTime2N ? tb + 3 : tb + 5;
        if (len != expected)
            return false;
        const quint64 units = readUInt(r, tb);
        const QTime time = timeFromUnits(units, t.scale);
        if (t.type == TimeN) {
            out.kind = Value::Kind::Time;
            // A TIME is placed on 1900-01-01; only its time part is meant.
            out.dateTime = QDateTime(kTdsEpoch, time, Qt::UTC);
            return r.ok();
        }
        const quint64 days = readUInt(r, 3);
        QDateTime dt(kDateEpoch.addDays(qint64(days)), time, Qt::UTC);
        if (t.type == DateTimeOffsetN)
            dt = dt.addSecs(qint64(qint16(r.u16())) * 60); // stored as UTC; show the wall clock
        out = Value::fromDateTime(dt);
        return r.ok();
    }
    case Family::UShortLen: {
        if (t.isPlp()) {
            // PLP layout: an 8-byte total (all ones means NULL), then chunks each prefixed by a
            // u32 length, ending with a zero-length chunk. The total is used only for the NULL
            // test; the data comes from the chunks.
            const quint64 total = r.u64();
            if (!r.ok())
                return false;
            if (total == ~quint64(0))
                return true; // NULL
            QByteArray data;
            for (;;) {
                const quint32 chunk = r.u32();
                if (!r.ok())
                    return false;
                if (chunk == 0)
                    break;
                if (!r.need(chunk))
                    return false;
                data.append(r.view(chunk));
            }
            out = textOrBytes(t.type, data);
            return true;
        }
        const quint16 len = r.u16();
        if (!r.ok())
            return false;
        // A length of 0xFFFF marks NULL for non-PLP two-byte-length types.
        if (len == 0xFFFF)
            return true;
        if (!r.need(len))
            return false;
        out = textOrBytes(t.type, r.bytes(len));
        return r.ok();
    }
    case Family::LongLen: {
        const quint32 len = r.u32();
        if (!r.ok())
            return false;
        // For Text, NText and Image, a length of 0xFFFFFFFF marks NULL.
        if (len == 0xFFFFFFFF)
            return true;
        if (!r.need(qsizetype(len)))
            return false;
        out = textOrBytes(t.type, r.bytes(len));
        return r.ok();
    }
    case Family::Unknown:
        break;
    }
    return false;
}

void writeValue(ByteWriter& w, const TypeInfo& t, const Value& v)
{
    using namespace DataType;
    const bool null = v.kind == Value::Kind::Null;
    const qint64 i = v.kind == Value::Kind::Float ? qint64(v.real)
                   : v.kind == Value::Kind::Text  ? v.text.toLongLong()
                                                  : v.integer;
    const double f = v.kind == Value::Kind::Float ? v.real : v.kind == Value::Kind::Text ? v.text.toDouble() : double(v.integer);
    switch (familyOf(t.type)) {
    case Family::Fixed:
        // Fixed types have no NULL marker. A Null value's integer field is 0, so it goes out as
        // zero. Money, Money4, DateTim4 and Null are written as zero bytes of their width.
        switch (t.type) {
        case Int1: case Bit: w.u8(quint8(i)); break;
        case Int2: w.u16(quint16(i)); break;
        case Int4: w.i32(qint32(i)); break;
        case Int8: w.i64(i); break;
        case Flt4: { const float x = float(f); QByteArray b(reinterpret_cast<const char*>(&x), 4); w.bytes(b); break; }
        case Flt8: w.f64(f); break;
        case DateTime: {
            qint32 days; quint32 ticks;
            dateTimeToTds(v.dateTime, days, ticks);
            w.i32(days);
            w.u32(ticks);
            break;
        }
        default: w.zeros(fixedSize(t.type)); break;
        }
        return;
    case Family::ByteLen:
        if (null) {
            w.u8(0);
            return;
        }
        switch (t.type) {
        case IntN:
            // The width comes from the declared maxLength, and any value other than 1, 2 or 4 is
            // written as 8 bytes. The value is cut to that width: 300 in a 1-byte IntN becomes 44.
            w.u8(quint8(t.maxLength));
            if (t.maxLength == 1) w.u8(quint8(i));
            else if (t.maxLength == 2) w.u16(quint16(i));
            else if (t.maxLength == 4) w.i32(qint32(i));
            else w.i64(i);
            return;
        case BitN:
            w.u8(1);
            w.u8(i ? 1 : 0);
            return;
        case FltN:
            if (t.maxLength == 4) {
                w.u8(4);
                const float x = float(f);
                w.bytes(QByteArrayView(reinterpret_cast<const char*>(&x), 4));
            } else {
                w.u8(8);
                w.f64(f);
            }
            return;
        case DateTimN: {
            qint32 days; quint32 ticks;
            dateTimeToTds(v.dateTime, days, ticks);
            // Always written in the 8-byte DATETIME form, whatever maxLength says.
            w.u8(8);
            w.i32(days);
            w.u32(ticks);
            return;
        }
        default: {
            // Capped at 255 bytes, the most a one-byte length can state.
            const QByteArray b = valueBytes(t.type, v).left(255);
            w.u8(quint8(b.size()));
            w.bytes(b);
            return;
        }
        }
    case Family::Date:
        if (null) {
            w.u8(0);
            return;
        }
        w.u8(3);
        // Day count since 0001-01-01, as 3 little-endian bytes.
        writeUInt(w, quint64(kDateEpoch.daysTo(v.dateTime.date())), 3);
        return;
    case Family::Scaled: {
        if (null) {
            w.u8(0);
            return;
        }
        const int tb = timeBytes(t.scale);
        // Milliseconds are scaled up to 100 ns and then divided down to the column's scale. For
        // 12:00:00.123 at scale 3: 43200123 ms × 10000 = 432001230000, then divided by 10^4 gives
        // 43200123. At scale 0 the milliseconds are dropped.
        quint64 units = quint64(v.dateTime.time().msecsSinceStartOfDay()) * 10000; // 100 ns
        for (int k = t.scale; k < 7; ++k)
            units /= 10;
        w.u8(quint8(t.type == TimeN ? tb : t.type == DateTime2N ? tb + 3 : tb + 5));
        writeUInt(w, units, tb);
        if (t.type != TimeN)
            writeUInt(w, quint64(kDateEpoch.daysTo(v.dateTime.date())), 3);
        if (t.type == DateTimeOffsetN)
            w.u16(0);
        return;
    }
    case Family::UShortLen: {
        if (t.isPlp()) {
            // NULL is written as an all-ones total. Otherwise the total is followed by the whole
            // value in a single chunk and then the zero terminator. An empty value sends no data
            // chunk, only the terminator.
            if (null) {
                w.u64(~quint64(0));
                return;
            }
            const QByteArray b = valueBytes(t.type, v);
            w.u64(quint64(b.size()));
            if (!b.isEmpty()) {
                w.u32(quint32(b.size()));
                w.bytes(b);
            }
            w.u32(0);
            return;
        }
        if (null) {
            w.u16(0xFFFF);
            return;
        }
        // Cut to the declared maxLength and to at most 0xFFFE bytes, because 0xFFFF is the NULL
        // marker.
        const QByteArray b = valueBytes(t.type, v).left(std::min<qsizetype>(t.maxLength, 0xFFFE));
        w.u16(quint16(b.size()));
        w.bytes(b);
        return;
    }
    case Family::LongLen: {
        if (null) {
            w.u32(0xFFFFFFFF);
            return;
        }
        const QByteArray b = valueBytes(t.type, v);
        w.u32(quint32(b.size()));
        w.bytes(b);
        return;
    }
    case Family::Unknown:
        return;
    }
}

TypeInfo typeInfoFor(SqlType type)
{
    // Each engine type maps to a nullable N type so that NULLs can be sent. NVarChar is declared
    // as 8000 bytes, which is 4000 UTF-16 units, with the server collation.
    TypeInfo t;
    switch (type) {
    case SqlType::Int: t.type = DataType::IntN; t.maxLength = 4; break;
    case SqlType::BigInt: t.type = DataType::IntN; t.maxLength = 8; break;
    case SqlType::Float: t.type = DataType::FltN; t.maxLength = 8; break;
    case SqlType::DateTime: t.type = DataType::DateTimN; t.maxLength = 8; break;
    case SqlType::NVarChar:
        t.type = DataType::NVarChar;
        t.maxLength = 8000;
        t.collation = serverCollation();
        break;
    }
    return t;
}

QString sqlLiteral(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null: return QStringLiteral("NULL");
    case Value::Kind::Integer: return QString::number(v.integer);
    case Value::Kind::Bit: return v.integer ? QStringLiteral("1") : QStringLiteral("0");
    case Value::Kind::Float: {
        // Printed with 17 significant digits so the double round-trips. ".0" is appended when the
        // text looks like an integer, so 3.0 becomes "3.0" rather than "3". Text containing e, n
        // or i (exponent, nan, inf) is left as it is.
        QString s = QString::number(v.real, 'g', 17);
        if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
            s += QStringLiteral(".0");
        return s;
    }
    case Value::Kind::Decimal: return v.text;
    case Value::Kind::Text: {
        QString s = v.text;
        // Quotes are doubled, so O'Brien becomes N'O''Brien'.
        s.replace(u'\'', QStringLiteral("''"));
        return QStringLiteral("N'") + s + u'\'';
    }
    case Value::Kind::Guid: return u'\'' + v.text + u'\'';
    case Value::Kind::Binary: return QStringLiteral("0x") + QString::fromLatin1(v.bytes.toHex()).toUpper();
    // Printed without a zone, from the QDateTime in its own time spec.
    case Value::Kind::DateTime: return u'\'' + v.dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u'\'';
    case Value::Kind::Date: return u'\'' + v.dateTime.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    case Value::Kind::Time: return u'\'' + v.dateTime.toString(QStringLiteral("HH:mm:ss.zzz")) + u'\'';
    }
    return QStringLiteral("NULL");
}

SqlValue toSqlValue(const Value& v)
{
    // Bit becomes an integer 0 or 1, and Decimal and Guid stay strings. Binary becomes lower-case
    // hex without "0x". Time becomes a string, while Date keeps its full QDateTime.
    switch (v.kind) {
    case Value::Kind::Null: return std::monostate();
    case Value::Kind::Integer:
    case Value::Kind::Bit: return v.integer;
    case Value::Kind::Float: return v.real;
    case Value::Kind::Text:
    case Value::Kind::Decimal:
    case Value::Kind::Guid: return v.text;
    case Value::Kind::Binary: return QString::fromLatin1(v.bytes.toHex());
    case Value::Kind::DateTime:
    case Value::Kind::Date: return v.dateTime;
    case Value::Kind::Time: return v.dateTime.time().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    return std::monostate();
}

void dateTimeToTds(const QDateTime& dt, qint32& days, quint32& ticks)
{
    const QDate date = dt.date();
    const qint64 ms = dt.time().msecsSinceStartOfDay();
    // Converts milliseconds to 1/300 s ticks, rounded. A tick count that reaches a full day rolls
    // into the next day. Example: 23:59:59.999 is 86399999 ms; (259199997+5)/10 = 25920000 =
    // 300×86400, so the result is the next day at tick 0. An invalid date counts as day 0.
    qint64 t = (ms * 3 + 5) / 10; // 1/300 s, rounded
    qint64 d = kTdsEpoch.daysTo(date.isValid() ? date : kTdsEpoch);
    if (t >= 300LL * 86400) {
        t -= 300LL * 86400;
        ++d;
    }
    days = qint32(d);
    ticks = quint32(t);
}

QDateTime dateTimeFromTds(qint32 days, quint32 ticks)
{
    // Ticks × 10/3 with +1 before dividing: tick 1 gives 3 ms, tick 2 gives 7 ms, and tick 3 gives
    // 10 ms. days is signed, so dates before 1900 are reachable.
    const qint64 ms = (qint64(ticks) * 10 + 1) / 3;
    return QDateTime(kTdsEpoch.addDays(days), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

} // namespace devserver::tds
