// The stored procedures as the client calls them: their effects on balances, users, staging
// and logs, the errors they raise, and how EXEC arguments are checked.
#include "engine/platform_engine.h"
#include "tst_engine_sink.h"

#include <QTest>

using namespace devserver;
using devserver::testing::RecordingSink;
using devserver::testing::runBatch;

namespace {

// boss and other are administrators, and kid and both are children of boss. both exists in both
// user tables, while newonly exists only in T_User_new. The four T_User rows take rowids 1 to 4,
// so a user added later has rowid 5.
const char* const accounts = R"(
INSERT INTO T_User (username, userpsw, is_admin, balance, father_user) VALUES
    ('boss', 'p', 1, 1000, NULL), ('kid', 'p', 0, 10, 'boss'), ('other', 'p', 1, 500, NULL), ('both', 'p', 0, 100, 'boss');
INSERT INTO T_User_new (username, userpsw, is_admin, balance) VALUES ('both', 'p', 0, 100), ('newonly', 'p', 1, 30);
)";

} // namespace

// Each test gets a fresh engine with the fixture accounts and a clock pinned at m_now. No seed is
// set.
class TestPlatformProcedures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void movesCredit_data();
    void movesCredit();
    void addsChildUser_data();
    void addsChildUser();
    void modifiesUserInEveryTable();
    void singleSendBillsAndSendsAtOnce();
    void singleSendRefusesWhatBalanceCannotCover();
    void batchWaitsForCompletion();
    void scheduledBatchGoesOutAtItsTime();
    void batchProcedureRefuses_data();
    void batchProcedureRefuses();
    void recordsPush();
    void checksArguments_data();
    void checksArguments();

private:
    QString value(const QString& sqliteSql);

    QDateTime m_now;
    std::unique_ptr<PlatformEngine> m_engine;
};

void TestPlatformProcedures::init()
{
    // Every expected w_time below is this instant with milliseconds added, because the clock does
    // not move unless a test changes m_now.
    m_now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    PlatformEngineOptions options;
    options.clock = [this] { return m_now; };
    m_engine = std::make_unique<PlatformEngine>(options);
    QString error;
    QVERIFY2(m_engine->open(&error), qPrintable(error));
    QVERIFY2(m_engine->exec(QString::fromLatin1(accounts), &error), qPrintable(error));
}

void TestPlatformProcedures::cleanup()
{
    m_engine.reset();
}

// The first column of the rows of a query, joined by ";".
QString TestPlatformProcedures::value(const QString& sqliteSql)
{
    QStringList values;
    for (const QVariantList& row : m_engine->query(sqliteSql))
        values << row.value(0).toString();
    return values.join(u';');
}

void TestPlatformProcedures::movesCredit_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error"); // part of the raised text; empty: succeeds
    QTest::addColumn<QString>("balances"); // boss;kid afterwards
    QTest::addColumn<QString>("log");      // the log row written

    // The arguments are parent, child, two client figures, type, amount as text and amount as
    // number. 100 moves boss from 1000 to 900 and kid from 10 to 110. The log holds parent, child,
    // kid's balance before (10), amount, type and time.
    QTest::newRow("recharge") << "exec pro_Add_amount 'boss','kid','1000','10',1,'100',100" << QString() << "900;110"
                              << "boss|kid|10|100|1|2026-03-10 09:00:00.000";
    // Recharging exactly the parent's balance is allowed and leaves boss at 0.
    QTest::newRow("recharge the whole balance") << "exec pro_Add_amount 'boss','kid','1000','10',1,'1000',1000"
                                                << QString() << "0;1010" << "boss|kid|10|1000|1|2026-03-10 09:00:00.000";
    // Type 2 moves credit back from the child: kid goes from 10 to 0 and boss from 1000 to 1010.
    QTest::newRow("deduct") << "exec pro_Add_amount 'boss','kid','1000','10',2,'10',10" << QString() << "1010;0"
                            << "boss|kid|10|10|2|2026-03-10 09:00:00.000";
    // Names match regardless of case, and the log stores the stored lowercase names. The client's
    // third and fourth figures have no effect on the result.
    QTest::newRow("stale client figures ignored") << "exec pro_Add_amount 'BOSS','KID','5','99999',1,'5',5"
                                                  << QString() << "995;15" << "boss|kid|10|5|1|2026-03-10 09:00:00.000";
    // Every refused row leaves both balances and the log unchanged, so the expected log is empty.
    QTest::newRow("recharge beyond balance") << "exec pro_Add_amount 'boss','kid','1000','10',1,'1001',1001"
                                             << "余额不足" << "1000;10" << QString();
    QTest::newRow("deduct beyond balance") << "exec pro_Add_amount 'boss','kid','1000','10',2,'11',11" << "余额不足"
                                           << "1000;10" << QString();
    // other is not kid's father_user.
    QTest::newRow("not the parent") << "exec pro_Add_amount 'other','kid','500','10',1,'5',5" << "不是" << "1000;10"
                                    << QString();
    QTest::newRow("zero amount") << "exec pro_Add_amount 'boss','kid','1000','10',1,'0',0" << "大于0" << "1000;10"
                                 << QString();
    QTest::newRow("unknown type") << "exec pro_Add_amount 'boss','kid','1000','10',3,'5',5" << "无效" << "1000;10"
                                  << QString();
    // The user check raises its own message even when the amount is valid.
    QTest::newRow("unknown child") << "exec pro_Add_amount 'boss','nobody','1000','0',1,'5',5" << "不存在" << "1000;10"
                                   << QString();
}

