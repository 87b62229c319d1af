// PRELOGIN (packet type 0x12), both directions: an option table of
// `token u8 | offset u16 BE | length u16 BE` ended by 0xFF, then the option data.
// Offsets count from the start of the payload.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace devserver::tds {

namespace PreloginToken {
constexpr quint8 Version = 0x00;    // 6 bytes: version u32 BE, sub-build u16
constexpr quint8 Encryption = 0x01; // 1 byte: 0 off, 1 on, 2 not supported, 3 required
constexpr quint8 InstOpt = 0x02;    // NUL-terminated instance name
constexpr quint8 ThreadId = 0x03;
constexpr quint8 Mars = 0x04;
constexpr quint8 TraceId = 0x05;
constexpr quint8 FedAuthRequired = 0x06;
constexpr quint8 Terminator = 0xFF;
} // namespace PreloginToken

namespace Encryption {
constexpr quint8 Off = 0;
constexpr quint8 On = 1;
constexpr quint8 NotSupported = 2;
constexpr quint8 Required = 3;
} // namespace Encryption

struct PreloginOption
{
    quint8 token = 0;
    QByteArray data;

    friend bool operator==(const PreloginOption&, const PreloginOption&) = default;
};

bool decodePrelogin(const QByteArray& payload, std::vector<PreloginOption>& options, QString* error = nullptr);
QByteArray encodePrelogin(const std::vector<PreloginOption>& options);
// What the server answers: the given ENCRYPTION byte, no MARS.
std::vector<PreloginOption> serverPreloginOptions(quint8 encryption = Encryption::NotSupported);

// What follows the PRELOGIN exchange on this connection.
enum class LinkProtection {
    None,      // clear text throughout
    LoginOnly, // TLS handshake, the LOGIN7 message encrypted, then clear text again
    Full,      // TLS handshake, then everything encrypted
    Refused,   // the server answers, then closes: the client cannot encrypt and the server insists
};

struct EncryptionChoice
{
    quint8 answer = Encryption::NotSupported; // the server's ENCRYPTION byte
    LinkProtection protection = LinkProtection::None;

    friend bool operator==(const EncryptionChoice&, const EncryptionChoice&) = default;
};

// The server's answer to the client's ENCRYPTION byte (absent when the client sent none), as
// SQL Server decides it: without a certificate nothing is encrypted; with one, a client that
// sends OFF gets its login encrypted and one that sends ON gets the whole session; a server
// that forces encryption encrypts every session and turns away clients that cannot.
EncryptionChoice chooseEncryption(std::optional<quint8> client, bool haveCertificate, bool forceEncryption);
// The client's ENCRYPTION byte from its PRELOGIN options, if it sent one.
std::optional<quint8> clientEncryption(const std::vector<PreloginOption>& options);

} // namespace devserver::tds
