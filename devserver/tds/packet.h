// TDS packets: the 8-byte header, the incremental reader that joins packets into messages,
// and the writer that splits a reply into packets. No sockets here.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace devserver::tds {

// Packet types (header byte 0).
enum class PacketType : quint8 {
    SqlBatch = 0x01,           // client to server
    Rpc = 0x03,                // client to server
    TabularResult = 0x04,      // server to client, every reply
    Attention = 0x06,          // client to server, header only
    BulkLoad = 0x07,
    FedAuthToken = 0x08,
    TransactionManager = 0x0E, // client to server
    Login7 = 0x10,             // client to server
    Sspi = 0x11,
    Prelogin = 0x12,           // both directions
};

// Packet status bits (header byte 1).
namespace PacketStatus {
constexpr quint8 EndOfMessage = 0x01;
constexpr quint8 Ignore = 0x02;          // client: discard this message
constexpr quint8 ResetConnection = 0x08; // client: reset the session before running
constexpr quint8 ResetConnectionSkipTran = 0x10;
} // namespace PacketStatus

constexpr int kHeaderSize = 8;
constexpr int kDefaultPacketSize = 4096;
constexpr int kMaxPacketSize = 32767;

// type u8 | status u8 | length u16 BE (header included) | spid u16 BE | packet id u8 | window u8
struct PacketHeader
{
    quint8 type = 0;
    quint8 status = 0;
    quint16 length = 0;
    quint16 spid = 0;
    quint8 packetId = 0;
    quint8 window = 0;

    friend bool operator==(const PacketHeader&, const PacketHeader&) = default;
};

void encodeHeader(const PacketHeader& h, char* out8);
PacketHeader decodeHeader(const char* in8);

bool isClientPacketType(quint8 type);

// A complete message: the payloads of its packets joined.
struct Message
{
    quint8 type = 0;
    quint8 status = 0; // status of the first packet (IGNORE and RESET bits live there)
    QByteArray payload;
};

// Joins packets into messages. Feed it whatever the socket gave; call next() until it
// returns NeedMore. ATTENTION comes out as a message of its own, even in the middle of
// another (the partial message is then dropped). Anything malformed gives Error, after
// which the reader stays failed.
class PacketReader
{
public:
    enum class Result { NeedMore, Message, Error };

    explicit PacketReader(qsizetype maxMessageSize = 64 * 1024 * 1024);

    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& data) { feed(data.constData(), data.size()); }
    Result next(Message& out);
    QString errorString() const { return m_error; }
    // Bytes fed but not yet part of a returned message (header bytes, partial packets).
    qsizetype pendingBytes() const { return m_buffer.size() - m_pos + m_payload.size(); }

private:
    Result fail(const QString& why);

    qsizetype m_maxMessageSize;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_inMessage = false;
    quint8 m_type = 0;
    quint8 m_status = 0;
    QByteArray m_payload;
    bool m_failed = false;
    QString m_error;
};

// Splits one message into packets of at most packetSize bytes (header included); the
// last one carries EOM. Used by clients (tests, benchmark) and for small replies.
QByteArray encodeMessage(quint8 type, const QByteArray& payload, int packetSize = kDefaultPacketSize,
                         quint16 spid = 0, quint8 extraStatus = 0);

// Streams a reply into packets as tokens come, writing complete packets through the send
// function in chunks of about flushBytes, so a large result is never held whole.
class MessageWriter
{
public:
    using SendFunction = std::function<bool(const char* data, qsizetype size)>;

    MessageWriter(SendFunction send, int packetSize = kDefaultPacketSize, quint16 spid = 0,
                  qsizetype flushBytes = 64 * 1024);

    void setPacketSize(int size);
    int packetSize() const { return m_packetSize; }

    void append(const char* data, qsizetype size);
    void append(const QByteArray& data) { append(data.constData(), data.size()); }
    // True when the current message has content not yet ended by endMessage().
    bool inMessage() const { return m_inMessage; }
    // Ends the message (EOM on its last packet) and sends everything buffered.
    bool endMessage();
    // Sends the complete packets buffered so far (the current partial packet stays).
    bool flushComplete();
    // Sends everything buffered, ending the current packet early (a short packet that is
    // not the last of its message), so the client has every token written so far.
    bool sendPending();
    bool failed() const { return m_failed; }

private:
    void startPacket();
    void closePacket(bool last);

    SendFunction m_send;
    int m_packetSize;
    quint16 m_spid;
    qsizetype m_flushBytes;
    QByteArray m_out;
    qsizetype m_packetStart = 0;
    quint8 m_packetId = 1;
    bool m_inMessage = false;
    bool m_failed = false;
};

} // namespace devserver::tds