void TestPlatformProcedures::movesCredit()
{
    QFETCH(QString, sql);
    QFETCH(QString, error);
    QFETCH(QString, balances);
    QFETCH(QString, log);
    const RecordingSink sink = runBatch(*m_engine, sql);
    // Success gives the single event "proc 0". An error gives exactly one message, number 50000
    // with severity 16, naming pro_Add_amount and containing the expected fragment.
    if (error.isEmpty()) {
        QCOMPARE(sink.events, QStringList{QStringLiteral("proc 0")});
    } else {
        QCOMPARE(sink.messages.size(), size_t(1));
        QCOMPARE(sink.messages[0].number, 50000);
        QCOMPARE(sink.messages[0].severity, 16);
        QCOMPARE(sink.messages[0].procedure, QStringLiteral("pro_Add_amount"));
        QVERIFY2(sink.messages[0].text.contains(error), qPrintable(sink.messages[0].text));
    }
    QCOMPARE(value(QStringLiteral("SELECT balance FROM T_User WHERE username IN ('boss', 'kid') ORDER BY username")),
             balances);
    QCOMPARE(value(QStringLiteral("SELECT oper_user || '|' || opered_user || '|' || opered_balance || '|' || amount "
                                  "|| '|' || oper_type || '|' || w_time FROM t_addamount_log")),
             log);
}

void TestPlatformProcedures::addsChildUser_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("row"); // the new T_User row, or empty

    // The new user is not an administrator, starts at balance 0, has an empty fax and gets the
    // caller's last argument as father_user.
    QTest::newRow("child of the administrator")
        << "exec pro_add_new_user 'ann','pw','Ann','Co','Street 1','555','','boss'" << QString()
        << "ann|pw|0|Ann|Co|Street 1|555||0|2026-03-10 09:00:00.000|boss";
    // A doubled quote inside the literal is stored as a single quote.
    QTest::newRow("quote in a value") << "exec pro_add_new_user 'o''neil','pw','','','','','','boss'" << QString()
                                      << "o'neil|pw|0||||||0|2026-03-10 09:00:00.000|boss";
    // The name check ignores case and looks at T_User_new as well as T_User.
    QTest::newRow("name taken in T_User, other case") << "exec pro_add_new_user 'KID','pw','','','','','','boss'"
                                                      << "已存在" << QString();
    QTest::newRow("name taken in T_User_new") << "exec pro_add_new_user 'newonly','pw','','','','','','boss'"
                                              << "已存在" << QString();
    // kid has is_admin 0, so it cannot be a parent.
    QTest::newRow("parent not an administrator") << "exec pro_add_new_user 'ann','pw','','','','','','kid'"
                                                 << "管理员" << QString();
}

