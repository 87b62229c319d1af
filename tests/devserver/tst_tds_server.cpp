// The server over real sockets with the stub engine and the test client: login, results,
// errors, ATTENTION, RPC, TM, several clients, malformed input, journal and fault injection.
#include "client.h"
#include "stub_engine.h"
#include "tds/server.h"

#include <QtTest>

#include <thread>

using namespace devserver;
using namespace devserver::tds;
using namespace std::chrono_literals;

namespace {

// These are the credentials the stub login accepts. loginReplyInOrder logs in as "SMS_USER", so
// the user name matches in any case, while wrongLogin shows the password must match exactly.
const QString kUser = QStringLiteral("sms_user");
const QString kPassword = QStringLiteral("jzz_eikw@gwea588044");

} // namespace

// Drives the server with TdsClient, which speaks TDS directly, so tokens, status bits and packets
// can be checked one by one. Each test gets a fresh engine and server, and its own journal file in
// a temporary directory.
class TestTdsServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loginReplyInOrder();
    void loginAcceptsVersions_data();
    void loginAcceptsVersions();
    void wrongLogin_data();
    void wrongLogin();
    void resultSetTypesAndNulls();
    void batchOfSeveralStatements();
    void errorEndsBatch();
    void infoMessage();
    void largeResultStreams();
    void attentionDuringWait();
    void attentionDuringLargeResult();
    void attentionWhenIdle();
    void rpcExecuteSql();
    void rpcPrepExecExecuteUnprepare();
    void rpcOtherProcedure();
    void transactionManager();
    void ignoredMessage();
    void packetSizeNegotiated();
    void severalClientsAtOnce();
    void malformedPacketClosesOnlyThatConnection_data();
    void malformedPacketClosesOnlyThatConnection();
    void requestBeforeLoginCloses();

    void journalKeepsExactTexts();
    void journalFile();
    void failNextOnce();
    void failNextInRpc();
    void delayStatementsCancellable();
    void dropAllConnections();
    void refuseLogins();
    void stopAndResumeListening();

private:
    void connectAndLogin(TdsClient& client);

    std::unique_ptr<StubEngine> m_engine;
    std::unique_ptr<Server> m_server;
    QTemporaryDir m_dir;
};

void TestTdsServer::init()
{
    m_engine = std::make_unique<StubEngine>();
    ServerOptions options;
    // The journal file is named after the running test function, which is how journalFile finds
    // "journal-journalFile.txt".
    options.journalFile = m_dir.filePath(QStringLiteral("journal-%1.txt").arg(QTest::currentTestFunction()));
    m_server = std::make_unique<Server>(*m_engine, options);
    QString error;
    // On failure, start() fills error, which then becomes the failure message.
    QVERIFY2(m_server->start(&error), qPrintable(error));
    QVERIFY(m_server->port() != 0);
}

void TestTdsServer::cleanup()
{
    // The server was built on the engine, so it is destroyed first.
    m_server.reset();
    m_engine.reset();
}

void TestTdsServer::connectAndLogin(TdsClient& client)
{
    // A failed QVERIFY here returns only from this helper; the calling test then fails at its next
    // step.
    QVERIFY(client.connectTo(m_server->port()));
    QVERIFY2(client.login(kUser, kPassword), qPrintable(client.errorString()));
}

void TestTdsServer::loginReplyInOrder()
{
    TdsClient client;
    QVERIFY(client.connectTo(m_server->port()));
    Reply reply;
    // Expected order of the login reply: database change, info 5701, collation bytes (the same
    // bytes the NVARCHAR column later carries), language, info 5703, LOGINACK, packet size, then a
    // DONE with status 0.
    QVERIFY(client.login(QStringLiteral("SMS_USER"), kPassword, QStringLiteral("pushsms0718"), TdsVersion::V7_4, 4096, &reply));
    QCOMPARE(reply.tokens.size(), size_t(8));
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[0]).type, EnvChangeType::Database);
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[0]).newText, QStringLiteral("pushsms0718"));
    QCOMPARE(std::get<MessageToken>(reply.tokens[1]).number, 5701);
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[2]).newBytes, QByteArray::fromHex("0904d00400"));
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[3]).newText, QStringLiteral("us_english"));
    QCOMPARE(std::get<MessageToken>(reply.tokens[4]).number, 5703);
    QCOMPARE(std::get<LoginAckToken>(reply.tokens[5]).tdsVersion, TdsVersion::V7_4);
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[6]).newText, QStringLiteral("4096"));
    QCOMPARE(std::get<DoneToken>(reply.tokens[7]).status, quint16(0));
    // The engine session keeps the user name exactly as the client sent it, joined to the database
    // with '@'.
    QCOMPARE(m_engine->sessions(), QStringList{QStringLiteral("SMS_USER@pushsms0718")});
}

