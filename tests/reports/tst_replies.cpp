// The reply query and number attribution windows against the local platform: the exact
// statements, the whole-day date range, empty results, rows shown while they arrive and
// a stop, the export file byte for byte, and the seven-character segment key.
#include "ReportsTestSupport.h"

#include "Dialogs.h"
#include "Program.h"
#include "Unit10.h"
#include "Unit17.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// %1 is the first day and %2 the day after the last, taken exclusively. The statement matches
// replies from any number the account has ever sent to, whatever the send date.
const QString kReplies = "select * from recvsms where caller in(select mobile from t_hassend_log where "
                         "username='alice') and rectime>='%1'and rectime<'%2' order by id";

// Today is 2026-03-14. alice sent to ...01 years ago and to ...02 today; replies 1, 2 and 6
// fall from yesterday 00:00:00 through today; 3 is tomorrow, 4 from a stranger, 5 too early.
const QStringList kFixture = {
    "delete from T_User_new", "delete from T_User", "delete from t_hassend_log", "delete from recvsms",
    "delete from mobileno.t_mobileseg_china",
    "insert into T_User_new(username, userpsw) values ('alice', 'pw')",
    "insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
    "('alice', '13800000001', 1, 'A', '2020-01-01 10:00:00'), ('alice', '13800000002', 2, 'B', '2026-03-14 08:00:00')",
    "insert into recvsms(id, caller, cont, rectime) values "
    "(1, '13800000001', '早', '2026-03-13 00:00:00'), (2, '13800000002', '收到,谢谢', '2026-03-14 09:00:00'),"
    "(3, '13800000001', 'late', '2026-03-15 00:00:00'), (4, '13900000000', 'stranger', '2026-03-14 08:00:00'),"
    "(5, '13800000002', 'early', '2026-03-12 23:59:59'), (6, '13800000002', NULL, '2026-03-13 12:00:00')",
    "insert into mobileno.t_mobileseg_china(mobile_no, type, province, city) values "
    "('1381234', '中国移动', '广东', '深圳'), ('1390000', '中国联通', '北京', NULL)"};

// These are replies 1, 2 and 6 in id order; the NULL text of 6 shows as an empty cell. Reply 3
// falls exactly on the exclusive end bound, 4 comes from a number never sent to, and 5 is one
// second before the start.
const QList<QStringList> kReplyRows = {{"13800000001", "早", "2026-03-13 00:00:00"},
                                       {"13800000002", "收到,谢谢", "2026-03-14 09:00:00"},
                                       {"13800000002", "", "2026-03-13 12:00:00"}};

} // namespace

// Each test opens its window through the logged-in program and checks its widgets by object name.
// Recorded statements and dialogs come from the test platform.
class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void repliesShowSetsDatesAndButtons();
    void repliesDefaultRangeListsYesterdayAndToday();
    void repliesWithoutRowsKeepTheExportButton_data();
    void repliesWithoutRowsKeepTheExportButton();
    void repliesExportAppendsOnTheSameDay();
    void repliesShowWhileArrivingAndAStopKeepsThem();

    void lookUps_data();
    void lookUps();
    void enterInTheNumberBoxLooksUp();
    void attributionMissKeepsThePreviousResult();

private:
    Tfrmmo* replies() { return m_platform.program().window<Tfrmmo>(); }
    TFrmhaoma* attribution() { return m_platform.program().window<TFrmhaoma>(); }
    QDateEdit* picker(const QString& name) { return replies()->findChild<QDateEdit*>(name); }
    QPushButton* button(QWidget* window, const QString& name) { return window->findChild<QPushButton*>(name); }
    QStringList values();
    void lookUp(const QString& number);
    void queryReplies();
    void exportReplies();

    TestPlatform m_platform;
};

// The platform starts once for all tests, and the test run reports its error text if the start
// fails.
void TestReplies::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

// Before each test the tables are reset, the log folder is emptied so no earlier export file
// exists, and the clock is pinned to 2026-03-14 09:30. This fixes the default dates and export
// names.
void TestReplies::init()
{
    QString error;
    QVERIFY2(m_platform.exec(kFixture, &error), qPrintable(error));
    QDir(m_platform.logFolder()).removeRecursively();
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0)));
}

void TestReplies::cleanup()
{
    m_platform.cleanup();
}

void TestReplies::repliesShowSetsDatesAndButtons()
{
    logInAndOpen(m_platform, "alice", "N23");
    QVERIFY(replies()->isVisible());
    QCOMPARE(replies()->windowModality(), Qt::NonModal);
    // On show, the dates default to yesterday and today by the pinned clock.
    QCOMPARE(picker("dt1")->date(), QDate(2026, 3, 13));
    QCOMPARE(picker("dt2")->date(), QDate(2026, 3, 14));
    QCOMPARE(gridTitles(replies()), QStringList({"手机号码", "短信内容", "回复时间"}));
    QCOMPARE(gridWidths(replies(), 3), QList<int>({100, 350, 130}));
    QVERIFY(button(replies(), "Button1")->isEnabled());
    // Export stays disabled until a query has run.
    QVERIFY(!button(replies(), "Button2")->isEnabled());

    queryReplies();
    QVERIFY(button(replies(), "Button2")->isEnabled());
    // Button3 hides the window. Showing it again disables export and clears the grid, even after a
    // query with rows.
    button(replies(), "Button3")->click();
    QVERIFY(!replies()->isVisible());
    replies()->show();
    QVERIFY(!button(replies(), "Button2")->isEnabled());
    QVERIFY(gridRows(replies()).isEmpty());
}

