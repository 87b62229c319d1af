// The TDS codec without sockets: packet headers, the incremental reader fed at awkward
// offsets, PRELOGIN, LOGIN7, request and token round trips, literals and substitution.
#include "client.h"
#include "tds/login7.h"
#include "tds/packet.h"
#include "tds/prelogin.h"
#include "tds/requests.h"
#include "tds/tokens.h"

#include <QtTest>

using namespace devserver;
using namespace devserver::tds;

// These declarations let the codec types be stored in QVariant, which QTest data columns and
// QFETCH require. Without them the addColumn calls below would not compile.
Q_DECLARE_METATYPE(devserver::tds::Token)
Q_DECLARE_METATYPE(devserver::tds::Value)
Q_DECLARE_METATYPE(devserver::tds::TypeInfo)
Q_DECLARE_METATYPE(devserver::tds::TmRequest)

class TestTdsCodec : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs every private slot as a test. A slot named X_data fills a table instead, and X
    // then runs once per row, reading the row with QFETCH.
    void headerLayout();
    void readerJoinsPackets_data();
    void readerJoinsPackets();
    void readerAttentionInsideMessage();
    void readerRejects_data();
    void readerRejects();
    void writerSplitsPackets_data();
    void writerSplitsPackets();
    void preloginRoundTrip();
    void preloginRejectsBadOffsets();
    void login7RoundTrip_data();
    void login7RoundTrip();
    void login7PasswordWireForm();
    void login7RejectsBadFields();
    void tokenRoundTrip_data();
    void tokenRoundTrip();
    void tokenBytes_data();
    void tokenBytes();
    void rowRoundTrip_data();
    void rowRoundTrip();
    void engineRowEncoding();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void sqlBatchRoundTrip();
    void sqlBatchWithoutAllHeaders();
    void rpcRoundTrip();
    void rpcByNameAndSeveralCalls();
    void tmRoundTrip_data();
    void tmRoundTrip();
    void literals_data();
    void literals();
    void declaredNames_data();
    void declaredNames();
    void substitution_data();
    void substitution();
    void dateTimeTicks_data();
    void dateTimeTicks();
};

void TestTdsCodec::headerLayout()
{
    // The eight encoded bytes follow the six initializer values in order: two single bytes, two
    // 16-bit values written big-endian (002f, 0034), then two more single bytes.
    PacketHeader h{0x12, 0x01, 0x002F, 0x0034, 1, 0};
    char bytes[8];
    encodeHeader(h, bytes);
    QCOMPARE(QByteArray(bytes, 8), QByteArray::fromHex("1201002f00340100"));
    // Decoding must give back a header that compares equal, so the encoding has to carry every
    // field it writes.
    QCOMPARE(decodeHeader(bytes), h);
}

void TestTdsCodec::readerJoinsPackets_data()
{
    QTest::addColumn<int>("packetSize");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<QList<int>>("cuts"); // chunk sizes the bytes arrive in (the rest last)

    QTest::newRow("one packet, whole") << 4096 << 100 << QList<int>{};
    // Twenty-eight single bytes are exactly the 8-byte header plus the 20-byte payload. The whole
    // first message arrives one byte at a time, and the second message arrives in the final feed.
    QTest::newRow("one packet, byte by byte") << 4096 << 20 << QList<int>(28, 1);
    QTest::newRow("cut inside the header") << 4096 << 50 << QList<int>{3, 4};
    QTest::newRow("cut right after the header") << 4096 << 50 << QList<int>{8};
    // A 64-byte packet carries 56 payload bytes, so 150 bytes split as 56 + 56 + 38. The chunk of
    // 63 stops one byte short of the first packet's end, and the chunk of 2 straddles that
    // boundary.
    QTest::newRow("three packets, cut across packet bounds") << 64 << 150 << QList<int>{63, 2, 60, 9};
    // Each 40-byte packet carries 32 payload bytes, so 64 fills two bodies exactly, and both cuts
    // land right on packet boundaries.
    QTest::newRow("exact multiple of the packet body") << 40 << 64 << QList<int>{40, 40};
    // An empty message is a header-only packet. The first chunk of 5 stops partway through that
    // header.
    QTest::newRow("empty payload") << 4096 << 0 << QList<int>{5};
    // At 504 payload bytes per packet, 5000 bytes need ten packets. The chunk sizes 511 and 513
    // sit just off the packet size, so cuts fall at shifting offsets.
    QTest::newRow("small packets, odd chunks") << 512 << 5000 << QList<int>{1, 7, 511, 513, 1024, 3};
}