void TestTdsServer::loginAcceptsVersions_data()
{
    QTest::addColumn<quint32>("asked");
    QTest::addColumn<quint32>("answered");
    QTest::newRow("7.1") << TdsVersion::V7_1 << TdsVersion::V7_1;
    QTest::newRow("7.2") << TdsVersion::V7_2 << TdsVersion::V7_2;
    QTest::newRow("7.3B") << TdsVersion::V7_3B << TdsVersion::V7_3B;
    QTest::newRow("7.4") << TdsVersion::V7_4 << TdsVersion::V7_4;
    // Every listed version is answered with itself; a version above 7.4 is answered with V7_4.
    QTest::newRow("newer than 7.4") << quint32(0x75000000) << TdsVersion::V7_4;
}

void TestTdsServer::loginAcceptsVersions()
{
    QFETCH(quint32, asked);
    QFETCH(quint32, answered);
    TdsClient client;
    QVERIFY(client.connectTo(m_server->port()));
    Reply reply;
    QVERIFY(client.login(kUser, kPassword, QStringLiteral("pushsms0718"), asked, 4096, &reply));
    QCOMPARE(std::get<LoginAckToken>(reply.tokens[5]).tdsVersion, answered);
    // A count-bearing DONE checks that row counts are encoded for the version that was negotiated.
    QVERIFY(client.batch(QStringLiteral("update t set a = 1"), reply));
    QCOMPARE(reply.lastDone()->rowCount, quint64(1)); // 7.1 has a u32 count; decoded with the same dialect
}

void TestTdsServer::wrongLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("wrong password") << kUser << "wrong" << "pushsms0718" << QList<int>{18456};
    QTest::newRow("password case matters") << kUser << kPassword.toUpper() << "pushsms0718" << QList<int>{18456};
    QTest::newRow("unknown user") << "nobody" << kPassword << "pushsms0718" << QList<int>{18456};
    QTest::newRow("empty user") << "" << "" << "pushsms0718" << QList<int>{18456};
    // A login to an unknown database produces two errors: 4060 first, then the usual 18456.
    QTest::newRow("other database") << kUser << kPassword << "master2" << QList<int>{4060, 18456};
}

void TestTdsServer::wrongLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QList<int>, numbers);
    TdsClient client;
    QVERIFY(client.connectTo(m_server->port()));
    Reply reply;
    QVERIFY(!client.login(user, password, database, TdsVersion::V7_4, 4096, &reply));
    const auto errors = reply.errors();
    QCOMPARE(qsizetype(errors.size()), numbers.size());
    for (size_t i = 0; i < errors.size(); ++i)
        QCOMPARE(errors[i].number, numbers[qsizetype(i)]);
    // The last error is always the login failure, naming the user as sent; with an empty user it
    // reads "Login failed for user ''.".
    QCOMPARE(errors.back().text, QStringLiteral("Login failed for user '%1'.").arg(user));
    QCOMPARE(errors.back().severity, quint8(14));
    QCOMPARE(reply.lastDone()->status, DoneStatus::Error);
    // After a failed login the server closes the socket, and no session is left in the engine.
    QVERIFY(client.waitClosed());
    QVERIFY(m_engine->sessions().isEmpty());
}

