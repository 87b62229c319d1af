// The T-SQL subset the client sends, run through the session API on a small fixture:
// each statement form with the rows it must read, the changes it must make and the errors
// it must raise, worded as SQL Server words them.
#include "engine/platform_engine.h"
#include "tst_engine_sink.h"

#include <QTest>

using namespace devserver;
using devserver::testing::RecordingSink;
using devserver::testing::runBatch;

namespace {

// Runs the T-SQL subset through PlatformEngine and compares what the engine reports through
// RecordingSink with SQL Server's behaviour. init makes a new engine with a fixed clock and loads
// this fixture before every test function and every data row, so no case sees another's changes.
// Most cases send a batch through runBatch and compare the sink's header, rows, events and first
// error; others read SQLite directly through query to check stored values or query plans. The
// fixture is loaded with exec, not through a session, and its rows are chosen to give each case
// both matches and near misses: letter-case variants, a doubled quote, a log row one millisecond
// after midnight, a report row whose mobile does not match its log, and a number too short to have
// a segment.
const char* const fixture = R"(
INSERT INTO T_User_new (username, userpsw, is_admin, balance, w_time) VALUES ('NewUser', 'Pw1', 1, 50, '2010-01-02 03:04:05.000');
INSERT INTO T_User (username, userpsw, is_admin, balance, w_time, father_user) VALUES
    ('boss', 'x', 1, 1000, '2010-01-01 00:00:00.000', NULL),
    ('kid1', 'y', 0, 10, '2010-02-01 00:00:00.000', 'boss'),
    ('kid2', 'z', 0, 0, '2010-03-01 00:00:00.000', 'BOSS'),
    ('o''brien', 'q', 0, 5, '2010-04-01 00:00:00.000', NULL);
INSERT INTO t_SysTongzhi (msg) VALUES ('通知');
INSERT INTO msg_NotSend (msg_not) VALUES ('发票'), ('赌博');
UPDATE t_pid SET pid = 17;
INSERT INTO t_hassend_log (username, mobile, seq_id, msg, w_time) VALUES
    ('kid1', '13900000001', 1, 'midnight', '2010-05-01 00:00:00.000'),
    ('kid1', '13900000002', 2, 'hello', '2010-05-01 08:30:00.000'),
    ('kid1', '13900000003', 3, 'bye', '2010-05-02 00:00:00.000'),
    ('kid1', '13900000004', 4, 'bye', '2010-05-02 00:00:00.001'),
    ('kid2', '13900000009', 5, 'hello', '2010-05-01 09:00:00.000');
INSERT INTO t_0760_report (seq_id, mobile_no, recv_time, sms_stat) VALUES
    (1, '13900000001', '2010-05-01 00:00:05.000', 'success'),
    (2, '13900000002', '2010-05-01 08:30:09.000', 'fail'),
    (3, '13900000099', '2010-05-02 00:00:09.000', 'success');
INSERT INTO t_send_count (username, count_date, count_zendu, count_suc, count_fail, count_unknown) VALUES
    ('kid1', '2010-04-30', 1, 1, 0, 0), ('kid1', '2010-05-02', 2, 2, 0, 0),
    ('kid1', '2010-05-01', 3, 1, 1, 1), ('kid2', '2010-05-01', 7, 7, 0, 0);
INSERT INTO t_hassend_log (username, mobile, seq_id, msg, w_time) VALUES
    ('kid3', '13901000001', 20, 'x', '2010-05-01 10:00:00.000'), ('kid3', '13901000002', 21, 'x', '2010-05-01 11:00:00.000'),
    ('kid3', '13000000001', 22, 'x', '2010-05-01 12:00:00.000'), ('kid3', '1', 23, 'x', '2010-05-02 23:59:59.997'),
    ('kid3', '17080000001', 24, 'x', '2010-05-03 00:00:00.000');
INSERT INTO t_0760_report (seq_id, mobile_no, recv_time, sms_stat) VALUES
    (20, '13901000001', '2010-05-01 10:00:05.000', 'success'), (21, '13901000002', '2010-05-01 11:00:05.000', 'fail'),
    (23, '1', '2010-05-03 00:00:05.000', '0'), (24, '17080000001', '2010-05-03 00:00:05.000', 'success');
INSERT INTO recvsms (id, caller, cont, rectime) VALUES
    (1, '13900000002', 'TD', '2010-05-01 00:00:00.000'), (2, '13900000002', '好', '2010-05-01 12:00:00.000'),
    (3, '13900000009', 'x', '2010-05-01 13:00:00.000'), (4, '13900000001', 'y', '2010-05-02 23:59:59.000');
INSERT INTO t_addamount_log (oper_user, opered_user, opered_balance, amount, oper_type, w_time) VALUES
    ('boss', 'kid1', 0, 10, 1, '2010-05-01 14:03:09.000'), ('kid1', 'kid2', 3, 1, 1, '2010-05-01 15:00:00.000');
)";