void TestTdsCodec::readerJoinsPackets()
{
    QFETCH(int, packetSize);
    QFETCH(int, payloadSize);
    QFETCH(QList<int>, cuts);
    // Each byte is i*7+3 truncated to a char, so a byte delivered at the wrong offset or dropped
    // changes the comparison at 120.
    QByteArray payload(payloadSize, '\0');
    for (int i = 0; i < payloadSize; ++i)
        payload[i] = char(i * 7 + 3);
    // Two messages back to back, to see the second one survive the first's leftovers.
    const QByteArray wire = encodeMessage(0x01, payload, packetSize) + encodeMessage(0x03, "abc", packetSize);

    PacketReader reader;
    std::vector<Message> got;
    qsizetype at = 0;
    // Pulls out every complete message, then requires NeedMore. A partial packet must therefore
    // never be reported as an Error.
    auto drain = [&] {
        Message m;
        PacketReader::Result r;
        while ((r = reader.next(m)) == PacketReader::Result::Message)
            got.push_back(m);
        QCOMPARE(r, PacketReader::Result::NeedMore);
    };
    for (int cut : cuts) {
        // The chunk and the position are both clamped to the bytes still left, so rows whose cuts
        // add up to more than the wire still work. Any further feeds simply get zero bytes.
        reader.feed(wire.constData() + at, std::min<qsizetype>(cut, wire.size() - at));
        at = std::min<qsizetype>(at + cut, wire.size());
        drain();
    }
    // Feeds whatever the cuts did not cover, possibly nothing, so the rows with an empty cut list
    // get the whole wire at once.
    reader.feed(wire.constData() + at, wire.size() - at);
    drain();
    QCOMPARE(got.size(), size_t(2));
    QCOMPARE(got[0].type, quint8(0x01));
    QCOMPARE(got[0].payload, payload);
    QCOMPARE(got[1].type, quint8(0x03));
    QCOMPARE(got[1].payload, QByteArray("abc"));
    // Once both messages are out, the reader must hold no leftover bytes from either of them.
    QCOMPARE(reader.pendingBytes(), 0);
}

void TestTdsCodec::readerAttentionInsideMessage()
{
    // First packet of a batch (no EOM), then ATTENTION: the attention comes out, the partial batch is gone.
    QByteArray wire = encodeMessage(0x01, QByteArray(100, 'x'), 64).left(64);
    // A header-only packet whose length field is 0008, so there is no body. Per the comment above,
    // this is the ATTENTION packet.
    wire += QByteArray::fromHex("0601000800000000");
    wire += encodeMessage(0x01, "ok");
    PacketReader reader;
    reader.feed(wire);
    Message m;
    // The attention is delivered first. The half-received batch before it is never returned as a
    // message.
    QCOMPARE(reader.next(m), PacketReader::Result::Message);
    QCOMPARE(m.type, quint8(PacketType::Attention));
    // The message after the attention decodes normally, so dropping the partial batch also reset
    // the reader's assembly state.
    QCOMPARE(reader.next(m), PacketReader::Result::Message);
    QCOMPARE(m.payload, QByteArray("ok"));
}

void TestTdsCodec::readerRejects_data()
{
    QTest::addColumn<QByteArray>("wire");
    // Every row is a single header. Here the length field says 4, which is less than the eight
    // bytes of the header itself.
    QTest::newRow("length shorter than header") << QByteArray::fromHex("0101000400000000");
    QTest::newRow("length zero") << QByteArray::fromHex("0101000000000000");
    QTest::newRow("server packet type from a client") << QByteArray::fromHex("0401000800000000");
    QTest::newRow("unknown type") << QByteArray::fromHex("7701000800000000");
    // Two 10-byte packets. The first has status byte 00 where the other rows use 01, so its
    // message continues into the second packet, whose type byte differs.
    QTest::newRow("type changes inside a message") << QByteArray::fromHex("0100000a00000000aaaa" "0301000a00000000bbbb");
}

void TestTdsCodec::readerRejects()
{
    QFETCH(QByteArray, wire);
    PacketReader reader;
    reader.feed(wire);
    Message m;
    // The error must come with a non-empty message for the caller to report.
    QCOMPARE(reader.next(m), PacketReader::Result::Error);
    QVERIFY(!reader.errorString().isEmpty());
    // A valid message fed after the failure is still refused, so the reader's Error state is
    // permanent for that reader.
    reader.feed(encodeMessage(0x01, "x"));
    QCOMPARE(reader.next(m), PacketReader::Result::Error); // stays failed
}

void TestTdsCodec::writerSplitsPackets_data()
{
    QTest::addColumn<int>("packetSize");
    QTest::addColumn<int>("flushBytes");
    QTest::addColumn<QList<int>>("appends");

    QTest::newRow("empty message") << 4096 << 65536 << QList<int>{};
    QTest::newRow("fits one packet") << 4096 << 65536 << QList<int>{10, 20};
    // A 512-byte packet carries 504 payload bytes, so this message fills exactly one packet.
    QTest::newRow("exactly one packet body") << 512 << 65536 << QList<int>{504};
    // One byte past the 504-byte body, so the message splits into a full packet plus a packet with
    // a 1-byte body.
    QTest::newRow("one byte over") << 512 << 65536 << QList<int>{505};
    // 3000 appends of 7 bytes make 21000 bytes. That is more than twice flushBytes (1024), so the
    // check at 219 applies.
    QTest::newRow("many small appends, flushes") << 512 << 1024 << QList<int>(3000, 7);
    QTest::newRow("one big append") << 4096 << 8192 << QList<int>{100000};
}