void TestTdsServer::resultSetTypesAndNulls()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    QVERIFY(client.batch(QStringLiteral("select types"), reply));
    const auto columns = reply.columns();
    QCOMPARE(columns.size(), size_t(5));
    // These are the same five columns the ODBC test reads, in their raw TDS form: nullable int
    // types of 4 and 8 bytes, FLTN, DATETIMN, and NVARCHAR with a length in bytes.
    QCOMPARE(columns[0].type.type, DataType::IntN);
    QCOMPARE(columns[0].type.maxLength, 4u);
    QCOMPARE(columns[1].type.maxLength, 8u);
    QCOMPARE(columns[2].type.type, DataType::FltN);
    QCOMPARE(columns[3].type.type, DataType::DateTimN);
    QCOMPARE(columns[4].type.type, DataType::NVarChar);
    QCOMPARE(columns[4].type.maxLength, 8000u);
    QCOMPARE(columns[4].type.collation, QByteArray::fromHex("0904d00400"));
    QCOMPARE(columns[4].name, QStringLiteral("s"));
    const auto rows = reply.rows();
    QCOMPARE(rows.size(), size_t(2));
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    QCOMPARE(rows[0][0].integer, qint64(-2147483647 - 1));
    QCOMPARE(rows[0][1].integer, 9007199254740993LL);
    QCOMPARE(rows[0][2].real, 3.25);
    // The datetime decodes as UTC, keeping its milliseconds.
    QCOMPARE(rows[0][3].dateTime, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58, 997), Qt::UTC));
    QCOMPARE(rows[0][4].text, QStringLiteral("短信 'quoted' ✓"));
    for (const Value& v : rows[1])
        QCOMPARE(v.kind, Value::Kind::Null);
    const DoneToken* done = reply.lastDone();
    QCOMPARE(done->status, DoneStatus::Count);
    QCOMPARE(done->rowCount, quint64(2));
}

void TestTdsServer::batchOfSeveralStatements()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    // Each of the five statements ends in its own DONE. All but the last carry MORE, the SET
    // carries no COUNT, and "exec p" ends in DONEPROC; only the two selects return rows.
    QVERIFY(client.batch(QStringLiteral("set nocount off; select 1; update t set x = 1; exec p; select 'a'"), reply));
    const auto dones = reply.dones();
    QCOMPARE(dones.size(), size_t(5));
    QCOMPARE(dones[0].status, quint16(DoneStatus::More)); // SET: no count
    QCOMPARE(dones[1].status, quint16(DoneStatus::More | DoneStatus::Count));
    QCOMPARE(dones[2].rowCount, quint64(1));
    QCOMPARE(dones[3].token, TokenType::DoneProc);
    QCOMPARE(dones[4].status, DoneStatus::Count); // the last has no MORE
    QCOMPARE(reply.rows().size(), size_t(2));
}

void TestTdsServer::errorEndsBatch()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    // The syntax error stops the batch, so "select 2" never runs: there is one error and one row.
    QVERIFY(client.batch(QStringLiteral("select 1; bogus statement; select 2"), reply));
    QCOMPARE(reply.errors().size(), size_t(1));
    QCOMPARE(reply.errors()[0].number, 102);
    QCOMPARE(reply.errors()[0].text, QStringLiteral("Incorrect syntax near 'bogus'."));
    QCOMPARE(reply.errors()[0].server, QStringLiteral("TAVRINO"));
    QCOMPARE(reply.rows().size(), size_t(1));
    QCOMPARE(reply.lastDone()->status, DoneStatus::Error);
    // The connection goes on.
    QVERIFY(client.batch(QStringLiteral("select 3"), reply));
    QCOMPARE(reply.rows()[0][0].integer, 3);
}

void TestTdsServer::infoMessage()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    // print sends an INFO token, which does not count as an error.
    QVERIFY(client.batch(QStringLiteral("print hello"), reply));
    QCOMPARE(reply.infos().size(), size_t(1));
    QCOMPARE(reply.infos()[0].text, QStringLiteral("hello"));
    QVERIFY(!reply.hasError());
}

void TestTdsServer::largeResultStreams()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    QVERIFY(client.batch(QStringLiteral("select rows 100000"), reply));
    const auto rows = reply.rows();
    QCOMPARE(rows.size(), size_t(100000));
    // Every seventh row has column 1 NULL; rows[6] is row 7.
    QCOMPARE(rows[6][1].kind, Value::Kind::Null); // row 7
    QCOMPARE(rows[99999][0].integer, 100000);
    QCOMPARE(rows[99999][1].text, QStringLiteral("row 100000 строка"));
    // StubEngine::rowTime(n) gives the datetime the stub puts in row n.
    QCOMPARE(rows[99999][4].dateTime, StubEngine::rowTime(100000));
    QCOMPARE(reply.lastDone()->rowCount, quint64(100000));
}