// The join needs both seq_id and mobile to match, so log 3 gets NULL report columns: report 3
// carries a different mobile number.
const char* const sendLogSelect =
    "select a.mobile as mobile1,a.seq_id as seqid1,a.msg as msg1,b.recv_time as sendtime1,a.w_time as sendtime2,"
    "b.sms_stat as stat from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and a.mobile=b.mobile_no)"
    " where a.username='kid1'";

// Delivery counted per carrier (or province) of the number's segment, over a range of days.
const char* const groupedDelivery =
    "select s.%1 as grp,count(*) as kk,sum(case when b.sms_stat='success' then 1 else 0 end) as kk_suc,"
    "sum(case when b.sms_stat='fail' then 1 else 0 end) as kk_fail,"
    "sum(case when b.sms_stat is null or b.sms_stat='0' then 1 else 0 end) as kk_unknown "
    "from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) "
    "left join %2 s on(s.mobile_no=substring(a.mobile,1,7)) "
    "where a.username='kid3' and a.w_time>='2010-05-01 00:00:00' and a.w_time<'2010-05-03 00:00:00' group by s.%1";

// The T-SQL database..table form; joinsSegmentsByTheirKey uses the schema-qualified SQLite name of
// the same table.
const char* const segmentTable = "mobileno..t_mobileseg_china";

// The header expected for T_User_new, in the name:type form compared with sink.header(); T_User
// adds father_user to it.
const char* const userColumns =
    "username:nvarchar,userpsw:nvarchar,is_admin:int,chinese_name:nvarchar,company_name:nvarchar,address:nvarchar,"
    "mobile_no:nvarchar,fax:nvarchar,balance:int,w_time:datetime";

// Rows are joined by ';', so sorting the split lines lets two row sets compare equal whatever
// order they arrived in.
QString sorted(const QString& rows)
{
    QStringList lines = rows.split(u';');
    lines.sort();
    return lines.join(u';');
}

} // namespace

// Each slot checks one part of the subset: rows read, rows changed, errors raised, statement order
// within a batch, streaming and cancellation, datetime reading, query plans, and SQL Server
// comparison rules.
class TestSqlSubset : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsRows_data();
    void readsRows();
    void changesRows_data();
    void changesRows();
    void raisesServerErrors_data();
    void raisesServerErrors();
    void takesBatchNumberWithOutputDeleted();
    void runsStatementsOfOneBatchInOrder_data();
    void runsStatementsOfOneBatchInOrder();
    void streamsLargeResultUntilCancelled();
    void readsDatetimeStoredInOtherForms();
    void joinsSendLogReportsFromIndexAlone();
    void joinsSegmentsByTheirKey();
    void behavesAsSqlServer_data();
    void behavesAsSqlServer();

private:

    // Replaced in every init, so each data row starts from the fixture alone.
    std::unique_ptr<PlatformEngine> m_engine;
};

void TestSqlSubset::init()
{
    PlatformEngineOptions options;
    // A fixed clock makes getdate() deterministic: at 2010-05-02 10:00 only recvsms row 4, at
    // 2010-05-02 23:59:59, is later, so the getdate row counts 3.
    options.clock = [] { return QDateTime(QDate(2010, 5, 2), QTime(10, 0), Qt::UTC); };
    m_engine = std::make_unique<PlatformEngine>(options);
    QString error;
    QVERIFY2(m_engine->open(&error), qPrintable(error));
    QVERIFY2(m_engine->exec(QString::fromUtf8(fixture), &error), qPrintable(error));
}

void TestSqlSubset::cleanup()
{
    m_engine.reset();
}

