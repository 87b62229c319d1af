/*
 * Converts TDS traffic between byte streams and messages. PacketReader buffers socket bytes, and
 * each next() call parses the 8-byte big-endian header at m_pos, checks it, and appends the packet
 * body to m_payload until a packet with the end-of-message bit hands the joined payload out. A
 * failure sticks for the life of the reader. encodeMessage splits a whole payload at once.
 * MessageWriter instead builds TabularResult packets in place in m_out: it reserves each header
 * first, fills it when the packet closes, and passes only closed packets to the send function; a
 * message runs from the first append() to endMessage().
 */
#include "packet.h"

#include <cstring>

namespace devserver::tds {

// The two 16-bit fields go out big-endian: a length of 4096 (0x1000) becomes bytes 0x10, 0x00.
void encodeHeader(const PacketHeader& h, char* out)
{
    out[0] = char(h.type);
    out[1] = char(h.status);
    out[2] = char(h.length >> 8);
    out[3] = char(h.length);
    out[4] = char(h.spid >> 8);
    out[5] = char(h.spid);
    out[6] = char(h.packetId);
    out[7] = char(h.window);
}

PacketHeader decodeHeader(const char* in)
{
    // Reading through unsigned char keeps bytes above 0x7F from sign-extending before the shifts;
    // the caller must supply eight readable bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    PacketHeader h;
    h.type = b[0];
    h.status = b[1];
    h.length = quint16((b[2] << 8) | b[3]);
    h.spid = quint16((b[4] << 8) | b[5]);
    h.packetId = b[6];
    h.window = b[7];
    return h;
}

// Only types a client sends are accepted; TabularResult and unlisted values give false, which
// makes PacketReader::next fail the stream.
bool isClientPacketType(quint8 type)
{
    switch (PacketType(type)) {
    case PacketType::SqlBatch:
    case PacketType::Rpc:
    case PacketType::Attention:
    case PacketType::BulkLoad:
    case PacketType::FedAuthToken:
    case PacketType::TransactionManager:
    case PacketType::Login7:
    case PacketType::Sspi:
    case PacketType::Prelogin:
        return true;
    default:
        return false;
    }
}

PacketReader::PacketReader(qsizetype maxMessageSize) : m_maxMessageSize(maxMessageSize) {}

void PacketReader::feed(const char* data, qsizetype size)
{
    // A failed reader ignores input, so errorString() keeps the first error.
    if (m_failed || size <= 0)
        return;
    // Drop what was consumed before growing, so the buffer stays about one packet long.
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    } else if (m_pos > 64 * 1024) {
        // While unread bytes remain, the consumed prefix is cut only once it passes 64 KiB, so
        // small packets do not copy the buffer on every feed.
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, size);
}

PacketReader::Result PacketReader::fail(const QString& why)
{
    // Dropping every buffer makes pendingBytes() zero, and each later next() returns Error without
    // reading.
    m_failed = true;
    m_error = why;
    m_buffer.clear();
    m_payload.clear();
    m_pos = 0;
    return Result::Error;
}

PacketReader::Result PacketReader::next(Message& out)
{
    if (m_failed)
        return Result::Error;
    // Several packets from one feed are handled in one call. NeedMore is returned as soon as less
    // than a header or a whole packet is buffered, with m_pos left at that packet's start.
    for (;;) {
        if (m_buffer.size() - m_pos < kHeaderSize)
            return Result::NeedMore;
        const PacketHeader h = decodeHeader(m_buffer.constData() + m_pos);
        // The length counts the header, so a smaller value would not move m_pos past it; a length
        // of 0 would loop forever.
        if (h.length < kHeaderSize)
            return fail(QStringLiteral("packet length %1 is shorter than its header").arg(h.length));
        // The type is checked before waiting for the body, so a bad header is rejected without
        // buffering up to 65535 bytes.
        if (!isClientPacketType(h.type))
            return fail(QStringLiteral("unknown packet type 0x%1").arg(h.type, 2, 16, QLatin1Char('0')));
        if (m_buffer.size() - m_pos < h.length)
            return Result::NeedMore;
        const char* body = m_buffer.constData() + m_pos + kHeaderSize;
        const qsizetype bodySize = h.length - kHeaderSize;
        // body still points into m_buffer, which is not touched until the next feed.
        m_pos += h.length;

        if (h.type == quint8(PacketType::Attention)) {
            // A cancel: whatever partial request preceded it is void.
            m_inMessage = false;
            m_payload.clear();
            out.type = h.type;
            out.status = h.status;
            out.payload.clear();
            return Result::Message;
        }
        // The first packet fixes the message's type and status; every later packet must repeat
        // that type.
        if (!m_inMessage) {
            m_inMessage = true;
            m_type = h.type;
            m_status = h.status;
            m_payload.clear();
        } else if (h.type != m_type) {
            return fail(QStringLiteral("packet type changed inside a message"));
        }
        // Checked before appending, so the joined payload never exceeds m_maxMessageSize.
        if (m_payload.size() + bodySize > m_maxMessageSize)
            return fail(QStringLiteral("message larger than %1 bytes").arg(m_maxMessageSize));
        m_payload.append(body, bodySize);
        if (h.status & PacketStatus::EndOfMessage) {
            m_inMessage = false;
            out.type = m_type;
            // The last packet's bits are ORed in, so EndOfMessage is always set, alongside the
            // Ignore and reset bits taken from the first packet.
            out.status = m_status | h.status;
            out.payload = std::move(m_payload);
            m_payload = QByteArray();
            return Result::Message;
        }
    }
}