void TestReplies::repliesDefaultRangeListsYesterdayAndToday()
{
    logInAndOpen(m_platform, "alice", "N23");
    queryReplies();
    // The default 13 to 14 March becomes bounds 13 and 15, because one day is added to the end
    // date to include the whole last day. Exactly one select is sent.
    QCOMPARE(statementsStartingWith(m_platform, "select"), QStringList{kReplies.arg("2026-03-13", "2026-03-15")});
    QCOMPARE(gridRows(replies()), kReplyRows);
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().text, QString("短信回复查询完成!"));
    QCOMPARE(m_platform.dialogs().messages().first().caption, QString("提示"));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
}

void TestReplies::repliesWithoutRowsKeepTheExportButton_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("statement");
    // 10 to 10 March becomes the bounds 10 and 11.
    QTest::newRow("a day without replies") << QDate(2026, 3, 10) << QDate(2026, 3, 10)
                                           << kReplies.arg("2026-03-10", "2026-03-11");
    // The dates are not swapped: the end bound is still the end date plus one, so 14 and 13 give a
    // range that matches nothing.
    QTest::newRow("end before start") << QDate(2026, 3, 14) << QDate(2026, 3, 12)
                                      << kReplies.arg("2026-03-14", "2026-03-13");
}

void TestReplies::repliesWithoutRowsKeepTheExportButton()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    logInAndOpen(m_platform, "alice", "N23");
    // The first query enables export. The journal and dialogs are then cleared, so only the second
    // query's statement and message are checked.
    queryReplies();
    m_platform.server().clearJournal();
    m_platform.dialogs().reset();

    picker("dt1")->setDate(from);
    picker("dt2")->setDate(to);
    queryReplies();
    QTEST(statementsStartingWith(m_platform, "select").value(0), "statement");
    QCOMPARE(lastMessage(m_platform), QString("暂时没有上行"));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
    QVERIFY(gridRows(replies()).isEmpty());
    // An empty result leaves the export button as the earlier query set it.
    QVERIFY(button(replies(), "Button2")->isEnabled());
}

void TestReplies::repliesExportAppendsOnTheSameDay()
{
    logInAndOpen(m_platform, "alice", "N23");
    queryReplies();
    m_platform.dialogs().reset();
    exportReplies();
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(18, 0, 0)));
    // Both exports fall on the same day, and the file name holds only the date. The second export
    // therefore appends to the first file, which must equal the reference listing twice.
    exportReplies();

    const QString path = exportPath(m_platform, "alice-mo-20260314.txt");
    const QByteArray list = readFile(QStringLiteral(":/data/replies.txt"));
    QCOMPARE(readFile(path), list + list);
    QCOMPARE(lastMessage(m_platform), "成功导出!文件保存于:" + QDir::toNativeSeparators(path));
    // Unlike the query message, the export message uses the application title as caption and shows
    // no icon.
    QCOMPARE(m_platform.dialogs().messages().last().caption, applicationTitle());
    QCOMPARE(m_platform.dialogs().messages().last().icon, Dialogs::NoIcon);
}

// The replies stall after one row: it shows while the listing runs, an export waits for
// the listing's end, and "停止" keeps the row without the completion message.
void TestReplies::repliesShowWhileArrivingAndAStopKeepsThem()
{
    logInAndOpen(m_platform, "alice", "N23");
    queryReplies();
    m_platform.dialogs().reset();
    m_platform.server().holdResults("^select \\* from recvsms", 1);
    // The guard releases the hold even when a check fails early, so later tests get full results.
    auto cleanup = qScopeGuard([this] { m_platform.server().holdResults("^select \\* from recvsms", 0); });
    button(replies(), "Button1")->click();
    // Rows arrive asynchronously, so the grid is polled until the first row shows.
    QTRY_COMPARE(gridRows(replies()), QList<QStringList>{kReplyRows.first()});
    QVERIFY(!button(replies(), "Button1")->isEnabled());
    // An export during a running listing is refused with a message and writes no file.
    button(replies(), "Button2")->click();
    QCOMPARE(lastMessage(m_platform), QString("数据还在查询中,请等查询完毕或停止后再导出。"));
    QVERIFY(!QFile::exists(exportPath(m_platform, "alice-mo-20260314.txt")));

    m_platform.dialogs().reset();
    // Button4 stops the listing. The row already shown stays, no completion message appears, and
    // the progress bar reports the stop with its row count.
    button(replies(), "Button4")->click();
    QVERIFY(waitForListings(replies()));
    QCOMPARE(gridRows(replies()), QList<QStringList>{kReplyRows.first()});
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    QCOMPARE(replies()->findChild<QProgressBar*>("ProgressBar1")->text(), QString("已停止: 1 条"));
    QVERIFY(button(replies(), "Button1")->isEnabled());
    QVERIFY(button(replies(), "Button2")->isEnabled());
}