void TestTdsServer::attentionDuringWait()
{
    TdsClient client;
    connectAndLogin(client);
    QElapsedTimer timer;
    timer.start();
    // The batch is sent without waiting for a reply; the 200 ms sleep lets the server get into the
    // 20-second wait before the attention arrives.
    QVERIFY(client.sendMessage(PacketType::SqlBatch, encodeSqlBatch(QStringLiteral("waitfor delay '00:00:20'"))));
    QThread::msleep(200);
    QVERIFY(client.sendAttention());
    Reply first;
    QVERIFY(client.readReply(first, 5000));
    // The first reply ends the cancelled batch without the ATTN bit. The acknowledgement comes as
    // a separate reply holding only a DONE with Attention status.
    QCOMPARE(first.lastDone()->status & DoneStatus::Attention, 0);
    Reply second;
    QVERIFY(client.readReply(second, 5000));
    QCOMPARE(second.tokens.size(), size_t(1));
    QCOMPARE(second.lastDone()->status, DoneStatus::Attention);
    // Under 5 seconds against a 20-second wait, so the wait really was cut short.
    QVERIFY(timer.elapsed() < 5000);
    Reply reply;
    QVERIFY(client.batch(QStringLiteral("select 7"), reply));
    QCOMPARE(reply.rows()[0][0].integer, 7);
}

void TestTdsServer::attentionDuringLargeResult()
{
    TdsClient client;
    connectAndLogin(client);
    QVERIFY(client.sendMessage(PacketType::SqlBatch, encodeSqlBatch(QStringLiteral("select rows 5000000"))));
    Message m;
    // "|| true" ignores this read's result, so a time-out here does not fail the test; the read
    // only waits for streaming to begin before the attention is sent.
    QVERIFY(client.readMessage(m, 5000) || true);
    QVERIFY(client.sendAttention());
    // Read until the DONE(ATTN) message; everything before it must decode.
    Reply reply;
    bool acknowledged = false;
    // The rows already in flight arrive before the acknowledgement. Up to ten replies are read
    // until a DONE with the Attention bit appears.
    for (int i = 0; i < 10 && !acknowledged; ++i) {
        QVERIFY(client.readReply(reply, 10000));
        acknowledged = reply.lastDone() && (reply.lastDone()->status & DoneStatus::Attention);
    }
    QVERIFY(acknowledged);
    QVERIFY(client.batch(QStringLiteral("select 8"), reply));
    QCOMPARE(reply.rows()[0][0].integer, 8);
}

void TestTdsServer::attentionWhenIdle()
{
    TdsClient client;
    connectAndLogin(client);
    // An attention with no request running still gets a DONE(ATTN), and the connection goes on
    // afterwards.
    QVERIFY(client.sendAttention());
    Reply reply;
    QVERIFY(client.readReply(reply, 5000));
    QCOMPARE(reply.lastDone()->status, DoneStatus::Attention);
    QVERIFY(client.batch(QStringLiteral("select 9"), reply));
    QCOMPARE(reply.rows()[0][0].integer, 9);
}

void TestTdsServer::rpcExecuteSql()
{
    TdsClient client;
    connectAndLogin(client);
    RpcCall call;
    call.procId = ProcId::ExecuteSql;
    // sp_executesql by procedure id, with positional parameters: the statement, the declarations,
    // then the values. The server writes the value into the text as an N'' literal with its quote
    // doubled, and that text is what the journal holds.
    call.parameters = {rpcNText(QStringLiteral("select @P1")), rpcNText(QStringLiteral("@P1 NVARCHAR(50)")),
                       rpcText(QStringLiteral("it's 短信"))};
    Reply reply;
    QVERIFY(client.rpc(call, reply));
    QVERIFY(!reply.hasError());
    QCOMPARE(reply.rows()[0][0].text, QStringLiteral("it's 短信"));
    QCOMPARE(m_server->journalTexts().last(), QStringLiteral("select N'it''s 短信'"));
    const auto dones = reply.dones();
    // Each inner statement ends in DONEINPROC; the call ends in DONEPROC with Final status.
    QCOMPARE(dones.front().token, TokenType::DoneInProc);
    QCOMPARE(dones.back().token, TokenType::DoneProc);
    QCOMPARE(dones.back().status, DoneStatus::Final);

    // Named parameters (as tedious sends them) and an error inside.
    call.parameters = {rpcNText(QStringLiteral("select @a; error 50000 boom @b"), QStringLiteral("@statement")),
                       rpcNText(QStringLiteral("@a int, @b int"), QStringLiteral("@params")),
                       rpcInt(2, QStringLiteral("@b")), rpcInt(1, QStringLiteral("@a"))};
    QVERIFY(client.rpc(call, reply));
    QCOMPARE(reply.rows()[0][0].integer, 1);
    QCOMPARE(reply.errors().size(), size_t(1));
    QCOMPARE(reply.errors()[0].text, QStringLiteral("boom 2"));
    QVERIFY(reply.lastDone()->status & DoneStatus::Error);
}

