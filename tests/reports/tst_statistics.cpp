// The monthly and daily statistics windows against the local platform: statements,
// grids and totals for a known fixture, the month key, empty results, button states and
// the monthly export file byte for byte.
#include "ReportsTestSupport.h"

#include "Dialogs.h"
#include "Program.h"
#include "Unit14.h"
#include "Unit16.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// Expected day-rows statement for alice. %1 is the LIKE pattern made from the month key, e.g.
// "2026-03月份统计" becomes "%2026-03%". It is compared as exact text, so its spacing must stay as the
// window builds it.
const QString kDays = "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
                      "where username='alice' and count_date like '%1'order by count_date";
// Expected totals statement with the same pattern. It is issued only after the day query returns
// rows; monthlyWithoutDaysShowsAMessageOnly sees kDays alone.
const QString kTotal = "select sum(count_zendu) as kk,sum(count_suc) as kk_suc,sum(count_fail) as kk_fail,"
                       "sum(count_unknown) as kk_unknown  from t_send_count where username='alice' and count_date like '%1'";

// Today is 2026-03-14. The daily rows: A twice today and once yesterday, B exactly at
// midnight (not today), C three times today with no report, an unknown text and "0".
const QStringList kFixture = {
    "delete from T_User_new", "delete from T_User", "delete from t_send_count", "delete from t_hassend_log",
    "delete from t_0760_report",
    "insert into T_User_new(username, userpsw) values ('alice', 'pw'), ('bob', 'pw')",
    "insert into t_send_count(username, count_date, count_zendu, count_suc, count_fail, count_unknown) values "
    "('alice', '2026-03-05', 5, 5, 0, 0), ('alice', '2026-03-01', 10, 8, 1, 1), ('alice', '2026-02-27', 3, 1, 1, 1),"
    "('alice', '2010-05-02', 7, 7, 0, 0), ('bob', '2026-03-02', 99, 99, 0, 0)",
    "insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
    "('alice', '13800000001', 1, 'A', '2026-03-14 08:00:00'), ('alice', '13800000002', 2, 'A', '2026-03-14 09:00:00'),"
    "('alice', '13800000003', 3, 'A', '2026-03-13 10:00:00'), ('alice', '13800000004', 4, 'B', '2026-03-14 00:00:00'),"
    "('alice', '13800000005', 5, 'C', '2026-03-14 07:00:00'), ('alice', '13800000006', 6, 'C', '2026-03-14 07:30:00'),"
    "('alice', '13800000007', 7, 'C', '2026-03-14 07:40:00'), ('bob', '13800000008', 8, 'A', '2026-03-14 08:00:00')",
    "insert into t_0760_report(seq_id, mobile_no, recv_time, sms_stat) values "
    "(1, '13800000001', '2026-03-14 08:00:05', 'success'), (2, '13800000002', '2026-03-14 09:00:05', 'fail'),"
    "(3, '13800000003', '2026-03-13 10:00:05', 'success'), (6, '13800000006', '2026-03-14 07:30:05', 'DELIVRD'),"
    "(7, '13800000007', '2026-03-14 07:40:05', '0'), (8, '13800000008', '2026-03-14 08:00:05', 'success')"};

// Expected March grid. Bob's row is left out by username and 2026-02-27 by the pattern. Rows come
// in date order, with totals 10+5=15, 8+5=13, 1+0=1 and 1+0=1.
const QList<QStringList> kMarch = {{"alice", "2026-03-01", "10", "8", "1", "1"},
                                   {"alice", "2026-03-05", "5", "5", "0", "0"},
                                   {"总计数:", "", "15", "13", "1", "1"}};

// Orders rows lexicographically, so the daily grid can be compared whatever order the distinct
// texts come back in.
QList<QStringList> sorted(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void monthlyShowOffersTwoMonths();
    void monthlyCount_data();
    void monthlyCount();
    void monthlyWithoutDaysShowsAMessageOnly();
    void monthlyExportAppendsOnTheSameDay();
    void monthlyLeaveEmptiesTheList();

    void dailyListsTodaysTextsWithTheirStates();
    void dailyWithoutSendsLeavesTheGrid();

private:
    TFrmCount* monthly() { return m_platform.program().window<TFrmCount>(); }
    TFrmcount2* daily() { return m_platform.program().window<TFrmcount2>(); }
    QComboBox* combo() { return monthly()->findChild<QComboBox*>("ComboBox1"); }
    QPushButton* button(QWidget* window, const QString& name) { return window->findChild<QPushButton*>(name); }
    // Sets the combo's edit text rather than picking an item, so keys that are never offered, such
    // as "2010" or "2026-03", can also be counted.
    void count(const QString& month);

    // Started once in initTestCase and shared by every test. Per-test state is reset by init and
    // cleanup.
    TestPlatform m_platform;
};