void TestPlatformProcedures::addsChildUser()
{
    QFETCH(QString, sql);
    QFETCH(QString, error);
    QFETCH(QString, row);
    const int usersBefore = value(QStringLiteral("SELECT count(*) FROM T_User")).toInt();
    const RecordingSink sink = runBatch(*m_engine, sql);
    QVERIFY2(error.isEmpty() ? sink.messages.empty() : sink.firstError().contains(error), qPrintable(sink.firstError()));
    // rowid > 4 selects only rows added after the four fixture users.
    QCOMPARE(value(QStringLiteral("SELECT username || '|' || userpsw || '|' || is_admin || '|' || chinese_name || '|' || "
                                  "company_name || '|' || address || '|' || mobile_no || '|' || fax || '|' || balance "
                                  "|| '|' || w_time || '|' || father_user FROM T_User WHERE rowid > 4")),
             row);
    // A refused call adds no row.
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM T_User")).toInt(), usersBefore + (error.isEmpty() ? 1 : 0));
}

void TestPlatformProcedures::modifiesUserInEveryTable()
{
    // The change applies to both in T_User and in T_User_new. Balance and father_user stay as they
    // were.
    QCOMPARE(runBatch(*m_engine, QStringLiteral("exec pro_modify_user 'both','np','Holder','Co','Addr','Tel','Fax'")).events,
             QStringList{QStringLiteral("proc 0")});
    const QString changed = QStringLiteral("np|Holder|Co|Addr|Tel|Fax|100");
    const QString columns = QStringLiteral("userpsw || '|' || chinese_name || '|' || company_name || '|' || address "
                                           "|| '|' || mobile_no || '|' || fax || '|' || balance");
    QCOMPARE(value(QStringLiteral("SELECT %1 FROM T_User WHERE username = 'both'").arg(columns)), changed);
    QCOMPARE(value(QStringLiteral("SELECT %1 FROM T_User_new WHERE username = 'both'").arg(columns)), changed);
    QCOMPARE(value(QStringLiteral("SELECT father_user FROM T_User WHERE username = 'both'")), QStringLiteral("boss"));
    // An unknown user raises error 50000. firstError gives the number and then the text.
    QVERIFY(runBatch(*m_engine, QStringLiteral("exec pro_modify_user 'nobody','np','','','','',''")).firstError().startsWith(u"50000"));
}

void TestPlatformProcedures::singleSendBillsAndSendsAtOnce()
{
    // Empty entries and the blank entry are skipped, leaving two numbers. At 2 messages each they
    // take 4 of kid's 10, which leaves 6.
    const RecordingSink sink = runBatch(*m_engine, QStringLiteral("exec SendSms_SingleSend 'kid','13900000001,,13900000002, ,','abc',17,1,2,'0'"));
    QCOMPARE(sink.events, QStringList{QStringLiteral("proc 0")});
    QCOMPARE(value(QStringLiteral("SELECT balance FROM T_User WHERE username = 'kid'")), QStringLiteral("6"));
    // A single send writes the send log at once, without deliveryStep, and gives each number its
    // own seq_id.
    QCOMPARE(value(QStringLiteral("SELECT mobile || '|' || msg || '|' || pid || '|' || w_time FROM t_hassend_log ORDER BY id")),
             QStringLiteral("13900000001|abc|17|2026-03-10 09:00:00.000;13900000002|abc|17|2026-03-10 09:00:00.000"));
    QCOMPARE(value(QStringLiteral("SELECT count(DISTINCT seq_id) FROM t_hassend_log")), QStringLiteral("2"));
    // count_zendu counts numbers, not messages: 2 numbers billed 4 messages give 2.
    QCOMPARE(value(QStringLiteral("SELECT count_date || '|' || count_zendu FROM t_send_count WHERE username = 'kid'")),
             QStringLiteral("2026-03-10|2"));
}

void TestPlatformProcedures::singleSendRefusesWhatBalanceCannotCover()
{
    // 3 numbers x 4 messages = 12 > 10
    const RecordingSink sink = runBatch(*m_engine, QStringLiteral("exec SendSms_SingleSend 'kid','13900000001,13900000002,13900000003,','abc',17,1,4,'0'"));
    // Nothing is billed or logged when the cost exceeds the balance.
    QVERIFY2(sink.firstError().startsWith(u"50000"), qPrintable(sink.firstError()));
    QCOMPARE(sink.messages[0].procedure, QStringLiteral("SendSms_SingleSend"));
    QCOMPARE(value(QStringLiteral("SELECT balance FROM T_User WHERE username = 'kid'")), QStringLiteral("10"));
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM t_hassend_log")), QStringLiteral("0"));
}