void TestSqlSubset::readsRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("header"); // empty: not compared
    QTest::addColumn<QString>("rows");
    // When set, the rows are compared after sorting, for queries with no order by or with order by
    // newid().
    QTest::addColumn<bool>("anyOrder");

    const QString user = QString::fromLatin1(userColumns);
    // 'newuser' finds 'NewUser', so string equality ignores letter case, as it does under SQL
    // Server's usual collation.
    QTest::newRow("login T_User_new, other letter case")
        << "select * from T_User_new where username='newuser'" << user
        << "NewUser|Pw1|1|NULL|NULL|NULL|NULL|NULL|50|2010-01-02 03:04:05.000" << false;
    QTest::newRow("login T_User, doubled quote")
        << "select * from T_User where username='o''brien'" << user + ",father_user:nvarchar"
        << "o'brien|q|0|NULL|NULL|NULL|NULL|NULL|5|2010-04-01 00:00:00.000|NULL" << false;
    QTest::newRow("balance") << "select balance from t_user where username='KID1'" << "balance:int" << "10" << false;
    QTest::newRow("bulletin") << "select * from t_SysTongzhi" << "id:int,msg:nvarchar,w_time:datetime"
                              << "1|通知|NULL" << false;
    QTest::newRow("forbidden words") << "select * from msg_NotSend" << "id:int,msg_not:nvarchar" << "1|发票;2|赌博" << false;
    QTest::newRow("batch number") << "select pid from t_pid" << "pid:int" << "17" << false;
    // 'boss' also matches kid2's parent 'BOSS', so both children are returned.
    QTest::newRow("children, parent in other case")
        << "select * from t_user where father_user='boss'" << QString()
        << "kid1|y|0|NULL|NULL|NULL|NULL|NULL|10|2010-02-01 00:00:00.000|boss;"
           "kid2|z|0|NULL|NULL|NULL|NULL|NULL|0|2010-03-01 00:00:00.000|BOSS" << true;
    // The inclusive upper bound keeps log 3 at exactly 2010-05-02 00:00:00.000 but drops log 4,
    // one millisecond later.
    QTest::newRow("send log, inclusive range, random order")
        << QString::fromLatin1(sendLogSelect)
               + " and a.w_time>='2010-05-01 00:00:00' and a.w_time<='2010-05-02 00:00:00' order by newid()"
        << "mobile1:nvarchar,seqid1:bigint,msg1:nvarchar,sendtime1:datetime,sendtime2:datetime,stat:nvarchar"
        << "13900000001|1|midnight|2010-05-01 00:00:05.000|2010-05-01 00:00:00.000|success;"
           "13900000002|2|hello|2010-05-01 08:30:09.000|2010-05-01 08:30:00.000|fail;"
           "13900000003|3|bye|NULL|2010-05-02 00:00:00.000|NULL" << true;
    // A compact date reads as midnight of that day, and 'BYE' matches 'bye'; the mobile filter
    // leaves only log 4, which the earlier range excluded.
    QTest::newRow("send log, compact dates and filters")
        << QString::fromLatin1(sendLogSelect)
               + " and a.w_time>='20100501' and a.w_time<='20100502 23:59:59.999' and a.msg='BYE' and a.mobile='13900000004'"
                 " order by newid()"
        << QString() << "13900000004|4|bye|NULL|2010-05-02 00:00:00.001|NULL" << false;
    // '%2010-05%'order has no blank before order, so the tokenizer must end the string literal by
    // itself.
    QTest::newRow("month days, no blank before order by")
        << "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
           "where username='kid1' and count_date like '%2010-05%'order by count_date"
        << "username:nvarchar,count_date:nvarchar,count_zendu:int,count_suc:int,count_fail:int,count_unknown:int"
        << "kid1|2010-05-01|3|1|1|1;kid1|2010-05-02|2|2|0|0" << false;
    // An empty search key gives '%%', which must match every day of the user, 2010-04-30 included.
    QTest::newRow("month days, empty key matches all")
        << "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
           "where username='kid1' and count_date like '%%'order by count_date"
        << QString() << "kid1|2010-04-30|1|1|0|0;kid1|2010-05-01|3|1|1|1;kid1|2010-05-02|2|2|0|0" << false;
    // Sums of kid1's two May days: zendu 3+2=5, suc 1+2=3, fail 1+0=1, unknown 1+0=1.
    QTest::newRow("month totals")
        << "select sum(count_zendu) as kk,sum(count_suc) as kk_suc,sum(count_fail) as kk_fail,sum(count_unknown) as "
           "kk_unknown  from t_send_count where username='kid1' and count_date like '%2010-05%'"
        << "kk:int,kk_suc:int,kk_fail:int,kk_unknown:int" << "5|3|1|1" << false;
    // count_date is text, so the range works by comparing strings, and '2010-05-03' excludes
    // nothing beyond the 05-02 row.
    QTest::newRow("days of a range, compared as text")
        << "select count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
           "where username='kid1' and count_date>='2010-05-01' and count_date<'2010-05-03' order by count_date"
        << "count_date:nvarchar,count_zendu:int,count_suc:int,count_fail:int,count_unknown:int"
        << "2010-05-01|3|1|1|1;2010-05-02|2|2|0|0" << false;
    QTest::newRow("delivery by carrier, segment joined on a substring")
        << QString::fromLatin1(groupedDelivery).arg(QStringLiteral("type"), QString::fromLatin1(segmentTable))
        << "grp:nvarchar,kk:int,kk_suc:int,kk_fail:int,kk_unknown:int"
        << "中国移动|2|1|1|0;中国联通|1|0|0|1;NULL|1|0|0|1" << true;
    QTest::newRow("delivery by province")
        << QString::fromLatin1(groupedDelivery).arg(QStringLiteral("province"), QString::fromLatin1(segmentTable))
        << QString()
        << "北京|2|1|1|0;山东|1|0|0|1;NULL|1|0|0|1" << true;
    // The strict > excludes the midnight log, and distinct folds the two 'bye' rows into one.
    QTest::newRow("today's texts, midnight excluded")
        << "select distinct msg from t_hassend_log where w_time>'20100501 00:00:00' and username='kid1'"
        << "msg:nvarchar" << "bye;hello" << true;
    // Only kid1's logs 3 and 4 carry 'bye'.
    QTest::newRow("count of a text") << "select count(*) as kk from t_hassend_log where msg='bye' and username='kid1'"
                                     << "kk:int" << "2" << false;
    // Of kid1's numbers, 13900000002 replied twice: row 1 at exactly midnight fails the strict >,
    // so only row 2 remains; row 3 comes from kid2's number and row 4 falls on 05-02.
    QTest::newRow("replies, no blank before and")
        << "select * from recvsms where caller in(select mobile from t_hassend_log where username='kid1') "
           "and rectime>'2010-05-01'and rectime<'2010-05-02' order by id"
        << "id:int,caller:nvarchar,cont:nvarchar,rectime:datetime" << "2|13900000002|好|2010-05-01 12:00:00.000" << false;
    QTest::newRow("segment, db..table") << "select * from mobileno..t_mobileseg_china where mobile_no='1390100'"
                                        << "mobile_no:nvarchar,type:nvarchar,province:nvarchar,city:nvarchar"
                                        << "1390100|中国移动|北京|北京" << false;
    // The db.dbo.table form names the same table as db..table.
    QTest::newRow("segment, db.dbo.table") << "select city from mobileno.dbo.t_mobileseg_china where mobile_no='1891234'"
                                           << QString() << "常州" << false;
    // The leading blank is significant, so this finds no segment and returns no rows at all.
    QTest::newRow("segment, no match") << "select * from mobileno..t_mobileseg_china where mobile_no=' 139010'"
                                       << QString() << QString() << false;
    QTest::newRow("recharge log")
        << "select * from t_addamount_log where opered_user='kid1'"
        << "id:int,oper_user:nvarchar,opered_user:nvarchar,opered_balance:int,amount:int,oper_type:int,w_time:datetime"
        << "1|boss|kid1|0|10|1|2010-05-01 14:03:09.000" << false;
    // Brackets around names and a dbo schema are accepted; top 2 with desc keeps ids 4 and 3.
    QTest::newRow("top, brackets, dbo") << "select top 2 [id] from dbo.[recvsms] order by id desc" << "id:int" << "4;3" << false;
    // An expression with no alias gets an empty column name, which the header shows as ':int'.
    QTest::newRow("getdate, unnamed expression") << "select count(*) from recvsms where rectime<getdate()" << ":int"
                                                 << "3" << false;
    // A plain literal loses characters outside GBK to '?', while an N literal keeps them; the
    // Chinese text fits in GBK and survives both ways.
    QTest::newRow("literal outside GBK") << "select 'a😀b' as x, N'a😀b' as y, '中文' as z" << QString()
                                         << "a?b|a😀b|中文" << false;
}