// Example: 10000 bytes with packetSize 4096 gives bodies of 4088, 4088 and 1824 in three packets,
// the last with EOM. The do-while emits one header-only EOM packet for an empty payload.
QByteArray encodeMessage(quint8 type, const QByteArray& payload, int packetSize, quint16 spid, quint8 extraStatus)
{
    // The max keeps each chunk at least one byte when packetSize is 8 or less, so the loop always
    // advances.
    const qsizetype chunk = std::max(1, packetSize - kHeaderSize);
    QByteArray out;
    qsizetype at = 0;
    quint8 id = 1;
    do {
        const qsizetype n = std::min(chunk, payload.size() - at);
        const bool last = at + n >= payload.size();
        PacketHeader h;
        h.type = type;
        h.status = quint8((last ? PacketStatus::EndOfMessage : 0) | extraStatus);
        h.length = quint16(n + kHeaderSize);
        h.spid = spid;
        h.packetId = id++;
        char head[kHeaderSize];
        encodeHeader(h, head);
        out.append(head, kHeaderSize);
        out.append(payload.constData() + at, n);
        at += n;
    } while (at < payload.size());
    return out;
}

MessageWriter::MessageWriter(SendFunction send, int packetSize, quint16 spid, qsizetype flushBytes)
    : m_send(std::move(send)), m_packetSize(packetSize), m_spid(spid), m_flushBytes(flushBytes)
{
    m_out.reserve(m_flushBytes + m_packetSize * 2);
}

void MessageWriter::setPacketSize(int size)
{
    // Sizes outside 512 to 32767 are clamped rather than rejected; later append calls measure room
    // against the new size.
    m_packetSize = std::clamp(size, 512, kMaxPacketSize);
}

void MessageWriter::startPacket()
{
    // The eight zero bytes hold the header's place until closePacket knows the length.
    m_packetStart = m_out.size();
    m_out.append(kHeaderSize, '\0');
}

void MessageWriter::closePacket(bool last)
{
    PacketHeader h;
    h.type = quint8(PacketType::TabularResult);
    h.status = last ? PacketStatus::EndOfMessage : 0;
    h.length = quint16(m_out.size() - m_packetStart);
    h.spid = m_spid;
    // Ids rise by one per packet and restart at 1 with each message.
    h.packetId = m_packetId++;
    encodeHeader(h, m_out.data() + m_packetStart);
}

void MessageWriter::append(const char* data, qsizetype size)
{
    if (!m_inMessage) {
        m_inMessage = true;
        m_packetId = 1;
        startPacket();
    }
    while (size > 0) {
        // room is what the open packet can still take before it reaches m_packetSize bytes, header
        // included.
        const qsizetype room = m_packetSize - (m_out.size() - m_packetStart);
        // When the packet is full, it is closed without EOM and moving m_packetStart past it marks
        // it complete. The new packet starts only after the flush, so flushComplete, which sends
        // up to m_packetStart, includes it. With packetSize 4096, 5000 bytes fill 4088 and carry
        // 912 into the next packet.
        if (room == 0) {
            closePacket(false);
            m_packetStart = m_out.size();
            if (m_out.size() >= m_flushBytes)
                flushComplete();
            startPacket();
            continue;
        }
        const qsizetype n = std::min(room, size);
        m_out.append(data, n);
        data += n;
        size -= n;
    }
}

bool MessageWriter::flushComplete()
{
    // After a send failure, buffered data is thrown away and nothing more is sent.
    if (m_failed) {
        m_out.clear();
        m_packetStart = 0;
        return false;
    }
    // Everything before the current packet is complete.
    const qsizetype complete = m_inMessage ? m_packetStart : m_out.size();
    if (complete > 0) {
        if (!m_send(m_out.constData(), complete))
            m_failed = true;
        m_out.remove(0, complete);
        // Shifting m_packetStart keeps it on the open packet's header after the prefix is removed.
        m_packetStart -= complete;
    }
    return !m_failed;
}

bool MessageWriter::sendPending()
{
    // Only a packet holding data beyond its header is cut short; an empty open packet is kept, and
    // the call just flushes the complete packets.
    if (m_inMessage && m_out.size() - m_packetStart > kHeaderSize) {
        closePacket(false);
        m_packetStart = m_out.size();
        const bool sent = flushComplete();
        // A fresh packet lets later appends continue the same message with the next packet id.
        startPacket();
        return sent;
    }
    return flushComplete();
}

bool MessageWriter::endMessage()
{
    // An empty message still produces one header-only packet marked EndOfMessage.
    if (!m_inMessage) {
        m_packetId = 1;
        startPacket(); // an empty message still needs its one packet
    }
    // Clearing m_inMessage first makes flushComplete send all of m_out, including the packet just
    // closed.
    m_inMessage = false;
    closePacket(true);
    m_packetStart = m_out.size();
    return flushComplete();
}

} // namespace devserver::tds
