/*
 * Decodes and encodes the request payloads sent after login, and rewrites SQL text with parameter
 * literals. Every decoder first calls allHeadersEnd to skip an optional ALL_HEADERS block, then
 * reads the body with ByteReader from that offset. Each encoder starts from encodeAllHeaders,
 * which holds one transaction-descriptor entry. decodeRpc depends on readTypeInfo and readValue
 * for parameter types and values. declaredParameterNames and substituteParameters scan text
 * character by character, copying quoted text and comments unchanged.
 */
#include "requests.h"

#include "bytes.h"

#include <QHash>
#include <QStringList>

namespace devserver::tds {

namespace {

// Lets each decoder set the error and return false in one expression.
bool setError(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Characters that may follow '@' in a name: letters, digits, and _ @ # $.
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

} // namespace

qsizetype allHeadersEnd(const QByteArray& payload, quint64* transactionDescriptor)
{
    // Fewer than four bytes cannot hold a total, so the payload is treated as having no headers.
    if (payload.size() < 4)
        return 0;
    ByteReader r(payload);
    const quint32 total = r.u32();
    // A total below 4 or past the payload means the first four bytes are request data, not a
    // header length.
    if (total < 4 || total > quint32(payload.size()))
        return 0; // no ALL_HEADERS (a TDS 7.1 client)
    while (r.pos() < qsizetype(total)) {
        const qsizetype start = r.pos();
        const quint32 len = r.u32();
        const quint16 type = r.u16();
        // Each entry needs its 4-byte length and 2-byte type and must end inside the block.
        if (!r.ok() || len < 6 || start + qsizetype(len) > qsizetype(total))
            return -1;
        // A type 2 entry of at least 14 bytes (6 of entry header plus 8) carries the descriptor;
        // other types are skipped by length.
        if (type == 2 && len >= 14) {
            const quint64 descriptor = r.u64();
            if (transactionDescriptor)
                *transactionDescriptor = descriptor;
        }
        // Seeking from the entry start skips unread data, such as the outstanding-request count
        // after the descriptor.
        r.seek(start + len);
    }
    return r.ok() ? qsizetype(total) : -1;
}

QByteArray encodeAllHeaders(quint64 transactionDescriptor)
{
    QByteArray out;
    ByteWriter w(out);
    // 22 = 4 for the total itself plus one 18-byte entry: length 4, type 2, descriptor 8,
    // outstanding requests 4.
    w.u32(22);
    w.u32(18);
    w.u16(2);
    w.u64(transactionDescriptor);
    w.u32(1); // outstanding requests
    return out;
}

bool decodeSqlBatch(const QByteArray& payload, QString& text, QString* error)
{
    const qsizetype start = allHeadersEnd(payload);
    if (start < 0)
        return setError(error, QStringLiteral("SQL batch: malformed ALL_HEADERS"));
    const qsizetype bytes = payload.size() - start;
    // The text is UTF-16, so an odd byte count cannot split into code units.
    if (bytes % 2 != 0)
        return setError(error, QStringLiteral("SQL batch: odd number of text bytes"));
    ByteReader r(payload.constData() + start, bytes);
    text = r.utf16(bytes / 2);
    return true;
}

QByteArray encodeSqlBatch(const QString& text, quint64 transactionDescriptor)
{
    QByteArray out = encodeAllHeaders(transactionDescriptor);
    ByteWriter(out).utf16(text);
    return out;
}

bool decodeRpc(const QByteArray& payload, std::vector<RpcCall>& calls, QString* error)
{
    calls.clear();
    const qsizetype start = allHeadersEnd(payload);
    if (start < 0)
        return setError(error, QStringLiteral("RPC: malformed ALL_HEADERS"));
    ByteReader r(payload);
    r.seek(start);
    // Each pass reads one call; a payload ending right after ALL_HEADERS yields none and hits the
    // error below.
    while (!r.atEnd()) {
        RpcCall call;
        const quint16 nameLength = r.u16();
        // A name length of 0xFFFF selects a numeric procedure id instead of a name.
        if (nameLength == 0xFFFF)
            call.procId = r.u16();
        else
            call.procName = r.utf16(nameLength);
        call.options = r.u16();
        if (!r.ok())
            return setError(error, QStringLiteral("RPC: procedure name cut short"));
        while (!r.atEnd()) {
            const quint8 peek = quint8(*r.current());
            // Any of these bytes where a parameter would start ends the call; the separator is
            // consumed and the outer loop reads the next call.
            if (peek == 0xFF || peek == 0xFE || peek == 0x80) {
                r.skip(1); // next call follows
                break;
            }
            RpcParameter p;
            p.name = r.bVarchar();
            p.status = r.u8();
            if (!r.ok())
                return setError(error, QStringLiteral("RPC: parameter cut short"));
            if (!readTypeInfo(r, p.type))
                return setError(error, QStringLiteral("RPC: unsupported parameter type 0x%1").arg(p.type.type, 2, 16, QLatin1Char('0')));
            if (!readValue(r, p.type, p.value))
                return setError(error, QStringLiteral("RPC: malformed value of parameter %1").arg(call.parameters.size() + 1));
            call.parameters.push_back(std::move(p));
            // These limits bound how many entries one message can make the decoder allocate.
            if (call.parameters.size() > 10000)
                return setError(error, QStringLiteral("RPC: too many parameters"));
        }
        calls.push_back(std::move(call));
        if (calls.size() > 1000)
            return setError(error, QStringLiteral("RPC: too many calls"));
    }
    if (calls.empty())
        return setError(error, QStringLiteral("RPC: no procedure"));
    return true;
}

QByteArray encodeRpc(const RpcCall& call, quint64 transactionDescriptor)
{
    QByteArray out = encodeAllHeaders(transactionDescriptor);
    ByteWriter w(out);
    if (call.procName.isEmpty()) {
        w.u16(0xFFFF);
        w.u16(call.procId);
    } else {
        w.usVarchar(call.procName);
    }
    w.u16(call.options);
    for (const RpcParameter& p : call.parameters) {
        w.bVarchar(p.name);
        w.u8(p.status);
        writeTypeInfo(w, p.type);
        writeValue(w, p.type, p.value);
    }
    return out;
}

bool decodeTm(const QByteArray& payload, TmRequest& out, QString* error)
{
    // Resetting first keeps fields of an earlier request out of this one.
    out = TmRequest();
    const qsizetype start = allHeadersEnd(payload, &out.transactionDescriptor);
    if (start < 0)
        return setError(error, QStringLiteral("TM: malformed ALL_HEADERS"));
    ByteReader r(payload);
    r.seek(start);
    out.type = r.u16();
    switch (out.type) {
    case TmType::Begin:
        out.isolation = r.u8();
        out.name = r.bVarchar();
        break;
    case TmType::Commit:
    case TmType::Rollback:
        out.name = r.bVarchar();
        // The flag byte is optional: when the name ends the payload, beginAfter stays false.
        if (!r.atEnd()) {
            out.beginAfter = r.u8() & 0x01;
            if (out.beginAfter) {
                out.isolation = r.u8();
                // The new transaction's name is read only to step past it; it is not stored.
                r.bVarchar();
            }
        }
        break;
    case TmType::Save:
        out.name = r.bVarchar();
        break;
    default:
        return setError(error, QStringLiteral("TM: unsupported request type %1").arg(out.type));
    }
    // One ok() check after the switch covers all the reads of the chosen type.
    if (!r.ok())
        return setError(error, QStringLiteral("TM: request cut short"));
    return true;
}

QByteArray encodeTm(const TmRequest& request)
{
    QByteArray out = encodeAllHeaders(request.transactionDescriptor);
    ByteWriter w(out);
    w.u16(request.type);
    switch (request.type) {
    case TmType::Begin:
        w.u8(request.isolation);
        w.bVarchar(request.name);
        break;
    case TmType::Commit:
    case TmType::Rollback:
        w.bVarchar(request.name);
        // The flag byte is always written; a following transaction adds an isolation byte and a
        // zero byte where the decoder reads a name.
        w.u8(request.beginAfter ? 1 : 0);
        if (request.beginAfter) {
            w.u8(request.isolation);
            w.u8(0);
        }
        break;
    // Save and any other type are written as a name only.
    default:
        w.bVarchar(request.name);
        break;
    }
    return out;
}

// Commas inside parentheses do not split: "@a DECIMAL(10,2), @b INT OUTPUT" gives {"@a", "@b"},
// each name cut at the first non-identifier character.
QStringList declaredParameterNames(const QString& declaration)
{
    QStringList names;
    int depth = 0;
    QString piece;
    auto take = [&]() {
        const QString item = piece.trimmed();
        piece.clear();
        // Pieces not starting with '@' are skipped, so an empty declaration gives an empty list.
        if (!item.startsWith(u'@'))
            return;
        qsizetype end = 1;
        while (end < item.size() && isIdentifierChar(item[end]))
            ++end;
        names.append(item.left(end));
    };
    for (QChar c : declaration) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth <= 0)
            take();
        else
            piece.append(c);
    }
    // The last piece has no trailing comma, so it is taken here.
    take();
    return names;
}