void TestStatistics::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestStatistics::init()
{
    QString error;
    // Reseeding before each test keeps counts and exports from one test out of the next.
    QVERIFY2(m_platform.exec(kFixture, &error), qPrintable(error));
    // Removing the log folder lets the export test start with no file for the day.
    QDir(m_platform.logFolder()).removeRecursively();
    // Fixing the clock at 2026-03-14 09:30 makes the fixture's sends "today" and decides which two
    // months are offered.
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0)));
}

void TestStatistics::cleanup()
{
    m_platform.cleanup();
}

void TestStatistics::count(const QString& month)
{
    combo()->setEditText(month);
    button(monthly(), "Button1")->click();
}

void TestStatistics::monthlyShowOffersTwoMonths()
{
    logInAndOpen(m_platform, "alice", "N18");
    QVERIFY(monthly()->isVisible());
    QCOMPARE(monthly()->windowModality(), Qt::NonModal);
    // Only the current and previous month are offered, taken from the clock. No key is
    // preselected, and export stays disabled until a count has run.
    QCOMPARE(combo()->count(), 2);
    QCOMPARE(combo()->itemText(0), QString("2026-03月份统计"));
    QCOMPARE(combo()->itemText(1), QString("2026-02月份统计"));
    QCOMPARE(combo()->currentText(), QString());
    QCOMPARE(gridTitles(monthly()),
             QStringList({"帐 户 名", "发 送 日 期", "发 送 条 数", "成 功 条 数", "失 败 条 数", "未 知 条 数"}));
    QCOMPARE(gridWidths(monthly(), 6), QList<int>({100, 100, 100, 100, 100, 100}));
    QVERIFY(gridRows(monthly()).isEmpty());
    QVERIFY(button(monthly(), "Button1")->isEnabled());
    QVERIFY(!button(monthly(), "Button3")->isEnabled());
}

void TestStatistics::monthlyCount_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QList<QStringList>>("rows");
    // The empty key yields "%%" and matches all four of alice's rows. Totals are 7+3+10+5=25,
    // 7+1+8+5=21, 0+1+1+0=2 and 0+1+1+0=2.
    QTest::newRow("an offered entry") << "2026-03月份统计" << "%2026-03%" << kMarch;
    QTest::newRow("an empty key lists everything")
        << "" << "%%"
        << QList<QStringList>{{"alice", "2010-05-02", "7", "7", "0", "0"},
                              {"alice", "2026-02-27", "3", "1", "1", "1"},
                              {"alice", "2026-03-01", "10", "8", "1", "1"},
                              {"alice", "2026-03-05", "5", "5", "0", "0"},
                              {"总计数:", "", "25", "21", "2", "2"}};
    // A bare year also works as a key, because the pattern only wraps the typed text in %.
    QTest::newRow("a typed year") << "2010" << "%2010%"
                                  << QList<QStringList>{{"alice", "2010-05-02", "7", "7", "0", "0"},
                                                        {"总计数:", "", "7", "7", "0", "0"}};
}

void TestStatistics::monthlyCount()
{
    QFETCH(QString, month);
    QFETCH(QString, pattern);
    logInAndOpen(m_platform, "alice", "N18");
    count(month);
    // Exactly two selects are expected, days first and then totals, each with the same pattern.
    QCOMPARE(statementsStartingWith(m_platform, "select"), QStringList({kDays.arg(pattern), kTotal.arg(pattern)}));
    QTEST(gridRows(monthly()), "rows");
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().text, QString("该月份的统计数完成!"));
    QCOMPARE(m_platform.dialogs().messages().first().caption, QString("提示"));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
    // A finished count disables counting and enables export. The dataset is expected to be closed
    // afterwards.
    QVERIFY(!button(monthly(), "Button1")->isEnabled());
    QVERIFY(button(monthly(), "Button3")->isEnabled());
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

void TestStatistics::monthlyWithoutDaysShowsAMessageOnly()
{
    logInAndOpen(m_platform, "alice", "N18");
    count("2025-01月份统计");
    QCOMPARE(statementsStartingWith(m_platform, "select"), QStringList{kDays.arg("%2025-01%")});
    // With no rows the grid keeps one row of six empty cells rather than becoming empty, and the
    // buttons stay as they were before counting.
    QCOMPARE(gridRows(monthly()), QList<QStringList>{QStringList(6, QString())});
    QCOMPARE(lastMessage(m_platform), QString("没有该月份的统计数!"));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
    QVERIFY(button(monthly(), "Button1")->isEnabled());
    QVERIFY(!button(monthly(), "Button3")->isEnabled());
}