void TestTdsCodec::writerSplitsPackets()
{
    QFETCH(int, packetSize);
    QFETCH(int, flushBytes);
    QFETCH(QList<int>, appends);
    QByteArray sent;
    int sends = 0;
    // The callback collects the bytes and counts calls; returning true reports the send as
    // successful. The next arguments are the packet size, the value checked as spid at 207, and
    // the flush threshold.
    MessageWriter writer(
        [&](const char* d, qsizetype n) {
            sent.append(d, n);
            ++sends;
            return true;
        },
        packetSize, 77, flushBytes);
    QByteArray payload;
    for (int n : appends) {
        QByteArray chunk(n, '\0');
        for (int i = 0; i < n; ++i)
            chunk[i] = char(payload.size() + i);
        payload += chunk;
        writer.append(chunk);
    }
    QVERIFY(writer.endMessage());
    // Every packet within the size, only the last with EOM, ids counting from 1, the spid set.
    QByteArray joined;
    qsizetype at = 0;
    int id = 1;
    // Walks the output packet by packet, using each header's length field to find the next header.
    while (at < sent.size()) {
        const PacketHeader h = decodeHeader(sent.constData() + at);
        QCOMPARE(h.type, quint8(0x04));
        QCOMPARE(h.spid, quint16(77));
        QCOMPARE(h.packetId, quint8(id++));
        QVERIFY(h.length <= packetSize);
        QVERIFY(h.length >= kHeaderSize);
        joined.append(sent.constData() + at + kHeaderSize, h.length - kHeaderSize);
        at += h.length;
        // Only the packet that ends exactly at the last sent byte may carry EndOfMessage. Every
        // earlier packet must be exactly packetSize long.
        const bool last = at == sent.size();
        QCOMPARE(bool(h.status & PacketStatus::EndOfMessage), last);
        if (!last)
            QCOMPARE(int(h.length), packetSize);
    }
    QCOMPARE(joined, payload);
    // Only checked for payloads over twice the flush threshold; smaller messages may legitimately
    // go out in a single send.
    if (payload.size() > flushBytes * 2)
        QVERIFY2(sends > 1, "a large message goes out while it is written");
}

void TestTdsCodec::preloginRoundTrip()
{
    const std::vector<PreloginOption> options = serverPreloginOptions();
    const QByteArray bytes = encodePrelogin(options);
    // Table of 5 entries (25 bytes) + terminator, then VERSION at offset 26.
    QCOMPARE(bytes.left(6), QByteArray::fromHex("00001a000601"));
    // Byte 25 is the 0xFF right after the five 5-byte entries.
    QCOMPARE(bytes.at(25), char(0xFF));
    std::vector<PreloginOption> back;
    QVERIFY(decodePrelogin(bytes, back));
    QCOMPARE(back, options);
    QCOMPARE(back[1].data, QByteArray(1, char(Encryption::NotSupported)));
}

void TestTdsCodec::preloginRejectsBadOffsets()
{
    std::vector<PreloginOption> back;
    // A single entry pointing at offset 00ff in a 6-byte buffer.
    QVERIFY(!decodePrelogin(QByteArray::fromHex("0000ff0006ff"), back));   // points past the end
    // Three bytes, fewer than one 5-byte entry.
    QVERIFY(!decodePrelogin(QByteArray::fromHex("000005"), back));         // table cut short
    // One complete entry (token 00, offset 0006, length 0001) and no 0xFF after it.
    QVERIFY(!decodePrelogin(QByteArray::fromHex("0000060001"), back));     // no terminator
}

void TestTdsCodec::login7RoundTrip_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<quint32>("version");
    QTest::newRow("7.4") << "sms_user" << "jzz_eikw@gwea588044" << "pushsms0718" << TdsVersion::V7_4;
    QTest::newRow("7.1, empty database") << "sa" << "x" << "" << TdsVersion::V7_1;
    QTest::newRow("non-ASCII") << "用户" << "пароль✓" << "база" << TdsVersion::V7_3B;
    QTest::newRow("empty password") << "u" << "" << "db" << TdsVersion::V7_2;
}

void TestTdsCodec::login7RoundTrip()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(quint32, version);
    Login7 l;
    l.tdsVersion = version;
    l.packetSize = 8192;
    l.hostName = QStringLiteral("host");
    l.userName = user;
    l.password = password;
    l.appName = QStringLiteral("TSQL");
    l.serverName = QStringLiteral("127.0.0.1");
    l.libraryName = QStringLiteral("DB-Library");
    l.language = QStringLiteral("us_english");
    l.database = database;
    l.clientId = QByteArray::fromHex("0a0b0c0d0e0f");
    const QByteArray bytes = encodeLogin7(l);
    QCOMPARE(bytes.size(), 94 + 2 * (4 + user.size() + password.size() + 4 + 9 + 10 + 10 + database.size()));
    Login7 back;
    QString error;
    QVERIFY2(decodeLogin7(bytes, back, &error), qPrintable(error));
    // The decoded record must equal the input, password included, so decoding undoes the
    // scrambling.
    QCOMPARE(back, l);
}

void TestTdsCodec::login7PasswordWireForm()
{
    // "a" is 61 00: swap nibbles (16 00), XOR A5 -> B3 A5.
    QCOMPARE(scramblePassword(QStringLiteral("a")), QByteArray::fromHex("b3a5"));
    // Unscrambling reverses the same nibble swap and XOR, giving back the one-character string.
    QCOMPARE(unscramblePassword(QByteArray::fromHex("b3a5")), QStringLiteral("a"));
}