void TestReplies::queryReplies()
{
    button(replies(), "Button1")->click();
    // A failed QVERIFY here returns only from this helper; the failure is still recorded for the
    // calling test.
    QVERIFY(waitForListings(replies()));
}

void TestReplies::exportReplies()
{
    button(replies(), "Button2")->click();
    QVERIFY(waitForExports(replies()));
}

QStringList TestReplies::values()
{
    QStringList texts;
    // These are the four result labels in the order of the segment key, type, province and city
    // columns.
    for (const char* name : {"Label6", "Label7", "Label8", "Label9"})
        texts.append(attribution()->findChild<QLabel*>(name)->text());
    return texts;
}

void TestReplies::lookUp(const QString& number)
{
    attribution()->findChild<QLineEdit*>("Edit1")->setText(number);
    button(attribution(), "Button1")->click();
}

void TestReplies::lookUps_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("key");
    // The key is the input's first seven characters taken as typed, with no trimming or prefix
    // removal: "+8613812345678" gives "+861381", and the leading blank stays in " 138123". Shorter
    // input is used whole, and a quote is doubled in the statement. A NULL city shows as an empty
    // label.
    QTest::addColumn<QStringList>("shown"); // empty: not found
    const QStringList shenzhen = {"1381234", "中国移动", "广东", "深圳"};
    QTest::newRow("full number") << "13812345678" << "1381234" << shenzhen;
    QTest::newRow("same first seven") << "13812349999" << "1381234" << shenzhen;
    QTest::newRow("segment alone") << "1381234" << "1381234" << shenzhen;
    QTest::newRow("NULL area shows empty") << "13900001111" << "1390000" << QStringList{"1390000", "中国联通", "北京", ""};
    QTest::newRow("country prefix") << "+8613812345678" << "+861381" << QStringList{};
    QTest::newRow("leading blank") << " 13812345678" << " 138123" << QStringList{};
    QTest::newRow("quote") << "138'" << "138''" << QStringList{};
}

void TestReplies::lookUps()
{
    QFETCH(QString, number);
    QFETCH(QString, key);
    QFETCH(QStringList, shown);
    logInAndOpen(m_platform, "alice", "N12");
    // This window is application-modal, while the reply window is non-modal.
    QCOMPARE(attribution()->windowModality(), Qt::ApplicationModal);
    lookUp(number);
    QCOMPARE(statementsStartingWith(m_platform, "select"),
             QStringList{"select * from mobileno..t_mobileseg_china where mobile_no='" + key + "'"});
    // A miss shows an information message and leaves the labels empty here, since nothing was
    // found before. A hit shows no message.
    if (shown.isEmpty()) {
        QCOMPARE(lastMessage(m_platform), QString("没有查询到该号码的信息!"));
        QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Information);
        QCOMPARE(values(), QStringList(4, QString()));
    } else {
        QVERIFY(m_platform.dialogs().messages().isEmpty());
        QCOMPARE(values(), shown);
    }
}

void TestReplies::enterInTheNumberBoxLooksUp()
{
    logInAndOpen(m_platform, "alice", "N12");
    auto* edit1 = attribution()->findChild<QLineEdit*>("Edit1");
    edit1->setText("13812345678");
    // Return in the number box looks up just as the button does, and the window stays open.
    QTest::keyClick(edit1, Qt::Key_Return);
    QCOMPARE(values(), QStringList({"1381234", "中国移动", "广东", "深圳"}));
    QVERIFY(attribution()->isVisible());
}

void TestReplies::attributionMissKeepsThePreviousResult()
{
    logInAndOpen(m_platform, "alice", "N12");
    lookUp("13812345678");
    // The key 1234567 is not in the table, so the miss leaves the earlier result in the labels.
    lookUp("12345678901");
    QCOMPARE(lastMessage(m_platform), QString("没有查询到该号码的信息!"));
    QCOMPARE(values(), QStringList({"1381234", "中国移动", "广东", "深圳"}));

    // Button2 hides the window. Showing it again clears both the number box and the labels.
    button(attribution(), "Button2")->click();
    QVERIFY(!attribution()->isVisible());
    attribution()->show();
    QCOMPARE(attribution()->findChild<QLineEdit*>("Edit1")->text(), QString());
    QCOMPARE(values(), QStringList(4, QString()));
}

// Creates a full application object, which the tested windows need.
QTEST_MAIN(TestReplies)
#include "tst_replies.moc"
