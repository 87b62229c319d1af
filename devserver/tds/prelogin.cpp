/*
 * Reads and writes the PRELOGIN option table and settles the encryption answer. decodePrelogin
 * walks the 5-byte entries up to the 0xFF terminator and copies each option's bytes out of the
 * payload. encodePrelogin lays entries out in the given order, computing offsets from the table
 * size. clientEncryption takes the client's ENCRYPTION byte from decoded options, and
 * chooseEncryption maps it, with the certificate and force settings, to the reply byte and link
 * protection.
 */
#include "prelogin.h"

#include "bytes.h"

namespace devserver::tds {

bool decodePrelogin(const QByteArray& payload, std::vector<PreloginOption>& options, QString* error)
{
    auto bad = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    options.clear();
    ByteReader r(payload);
    // An empty payload, or one that ends before a 0xFF token, is an error.
    for (;;) {
        const quint8 token = r.u8();
        if (!r.ok())
            return bad(QStringLiteral("PRELOGIN option table has no terminator"));
        if (token == PreloginToken::Terminator)
            break;
        const quint16 offset = r.u16be();
        const quint16 length = r.u16be();
        if (!r.ok())
            return bad(QStringLiteral("PRELOGIN option table is cut short"));
        // The sum is taken in qsizetype, so offset plus length cannot wrap at 16 bits.
        if (qsizetype(offset) + length > payload.size())
            return bad(QStringLiteral("PRELOGIN option %1 points past the end").arg(token));
        options.push_back({token, payload.mid(offset, length)});
        // Checked after the push, so 64 options pass and a 65th fails.
        if (options.size() > 64)
            return bad(QStringLiteral("PRELOGIN has too many options"));
    }
    return true;
}

QByteArray encodePrelogin(const std::vector<PreloginOption>& options)
{
    QByteArray out;
    ByteWriter w(out);
    // Data starts after 5 bytes per entry plus the terminator: two options put the first data at
    // offset 11.
    qsizetype offset = qsizetype(options.size()) * 5 + 1;
    for (const PreloginOption& o : options) {
        w.u8(o.token);
        w.u16be(quint16(offset));
        w.u16be(quint16(o.data.size()));
        offset += o.data.size();
    }
    w.u8(PreloginToken::Terminator);
    for (const PreloginOption& o : options)
        w.bytes(o.data);
    return out;
}

std::vector<PreloginOption> serverPreloginOptions(quint8 encryption)
{
    return {
        {PreloginToken::Version, QByteArray("\x10\x00\x10\x00\x00\x00", 6)},
        {PreloginToken::Encryption, QByteArray(1, char(encryption))},
        {PreloginToken::InstOpt, QByteArray(1, '\0')},
        {PreloginToken::ThreadId, QByteArray()},
        {PreloginToken::Mars, QByteArray(1, '\0')},
    };
}

std::optional<quint8> clientEncryption(const std::vector<PreloginOption>& options)
{
    for (const PreloginOption& o : options) {
        if (o.token == PreloginToken::Encryption && o.data.size() >= 1)
            return quint8(o.data[0]);
    }
    return std::nullopt;
}

EncryptionChoice chooseEncryption(std::optional<quint8> client, bool haveCertificate, bool forceEncryption)
{
    // A missing byte, or a value such as NotSupported, counts as a client that cannot encrypt.
    const bool clientCanEncrypt =
        client && (*client == Encryption::Off || *client == Encryption::On || *client == Encryption::Required);
    const bool clientAsks = client && (*client == Encryption::On || *client == Encryption::Required);
    if (!haveCertificate)
        return {Encryption::NotSupported, LinkProtection::None};
    if (!clientCanEncrypt) {
        if (forceEncryption)
            return {Encryption::Required, LinkProtection::Refused};
        return {Encryption::NotSupported, LinkProtection::None};
    }
    // Example: a client sending On with a certificate present gets On and Full; a client sending
    // Off without forcing gets Off and LoginOnly.
    if (clientAsks)
        return {Encryption::On, LinkProtection::Full};
    if (forceEncryption)
        return {Encryption::Required, LinkProtection::Full};
    return {Encryption::Off, LinkProtection::LoginOnly};
}

} // namespace devserver::tds