void TestTdsCodec::login7RejectsBadFields()
{
    Login7 l;
    l.userName = QStringLiteral("user");
    // Apart from the user name, the record keeps its default field values.
    QByteArray bytes = encodeLogin7(l);
    Login7 back;
    // Fifty bytes is fewer than the 94 that login7RoundTrip counts before the strings begin, so
    // the fixed part itself is cut short.
    QVERIFY(!decodeLogin7(bytes.left(50), back));
    QByteArray badOffset = bytes;
    badOffset[40] = char(0xF0); // user name offset far past the end
    badOffset[41] = char(0x7F);
    QVERIFY(!decodeLogin7(badOffset, back));
    QByteArray badLength = bytes;
    // The first two bytes become FF. The row treats them as the record's length field, which then
    // no longer matches the buffer.
    badLength[0] = char(0xFF);
    badLength[1] = char(0xFF);
    QVERIFY(!decodeLogin7(badLength, back));
}

void TestTdsCodec::tokenRoundTrip_data()
{
    QTest::addColumn<Token>("token");
    QTest::addColumn<quint32>("version");
    const quint32 v74 = TdsVersion::V7_4;
    const quint32 v71 = TdsVersion::V7_1;

    QTest::newRow("DONE final") << Token(DoneToken{}) << v74;
    // The row count 1234567890123 needs more than 32 bits, so the 7.4 encoding has to keep the
    // full 64-bit value.
    QTest::newRow("DONE count more") << Token(DoneToken{TokenType::Done, DoneStatus::Count | DoneStatus::More, 0xC1, 1234567890123}) << v74;
    // 4000000000 is below 2^32 (4294967296), so it fits in an unsigned 32-bit count.
    QTest::newRow("DONE 7.1 count") << Token(DoneToken{TokenType::Done, DoneStatus::Count, 0xC1, 4000000000u}) << v71;
    QTest::newRow("DONEPROC error") << Token(DoneToken{TokenType::DoneProc, DoneStatus::Error, 0, 0}) << v74;
    QTest::newRow("DONEINPROC attention") << Token(DoneToken{TokenType::DoneInProc, DoneStatus::Attention, 0, 0}) << v74;
    MessageToken error;
    error.number = 18456;
    error.severity = 14;
    error.text = QStringLiteral("Login failed for user 'x'.");
    error.server = QStringLiteral("TAVRINO");
    QTest::newRow("ERROR") << Token(error) << v74;
    QTest::newRow("ERROR 7.1") << Token(error) << v71;
    MessageToken info;
    info.isError = false;
    info.number = 5701;
    info.severity = 0;
    info.state = 2;
    info.text = QStringLiteral("Changed database context to 'pushsms0718'.");
    info.procedure = QStringLiteral("proc");
    // A line number above 65535, so any 16-bit truncation of the line field would show.
    info.line = 70000;
    QTest::newRow("INFO") << Token(info) << v74;
    EnvChangeToken db;
    db.type = EnvChangeType::Database;
    db.newText = QStringLiteral("pushsms0718");
    db.oldText = QStringLiteral("master");
    QTest::newRow("ENVCHANGE database") << Token(db) << v74;
    EnvChangeToken coll;
    coll.type = EnvChangeType::Collation;
    coll.newBytes = serverCollation();
    QTest::newRow("ENVCHANGE collation") << Token(coll) << v74;
    EnvChangeToken tran;
    tran.type = EnvChangeType::CommitTransaction;
    tran.oldBytes = QByteArray::fromHex("0100000000000000");
    QTest::newRow("ENVCHANGE commit") << Token(tran) << v74;
    LoginAckToken ack;
    ack.progName = QStringLiteral("Microsoft SQL Server");
    QTest::newRow("LOGINACK") << Token(ack) << v74;
    QTest::newRow("RETURNSTATUS") << Token(ReturnStatusToken{-6}) << v74;
    ReturnValueToken rv;
    rv.ordinal = 0;
    rv.name = QStringLiteral("@handle");
    rv.type = typeInfoFor(SqlType::Int);
    rv.value = Value::fromInt(7);
    QTest::newRow("RETURNVALUE") << Token(rv) << v74;
    QTest::newRow("RETURNVALUE 7.1") << Token(rv) << v71;
    // A metadata token with no columns at all.
    ColMetadataToken none;
    QTest::newRow("COLMETADATA none") << Token(none) << v74;
}

void TestTdsCodec::tokenRoundTrip()
{
    QFETCH(Token, token);
    QFETCH(quint32, version);
    // The dialect carries the protocol version, and encoder and decoder must share it to agree on
    // field widths.
    const Dialect d{version};
    QByteArray bytes;
    encodeToken(bytes, token, d);
    TokenDecoder decoder(d);
    std::vector<Token> back;
    QString error;
    QVERIFY2(decoder.decode(bytes, back, &error), qPrintable(error));
    QCOMPARE(back.size(), size_t(1));
    QVERIFY(back[0] == token);
    // Cut anywhere: the decoder fails cleanly, never reads past the end.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        std::vector<Token> partial;
        TokenDecoder again(d);
        // Every strict prefix of a token has to fail to decode. Only the empty prefix (n == 0) may
        // succeed, since no bytes decode to no tokens.
        QVERIFY(!again.decode(bytes.left(n), partial) || n == 0);
    }
}

