/*
 * Serialises TDS tabular-result tokens into byte arrays and parses them back. Each encoder appends
 * exactly one token through ByteWriter, and Dialect picks the 7.1 or 7.2+ width of row counts,
 * line numbers and user types. Tokens with a length prefix reserve a u16 and patch it once the
 * body is written. encodeEngineRow is the server's direct path from engine values: it coerces each
 * value to its column's SqlType and sends NULL when coercion fails. TokenDecoder reads tokens in a
 * loop and remembers the last COLMETADATA, so ROW and NBCROW tokens, even in later payloads, know
 * how to read their values.
 */
#include "tokens.h"

#include "bytes.h"

#include <cmath>

namespace devserver::tds {

namespace {

// Types 1 to 6 are written and read as two B_VARCHAR strings. Every other type, such as Collation
// (7) or the transaction types 8 to 10, uses two u8-length byte strings.
bool isTextEnvChange(quint8 type)
{
    return type >= 1 && type <= 6;
}

// Starts a token with a u16 length; returns where the length goes.
qsizetype beginSized(ByteWriter& w, quint8 token)
{
    w.u8(token);
    const qsizetype at = w.size();
    // Placeholder, overwritten by endSized once the body is known.
    w.u16(0);
    return at;
}

void endSized(ByteWriter& w, qsizetype at)
{
    // The length counts only the body after the two length bytes. For example, a length at offset
    // 1 and a body ending at size 9 gives 9 - 1 - 2 = 6.
    w.patchU16(at, quint16(w.size() - at - 2));
}

// Text form of any engine value for an NVARCHAR column: doubles use 15 significant digits,
// date-times have no zone suffix, and monostate gives an empty string.
QString textOf(const SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto* f = std::get_if<double>(&v))
        return QString::number(*f, 'g', 15);
    if (const auto* dt = std::get_if<QDateTime>(&v))
        return dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return {};
}

// Doubles round half away from zero (2.5 becomes 3, -2.5 becomes -3), and NaN or infinity fails.
// Strings are trimmed and must parse whole, so " 42 " gives 42 and "4x" fails.
bool integerOf(const SqlValue& v, qint64& out)
{
    if (const auto* i = std::get_if<qint64>(&v)) {
        out = *i;
        return true;
    }
    if (const auto* f = std::get_if<double>(&v)) {
        if (!std::isfinite(*f))
            return false;
        out = qint64(std::llround(*f));
        return true;
    }
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        out = s->trimmed().toLongLong(&ok);
        return ok;
    }
    return false;
}

// Same rules for floating point; a qint64 beyond 2^53 can lose low digits in the conversion.
bool realOf(const SqlValue& v, double& out)
{
    if (const auto* f = std::get_if<double>(&v)) {
        out = *f;
        return true;
    }
    if (const auto* i = std::get_if<qint64>(&v)) {
        out = double(*i);
        return true;
    }
    if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        out = s->trimmed().toDouble(&ok);
        return ok;
    }
    return false;
}

// A string is tried first as ISO with optional milliseconds, then as the space-separated forms
// with and without milliseconds. Whichever parses is labelled UTC without shifting its clock time.
// A QDateTime value keeps its own time spec.
bool dateTimeOf(const SqlValue& v, QDateTime& out)
{
    if (const auto* dt = std::get_if<QDateTime>(&v)) {
        out = *dt;
        return out.isValid();
    }
    if (const auto* s = std::get_if<QString>(&v)) {
        out = QDateTime::fromString(s->trimmed(), Qt::ISODateWithMs);
        if (!out.isValid())
            out = QDateTime::fromString(s->trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!out.isValid())
            out = QDateTime::fromString(s->trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        out.setTimeSpec(Qt::UTC);
        return out.isValid();
    }
    return false;
}

} // namespace

// Writes DONE, DONEPROC or DONEINPROC as t.token says; under 7.1 only the low 32 bits of the row
// count go out.
void encodeDone(QByteArray& out, const DoneToken& t, Dialect d)
{
    ByteWriter w(out);
    w.u8(t.token);
    w.u16(t.status);
    w.u16(t.curCmd);
    if (d.atLeast72())
        w.u64(t.rowCount);
    else
        w.u32(quint32(t.rowCount));
}

// Fields go in wire order inside one sized token: the text is US_VARCHAR, and server and procedure
// are B_VARCHAR.
void encodeMessage(QByteArray& out, const MessageToken& t, Dialect d)
{
    ByteWriter w(out);
    const qsizetype at = beginSized(w, t.isError ? TokenType::Error : TokenType::Info);
    w.i32(t.number);
    w.u8(t.state);
    w.u8(t.severity);
    w.usVarchar(t.text);
    w.bVarchar(t.server);
    w.bVarchar(t.procedure);
    if (d.atLeast72())
        w.i32(t.line);
    else
        w.u16(quint16(t.line));
    endSized(w, at);
}