void TestTdsServer::rpcPrepExecExecuteUnprepare()
{
    TdsClient client;
    connectAndLogin(client);
    RpcCall prepexec;
    prepexec.procId = ProcId::PrepExec;
    prepexec.parameters = {rpcInt(std::nullopt, QString(), true), rpcNText(QStringLiteral("@P1 INT")),
                           rpcNText(QStringLiteral("select @P1")), rpcInt(11)};
    Reply reply;
    QVERIFY(client.rpc(prepexec, reply));
    QCOMPARE(reply.rows()[0][0].integer, 11);
    qint64 handle = -1;
    // The prepared handle comes back in a RETURNVALUE token; if there were several, the last one
    // would win.
    for (const Token& t : reply.tokens) {
        if (const auto* rv = std::get_if<ReturnValueToken>(&t))
            handle = rv->value.integer;
    }
    QVERIFY(handle > 0);

    RpcCall execute;
    // Called by name rather than by procedure id, so name lookup is covered too; the handle comes
    // first, then the value 12.
    execute.procName = QStringLiteral("sp_execute");
    execute.parameters = {rpcInt(handle), rpcInt(12)};
    QVERIFY(client.rpc(execute, reply));
    QCOMPARE(reply.rows()[0][0].integer, 12);

    RpcCall unprepare;
    unprepare.procId = ProcId::Unprepare;
    unprepare.parameters = {rpcInt(handle)};
    QVERIFY(client.rpc(unprepare, reply));
    QVERIFY(!reply.hasError());
    QVERIFY(client.rpc(execute, reply));
    // Once unprepared, the handle is unknown, and executing it again gives error 8179.
    QCOMPARE(reply.errors().at(0).number, 8179);
}

void TestTdsServer::rpcOtherProcedure()
{
    TdsClient client;
    connectAndLogin(client);
    RpcCall call;
    call.procName = QStringLiteral("SendSms_SingleSend");
    call.parameters = {rpcText(QStringLiteral("u'1")), rpcInt(5)};
    Reply reply;
    QVERIFY(client.rpc(call, reply));
    QVERIFY(!reply.hasError());
    // A procedure not handled as a special case is journaled as EXEC text with its parameters
    // written as literals: the text gets an N prefix and a doubled quote, and the int goes in
    // bare.
    QCOMPARE(m_server->journalTexts().last(), QStringLiteral("EXEC SendSms_SingleSend N'u''1', 5"));
}

void TestTdsServer::transactionManager()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    // The begin reply carries a BeginTransaction ENVCHANGE whose new value is an 8-byte
    // transaction descriptor.
    QVERIFY(client.sendMessage(PacketType::TransactionManager, encodeTm(TmRequest{TmType::Begin, 2, {}, false, 0})));
    QVERIFY(client.readReply(reply));
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[0]).type, EnvChangeType::BeginTransaction);
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[0]).newBytes.size(), 8);
    QVERIFY(client.sendMessage(PacketType::TransactionManager, encodeTm(TmRequest{TmType::Commit, 2, {}, true, 1})));
    QVERIFY(client.readReply(reply));
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[0]).type, EnvChangeType::CommitTransaction);
    // This commit request's reply holds a commit followed by a fresh begin, so a new transaction
    // is open for the rollback that follows.
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[1]).type, EnvChangeType::BeginTransaction);
    QVERIFY(client.sendMessage(PacketType::TransactionManager, encodeTm(TmRequest{TmType::Rollback, 0, {}, false, 2})));
    QVERIFY(client.readReply(reply));
    QCOMPARE(std::get<EnvChangeToken>(reply.tokens[0]).type, EnvChangeType::RollbackTransaction);
    QCOMPARE(reply.lastDone()->status, DoneStatus::Final);
    QCOMPARE(m_engine->statements(),
             (QStringList{"BEGIN TRANSACTION", "COMMIT TRANSACTION", "BEGIN TRANSACTION", "ROLLBACK TRANSACTION"}));
    // Transaction-manager requests reach the engine as statements but are never journaled.
    QVERIFY(m_server->journalTexts().isEmpty());
}

