// What the platform holds at start: the demo content every window reads, and the number
// segments (the shared data file when present, else the built-in table).
#include "engine/platform_engine.h"
#include "tst_engine_sink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

using namespace devserver;
using devserver::testing::RecordingSink;
using devserver::testing::runBatch;
using devserver::testing::valueText;

class TestPlatformData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoAccounts_data();
    void demoAccounts();
    void demoGivesEveryWindowRows_data();
    void demoGivesEveryWindowRows();
    void demoSpreadsDeliveriesOverCarriersAndProvinces();
    void demoCountsDaysOfRecentMonths();
    void loadsSegmentFile_data();
    void loadsSegmentFile();
    void fallsBackToBuiltinSegments();

private:

    // m_demo is built once in initTestCase, with demo content and the fixed clock. m_segments is
    // built in the first loadsSegmentFile row that runs and is reused by the later ones.
    std::unique_ptr<PlatformEngine> m_demo;
    std::unique_ptr<PlatformEngine> m_segments;
};

namespace {

// A fixed UTC clock, so the demo content's dates line up with the literal date ranges in the
// queries below.
QDateTime demoNow()
{
    return QDateTime(QDate(2026, 3, 10), QTime(14, 0), Qt::UTC);
}

// The demo user's messages of the last 30 days counted per carrier or province:
// group -> {sent, successful}.
QHash<QString, std::pair<qint64, qint64>> deliveryBy(PlatformEngine& engine, const QString& column)
{
    // Joins the log to reports by seq_id and mobile, and to segments by the first seven digits of
    // the mobile. It then groups on the segment column named by column. The w_time range covers
    // the thirty days ending with the fixed day.
    const RecordingSink sink = runBatch(
        engine, QStringLiteral("select s.%1 as grp,count(*) as kk,sum(case when b.sms_stat='success' then 1 else 0 end) "
                               "as kk_suc from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and "
                               "a.mobile=b.mobile_no) left join mobileno..t_mobileseg_china s on(s.mobile_no="
                               "substring(a.mobile,1,7)) where a.username='demo_user' and a.w_time>='2026-02-09 00:00:00' "
                               "and a.w_time<'2026-03-11 00:00:00' group by s.%1")
                    .arg(column));
    QHash<QString, std::pair<qint64, qint64>> groups;
    // Each row becomes group -> {sent, successful}. A log row whose prefix matches no segment
    // groups under a NULL key rendered "NULL", and both counts must come back as qint64.
    for (const auto& row : sink.results.at(0).rows)
        groups.insert(valueText(row[0]), {std::get<qint64>(row[1]), std::get<qint64>(row[2])});
    return groups;
}

QString segmentsFile()
{
    // The path is built under the directory named by TAVRINO_SHARED_DATA.
    return qEnvironmentVariable("TAVRINO_SHARED_DATA") + QStringLiteral("/mobile_segments.csv.gz");
}

} // namespace

void TestPlatformData::initTestCase()
{
    PlatformEngineOptions options;
    options.demo = true;
    options.clock = demoNow;
    m_demo = std::make_unique<PlatformEngine>(options);
    QString error;
    QVERIFY2(m_demo->open(&error), qPrintable(error));
}

void TestPlatformData::demoAccounts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rows");

    // Expected rows use rowsText's form, with cells joined by | and rows by ;.
    QTest::newRow("administrator") << "select username,userpsw,is_admin,balance from T_User where username='demo_admin'"
                                   << "demo_admin|Demo@2026|1|100000";
    QTest::newRow("children") << "select username from t_user where father_user='demo_admin' order by username"
                              << "demo_child1;demo_child2";
    QTest::newRow("ordinary user") << "select username,userpsw,is_admin from T_User where username='demo_user'"
                                   << "demo_user|Demo@2026|0";
    // demo_new must exist in T_User_new and not in T_User.
    QTest::newRow("new-table user only there") << "select (select count(*) from T_User_new where username='demo_new'),"
                                                  "(select count(*) from T_User where username='demo_new')"
                                               << "1|0";
    // No history row has a pid at or above the current t_pid value, so the next batch number is
    // new.
    QTest::newRow("batch number after the history") << "select count(*) from t_hassend_log where pid>=(select pid from t_pid)"
                                                    << "0";
}

void TestPlatformData::demoAccounts()
{
    QFETCH(QString, sql);
    QFETCH(QString, rows);
    const RecordingSink sink = runBatch(*m_demo, sql);
    QCOMPARE(sink.firstError(), QString());
    QCOMPARE(sink.rowsText(), rows);
}

void TestPlatformData::demoGivesEveryWindowRows_data()
{
    QTest::addColumn<QString>("sql");

    QTest::newRow("bulletin") << "select * from t_SysTongzhi";
    QTest::newRow("forbidden words") << "select * from msg_NotSend";
    QTest::newRow("send log today")
        << "select a.mobile as mobile1,a.seq_id as seqid1,a.msg as msg1,b.recv_time as sendtime1,a.w_time as sendtime2,"
           "b.sms_stat as stat from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and a.mobile=b.mobile_no)"
           " where a.username='demo_user' and a.w_time>='2026-03-10 00:00:00' and a.w_time<='2026-03-11 00:00:00' order by newid()";
    QTest::newRow("failed message in the log")
        << "select * from t_0760_report where sms_stat='fail'";
    QTest::newRow("this month") << "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
                                   "where username='demo_user' and count_date like '%2026-03%'order by count_date";
    QTest::newRow("previous month") << "select username,count_date from t_send_count where username='demo_child1' and "
                                       "count_date like '%2026-02%'order by count_date";
    QTest::newRow("today's texts") << "select distinct msg from t_hassend_log where w_time>'20260310 00:00:00' and username='demo_user'";
    QTest::newRow("replies yesterday") << "select * from recvsms where caller in(select mobile from t_hassend_log where "
                                          "username='demo_user') and rectime>'2026-03-09'and rectime<'2026-03-10' order by id";
    QTest::newRow("recharges") << "select * from t_addamount_log where opered_user='demo_child1'";
    QTest::newRow("refunds") << "select * from t_addamount_log where opered_user='demo_user' and oper_type=3";
    QTest::newRow("segment of a demo number") << "select * from mobileno..t_mobileseg_china where mobile_no="
                                                 "(select substr(min(mobile),1,7) from t_hassend_log)";
}