void encodeEnvChange(QByteArray& out, const EnvChangeToken& t)
{
    ByteWriter w(out);
    const qsizetype at = beginSized(w, TokenType::EnvChange);
    w.u8(t.type);
    if (isTextEnvChange(t.type)) {
        w.bVarchar(t.newText);
        w.bVarchar(t.oldText);
    } else {
        w.u8(quint8(t.newBytes.size()));
        w.bytes(t.newBytes.left(255));
        w.u8(quint8(t.oldBytes.size()));
        w.bytes(t.oldBytes.left(255));
    }
    endSized(w, at);
}

void encodeLoginAck(QByteArray& out, const LoginAckToken& t)
{
    ByteWriter w(out);
    const qsizetype at = beginSized(w, TokenType::LoginAck);
    w.u8(t.interface);
    // The version goes through the big-endian writer, so 0x74000004 leaves as bytes 74 00 00 04.
    w.u32be(t.tdsVersion);
    w.bVarchar(t.progName);
    w.u8(t.major);
    w.u8(t.minor);
    w.u8(t.buildHi);
    w.u8(t.buildLo);
    endSized(w, at);
}

void encodeColMetadata(QByteArray& out, const std::vector<ResultColumn>& columns, Dialect d)
{
    ByteWriter w(out);
    w.u8(TokenType::ColMetadata);
    // 0xFFFF in place of a count means no metadata; the decoder turns it into an empty column
    // list.
    if (columns.empty()) {
        w.u16(0xFFFF);
        return;
    }
    w.u16(quint16(columns.size()));
    for (const ResultColumn& c : columns) {
        if (d.atLeast72())
            w.u32(c.userType);
        else
            w.u16(quint16(c.userType));
        w.u16(c.flags);
        writeTypeInfo(w, c.type);
        // Text, NText and Image columns carry a count of table-name parts after the type info, and
        // here it is zero.
        if (c.type.type == DataType::Text || c.type.type == DataType::NText || c.type.type == DataType::Image)
            w.u8(0); // no table name parts
        w.bVarchar(c.name);
    }
}

void encodeRow(QByteArray& out, const std::vector<ResultColumn>& columns, const std::vector<Value>& values)
{
    ByteWriter w(out);
    w.u8(TokenType::Row);
    // A value missing at the end is sent as a default-constructed Value; values beyond the last
    // column are ignored.
    for (size_t i = 0; i < columns.size(); ++i)
        writeValue(w, columns[i].type, i < values.size() ? values[i] : Value());
}

void encodeReturnStatus(QByteArray& out, qint32 value)
{
    ByteWriter w(out);
    w.u8(TokenType::ReturnStatus);
    w.i32(value);
}

void encodeReturnValue(QByteArray& out, const ReturnValueToken& t, Dialect d)
{
    ByteWriter w(out);
    w.u8(TokenType::ReturnValue);
    w.u16(t.ordinal);
    w.bVarchar(t.name);
    w.u8(t.status);
    if (d.atLeast72())
        w.u32(t.userType);
    else
        w.u16(quint16(t.userType));
    w.u16(t.flags);
    writeTypeInfo(w, t.type);
    writeValue(w, t.type, t.value);
}

// Dispatches on the variant. A RowToken cannot be written alone because its values need column
// types: it asserts in debug builds and writes nothing otherwise.
void encodeToken(QByteArray& out, const Token& token, Dialect d)
{
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ColMetadataToken>)
                encodeColMetadata(out, t.columns, d);
            else if constexpr (std::is_same_v<T, RowToken>)
                Q_ASSERT_X(false, "encodeToken", "rows need their columns; use encodeRow");
            else if constexpr (std::is_same_v<T, DoneToken>)
                encodeDone(out, t, d);
            else if constexpr (std::is_same_v<T, MessageToken>)
                encodeMessage(out, t, d);
            else if constexpr (std::is_same_v<T, EnvChangeToken>)
                encodeEnvChange(out, t);
            else if constexpr (std::is_same_v<T, LoginAckToken>)
                encodeLoginAck(out, t);
            else if constexpr (std::is_same_v<T, ReturnStatusToken>)
                encodeReturnStatus(out, t.value);
            else if constexpr (std::is_same_v<T, ReturnValueToken>)
                encodeReturnValue(out, t, d);
        },
        token);
}