void TestTdsServer::ignoredMessage()
{
    TdsClient client;
    connectAndLogin(client);
    // A message marked Ignore is not executed: the reply is a single token, and nothing is
    // journaled.
    QVERIFY(client.sendRaw(encodeMessage(0x01, encodeSqlBatch(QStringLiteral("select 1")), 4096, 0, PacketStatus::Ignore)));
    Reply reply;
    QVERIFY(client.readReply(reply));
    QCOMPARE(reply.tokens.size(), size_t(1));
    QVERIFY(m_server->journalTexts().isEmpty());
}

void TestTdsServer::packetSizeNegotiated()
{
    TdsClient client;
    QVERIFY(client.connectTo(m_server->port()));
    // A packet size of 16384 is requested, and the client adopts it; 3000 rows must then decode
    // across many packets of that size.
    QVERIFY(client.login(kUser, kPassword, QStringLiteral("pushsms0718"), TdsVersion::V7_4, 16384));
    QCOMPARE(client.packetSize(), 16384);
    Reply reply;
    QVERIFY(client.batch(QStringLiteral("select rows 3000"), reply));
    QCOMPARE(reply.rows().size(), size_t(3000));
}

void TestTdsServer::severalClientsAtOnce()
{
    constexpr int kClients = 8;
    std::vector<std::thread> threads;
    // QTest macros must not be used from worker threads, so each thread only reports success
    // through this atomic counter.
    std::atomic<int> good{0};
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            TdsClient client;
            if (!client.connectTo(m_server->port()) || !client.login(kUser, kPassword))
                return;
            bool ok = true;
            for (int i = 0; i < 30; ++i) {
                Reply reply;
                // Every thread uses distinct values, c * 1000 + i, so a reply going to the wrong
                // connection would fail the value check.
                const int v = c * 1000 + i;
                ok = ok && client.batch(QStringLiteral("select %1").arg(v), reply) && reply.rows().size() == 1
                  && reply.rows()[0][0].integer == v;
            }
            if (ok)
                ++good;
        });
    }
    // One slow statement must not hold the others up.
    TdsClient slow;
    connectAndLogin(slow);
    // The slow client's one-second wait runs alongside the threads; its reply is read only after
    // all threads have joined.
    QVERIFY(slow.sendMessage(PacketType::SqlBatch, encodeSqlBatch(QStringLiteral("waitfor delay '00:00:01'"))));
    for (auto& t : threads)
        t.join();
    QCOMPARE(good.load(), kClients);
    Reply reply;
    QVERIFY(slow.readReply(reply));
    // Per connection, the journal keeps each client's order.
    QHash<int, QStringList> byConnection;
    for (const JournalEntry& e : m_server->journal())
        byConnection[e.connection].append(e.text);
    // One journal group for each client thread plus the slow client.
    QCOMPARE(byConnection.size(), kClients + 1);
    for (const QStringList& texts : byConnection) {
        for (qsizetype i = 1; i < texts.size(); ++i)
            QVERIFY(texts[i].section(u' ', 1).toInt() > texts[i - 1].section(u' ', 1).toInt() || texts[i].startsWith("wait"));
    }
}

void TestTdsServer::malformedPacketClosesOnlyThatConnection_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<bool>("afterLogin");
    // Each row is a byte sequence the server must reject by closing the connection; afterLogin
    // says whether the bad client logs in before sending it.
    QTest::newRow("bad length, before login") << QByteArray::fromHex("1201000200000000") << false;
    QTest::newRow("unknown type") << QByteArray::fromHex("ee01000800000000") << true;
    // One extra byte after a valid batch payload leaves UTF-16 text of odd length.
    QTest::newRow("odd batch text") << encodeMessage(0x01, encodeSqlBatch("x") + "y") << true;
    QTest::newRow("bad ALL_HEADERS") << encodeMessage(0x01, QByteArray::fromHex("0c000000ffffffff0200aaaa")) << true;
    QTest::newRow("bad LOGIN7") << encodeMessage(0x10, QByteArray(40, 'x')) << false;
    QTest::newRow("bad PRELOGIN") << encodeMessage(0x12, QByteArray::fromHex("00ffff0006")) << false;
    QTest::newRow("HTTP") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << false;
}

