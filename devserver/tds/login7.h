// LOGIN7 (packet type 0x10), client to server. A 94-byte fixed part, then the variable
// data that the `offset u16, length u16` pairs of the fixed part point at (offsets from
// the start of the LOGIN7 payload, lengths in UTF-16 code units).
#pragma once

#include <QByteArray>
#include <QString>

namespace devserver::tds {

// TDS versions as LOGIN7 carries them (LE u32) and LOGINACK returns them (BE u32).
namespace TdsVersion {
constexpr quint32 V7_1 = 0x71000001;
constexpr quint32 V7_2 = 0x72090002;
constexpr quint32 V7_3A = 0x730A0003;
constexpr quint32 V7_3B = 0x730B0003;
constexpr quint32 V7_4 = 0x74000004;
} // namespace TdsVersion

struct Login7
{
    quint32 tdsVersion = TdsVersion::V7_4;
    quint32 packetSize = 4096;
    quint32 clientProgVersion = 0;
    quint32 clientPid = 0;
    quint32 connectionId = 0;
    quint8 optionFlags1 = 0xE0;
    quint8 optionFlags2 = 0x03;
    quint8 typeFlags = 0;
    quint8 optionFlags3 = 0;
    qint32 clientTimeZone = 0;
    quint32 clientLcid = 0x0409;
    QString hostName;
    QString userName;
    QString password; // clear text (the wire form is scrambled)
    QString appName;
    QString serverName;
    QString libraryName;
    QString language;
    QString database;
    QByteArray clientId = QByteArray(6, '\0');
    QByteArray sspi;
    QString attachDbFile;
    QString changePassword;

    friend bool operator==(const Login7&, const Login7&) = default;
};

// The password scrambling: each byte swaps its nibbles, then is XORed with 0xA5 (encode);
// decode undoes it (XOR, then swap).
QByteArray scramblePassword(const QString& password);
QString unscramblePassword(QByteArrayView wire);

bool decodeLogin7(const QByteArray& payload, Login7& out, QString* error = nullptr);
QByteArray encodeLogin7(const Login7& login);

} // namespace devserver::tds