void TestSqlSubset::readsRows()
{
    QFETCH(QString, sql);
    QFETCH(QString, header);
    QFETCH(QString, rows);
    QFETCH(bool, anyOrder);
    const RecordingSink sink = runBatch(*m_engine, sql);
    QCOMPARE(sink.firstError(), QString());
    // Each statement in this set must produce exactly one result set.
    QCOMPARE(sink.results.size(), size_t(1));
    if (!header.isEmpty())
        QCOMPARE(sink.header(), header);
    QCOMPARE(anyOrder ? sorted(sink.rowsText()) : sink.rowsText(), anyOrder ? sorted(rows) : rows);
    // The row count reported with the result must equal the number of rows the sink received.
    QCOMPARE(sink.results[0].rowCount, qint64(sink.results[0].rows.size()));
}

void TestSqlSubset::changesRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("check");  // SQLite query read afterwards
    QTest::addColumn<QString>("expected");

    QTest::newRow("change password") << "update t_user_new set userpsw='Neu' where username='NEWUSER'" << qint64(1)
                                     << "SELECT userpsw FROM T_User_new" << "Neu";
    // No row of t_importtemp matches, so the update reports 0 and the table stays empty.
    QTest::newRow("completion flag") << "update t_importtemp set is_ok=1 where username='kid1' and pid=3 and msg='x'"
                                     << qint64(0) << "SELECT count(*) FROM t_importtemp" << "0";
    // As with literals, a plain string written to the table loses what GBK cannot hold, while an N
    // string keeps it.
    QTest::newRow("text outside GBK") << "update t_SysTongzhi set msg='a😀b'" << qint64(1)
                                      << "SELECT msg FROM t_SysTongzhi" << "a?b";
    QTest::newRow("N text keeps it") << "update t_SysTongzhi set msg=N'a😀b'" << qint64(1)
                                     << "SELECT msg FROM t_SysTongzhi" << "a😀b";
    // A compact datetime is stored in the full form with milliseconds, so later reads and
    // comparisons see one format.
    QTest::newRow("datetime written in compact form")
        << "insert into recvsms (caller, cont, rectime) values ('1', 'x', '20100503 10:00')" << qint64(1)
        << "SELECT rectime FROM recvsms WHERE caller = '1'" << "2010-05-03 10:00:00.000";
    // A month and day without leading zeros are stored padded, at midnight.
    QTest::newRow("datetime set by update")
        << "update recvsms set rectime='2010-5-4' where id=1" << qint64(1)
        << "SELECT rectime FROM recvsms WHERE id = 1" << "2010-05-04 00:00:00.000";
    QTest::newRow("delete") << "delete from msg_NotSend where msg_not='发票'" << qint64(1)
                            << "SELECT group_concat(msg_not) FROM msg_NotSend" << "赌博";
}