void TestTdsServer::malformedPacketClosesOnlyThatConnection()
{
    QFETCH(QByteArray, garbage);
    QFETCH(bool, afterLogin);
    // A healthy session opened beforehand must survive; a fresh login afterwards shows the
    // listener still accepts connections.
    TdsClient other;
    connectAndLogin(other);

    TdsClient bad;
    QVERIFY(bad.connectTo(m_server->port()));
    if (afterLogin)
        QVERIFY(bad.login(kUser, kPassword));
    QVERIFY(bad.sendRaw(garbage));
    QVERIFY(bad.waitClosed());

    Reply reply;
    QVERIFY(other.batch(QStringLiteral("select 5"), reply));
    QCOMPARE(reply.rows()[0][0].integer, 5);
    TdsClient fresh;
    connectAndLogin(fresh);
}

void TestTdsServer::requestBeforeLoginCloses()
{
    TdsClient client;
    QVERIFY(client.connectTo(m_server->port()));
    // A batch sent before LOGIN7 closes the connection without running anything.
    QVERIFY(client.sendMessage(PacketType::SqlBatch, encodeSqlBatch(QStringLiteral("select 1"))));
    QVERIFY(client.waitClosed());
    QVERIFY(m_server->journalTexts().isEmpty());
}

void TestTdsServer::journalKeepsExactTexts()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    // A trailing newline, a CR LF inside a literal and surrounding spaces all reach the journal
    // unchanged.
    const QStringList texts = {QStringLiteral("select 1\n"), QStringLiteral("select N'a\r\nb'"), QStringLiteral("  select 2  ")};
    for (const QString& t : texts)
        QVERIFY(client.batch(t, reply));
    QCOMPARE(m_server->journalTexts(), texts);
    // Connections are numbered, and the first one in a fresh server is 1.
    QCOMPARE(m_server->journal().front().connection, 1);
    m_server->clearJournal();
    QVERIFY(m_server->journalTexts().isEmpty());
}