// Only the name and type come from the engine; userType stays 0 and flags keep the nullable
// default.
std::vector<ResultColumn> resultColumnsFor(const std::vector<ColumnInfo>& columns)
{
    std::vector<ResultColumn> out;
    out.reserve(columns.size());
    for (const ColumnInfo& c : columns) {
        ResultColumn rc;
        rc.name = c.name;
        rc.type = typeInfoFor(c.type);
        out.push_back(std::move(rc));
    }
    return out;
}

void encodeEngineRow(QByteArray& out, const std::vector<SqlType>& types, const std::vector<SqlValue>& values)
{
    ByteWriter w(out);
    w.u8(TokenType::Row);
    for (size_t i = 0; i < types.size(); ++i) {
        // One shared NULL for values missing at the end of the row.
        static const SqlValue kNull;
        const SqlValue& v = i < values.size() ? values[i] : kNull;
        const bool null = std::holds_alternative<std::monostate>(v);
        // Each fixed-size type is sent as a one-byte length, with 0 meaning NULL, followed by the
        // value. A value that cannot be converted becomes NULL rather than failing the row.
        switch (types[i]) {
        case SqlType::Int:
        case SqlType::BigInt: {
            qint64 n = 0;
            if (null || !integerOf(v, n)) {
                w.u8(0);
            } else if (types[i] == SqlType::Int) {
                w.u8(4);
                // Narrowing keeps the low 32 bits, so 2^32 + 5 is sent as 5.
                w.i32(qint32(n));
            } else {
                w.u8(8);
                w.i64(n);
            }
            break;
        }
        case SqlType::Float: {
            double f = 0;
            if (null || !realOf(v, f)) {
                w.u8(0);
            } else {
                w.u8(8);
                w.f64(f);
            }
            break;
        }
        case SqlType::DateTime: {
            QDateTime dt;
            if (null || !dateTimeOf(v, dt)) {
                w.u8(0);
            } else {
                qint32 days;
                quint32 ticks;
                // dateTimeToTds splits the instant into a day count and a tick count, sent as an
                // i32 followed by a u32.
                dateTimeToTds(dt, days, ticks);
                w.u8(8);
                w.i32(days);
                w.u32(ticks);
            }
            break;
        }
        case SqlType::NVarChar: {
            if (null) {
                // NVARCHAR has a u16 byte length, and 0xFFFF marks NULL.
                w.u16(0xFFFF);
                break;
            }
            const QString* s = std::get_if<QString>(&v);
            QString converted;
            if (!s) {
                converted = textOf(v);
                s = &converted;
            }
            // Capped at 4000 UTF-16 code units (8000 bytes), so the byte length stays well below
            // the 0xFFFF NULL marker. For example, a 5000-character string is sent as its first
            // 4000 units.
            const qsizetype n = std::min<qsizetype>(s->size(), 4000);
            w.u16(quint16(n * 2));
            w.bytes(QByteArrayView(reinterpret_cast<const char*>(s->utf16()), n * 2));
            break;
        }
        }
    }
}

// Stops with false at the first malformed token, leaving the tokens already decoded in out. A
// token that consumed no bytes also returns false, so a reader that stops advancing cannot loop
// forever; in that case no error text is set.
bool TokenDecoder::decode(const QByteArray& payload, std::vector<Token>& out, QString* error)
{
    ByteReader r(payload);
    while (!r.atEnd()) {
        Token t;
        const qsizetype before = r.pos();
        if (!decodeOne(r, t, error))
            return false;
        if (r.pos() == before)
            return false;
        out.push_back(std::move(t));
    }
    return true;
}