void TestSqlSubset::changesRows()
{
    QFETCH(QString, sql);
    QFETCH(qint64, count);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    const RecordingSink sink = runBatch(*m_engine, sql);
    QCOMPARE(sink.firstError(), QString());
    // A change with no OUTPUT clause must produce no result set, only one done event carrying the
    // affected count.
    QCOMPARE(sink.events, QStringList{QStringLiteral("done %1").arg(count)});
    // The check runs straight on SQLite and reads the first column of the first row.
    QCOMPARE(m_engine->query(check).value(0).value(0).toString(), expected);
}

void TestSqlSubset::raisesServerErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");

    QTest::newRow("no table") << "select * from t_nosuch" << "208 Invalid object name 't_nosuch'.";
    QTest::newRow("no table in other db") << "select * from mobileno..t_nosuch where mobile_no='1'"
                                          << "208 Invalid object name 'mobileno..t_nosuch'.";
    // An unknown database reads as an unknown object, number 208, with the name quoted as written.
    QTest::newRow("no database") << "select * from nodb..t_pid" << "208 Invalid object name 'nodb..t_pid'.";
    QTest::newRow("no column") << "select nosuch from t_pid" << "207 Invalid column name 'nosuch'.";
    // For a qualified column the message names the column without its alias, as SQL Server does.
    QTest::newRow("no qualified column") << "select a.nosuch from t_pid a" << "207 Invalid column name 'nosuch'.";
    QTest::newRow("no procedure") << "exec nosuch_proc 'a',1" << "2812 Could not find stored procedure 'nosuch_proc'.";
    QTest::newRow("no procedure in other db") << "exec sms..nosuch 'a'"
                                              << "2812 Could not find stored procedure 'sms..nosuch'.";
    QTest::newRow("unreadable date") << "select * from t_hassend_log where w_time>='yesterday'"
                                     << "241 Conversion failed when converting date and/or time from character string.";
    // A literal on the left of the comparison is converted just like one on the right.
    QTest::newRow("unreadable date on the left") << "select * from recvsms where '2010-05-01 25:00'<rectime"
                                                 << "241 Conversion failed when converting date and/or time from character string.";
    // A date whose parts parse but that does not exist raises 242, out of range, not 241.
    QTest::newRow("impossible date") << "select * from recvsms where rectime<'2010-02-30'"
                                     << "242 The conversion of a varchar data type to a datetime data type resulted in "
                                        "an out-of-range value.";
    QTest::newRow("unreadable date written") << "insert into recvsms (caller, rectime) values ('1', 'soon')"
                                             << "241 Conversion failed when converting date and/or time from character string.";
    QTest::newRow("misspelt keyword") << "selec * from t_pid" << "102 Incorrect syntax near 'selec'.";
    QTest::newRow("incomplete") << "select * from t_pid where" << "102 Incorrect syntax near 'where'.";
    QTest::newRow("unclosed quote") << "select * from t_user where username='x" << "105 Unclosed quotation mark after the "
                                                                                   "character string 'x'.";
    // A delay of 25 hours is no valid time, so WAITFOR refuses it with its own message.
    QTest::newRow("bad delay") << "waitfor delay '25:00:00'" << "148 Incorrect time syntax in time string '25:00:00' "
                                                                "used with WAITFOR.";
}