// Each window's query must run without error and return at least one row; only the first result is
// checked.
void TestPlatformData::demoGivesEveryWindowRows()
{
    QFETCH(QString, sql);
    const RecordingSink sink = runBatch(*m_demo, sql);
    QCOMPARE(sink.firstError(), QString());
    QVERIFY(!sink.results.at(0).rows.empty());
}

// The chart has something to show at first start: every carrier and virtual operator, most
// provinces, and delivery rates that differ between provinces.
void TestPlatformData::demoSpreadsDeliveriesOverCarriersAndProvinces()
{
    const auto carriers = deliveryBy(*m_demo, QStringLiteral("type"));
    for (const char* carrier : {"中国移动", "中国联通", "中国电信", "中国广电", "移动虚拟", "联通虚拟", "电信虚拟"})
        QVERIFY2(carriers.contains(QString::fromUtf8(carrier)), carrier);

    const auto provinces = deliveryBy(*m_demo, QStringLiteral("province"));
    QVERIFY2(provinces.size() >= 25, qPrintable(QStringList(provinces.keys()).join(u',')));
    double lowest = 100;
    double highest = 0;
    // Provinces with fewer than 20 sent are skipped so small samples do not set the extremes.
    // Rates are in percent, so 18 of 20 is 90. If no province qualifies, the difference is -100
    // and the check fails.
    for (const auto& [sent, success] : provinces) {
        if (sent < 20)
            continue;
        lowest = std::min(lowest, 100.0 * double(success) / double(sent));
        highest = std::max(highest, 100.0 * double(success) / double(sent));
    }
    QVERIFY2(highest - lowest >= 10, qPrintable(QStringLiteral("%1..%2").arg(lowest).arg(highest)));
}

// Daily counts of each of the last three months, as yyyy-mm-dd.
void TestPlatformData::demoCountsDaysOfRecentMonths()
{
    const RecordingSink sink = runBatch(*m_demo, QStringLiteral("select count_date from t_send_count where "
                                                                "username='demo_user' order by count_date"));
    QSet<QString> months;
    for (const auto& row : sink.results.at(0).rows) {
        // Every count_date must parse as yyyy-MM-dd. Its first seven characters give the month.
        const QString day = valueText(row[0]);
        QVERIFY2(QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid(), qPrintable(day));
        months.insert(day.left(7));
    }
    for (const char* month : {"2025-12", "2026-01", "2026-02", "2026-03"})
        QVERIFY2(months.contains(QString::fromLatin1(month)), month);
}

void TestPlatformData::loadsSegmentFile_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("row");

    // Each expected row is segment|carrier|province|city, as rowsText renders the selected
    // columns.
    QTest::newRow("first") << "1300000" << "1300000|中国联通|山东|济南";
    QTest::newRow("Beijing") << "1390109" << "1390109|中国移动|北京|北京";
    QTest::newRow("Changzhou") << "1891234" << "1891234|中国电信|江苏|常州";
    QTest::newRow("broadcasting") << "1920000" << "1920000|中国广电|广东|佛山";
}

void TestPlatformData::loadsSegmentFile()
{
    // The row is skipped, not failed, on machines without the shared file.
    if (!QFileInfo::exists(segmentsFile()))
        QSKIP("the shared segment file is not present");
    // The file is loaded once, its load time logged, and the engine reused by every later row.
    if (!m_segments) {
        PlatformEngineOptions options;
        options.segmentsFile = segmentsFile();
        m_segments = std::make_unique<PlatformEngine>(options);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(m_segments->open());
        qInfo("loaded the segment file in %lld ms", timer.elapsed());
        // query() takes the single-dot table name, while batches use the two-dot form. The whole
        // file must load, 517258 segments.
        QCOMPARE(m_segments->query(QStringLiteral("SELECT count(*) FROM mobileno.t_mobileseg_china")).value(0).value(0).toInt(),
                 517258);
    }
    QFETCH(QString, segment);
    QFETCH(QString, row);
    QCOMPARE(runBatch(*m_segments, QStringLiteral("select * from mobileno..t_mobileseg_china where mobile_no='%1'").arg(segment))
                 .rowsText(),
             row);
}

void TestPlatformData::fallsBackToBuiltinSegments()
{
    // A path that does not exist must not make open fail. The engine falls back to the built-in
    // table, which has more than ten rows and includes 1390100.
    PlatformEngineOptions options;
    options.segmentsFile = QStringLiteral("/nonexistent/mobile_segments.csv.gz");
    PlatformEngine engine(options);
    QVERIFY(engine.open());
    QVERIFY(engine.query(QStringLiteral("SELECT count(*) FROM mobileno.t_mobileseg_china")).value(0).value(0).toInt() > 10);
    QCOMPARE(runBatch(engine, QStringLiteral("select city from mobileno..t_mobileseg_china where mobile_no='1390100'")).rowsText(),
             QStringLiteral("北京"));
}

QTEST_GUILESS_MAIN(TestPlatformData)
#include "tst_platform_data.moc"