void TestTdsServer::journalFile()
{
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    QVERIFY(client.batch(QStringLiteral("select 1\nselect\\2"), reply));
    QVERIFY(client.batch(QStringLiteral("select 3"), reply));
    QFile file(m_dir.filePath(QStringLiteral("journal-journalFile.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each line is "connection<TAB>text". A backslash is written as two backslashes and a newline
    // as backslash-n, so the two-line statement with one backslash fits on a single line.
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("1\tselect 1\\nselect\\\\2\n1\tselect 3\n"));
}

void TestTdsServer::failNextOnce()
{
    // The pattern is anchored at the start, and it still matches "UPDATE t_pid", so matching
    // ignores case; "select 1" does not match.
    m_server->failNext(QStringLiteral("^update t_pid"), 1205, QStringLiteral("Transaction was deadlocked."), 13);
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    QVERIFY(client.batch(QStringLiteral("select 1"), reply));
    QVERIFY(!reply.hasError());
    QVERIFY(client.batch(QStringLiteral("UPDATE t_pid set pid = pid + 1"), reply));
    QCOMPARE(reply.errors().size(), size_t(1));
    QCOMPARE(reply.errors()[0].number, 1205);
    QCOMPARE(reply.errors()[0].severity, quint8(13));
    QCOMPARE(reply.errors()[0].text, QStringLiteral("Transaction was deadlocked."));
    QCOMPARE(reply.lastDone()->status, DoneStatus::Error);
    QVERIFY(client.batch(QStringLiteral("update t_pid set pid = pid + 1"), reply));
    // The injected failure fires only once, so the identical update then succeeds.
    QVERIFY(!reply.hasError()); // used up
    // The failed statement never reached the engine, but the journal has all three.
    QCOMPARE(m_engine->statements(), (QStringList{"select 1", "update t_pid set pid = pid + 1"}));
    QCOMPARE(m_server->journalTexts().size(), 3);
}

void TestTdsServer::failNextInRpc()
{
    // The pattern is matched against the text after parameter substitution, so "select @P1" with
    // 'x' becomes "select N'x'" and fails.
    m_server->failNext(QStringLiteral("select N'x'"), 50000, QStringLiteral("injected"));
    TdsClient client;
    connectAndLogin(client);
    RpcCall call;
    call.procId = ProcId::ExecuteSql;
    call.parameters = {rpcNText(QStringLiteral("select @P1")), rpcNText(QStringLiteral("@P1 NVARCHAR(10)")), rpcText("x")};
    Reply reply;
    QVERIFY(client.rpc(call, reply));
    QCOMPARE(reply.errors().at(0).text, QStringLiteral("injected"));
    QVERIFY(reply.lastDone()->status & DoneStatus::Error);
}

void TestTdsServer::delayStatementsCancellable()
{
    m_server->delayStatements(QStringLiteral("select 4"), 400ms);
    TdsClient client;
    connectAndLogin(client);
    Reply reply;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(client.batch(QStringLiteral("select 4"), reply));
    // A 400 ms delay is checked against 380 ms, leaving a margin for timer granularity.
    QVERIFY(timer.elapsed() >= 380);
    QCOMPARE(reply.rows()[0][0].integer, 4);

    m_server->delayStatements(QStringLiteral("select 4"), 30s);
    timer.restart();
    QVERIFY(client.sendMessage(PacketType::SqlBatch, encodeSqlBatch(QStringLiteral("select 4"))));
    QThread::msleep(100);
    QVERIFY(client.sendAttention());
    QVERIFY(client.readReply(reply, 5000));
    // The cancelled statement returns no rows; the acknowledgement follows as a second reply.
    QVERIFY(reply.rows().empty());
    QVERIFY(client.readReply(reply, 5000));
    QCOMPARE(reply.lastDone()->status, DoneStatus::Attention);
    QVERIFY(timer.elapsed() < 5000);

    // A zero delay removes the delay for this text again.
    m_server->delayStatements(QStringLiteral("select 4"), 0ms);
    timer.restart();
    QVERIFY(client.batch(QStringLiteral("select 4"), reply));
    QVERIFY(timer.elapsed() < 300);
}

void TestTdsServer::dropAllConnections()
{
    TdsClient a;
    TdsClient b;
    connectAndLogin(a);
    connectAndLogin(b);
    // b is sent into a one-minute wait, so the drop has to close a busy connection as well as the
    // idle a.
    QVERIFY(b.sendMessage(PacketType::SqlBatch, encodeSqlBatch(QStringLiteral("waitfor delay '00:01:00'"))));
    QThread::msleep(100);
    m_server->dropAllConnections();
    QVERIFY(a.waitClosed());
    QVERIFY(b.waitClosed());
    TdsClient c;
    connectAndLogin(c); // still listening
}

void TestTdsServer::refuseLogins()
{
    TdsClient before;
    connectAndLogin(before);
    m_server->setRefuseLogins(true);
    TdsClient client;
    QVERIFY(client.connectTo(m_server->port()));
    Reply reply;
    QVERIFY(!client.login(kUser, kPassword, QStringLiteral("pushsms0718"), TdsVersion::V7_4, 4096, &reply));
    QCOMPARE(reply.errors().at(0).number, 18456);
    // Refusal applies only to new logins; the session opened before the switch goes on working.
    QVERIFY(before.batch(QStringLiteral("select 1"), reply)); // existing sessions go on
    m_server->setRefuseLogins(false);
    TdsClient after;
    connectAndLogin(after);
}

void TestTdsServer::stopAndResumeListening()
{
    const quint16 port = m_server->port();
    TdsClient kept;
    connectAndLogin(kept);
    // Only the listening socket is closed; existing sessions keep working while new connections
    // are refused.
    m_server->stopListening();
    TdsClient refused;
    QVERIFY(!refused.connectTo(port));
    Reply reply;
    QVERIFY(kept.batch(QStringLiteral("select 1"), reply));
    QString error;
    QVERIFY2(m_server->resumeListening(&error), qPrintable(error));
    // Resuming binds the same port again.
    QCOMPARE(m_server->port(), port);
    TdsClient again;
    connectAndLogin(again);
}

QTEST_GUILESS_MAIN(TestTdsServer)
#include "tst_tds_server.moc"