void TestSqlSubset::raisesServerErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, error);
    const RecordingSink sink = runBatch(*m_engine, sql);
    QCOMPARE(sink.firstError(), error);
    // SQL Server treats severity 11 and up as errors rather than informational messages, and the
    // client relies on that split.
    QVERIFY(sink.messages.front().severity >= 11);
    // A failed statement must send neither a result nor a done event before the error.
    QCOMPARE(sink.events.size(), 1); // nothing but the error
}

void TestSqlSubset::takesBatchNumberWithOutputDeleted()
{
    // OUTPUT deleted returns the fixture's 17 and leaves 18 stored.
    const RecordingSink first = runBatch(*m_engine, QStringLiteral("update t_pid set pid=pid+1 output deleted.pid"));
    QCOMPARE(first.header(), QStringLiteral("pid:int"));
    QCOMPARE(first.rowsText(), QStringLiteral("17"));
    // The result comes before the done event, which counts the one updated row.
    QCOMPARE(first.events, (QStringList{QStringLiteral("result"), QStringLiteral("done 1")}));
    QCOMPARE(runBatch(*m_engine, QStringLiteral("update t_pid set pid=pid+1 output deleted.pid")).rowsText(), QStringLiteral("18"));
    // This update returns 18 and leaves 19; OUTPUT inserted then returns the new value, 20, which
    // is also what is stored.
    QCOMPARE(runBatch(*m_engine, QStringLiteral("update t_pid set pid=pid+1 output inserted.pid")).rowsText(), QStringLiteral("20"));
    QCOMPARE(m_engine->query(QStringLiteral("SELECT pid FROM t_pid")).value(0).value(0).toInt(), 20);
}

void TestSqlSubset::runsStatementsOfOneBatchInOrder_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("cancelOnWait");
    QTest::addColumn<QStringList>("events");

    // Statements need no semicolon between them: the update's done comes first, then the select's
    // result and its done.
    QTest::newRow("without semicolons") << "update t_pid set pid=5 select pid from t_pid" << false
                                        << QStringList{"done 1", "result", "done 1"};
    // The third statement never runs once the second has failed, so only one result is seen.
    QTest::newRow("stops at the first error") << "select 1 as a; select * from t_nosuch; select 2 as b" << false
                                              << QStringList{"result", "done 1", "error 208"};
    // SET and transaction statements count no rows, which done -1 reports.
    QTest::newRow("set and transactions accepted") << "set nocount on begin tran commit tran" << false
                                                   << QStringList{"done -1", "done -1", "done -1"};
    // The wait event carries the delay in milliseconds, so 1.5 seconds appears as 1500.
    QTest::newRow("waitfor") << "waitfor delay '00:00:01.5'" << false << QStringList{"wait 1500", "done -1"};
    // '00:01' is one minute, 60000 ms; the sink cancels during the wait, so neither the wait's
    // done nor the select that follows appears.
    QTest::newRow("waitfor cancelled") << "waitfor delay '00:01' select 1 as a" << true << QStringList{"wait 60000"};
}