void TestTdsCodec::tokenBytes_data()
{
    QTest::addColumn<Token>("token");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("DONE count 3") << Token(DoneToken{TokenType::Done, DoneStatus::Count, 0xC1, 3})
                                  << QByteArray::fromHex("fd1000c1000300000000000000");
    QTest::newRow("RETURNSTATUS 0") << Token(ReturnStatusToken{0}) << QByteArray::fromHex("7900000000");
    LoginAckToken ack;
    ack.progName = QStringLiteral("M");
    ack.major = 16;
    ack.buildHi = 0x10;
    // len = 1 + 4 + 1 + 2 + 4 = 12; FreeTDS takes the name length from it.
    QTest::newRow("LOGINACK") << Token(ack) << QByteArray::fromHex("ad0c00017400000401" "4d00" "10001000");
    EnvChangeToken size;
    size.type = EnvChangeType::PacketSize;
    size.newText = QStringLiteral("4096");
    size.oldText = QStringLiteral("4096");
    // Length 0x13 = 19 = 1 type byte (04) + 1 length byte + 8 bytes for "4096" in UTF-16, counted
    // twice (new value and old value).
    QTest::newRow("ENVCHANGE packet size") << Token(size) << QByteArray::fromHex("e3130004043400300039003600043400300039003600");
}

void TestTdsCodec::tokenBytes()
{
    QFETCH(Token, token);
    QFETCH(QByteArray, bytes);
    QByteArray out;
    // No dialect is passed here, so these expected bytes pin down whatever the default dialect
    // writes.
    encodeToken(out, token);
    QCOMPARE(out.toHex(), bytes.toHex());
}

void TestTdsCodec::rowRoundTrip_data()
{
    QTest::addColumn<QList<Value>>("values");
    const QDateTime t(QDate(2026, 3, 1), QTime(12, 30, 15, 500), Qt::UTC);
    QTest::newRow("all set") << QList<Value>{Value::fromInt(-5), Value::fromInt(1LL << 40), Value::fromFloat(2.5),
                                             Value::fromDateTime(t), Value::fromText(QStringLiteral("短信 ok"))};
    QTest::newRow("all NULL") << QList<Value>{Value(), Value(), Value(), Value(), Value()};
    // Zero, 0.0 and an empty string are values, not NULL, and must come back as such.
    QTest::newRow("empty string is not NULL") << QList<Value>{Value::fromInt(0), Value(), Value::fromFloat(0), Value(), Value::fromText(QString())};
}