void TestPlatformProcedures::batchWaitsForCompletion()
{
    // The arguments are user, numbers, text, pid, count of numbers, messages per number, mode and
    // time. Mode 1 with a past time means send on completion.
    const QString group = QStringLiteral("exec SendSms_DateSend_Longsms 'boss','%1','abc',42,%2,1,1,'2008-02-01 00:00:00'");
    QCOMPARE(runBatch(*m_engine, group.arg(QStringLiteral("13900000001,13900000002,"), QStringLiteral("2"))).events,
             QStringList{QStringLiteral("proc 0")});
    QCOMPARE(runBatch(*m_engine, group.arg(QStringLiteral("13900000003,"), QStringLiteral("1"))).events, QStringList{QStringLiteral("proc 0")});
    // Two groups under pid 42, of 2 numbers and 1, each billed at staging: 1000 - 3 = 997. Each
    // group stages one row.
    QCOMPARE(value(QStringLiteral("SELECT balance FROM T_User WHERE username = 'boss'")), QStringLiteral("997"));
    QCOMPARE(value(QStringLiteral("SELECT is_ok || '|' || pid || '|' || msg FROM t_importtemp")),
             QStringLiteral("0|42|abc;0|42|abc"));

    // A minute later the step still sends nothing, because both rows keep is_ok 0.
    m_now = m_now.addSecs(60);
    m_engine->deliveryStep();
    QCOMPARE(value(QStringLiteral("SELECT count(*) FROM t_hassend_log")), QStringLiteral("0"));

    // The completion update reports "done 2", one for each staged group row it marked.
    QCOMPARE(runBatch(*m_engine, QStringLiteral("update t_importtemp set is_ok=1 where username='boss' and pid=42 and msg='abc'")).events,
             QStringList{QStringLiteral("done 2")});
    // All three numbers from both groups go out in one step.
    QCOMPARE(m_engine->deliveryStep(), 3);
    QCOMPARE(value(QStringLiteral("SELECT mobile FROM t_hassend_log ORDER BY id")),
             QStringLiteral("13900000001;13900000002;13900000003"));
    QCOMPARE(m_engine->deliveryStep(), 0); // each batch goes out once
}

void TestPlatformProcedures::scheduledBatchGoesOutAtItsTime()
{
    // Mode 2 with a future time stages into t_importtemp_datesend, keeping the given time.
    QCOMPARE(runBatch(*m_engine, QStringLiteral("exec SendSms_DateSend_Longsms 'boss','13900000001,','abc',43,1,1,2,'2026-03-10 12:30:00'")).events,
             QStringList{QStringLiteral("proc 0")});
    QCOMPARE(value(QStringLiteral("SELECT send_time || '|' || is_ok FROM t_importtemp_datesend")),
             QStringLiteral("2026-03-10 12:30:00.000|0"));
    runBatch(*m_engine, QStringLiteral("update t_importtemp_datesend set is_ok=1 where username='boss' and pid=43 and msg='abc'"));
    // One second before the scheduled time the step sends nothing. At the time itself it sends,
    // and w_time records the scheduled time.
    m_now = QDateTime(QDate(2026, 3, 10), QTime(12, 29, 59), Qt::UTC);
    QCOMPARE(m_engine->deliveryStep(), 0);
    m_now = m_now.addSecs(1);
    QCOMPARE(m_engine->deliveryStep(), 1);
    QCOMPARE(value(QStringLiteral("SELECT w_time FROM t_hassend_log")), QStringLiteral("2026-03-10 12:30:00.000"));
}