void TestSqlSubset::runsStatementsOfOneBatchInOrder()
{
    QFETCH(QString, sql);
    QFETCH(bool, cancelOnWait);
    QFETCH(QStringList, events);
    RecordingSink sink;
    sink.cancelOnWait = cancelOnWait;
    // A session is opened here rather than through runBatch because the sink must have
    // cancelOnWait set before the batch starts.
    m_engine->openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"))->executeBatch(sql, sink);
    QCOMPARE(sink.events, events);
}

void TestSqlSubset::streamsLargeResultUntilCancelled()
{
    // Sets the cancel flag once 1000 rows have arrived, to show the engine stops streaming
    // mid-result instead of first collecting every row.
    class CancellingSink : public RecordingSink
    {
    public:
        void row(const std::vector<SqlValue>& values) override
        {
            RecordingSink::row(values);
            if (results.back().rows.size() == 1000)
                cancelFlag = true;
        }
    };
    // The recursive CTE adds 100000 rows to recvsms's four, 100004 in all, which is why that count
    // must never appear in a done event.
    QVERIFY(m_engine->exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO recvsms (caller, cont, rectime) SELECT 'c' || i, 'x', '2010-05-01 00:00:00.000' FROM n")));
    CancellingSink sink;
    m_engine->openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"))
        ->executeBatch(QStringLiteral("select * from recvsms select 1 as after"), sink);
    // The second select never runs after the cancel, so only one result exists.
    QCOMPARE(sink.results.size(), size_t(1));
    // Fewer than 2000 rows means the engine noticed the cancel soon after it was set instead of
    // sending the whole table.
    QVERIFY(sink.results[0].rows.size() < 2000);
    QVERIFY(!sink.events.contains(QStringLiteral("done 100004")));
}

// Values written without the engine's normalizing triggers (a file from elsewhere) still read
// as datetimes; text that is no datetime reads as NULL.
void TestSqlSubset::readsDatetimeStoredInOtherForms()
{
    QString error;
    // Dropping the insert trigger lets the values below be stored exactly as written, as in a file
    // filled by another program.
    QVERIFY2(m_engine->exec(QStringLiteral("DROP TRIGGER tr_recvsms_rectime_insert"), &error), qPrintable(error));
    QVERIFY2(m_engine->exec(QStringLiteral("INSERT INTO recvsms (id, caller, cont, rectime) VALUES "
                                           "(10, 'a', 'x', '2010-05-04 07:08:09.123'), (11, 'a', 'x', '2010-5-4 7:08'), "
                                           "(12, 'a', 'x', '20100504'), (13, 'a', 'x', '2010-05-04 07:08:09.12x'), "
                                           "(14, 'a', 'x', '二〇一〇年五月四日')"),
                            &error),
             qPrintable(error));
    const RecordingSink sink = runBatch(*m_engine, QStringLiteral("select id, rectime from recvsms where caller='a' order by id"));
    QCOMPARE(sink.firstError(), QString());
    QCOMPARE(sink.header(), QStringLiteral("id:int,rectime:datetime"));
    // '2010-5-4 7:08' reads as 07:08:00.000 and '20100504' as midnight, while the trailing x in
    // row 13 and the free text in row 14 make those values NULL rather than an error.
    QCOMPARE(sink.rowsText(), QStringLiteral("10|2010-05-04 07:08:09.123;11|2010-05-04 07:08:00.000;12|2010-05-04 00:00:00.000;"
                                             "13|NULL;14|NULL"));
}

// The send log joins every row it lists to its report; an index that holds the report's
// columns spares a table lookup per row.
void TestSqlSubset::joinsSendLogReportsFromIndexAlone()
{
    QStringList plan;
    // EXPLAIN QUERY PLAN yields one row per step, and the last column of each holds the step's
    // text.
    for (const QVariantList& step : m_engine->query(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(sendLogSelect)))
        plan << step.last().toString();
    // A covering index on the report lets each log row find its report by searching b's index
    // without reading the table.
    QVERIFY2(plan.join(u'\n').contains(QStringLiteral("SEARCH b USING COVERING INDEX")), qPrintable(plan.join(u'\n')));
}

// Counting a long send log per carrier looks each number's segment up by the table's key.
void TestSqlSubset::joinsSegmentsByTheirKey()
{
    QStringList plan;
    // The query goes straight to SQLite, so the segment table is named in its schema-qualified
    // SQLite form.
    const QString sqlite =
        QString::fromLatin1(groupedDelivery).arg(QStringLiteral("type"), QStringLiteral("mobileno.t_mobileseg_china"));
    for (const QVariantList& step : m_engine->query(QStringLiteral("EXPLAIN QUERY PLAN ") + sqlite))
        plan << step.last().toString();
    // Each number's segment must be found by the segment table's primary key, not by a scan of the
    // whole table.
    QVERIFY2(plan.join(u'\n').contains(QStringLiteral("SEARCH s USING PRIMARY KEY")), qPrintable(plan.join(u'\n')));
}

void TestSqlSubset::behavesAsSqlServer_data()
{
    QTest::addColumn<QString>("setup"); // a batch run first, when given
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rows");

    // Trailing blanks do not count in =, so 'kid1   ' finds kid1.
    QTest::newRow("= ignores trailing blanks") << "" << "select username from T_User where username='kid1   '" << "kid1";
    // Between two literals, both trailing blanks and letter case are ignored, so the condition
    // holds and the single t_pid row counts 1.
    QTest::newRow("= between two literals") << "" << "select count(*) as k from t_pid where 'a  ' = 'A'" << "1";
    // <> follows the same rule, so 'kid1 ' is not different from 'kid1'.
    QTest::newRow("<> ignores trailing blanks")
        << "" << "select count(*) as k from T_User where username='kid1' and username<>'kid1 '" << "0";
    QTest::newRow("leading blanks count") << "" << "select count(*) as k from T_User where username=' kid1'" << "0";
    // Blanks stored at the end of a value are ignored too, not only those in the literal.
    QTest::newRow("stored trailing blanks ignored")
        << "insert into msg_NotSend (msg_not) values ('x  ')" << "select count(*) as k from msg_NotSend where msg_not='x'"
        << "1";
    // An empty string written to a datetime column becomes 1900-01-01 at midnight.
    QTest::newRow("'' as datetime is 1900-01-01")
        << "insert into t_SysTongzhi (msg, w_time) values ('base', '')"
        << "select w_time from t_SysTongzhi where msg='base'" << "1900-01-01 00:00:00.000";
    // An empty string compared with a datetime is read as that same 1900-01-01 value.
    QTest::newRow("'' compared with a datetime")
        << "insert into t_SysTongzhi (msg, w_time) values ('base', '1900-01-01')"
        << "select count(*) as k from t_SysTongzhi where w_time=''" << "1";
    QTest::newRow("like, set") << "" << "select username from T_User where username like 'kid[12]' order by username"
                               << "kid1;kid2";
    // Ranges in brackets ignore letter case as well, so 'KID[0-1]' finds kid1.
    QTest::newRow("like, range") << "" << "select username from T_User where username like 'KID[0-1]'" << "kid1";
    QTest::newRow("like, negated set") << "" << "select username from T_User where username like 'kid[^1]'" << "kid2";
    QTest::newRow("like, set after %") << "" << "select username from T_User where username like '%[sx]s'" << "boss";
    // An unclosed bracket raises no error; it simply matches nothing.
    QTest::newRow("like, bracket as text") << "" << "select count(*) as k from T_User where username like 'kid['" << "0";
    // _ stands for one character, so only kid1 and kid2 have i as their second letter.
    QTest::newRow("like, underscore and %") << "" << "select count(*) as k from T_User where username like '_i%'" << "2";
    QTest::newRow("new user's name kept as given")
        << "exec pro_add_new_user ' lead ','p','','','','','','boss'"
        << "select count(*) as k from T_User where username like ' lead %' and username=' lead'" << "1";
}

void TestSqlSubset::behavesAsSqlServer()
{
    QFETCH(QString, setup);
    QFETCH(QString, sql);
    QFETCH(QString, rows);
    if (!setup.isEmpty())
        QCOMPARE(runBatch(*m_engine, setup).firstError(), QString());
    const RecordingSink sink = runBatch(*m_engine, sql);
    QCOMPARE(sink.firstError(), QString());
    QCOMPARE(sink.rowsText(), rows);
}

QTEST_GUILESS_MAIN(TestSqlSubset)
#include "tst_sql_subset.moc"