void TestTdsCodec::rowRoundTrip()
{
    QFETCH(QList<Value>, values);
    const std::vector<ColumnInfo> info = {{QStringLiteral("i"), SqlType::Int},
                                          {QStringLiteral("b"), SqlType::BigInt},
                                          {QStringLiteral("f"), SqlType::Float},
                                          {QStringLiteral("t"), SqlType::DateTime},
                                          {QStringLiteral("s"), SqlType::NVarChar}};
    // Maps each logical column type to the wire column description that both COLMETADATA and ROW
    // encoding use.
    const auto columns = resultColumnsFor(info);
    QByteArray bytes;
    encodeColMetadata(bytes, columns);
    encodeRow(bytes, columns, std::vector<Value>(values.begin(), values.end()));
    encodeDone(bytes, DoneToken{TokenType::Done, DoneStatus::Count, 0xC1, 1});
    TokenDecoder decoder;
    std::vector<Token> back;
    QVERIFY(decoder.decode(bytes, back));
    QCOMPARE(back.size(), size_t(3));
    // The decoded rows only make sense against these columns, so the metadata must come back equal
    // first.
    QCOMPARE(std::get<ColMetadataToken>(back[0]).columns, columns);
    const auto& row = std::get<RowToken>(back[1]).values;
    QCOMPARE(row.size(), size_t(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i)
        QVERIFY2(row[size_t(i)] == values[i], qPrintable(QStringLiteral("column %1").arg(i)));
}

void TestTdsCodec::engineRowEncoding()
{
    // The server's fast path must produce what the generic encoder produces, and convert
    // mismatched engine values sensibly.
    const std::vector<SqlType> types = {SqlType::Int, SqlType::BigInt, SqlType::Float, SqlType::DateTime, SqlType::NVarChar};
    const std::vector<ColumnInfo> info = {{"i", SqlType::Int}, {"b", SqlType::BigInt}, {"f", SqlType::Float},
                                          {"t", SqlType::DateTime}, {"s", SqlType::NVarChar}};
    const QDateTime t(QDate(2025, 12, 31), QTime(23, 59, 59, 997), Qt::UTC);
    QByteArray fast;
    // The fast path takes plain engine values (integers, doubles, date-time, strings) and the
    // column type list, not Value objects.
    encodeEngineRow(fast, types, {qint64(42), qint64(-1), 1.5, t, QStringLiteral("x")});
    QByteArray generic;
    encodeRow(generic, resultColumnsFor(info),
              {Value::fromInt(42), Value::fromInt(-1), Value::fromFloat(1.5), Value::fromDateTime(t), Value::fromText("x")});
    QCOMPARE(fast.toHex(), generic.toHex());

    QByteArray converted;
    // Each value has a different kind from its column: "42" goes into Int, 3.0 into BigInt, 2 into
    // Float, a text date into DateTime and 17 into NVarChar.
    encodeEngineRow(converted, types, {QStringLiteral("42"), 3.0, qint64(2), QStringLiteral("2025-12-31 23:59:59.997"), qint64(17)});
    TokenDecoder decoder;
    QByteArray meta;
    encodeColMetadata(meta, resultColumnsFor(info));
    std::vector<Token> back;
    // The row is decoded behind its COLMETADATA, which the decoder needs to read the row; the
    // metadata comes out as back[0], so the row is back[1].
    QVERIFY(decoder.decode(meta + converted, back));
    const auto& row = std::get<RowToken>(back[1]).values;
    QCOMPARE(row[0].integer, 42);
    QCOMPARE(row[1].integer, 3);
    QCOMPARE(row[2].real, 2.0);
    QCOMPARE(row[3].dateTime, t);
    QCOMPARE(row[4].text, QStringLiteral("17"));

    QByteArray longText;
    encodeEngineRow(longText, {SqlType::NVarChar}, {QString(5000, u'a')});
    // 5000 characters are cut to 4000 UTF-16 units, 8000 bytes, plus one token byte and the 2-byte
    // length: 8003.
    QCOMPARE(longText.size(), 1 + 2 + 8000); // cut at nvarchar(4000)
}

void TestTdsCodec::valueRoundTrip_data()
{
    QTest::addColumn<TypeInfo>("type");
    QTest::addColumn<Value>("value");
    // Builds a TypeInfo. Only the four character types get the server collation, matching what
    // writeTypeInfo must round-trip for them.
    auto ti = [](quint8 type, quint32 len, quint8 scale = 0) {
        TypeInfo t;
        t.type = type;
        t.maxLength = len;
        t.scale = scale;
        if (type == DataType::NVarChar || type == DataType::BigVarChar || type == DataType::NText || type == DataType::Text)
            t.collation = serverCollation();
        return t;
    };
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 600), Qt::UTC);
    Value bit = Value::fromInt(1);
    bit.kind = Value::Kind::Bit;
    // 200 is above a signed byte's 127, so this row expects the 1-byte width to read back
    // unsigned.
    QTest::newRow("INTN 1") << ti(DataType::IntN, 1) << Value::fromInt(200);
    QTest::newRow("INTN 2") << ti(DataType::IntN, 2) << Value::fromInt(-300);
    QTest::newRow("INTN 4") << ti(DataType::IntN, 4) << Value::fromInt(-70000);
    // -(2^50) fits only in the 8-byte width.
    QTest::newRow("INTN 8") << ti(DataType::IntN, 8) << Value::fromInt(-(1LL << 50));
    QTest::newRow("INTN NULL") << ti(DataType::IntN, 4) << Value();
    QTest::newRow("INT4 fixed") << ti(DataType::Int4, 4) << Value::fromInt(12);
    QTest::newRow("BITN") << ti(DataType::BitN, 1) << bit;
    QTest::newRow("FLTN 8") << ti(DataType::FltN, 8) << Value::fromFloat(-0.125);
    QTest::newRow("FLTN 4") << ti(DataType::FltN, 4) << Value::fromFloat(0.5);
    QTest::newRow("DATETIMN") << ti(DataType::DateTimN, 8) << Value::fromDateTime(t);
    QTest::newRow("DATETIME2N scale 7") << ti(DataType::DateTime2N, 0, 7) << Value::fromDateTime(t);
    // The time's 600 ms is whole milliseconds, so even scale 3 holds it without loss.
    QTest::newRow("DATETIME2N scale 3") << ti(DataType::DateTime2N, 0, 3) << Value::fromDateTime(t);
    QTest::newRow("DATETIME2N NULL") << ti(DataType::DateTime2N, 0, 7) << Value();
    QTest::newRow("NVARCHAR") << ti(DataType::NVarChar, 8000) << Value::fromText(QStringLiteral("它's"));
    QTest::newRow("NVARCHAR empty") << ti(DataType::NVarChar, 8000) << Value::fromText(QString());
    QTest::newRow("NVARCHAR NULL") << ti(DataType::NVarChar, 8000) << Value();
    // Length 0xFFFF is the row's "max" form. 9000 characters (18000 bytes) go beyond any 8000-byte
    // single-length value, so this row covers the chunked PLP path.
    QTest::newRow("NVARCHAR(max) PLP") << ti(DataType::NVarChar, 0xFFFF) << Value::fromText(QString(9000, u'я'));
    QTest::newRow("NVARCHAR(max) NULL") << ti(DataType::NVarChar, 0xFFFF) << Value();
    QTest::newRow("VARCHAR UTF-8") << ti(DataType::BigVarChar, 8000) << Value::fromText(QStringLiteral("Привет"));
    QTest::newRow("NTEXT") << ti(DataType::NText, 0x7FFFFFFF) << Value::fromText(QStringLiteral("select @P1"));
    QTest::newRow("NTEXT NULL") << ti(DataType::NText, 0x7FFFFFFF) << Value();
    QTest::newRow("TEXT") << ti(DataType::Text, 0x7FFFFFFF) << Value::fromText(QStringLiteral("abc"));
    Value bin;
    bin.kind = Value::Kind::Binary;
    bin.bytes = QByteArray::fromHex("00ff10");
    QTest::newRow("VARBINARY") << ti(DataType::BigVarBinary, 8000) << bin;
}