bool TokenDecoder::decodeOne(ByteReader& r, Token& out, QString* error)
{
    // Records the reason, marks the reader failed so later reads stop, and yields false.
    auto bad = [&](const QString& why) {
        if (error)
            *error = why;
        r.fail();
        return false;
    };
    const quint8 token = r.u8();
    switch (token) {
    case TokenType::ColMetadata: {
        ColMetadataToken t;
        const quint16 count = r.u16();
        // 0xFFFF is the no-metadata marker and leaves the column list empty.
        if (count != 0xFFFF) {
            // The loop also stops once the reader fails, so a count larger than the payload ends
            // at the first short read.
            for (quint16 i = 0; i < count && r.ok(); ++i) {
                ResultColumn c;
                c.userType = m_dialect.atLeast72() ? r.u32() : r.u16();
                c.flags = r.u16();
                if (!readTypeInfo(r, c.type))
                    return bad(QStringLiteral("COLMETADATA: unknown type"));
                // Table-name parts are read and discarded.
                if (c.type.type == DataType::Text || c.type.type == DataType::NText || c.type.type == DataType::Image) {
                    const quint8 parts = r.u8();
                    for (quint8 p = 0; p < parts; ++p)
                        r.usVarchar();
                }
                c.name = r.bVarchar();
                t.columns.push_back(std::move(c));
            }
        }
        if (!r.ok())
            return bad(QStringLiteral("COLMETADATA cut short"));
        // Kept for the rows that follow; a new COLMETADATA, even an empty one, replaces it.
        m_columns = t.columns;
        out = std::move(t);
        return true;
    }
    case TokenType::Row:
    case TokenType::NbcRow: {
        RowToken t;
        QByteArray nullBitmap;
        // One bit per column, rounded up to whole bytes, so 10 columns take 2 bytes. Bits count
        // from the lowest bit of the first byte; a set bit marks a NULL column, whose value is not
        // read and stays default. Bit 1 of the second byte, for example, is column 9.
        if (token == TokenType::NbcRow)
            nullBitmap = r.bytes(qsizetype((m_columns.size() + 7) / 8));
        t.values.resize(m_columns.size());
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (token == TokenType::NbcRow && (quint8(nullBitmap[qsizetype(i / 8)]) >> (i % 8)) & 1)
                continue;
            if (!readValue(r, m_columns[i].type, t.values[i]))
                return bad(QStringLiteral("ROW value %1 malformed").arg(i));
        }
        if (!r.ok())
            return bad(QStringLiteral("ROW cut short"));
        out = std::move(t);
        return true;
    }
    case TokenType::Done:
    case TokenType::DoneProc:
    case TokenType::DoneInProc: {
        DoneToken t;
        t.token = token;
        t.status = r.u16();
        t.curCmd = r.u16();
        t.rowCount = m_dialect.atLeast72() ? r.u64() : r.u32();
        if (!r.ok())
            return bad(QStringLiteral("DONE cut short"));
        out = t;
        return true;
    }
    case TokenType::Error:
    case TokenType::Info: {
        // The body is read through a sub-reader limited to the declared length, so fields the
        // decoder does not read are skipped, and a field running past the length fails m instead
        // of eating the next token.
        const quint16 len = r.u16();
        ByteReader m(r.view(len));
        MessageToken t;
        t.isError = token == TokenType::Error;
        t.number = m.i32();
        t.state = m.u8();
        t.severity = m.u8();
        t.text = m.usVarchar();
        t.server = m.bVarchar();
        t.procedure = m.bVarchar();
        t.line = m_dialect.atLeast72() ? m.i32() : m.u16();
        if (!r.ok() || !m.ok())
            return bad(QStringLiteral("ERROR/INFO malformed"));
        out = std::move(t);
        return true;
    }
    case TokenType::EnvChange: {
        const quint16 len = r.u16();
        ByteReader e(r.view(len));
        EnvChangeToken t;
        t.type = e.u8();
        if (isTextEnvChange(t.type)) {
            t.newText = e.bVarchar();
            t.oldText = e.bVarchar();
        } else {
            t.newBytes = e.bytes(e.u8());
            t.oldBytes = e.bytes(e.u8());
        }
        if (!r.ok() || !e.ok())
            return bad(QStringLiteral("ENVCHANGE malformed"));
        out = std::move(t);
        return true;
    }
    case TokenType::LoginAck: {
        const quint16 len = r.u16();
        ByteReader a(r.view(len));
        LoginAckToken t;
        t.interface = a.u8();
        t.tdsVersion = a.u32be();
        t.progName = a.bVarchar();
        t.major = a.u8();
        t.minor = a.u8();
        t.buildHi = a.u8();
        t.buildLo = a.u8();
        if (!r.ok() || !a.ok())
            return bad(QStringLiteral("LOGINACK malformed"));
        out = std::move(t);
        return true;
    }
    case TokenType::ReturnStatus: {
        ReturnStatusToken t;
        t.value = r.i32();
        if (!r.ok())
            return bad(QStringLiteral("RETURNSTATUS cut short"));
        out = t;
        return true;
    }
    case TokenType::ReturnValue: {
        ReturnValueToken t;
        t.ordinal = r.u16();
        t.name = r.bVarchar();
        t.status = r.u8();
        t.userType = m_dialect.atLeast72() ? r.u32() : r.u16();
        t.flags = r.u16();
        // Type info and value come straight from the main reader, since this token has no length
        // prefix.
        if (!readTypeInfo(r, t.type) || !readValue(r, t.type, t.value))
            return bad(QStringLiteral("RETURNVALUE malformed"));
        out = std::move(t);
        return true;
    }
    // Any other byte is rejected, including the ORDER and FEATUREEXTACK values listed in the
    // header; ORDER, for example, gives "unknown token 0xa9".
    default:
        return bad(QStringLiteral("unknown token 0x%1").arg(token, 2, 16, QLatin1Char('0')));
    }
}

} // namespace devserver::tds