// Counted -> exported -> counted again -> exported again: both tables in the day's file.
void TestStatistics::monthlyExportAppendsOnTheSameDay()
{
    logInAndOpen(m_platform, "alice", "N18");
    count("2026-03月份统计");
    // Clearing the recorded dialogs makes lastMessage refer to the export's message, not the
    // count's.
    m_platform.dialogs().reset();
    button(monthly(), "Button3")->click();
    QVERIFY(button(monthly(), "Button1")->isEnabled());
    QVERIFY(button(monthly(), "Button3")->isEnabled());
    // The file name is built from the user and the clock's date, so it stays the same for any time
    // on 2026-03-14.
    const QString path = exportPath(m_platform, "alice-count-20260314.txt");
    QCOMPARE(lastMessage(m_platform), "成功导出!文件保存于:" + QDir::toNativeSeparators(path));
    QCOMPARE(m_platform.dialogs().messages().last().caption, applicationTitle());
    QCOMPARE(m_platform.dialogs().messages().last().icon, Dialogs::NoIcon);

    // 23:59:59 is still the same date, so the second export goes to the same file. "2026-03" gives
    // the same pattern and the same table, and the file must hold that table twice, byte for byte.
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)));
    count("2026-03");
    button(monthly(), "Button3")->click();
    const QByteArray table = readFile(QStringLiteral(":/data/monthly_march.txt"));
    QCOMPARE(readFile(path), table + table);
}

void TestStatistics::monthlyLeaveEmptiesTheList()
{
    logInAndOpen(m_platform, "alice", "N18");
    count("2026-03月份统计");
    monthly()->close();
    // A close that is not Button2 keeps the combo's entries. Showing again adds the two months
    // once more, giving four, while clearing the grid and resetting the buttons.
    monthly()->show(); // closed otherwise than by "退出": the list keeps its entries
    QCOMPARE(combo()->count(), 4);
    QCOMPARE(combo()->currentText(), QString("2026-03月份统计"));
    QVERIFY(gridRows(monthly()).isEmpty());
    QVERIFY(button(monthly(), "Button1")->isEnabled());
    QVERIFY(!button(monthly(), "Button3")->isEnabled());

    // Button2 hides the window and empties the combo, so the next show offers just two months
    // again.
    button(monthly(), "Button2")->click();
    QVERIFY(!monthly()->isVisible());
    QCOMPARE(combo()->count(), 0);
    QCOMPARE(combo()->currentText(), QString());
    monthly()->show();
    QCOMPARE(combo()->count(), 2);
}

void TestStatistics::dailyListsTodaysTextsWithTheirStates()
{
    logInAndOpen(m_platform, "alice", "N21");
    QVERIFY(daily()->isVisible());
    QCOMPARE(gridTitles(daily()), QStringList({"短信内容", "已发送条数", "成功条数", "失败条数", "未知条数", ""}));
    // Only five widths are checked, against six titles whose last one is empty.
    QCOMPARE(gridWidths(daily(), 5), QList<int>({600, 60, 60, 60, 60}));

    // The texts are selected with w_time strictly after midnight. That leaves out B, sent at
    // exactly 00:00:00, and A's send on the 13th. A count query then runs for each text, with the
    // text inlined.
    button(daily(), "Button1")->click();
    QCOMPARE(statementsStartingWith(m_platform, "select distinct"),
             QStringList{"select distinct msg from t_hassend_log where w_time>'20260314 00:00:00' and username='alice'"});
    QCOMPARE(statementsStartingWith(m_platform, "select count(*) as kk from t_hassend_log where msg='A'"),
             QStringList{"select count(*) as kk from t_hassend_log where msg='A' and username='alice' "
                         "and w_time>'20260314 00:00:00'"});
    // A has sends 1 and 2 today, reported success and fail. C has three sends: seq 5 has no
    // report, and "DELIVRD" and "0" count as unknown. So the state columns need not add up to the
    // sent count. Bob's A is excluded by username.
    QCOMPARE(sorted(gridRows(daily())), QList<QStringList>({{"A", "2", "1", "1", "0", ""}, {"C", "3", "0", "0", "2", ""}}));
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    // Both datasets must be closed once the grid is filled.
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
    QVERIFY(!m_platform.program().session().adods2.isActive());
}

void TestStatistics::dailyWithoutSendsLeavesTheGrid()
{
    logInAndOpen(m_platform, "alice", "N21");
    button(daily(), "Button1")->click();
    QCOMPARE(gridRows(daily()).size(), 2);

    // On 2026-03-20 nothing was sent after midnight. The window shows one message and leaves the
    // earlier two rows in the grid.
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
    m_platform.dialogs().reset();
    button(daily(), "Button1")->click();
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().text, QString("没有发送数据"));
    QCOMPARE(m_platform.dialogs().messages().first().caption, applicationTitle());
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::NoIcon);
    QCOMPARE(gridRows(daily()).size(), 2);

    // Button2 hides the daily window.
    button(daily(), "Button2")->click();
    QVERIFY(!daily()->isVisible());
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