void TestTdsCodec::valueRoundTrip()
{
    QFETCH(TypeInfo, type);
    QFETCH(Value, value);
    QByteArray bytes;
    // The writer appends to bytes, and the reader then walks the same buffer: type info first,
    // then the value.
    ByteWriter w(bytes);
    writeTypeInfo(w, type);
    writeValue(w, type, value);
    ByteReader r(bytes);
    TypeInfo typeBack;
    Value back;
    QVERIFY(readTypeInfo(r, typeBack));
    QCOMPARE(typeBack, type);
    QVERIFY(readValue(r, typeBack, back));
    // The reader must stop exactly at the end, so the value's encoded length matches what was
    // written.
    QVERIFY(r.atEnd());
    // For 4-byte floats only the number is compared, not the whole Value; the test values are
    // exact in single precision.
    if (type.type == DataType::FltN && type.maxLength == 4)
        QCOMPARE(back.real, value.real);
    else
        QVERIFY2(back == value, qPrintable(sqlLiteral(back) + QStringLiteral(" vs ") + sqlLiteral(value)));
}

void TestTdsCodec::sqlBatchRoundTrip()
{
    const QString text = QStringLiteral("select * from t_pid\nwhere x = N'短信'\n");
    // The 5 is the descriptor that the ALL_HEADERS block carries; it is read back at 552.
    const QByteArray bytes = encodeSqlBatch(text, 5);
    // 16000000 is 22 little-endian, the total length of the header block.
    QCOMPARE(bytes.left(4), QByteArray::fromHex("16000000"));
    quint64 descriptor = 0;
    // Returns the offset where the SQL text starts, just past the 22-byte header block.
    QCOMPARE(allHeadersEnd(bytes, &descriptor), 22);
    QCOMPARE(descriptor, quint64(5));
    QString back;
    QVERIFY(decodeSqlBatch(bytes, back));
    QCOMPARE(back, text); // exactly as sent, trailing newline included
}

void TestTdsCodec::sqlBatchWithoutAllHeaders()
{
    const QString text = QStringLiteral("select 1");
    // Bare UTF-16 text with no header block in front; the decoder still accepts it.
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QString back;
    QVERIFY(decodeSqlBatch(bytes, back));
    QCOMPARE(back, text);
    QVERIFY(!decodeSqlBatch(bytes + 'x', back)); // odd byte count
}

void TestTdsCodec::rpcRoundTrip()
{
    RpcCall call;
    call.procId = ProcId::ExecuteSql;
    call.parameters = {rpcNText(QStringLiteral("select @P1, @P2")), rpcNText(QStringLiteral("@P1 INT,@P2 NVARCHAR(50)")),
                       rpcInt(5), rpcText(QStringLiteral("it's"))};
    const QByteArray bytes = encodeRpc(call);
    std::vector<RpcCall> back;
    QString error;
    QVERIFY2(decodeRpc(bytes, back, &error), qPrintable(error));
    QCOMPARE(back.size(), size_t(1));
    QVERIFY(back[0] == call);
    // Starting at 22 skips the same prefix that rpcByNameAndSeveralCalls removes with mid(22), so
    // only truncations inside the call body are tried.
    for (qsizetype n = 22; n < bytes.size(); ++n) {
        std::vector<RpcCall> partial;
        decodeRpc(bytes.left(n), partial); // must not crash; partial input may decode as fewer parameters
    }
}

void TestTdsCodec::rpcByNameAndSeveralCalls()
{
    RpcCall first;
    first.procName = QStringLiteral("sp_execute");
    // The second parameter is a NULL int with a name and a true flag, so names and flags must
    // survive the round trip as well.
    first.parameters = {rpcInt(1), rpcInt(std::nullopt, QStringLiteral("@out"), true)};
    RpcCall second;
    second.procId = ProcId::Unprepare;
    second.parameters = {rpcInt(1)};
    QByteArray bytes = encodeRpc(first);
    // The 0xFF byte separates the calls. The second call is added without its 22-byte prefix, so a
    // single request carries both calls.
    bytes.append(char(0xFF));
    bytes.append(encodeRpc(second).mid(22));
    std::vector<RpcCall> back;
    QVERIFY(decodeRpc(bytes, back));
    QCOMPARE(back.size(), size_t(2));
    QVERIFY(back[0] == first);
    QVERIFY(back[1] == second);
}

void TestTdsCodec::tmRoundTrip_data()
{
    QTest::addColumn<TmRequest>("request");
    QTest::newRow("begin") << TmRequest{TmType::Begin, 2, QString(), false, 0};
    QTest::newRow("commit and begin") << TmRequest{TmType::Commit, 2, QString(), true, 9};
    QTest::newRow("rollback") << TmRequest{TmType::Rollback, 0, QStringLiteral("t1"), false, 9};
}

void TestTdsCodec::tmRoundTrip()
{
    QFETCH(TmRequest, request);
    TmRequest back;
    // Encoding and then decoding must reproduce every TmRequest field, including the empty and
    // non-empty name.
    QVERIFY(decodeTm(encodeTm(request), back));
    QCOMPARE(back, request);
}