// Copies the statement in runs: each branch finds where its run ends, and copyUntil appends from i
// up to there and advances i.
QString substituteParameters(const QString& sql, const QHash<QString, QString>& literals)
{
    QString out;
    out.reserve(sql.size() + 64);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        out.append(QStringView(sql).mid(i, end - i));
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        // Quoted strings and quoted or bracketed names are copied whole. A doubled closing
        // character stays inside, so in 'it''s @x' the @x is kept, and an unclosed quote runs to
        // the end.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (j + 1 < n && sql[j + 1] == close) {
                        j += 2; // doubled: an escaped quote
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j, n));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The comment runs up to the newline; the newline itself is copied by the next plain
            // run.
            qsizetype j = sql.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            copyUntil(std::min(j, n));
        } else if (c == u'@' && (i == 0 || !isIdentifierChar(sql[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && isIdentifierChar(sql[j]))
                ++j;
            // The key is lowered, so lookup ignores case; because '@' is an identifier character,
            // @@rowcount forms one key.
            const QString key = sql.mid(i, j - i).toLower();
            const auto it = literals.constFind(key);
            if (it != literals.constEnd()) {
                out.append(*it);
                i = j;
            } else {
                copyUntil(j);
            }
        } else {
            // A plain run always takes at least one character, so a lone '-', '/' or a '@' inside
            // a name still advances.
            qsizetype j = i + 1;
            while (j < n && sql[j] != u'\'' && sql[j] != u'"' && sql[j] != u'[' && sql[j] != u'-' && sql[j] != u'/'
                   && sql[j] != u'@')
                ++j;
            copyUntil(j);
        }
    }
    return out;
}

} // namespace devserver::tds
