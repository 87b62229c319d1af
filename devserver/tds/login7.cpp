/*
 * Decodes and encodes the LOGIN7 message body: a 94-byte fixed part of header values and
 * offset/count pairs, followed by variable data those pairs point into. The password travels
 * scrambled by a nibble swap and an XOR with 0xA5, which the reverse steps undo. decodeLogin7
 * reads the pairs in a fixed order and bounds each against the declared length, and encodeLogin7
 * writes them in that same order while appending their data, then patches in the total length.
 */
#include "login7.h"

#include "bytes.h"

namespace devserver::tds {

namespace {

constexpr qsizetype kFixedSize = 94;

quint8 swapNibbles(quint8 b)
{
    // Swaps the high and low halves of the byte, so 0x3C becomes 0xC3; applying it twice restores
    // the byte.
    return quint8((b << 4) | (b >> 4));
}

} // namespace

QByteArray scramblePassword(const QString& password)
{
    QByteArray out(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    for (char& c : out)
        c = char(swapNibbles(quint8(c)) ^ 0xA5);
    return out;
}

QString unscramblePassword(QByteArrayView wire)
{
    // A trailing odd byte is dropped, so the text is made only of whole UTF-16 units.
    QByteArray plain(wire.data(), wire.size() & ~qsizetype(1));
    for (char& c : plain)
        c = char(swapNibbles(quint8(c) ^ 0xA5));
    ByteReader r(plain);
    return r.utf16(plain.size() / 2);
}

bool decodeLogin7(const QByteArray& payload, Login7& out, QString* error)
{
    auto bad = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (payload.size() < kFixedSize)
        return bad(QStringLiteral("LOGIN7 shorter than its fixed part"));
    ByteReader r(payload);
    const quint32 length = r.u32();
    // Field offsets are checked later against this declared length, not against the payload size,
    // so it must not exceed the bytes actually present.
    if (length < kFixedSize || length > quint32(payload.size()))
        return bad(QStringLiteral("LOGIN7 length field %1 does not fit the message").arg(length));
    out.tdsVersion = r.u32();
    out.packetSize = r.u32();
    out.clientProgVersion = r.u32();
    out.clientPid = r.u32();
    out.connectionId = r.u32();
    out.optionFlags1 = r.u8();
    out.optionFlags2 = r.u8();
    out.typeFlags = r.u8();
    out.optionFlags3 = r.u8();
    out.clientTimeZone = r.i32();
    out.clientLcid = r.u32();

    // Each variable field: ib u16 (offset), cch u16 (characters; bytes for SSPI).
    bool fieldsOk = true;
    // A bad pair only clears fieldsOk, so reading continues and every later pair stays aligned;
    // the failure is reported once at the end.
    auto field = [&](qsizetype units, bool characters) -> QByteArray {
        const quint16 ib = r.u16();
        const quint16 cch = r.u16();
        const qsizetype n = characters ? qsizetype(cch) * units : cch;
        if (n == 0)
            return {};
        if (ib < kFixedSize || qsizetype(ib) + n > qsizetype(length)) {
            fieldsOk = false;
            return {};
        }
        return payload.mid(ib, n);
    };
    auto text = [&]() {
        const QByteArray raw = field(2, true);
        ByteReader t(raw);
        return t.utf16(raw.size() / 2);
    };
    out.hostName = text();
    out.userName = text();
    out.password = unscramblePassword(field(2, true));
    out.appName = text();
    out.serverName = text();
    // Read only to move the reader past this pair.
    field(2, false); // extension: offset of the FeatureExt list when optionFlags3 & 0x10; not used
    out.libraryName = text();
    out.language = text();
    out.database = text();
    out.clientId = r.bytes(6);
    out.sspi = field(1, false);
    out.attachDbFile = text();
    out.changePassword = text();
    // cbSSPILong u32 follows (TDS 7.2+); long SSPI blobs are not supported.
    if (!r.ok() || !fieldsOk)
        return bad(QStringLiteral("LOGIN7 field points outside the message"));
    return true;
}

QByteArray encodeLogin7(const Login7& l)
{
    QByteArray fixed;
    QByteArray data;
    ByteWriter w(fixed);
    w.u32(0); // length, patched below
    w.u32(l.tdsVersion);
    w.u32(l.packetSize);
    w.u32(l.clientProgVersion);
    w.u32(l.clientPid);
    w.u32(l.connectionId);
    w.u8(l.optionFlags1);
    w.u8(l.optionFlags2);
    w.u8(l.typeFlags);
    w.u8(l.optionFlags3 & ~0x10); // no FeatureExt from this encoder
    w.i32(l.clientTimeZone);
    w.u32(l.clientLcid);
    auto put = [&](const QByteArray& bytes, qsizetype count) {
        // Offsets count from the message start: a two-character hostName sits at 94, and userName
        // then starts at 98.
        w.u16(quint16(kFixedSize + data.size()));
        w.u16(quint16(count));
        data.append(bytes);
    };
    auto text = [&](const QString& s) {
        put(QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2), s.size());
    };
    text(l.hostName);
    text(l.userName);
    put(scramblePassword(l.password), l.password.size());
    text(l.appName);
    text(l.serverName);
    put({}, 0); // extension
    text(l.libraryName);
    text(l.language);
    text(l.database);
    QByteArray clientId = l.clientId.left(6);
    // clientId is cut or padded to exactly six bytes so the fixed part stays 94 bytes.
    clientId.append(6 - clientId.size(), '\0');
    w.bytes(clientId);
    put(l.sspi, l.sspi.size());
    text(l.attachDbFile);
    text(l.changePassword);
    w.u32(0); // cbSSPILong
    Q_ASSERT(fixed.size() == kFixedSize);
    QByteArray out = fixed + data;
    ByteWriter(out).patchU32(0, quint32(out.size()));
    return out;
}

} // namespace devserver::tds