void TestTdsCodec::literals_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("literal");
    Value bit = Value::fromInt(1);
    bit.kind = Value::Kind::Bit;
    Value dec;
    dec.kind = Value::Kind::Decimal;
    dec.text = QStringLiteral("-12.50");
    QTest::newRow("NULL") << Value() << "NULL";
    QTest::newRow("int") << Value::fromInt(-42) << "-42";
    QTest::newRow("bit") << bit << "1";
    QTest::newRow("float") << Value::fromFloat(2.5) << "2.5";
    // A whole-number float keeps ".0", so the literal still reads as a float rather than an int.
    QTest::newRow("whole float stays float") << Value::fromFloat(3) << "3.0";
    QTest::newRow("decimal") << dec << "-12.50";
    QTest::newRow("text") << Value::fromText(QStringLiteral("it's")) << "N'it''s'";
    // Each quote inside the text is doubled: two quotes become four, wrapped in N'...'.
    QTest::newRow("two quotes") << Value::fromText(QStringLiteral("''")) << "N''''''";
    QTest::newRow("unicode") << Value::fromText(QStringLiteral("短信")) << "N'短信'";
    // Milliseconds are zero-padded to three digits: 10 ms prints as .010.
    QTest::newRow("datetime") << Value::fromDateTime(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 10), Qt::UTC))
                              << "'2026-05-06 07:08:09.010'";
}

void TestTdsCodec::literals()
{
    QFETCH(Value, value);
    QFETCH(QString, literal);
    QCOMPARE(sqlLiteral(value), literal);
}

void TestTdsCodec::declaredNames_data()
{
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("FreeTDS") << "@P1 INT,@P2 NVARCHAR(50)" << QStringList{"@P1", "@P2"};
    // The comma inside decimal(10,2) does not start a new parameter, and the trailing OUTPUT is
    // not a name.
    QTest::newRow("decimal with comma") << "@a decimal(10,2), @b int OUTPUT" << QStringList{"@a", "@b"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestTdsCodec::declaredNames()
{
    QFETCH(QString, declaration);
    QFETCH(QStringList, names);
    QCOMPARE(declaredParameterNames(declaration), names);
}

void TestTdsCodec::substitution_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "select @P1, @P2" << "select 5, N'x'";
    // @P10 has no entry, so it stays as written. @P1 must not match as a prefix of it.
    QTest::newRow("P1 is not P10") << "select @P10, @P1" << "select @P10, 5";
    QTest::newRow("case-insensitive") << "where a = @p1" << "where a = 5";
    QTest::newRow("not in strings") << "select '@P1', @P1" << "select '@P1', 5";
    QTest::newRow("doubled quote in string") << "select 'it''s @P1', @P2" << "select 'it''s @P1', N'x'";
    QTest::newRow("not in brackets") << "select [@P1] from t where x=@P1" << "select [@P1] from t where x=5";
    QTest::newRow("not in comments") << "select @P1 -- @P2\n/* @P2 */, @P2" << "select 5 -- @P2\n/* @P2 */, N'x'";
    QTest::newRow("system variable kept") << "select @@ROWCOUNT, @P1" << "select @@ROWCOUNT, 5";
    // The string is never closed, so everything after the quote counts as string content and is
    // left untouched.
    QTest::newRow("unclosed quote") << "select '@P1" << "select '@P1";
}

void TestTdsCodec::substitution()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // Keys are lowercase. The "case-insensitive" row shows that @p1 in the SQL also matches, and
    // the other rows use @P1.
    const QHash<QString, QString> literals = {{QStringLiteral("@p1"), QStringLiteral("5")}, {QStringLiteral("@p2"), QStringLiteral("N'x'")}};
    QCOMPARE(substituteParameters(sql, literals), expected);
}

void TestTdsCodec::dateTimeTicks_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<qint32>("days");
    QTest::addColumn<quint32>("ticks");
    QTest::newRow("epoch") << QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC) << 0 << 0u;
    // Ticks run at 300 per second, so one second past midnight on day 1 is 300.
    QTest::newRow("one second") << QDateTime(QDate(1900, 1, 2), QTime(0, 0, 1), Qt::UTC) << 1 << 300u;
    // Noon on the day before 1900-01-01 is day -1 plus 12 × 3600 × 300 = 12960000 ticks.
    QTest::newRow("before epoch") << QDateTime(QDate(1899, 12, 31), QTime(12, 0), Qt::UTC) << -1 << 12960000u;
    // 23:59:59.999 rounds up to the next midnight. From 1900 to 2000 there are 36524 days (24 leap
    // years), so the result is day 36525 with 0 ticks.
    QTest::newRow("last tick rolls over") << QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59, 999), Qt::UTC) << 36525 << 0u;
}

void TestTdsCodec::dateTimeTicks()
{
    QFETCH(QDateTime, time);
    QFETCH(qint32, days);
    QFETCH(quint32, ticks);
    qint32 d;
    quint32 t;
    dateTimeToTds(time, d, t);
    QCOMPARE(d, days);
    QCOMPARE(t, ticks);
    // The .999 row rounds to another moment entirely, so converting it back could not match the
    // input.
    if (time.time().msec() != 999)
        QCOMPARE(dateTimeFromTds(d, t), time);
}

QTEST_GUILESS_MAIN(TestTdsCodec)
#include "tst_tds_codec.moc"