void TestPlatformProcedures::batchProcedureRefuses_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error"); // start of the error; empty: accepted without staging

    // The expected error starts with the number and a space. Each refusal must leave both staging
    // tables empty and kid's balance at 10.
    QTest::newRow("unreadable schedule time") << "exec SendSms_DateSend_Longsms 'kid','13900000001,','abc',1,1,1,2,'tomorrow'"
                                              << "241 ";
    // 2 numbers at 6 messages each make 12, more than kid's 10.
    QTest::newRow("balance short") << "exec SendSms_DateSend_Longsms 'kid','13900000001,13900000002,','abc',1,2,6,1,'2008-02-01 00:00:00'"
                                   << "50000 余额不足";
    QTest::newRow("unknown user") << "exec SendSms_DateSend_Longsms 'nobody','13900000001,','abc',1,1,1,1,'2008-02-01 00:00:00'"
                                  << "50000 用户";
    // Modes 1 and 2 appear in the other tests, and 3 is refused.
    QTest::newRow("unknown mode") << "exec SendSms_DateSend_Longsms 'kid','13900000001,','abc',1,1,1,3,'2008-02-01 00:00:00'"
                                  << "50000 发送方式";
    // An empty list with a count of 0 raises no message and stages nothing.
    QTest::newRow("empty group") << "exec SendSms_DateSend_Longsms 'kid','','abc',1,0,1,1,'2008-02-01 00:00:00'"
                                 << QString();
}

void TestPlatformProcedures::batchProcedureRefuses()
{
    QFETCH(QString, sql);
    QFETCH(QString, error);
    const RecordingSink sink = runBatch(*m_engine, sql);
    QVERIFY2(error.isEmpty() ? sink.messages.empty() : sink.firstError().startsWith(error), qPrintable(sink.firstError()));
    QCOMPARE(value(QStringLiteral("SELECT (SELECT count(*) FROM t_importtemp) + (SELECT count(*) FROM t_importtemp_datesend)")),
             QStringLiteral("0"));
    QCOMPARE(value(QStringLiteral("SELECT balance FROM T_User WHERE username = 'kid'")), QStringLiteral("10"));
}

void TestPlatformProcedures::recordsPush()
{
    // The database-qualified name with an empty schema resolves to the procedure, and its row
    // lands in sms.t_push_log.
    QCOMPARE(runBatch(*m_engine, QStringLiteral("exec sms..proSend_Single_PUSH 'kid','13900000001','http://wap.example.cn/a','看看','1065'")).events,
             QStringList{QStringLiteral("proc 0")});
    QCOMPARE(value(QStringLiteral("SELECT username || '|' || mobile || '|' || url || '|' || msg || '|' || port || '|' || "
                                  "w_time FROM sms.t_push_log")),
             QStringLiteral("kid|13900000001|http://wap.example.cn/a|看看|1065|2026-03-10 09:00:00.000"));
}

void TestPlatformProcedures::checksArguments_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");

    // Each expected text is the full message after its number. "too few" names @chinese_name, the
    // first parameter left unsupplied.
    QTest::newRow("too many") << "exec pro_modify_user 'kid','a','b','c','d','e','f','g'"
                              << "8144 Procedure or function pro_modify_user has too many arguments specified.";
    QTest::newRow("too few") << "exec pro_modify_user 'kid','a'"
                             << "201 Procedure or function 'pro_modify_user' expects parameter '@chinese_name', which was not supplied.";
    // The fifth argument is the integer type, so text there fails conversion.
    QTest::newRow("text for an integer") << "exec pro_Add_amount 'boss','kid','1000','10','one','5',5"
                                         << "8114 Error converting data type varchar to int.";
    // A named first argument, N'' literals and the EXECUTE keyword are all accepted without a
    // message.
    QTest::newRow("named, N'' and execute") << "execute pro_modify_user @username=N'kid','a','b','c','d','e',N'f'"
                                            << QString();
    QTest::newRow("procedure name in any case") << "EXEC PRO_MODIFY_USER 'kid','a','b','c','d','e','f'" << QString();
}

void TestPlatformProcedures::checksArguments()
{
    QFETCH(QString, sql);
    QFETCH(QString, error);
    // An empty expected error means the batch must raise no message at all.
    QCOMPARE(runBatch(*m_engine, sql).firstError(), error);
}

QTEST_GUILESS_MAIN(TestPlatformProcedures)
#include "tst_platform_procedures.moc"
