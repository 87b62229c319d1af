// The send log window against the local platform: default range, the exact statement,
// grid, states and counters for a known fixture, filters, random order, button states,
// failures, rows shown while they arrive, stop, sorting the view, and the export file
// byte for byte.
#include "ReportsTestSupport.h"

#include "DeliveryState.h"
#include "Dialogs.h"
#include "Gbk.h"
#include "GridModel.h"
#include "Program.h"
#include "Unit7.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace tavrino;
using namespace tavrino::reports;
using namespace tavrino::test;

namespace {

// The left join keeps rows that have no report. Because the join matches on seq_id and number,
// bob's report for 13800000001 cannot attach to alice's row for the same number.
const QString kSelect = "select a.mobile as mobile1,a.seq_id as seqid1,a.msg as msg1,b.recv_time as sendtime1,"
                        "a.w_time as sendtime2,b.sms_stat as stat from t_hassend_log a left join t_0760_report b "
                        "on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) where a.username='alice'";
// Both ends of the range are inclusive. The rows at 03-14 00:00:00 and 03-15 00:00:00 are listed,
// while those at 03-13 23:59:59 and 03-15 00:00:01 are not.
const QString kDefaultRange = " and a.w_time>='2026-03-14 00:00:00' and a.w_time<='2026-03-15 00:00:00'";

// Today is 2026-03-14 (the fixture clock). Rows 6 to 8 lie outside the default range or
// belong to another user; row 9 has NULL texts; rows 5 and 10 carry states counted nowhere.
const QStringList kFixture = {
    "delete from T_User_new", "delete from T_User", "delete from t_hassend_log", "delete from t_0760_report",
    "insert into T_User_new(username, userpsw) values ('alice', 'pw'), ('bob', 'pw')",
    "insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
    "('alice', '13800000001', 1, '你好', '2026-03-14 08:00:00'),"
    "('alice', '13800000002', 2, '你好', '2026-03-14 08:01:00'),"
    "('alice', '13800000003', 3, '你好', '2026-03-14 00:00:00'),"
    "('alice', '13800000004', 4, 'other', '2026-03-15 00:00:00'),"
    "('alice', '13800000005', 5, 'other', '2026-03-14 12:00:00'),"
    "('alice', '13800000006', 6, 'x', '2026-03-13 23:59:59'),"
    "('alice', '13800000007', 7, 'x', '2026-03-15 00:00:01'),"
    "('bob', '13800000001', 8, '你好', '2026-03-14 08:00:00'),"
    "('alice', NULL, 9, NULL, '2026-03-14 10:00:00'),"
    "('alice', '13800000010', 10, 'case', '2026-03-14 11:00:00')",
    "insert into t_0760_report(seq_id, mobile_no, recv_time, sms_stat) values "
    "(1, '13800000001', '2026-03-14 08:00:05', 'success'),"
    "(2, '13800000002', '2026-03-14 08:01:09', 'fail'),"
    "(4, '13800000004', '2026-03-15 00:00:02', '0'),"
    "(5, '13800000005', '2026-03-14 12:00:30', 'DELIVRD'),"
    "(8, '13800000001', '2026-03-14 08:00:06', 'success'),"
    "(10, '13800000010', '2026-03-14 11:00:10', 'Success')"};

// The expected cells are time, text, number and state. A row without a report shows its write time
// and state "0", as rows 3 and 9 do, and row 9's NULL number and text show as empty. Row 4 falls
// in the range by its write time but shows its report time, 03-15 00:00:02.
const QList<QStringList> kDefaultRows = {
    {"2026-03-14 00:00:00", "你好", "13800000003", "0"},
    {"2026-03-14 08:00:05", "你好", "13800000001", "success"},
    {"2026-03-14 08:01:09", "你好", "13800000002", "fail"},
    {"2026-03-14 10:00:00", "", "", "0"},
    {"2026-03-14 11:00:10", "case", "13800000010", "Success"},
    {"2026-03-14 12:00:30", "other", "13800000005", "DELIVRD"},
    {"2026-03-15 00:00:02", "other", "13800000004", "0"}};

// Rows arrive in random order, so comparisons sort them first; the sort is lexicographic and leads
// with the time string, which sorts by date.
QList<QStringList> sorted(QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class TestSendLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showSetsRangeGridAndButtons();
    void queryListsTheRangeWithStatesAndCounters();
    void queryShowsItsStatusWhileReading();
    void filters_data();
    void filters();
    void filtersAreEmptiedAndOrderIsRandom();
    void rejectedStatementKeepsTheRowsAndClearsTheFigures();
    void rowsShowWhileArrivingAndAStopKeepsThem();
    void closingWhileRowsArriveStops();
    void headerClickSortsTheViewNotTheExport();
    void exportAppendsWithinTheSameSecond();
    void exportAfterShowingAgainWritesOnlyTheHeader();
    void exportFailureIsReported();
    void cancelEmptiesSomeFields();

private:
    TFrmLog* window() { return m_platform.program().window<TFrmLog>(); }
    QLineEdit* edit(const QString& name) { return window()->findChild<QLineEdit*>(name); }
    QPushButton* button(const QString& name) { return window()->findChild<QPushButton*>(name); }
    QString label(const QString& name) { return window()->findChild<QLabel*>(name)->text(); }
    // The four boxes are total, success, failure and undetermined, in the order checked against
    // DeliveryCounts in rowsShowWhileArrivingAndAStopKeepsThem.
    QStringList counters();
    void query();
    void exportGrid();
    QProgressBar* progress() { return window()->findChild<QProgressBar*>("ProgressBar1"); }

    TestPlatform m_platform;
};

void TestSendLog::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

// The fixture is reloaded before every test, so no test sees another test's rows.
void TestSendLog::init()
{
    QString error;
    QVERIFY2(m_platform.exec(kFixture, &error), qPrintable(error));
    // exportFailureIsReported puts a plain file where the log folder goes, so the path is removed
    // both as a folder and as a file.
    QDir(m_platform.logFolder()).removeRecursively();
    QFile::remove(m_platform.logFolder());
    // 09:30 on 03-14 gives the default range 03-14 to 03-15 and the export names ending in 093000.
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0)));
    logInAndOpen(m_platform, "alice", "N9");
    QVERIFY(window()->isVisible());
}

void TestSendLog::cleanup()
{
    m_platform.cleanup();
}

QStringList TestSendLog::counters()
{
    return {edit("Edit3")->text(), edit("Edit4")->text(), edit("Edit5")->text(), edit("Edit6")->text()};
}

void TestSendLog::query()
{
    button("Button1")->click();
    QVERIFY(waitForListings(window()));
}

void TestSendLog::exportGrid()
{
    button("Button2")->click();
    QVERIFY(waitForExports(window()));
}

void TestSendLog::showSetsRangeGridAndButtons()
{
    // The window blocks all other windows of the application while it is open.
    QCOMPARE(window()->windowModality(), Qt::ApplicationModal);
    QCOMPARE(edit("starttime")->text(), QString("2026-03-14 00:00:00"));
    QCOMPARE(edit("endtime")->text(), QString("2026-03-15 00:00:00"));
    QCOMPARE(gridTitles(window()), QStringList({"接 收 时 间", "短 信 内 容", "手 机 号 码", "发 送 状 态"}));
    QCOMPARE(gridWidths(window(), 4), QList<int>({120, 820, 80, 100}));
    QVERIFY(gridRows(window()).isEmpty());
    QVERIFY(button("Button1")->isEnabled());
    // There is nothing to export before the first listing.
    QVERIFY(!button("Button2")->isEnabled());
    QVERIFY(button("Button3")->isEnabled());
    QCOMPARE(counters(), QStringList({"", "", "", ""}));
}

void TestSendLog::queryListsTheRangeWithStatesAndCounters()
{
    query();
    QCOMPARE(statementsStartingWith(m_platform, "select a.mobile"),
             QStringList{kSelect + kDefaultRange + " order by newid()"});
    QCOMPARE(sorted(gridRows(window())), kDefaultRows);
    // Seven rows are listed (Label5), but the total is 5: only "success" (1), "fail" (1) and "0"
    // (3) are counted, while "Success" and "DELIVRD" are counted nowhere.
    QCOMPARE(counters(), QStringList({"5", "1", "1", "3"}));
    QCOMPARE(label("Label5"), QString("7"));
    QCOMPARE(label("Label8"), QString());
    // The bar counts rows, so after a full listing both its maximum and its value equal the seven
    // rows.
    QCOMPARE(progress()->maximum(), 7);
    QCOMPARE(progress()->value(), 7);

    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage done = m_platform.dialogs().messages().first();
    QCOMPARE(done.text, QString("数据查询完毕!"));
    QCOMPARE(done.caption, QString("提示"));
    // The completion message uses the Question icon and the caption 提示.
    QCOMPARE(done.icon, Dialogs::Question);
    QVERIFY(button("Button2")->isEnabled());
    QVERIFY(button("Button3")->isEnabled());
    QVERIFY(button("Button1")->isEnabled());
}

// The first events the query lets through come after it has shown its status and
// disabled closing; a zero timer runs exactly then.
void TestSendLog::queryShowsItsStatusWhileReading()
{
    QString status;
    // These start true, so a timer that never ran before the query disabled them fails the checks
    // below.
    bool closable = true;
    bool queryable = true;
    QTimer::singleShot(0, window(), [&] {
        status = label("Label8");
        closable = button("Button3")->isEnabled();
        queryable = button("Button1")->isEnabled();
    });
    query();
    QCOMPARE(status, QString("正在查询数据,请稍候....."));
    QVERIFY(!closable);
    QVERIFY(!queryable);
    // Once the query ends, the status is cleared and closing is enabled again.
    QCOMPARE(label("Label8"), QString());
    QVERIFY(button("Button3")->isEnabled());
}

void TestSendLog::filters_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("counters");
    // The two filters combine with and: only alice's row 1 matches, and its success gives counters
    // 1, 1, 0, 0.
    QTest::newRow("both") << "你好" << "13800000001" << " and a.msg='你好' and a.mobile='13800000001'"
                          << QList<QStringList>{kDefaultRows[1]} << QStringList{"1", "1", "0", "0"};
    // Rows 5 (DELIVRD) and 4 ("0") match; only the "0" is counted, so the total is 1 with 1
    // undetermined.
    QTest::newRow("message") << "other" << "" << " and a.msg='other'"
                             << QList<QStringList>{kDefaultRows[5], kDefaultRows[6]} << QStringList{"1", "0", "0", "1"};
    // The filter is not trimmed, so a lone blank still adds a condition, and that condition
    // matches nothing.
    QTest::newRow("a blank is a filter") << "" << " " << " and a.mobile=' '" << QList<QStringList>{}
                                         << QStringList{"0", "0", "0", "0"};
    // A quote in a filter is doubled inside the SQL literal.
    QTest::newRow("quote doubled") << "it's" << "" << " and a.msg='it''s'" << QList<QStringList>{}
                                   << QStringList{"0", "0", "0", "0"};
}

void TestSendLog::filters()
{
    QFETCH(QString, message);
    QFETCH(QString, mobile);
    QFETCH(QString, conditions);
    edit("Edit1")->setText(message);
    edit("Edit2")->setText(mobile);
    query();
    QCOMPARE(statementsStartingWith(m_platform, "select a.mobile"),
             QStringList{kSelect + kDefaultRange + conditions + " order by newid()"});
    QTEST(sorted(gridRows(window())), "rows");
    QTEST(counters(), "counters");
    QCOMPARE(lastMessage(m_platform), QString("数据查询完毕!"));
    // A count, never a bar that runs without end.
    QVERIFY(progress()->maximum() > progress()->minimum());
    // The bar's value equals the number of rows listed.
    QCOMPARE(progress()->value(), int(gridRows(window()).size()));
}

// After a query both filters are empty, so the next one lists the whole range, each time
// in a new order.
void TestSendLog::filtersAreEmptiedAndOrderIsRandom()
{
    edit("Edit1")->setText("你好");
    edit("Edit2")->setText("13800000001");
    query();
    QCOMPARE(edit("Edit1")->text(), QString());
    QCOMPARE(edit("Edit2")->text(), QString());

    query();
    const QList<QStringList> first = gridRows(window());
    QCOMPARE(sorted(first), kDefaultRows);
    QList<QStringList> other = first;
    // Up to three more queries are run, stopping at the first one that lists the rows in a
    // different order.
    for (int attempt = 0; attempt < 3 && other == first; ++attempt) {
        query();
        other = gridRows(window());
    }
    QVERIFY2(other != first, "three queries in a row listed the rows in the same order");
    QCOMPARE(sorted(other), kDefaultRows);
    // The emptied filters add no conditions to the last statement.
    QCOMPARE(statementsStartingWith(m_platform, "select a.mobile").last(), kSelect + kDefaultRange + " order by newid()");
}

// The rows of the last listing stay; its status and counters go, so no figure shown
// belongs to another listing.
void TestSendLog::rejectedStatementKeepsTheRowsAndClearsTheFigures()
{
    query();
    QCOMPARE(counters(), QStringList({"5", "1", "1", "3"}));
    m_platform.dialogs().reset();
    // An unparseable start time makes the statement fail, which is reported with the Stop icon
    // under the application title.
    edit("starttime")->setText("yesterday");
    query();
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    QCOMPARE(m_platform.dialogs().messages().first().caption, applicationTitle());
    QCOMPARE(sorted(gridRows(window())), kDefaultRows);
    // The counters and the row count are cleared while the earlier rows stay in the grid.
    QCOMPARE(counters(), QStringList({"", "", "", ""}));
    QCOMPARE(label("Label5"), QString());
    QCOMPARE(label("Label8"), QString());
    QVERIFY(button("Button3")->isEnabled());
    QVERIFY(button("Button1")->isEnabled());
    // The failed query leaves the session's dataset closed.
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
}

// The server sends three rows and then stalls: they show with their count while the
// listing runs; an export is refused meanwhile; "停止" ends the listing with those rows,
// counted, and no completion message; the export then writes them.
void TestSendLog::rowsShowWhileArrivingAndAStopKeepsThem()
{
    // The server releases three rows and then holds the rest. The guard lifts the hold even when a
    // check fails early, so later tests are not stalled.
    m_platform.server().holdResults("^select a.mobile", 3);
    auto cleanup = qScopeGuard([this] { m_platform.server().holdResults("^select a.mobile", 0); });
    button("Button1")->click();
    QTRY_COMPARE(gridRows(window()).size(), 3);
    QCOMPARE(label("Label5"), QString("3"));
    QCOMPARE(label("Label8"), QString("正在查询数据,请稍候....."));
    QCOMPARE(progress()->value(), 3);
    // While rows are arriving, both querying and closing are disabled and only 停止 (Button4) is
    // enabled.
    QVERIFY(!button("Button1")->isEnabled());
    QVERIFY(!button("Button3")->isEnabled());
    QVERIFY(button("Button4")->isEnabled());
    QVERIFY(m_platform.dialogs().messages().isEmpty());

    // Enabling the button by hand reaches the export handler's own check, which refuses the export
    // with a warning and creates no log folder.
    button("Button2")->setEnabled(true); // as after an earlier query
    button("Button2")->click();
    QCOMPARE(lastMessage(m_platform), QString("数据还在查询中,请等查询完毕或停止后再导出。"));
    QCOMPARE(m_platform.dialogs().messages().last().icon, Dialogs::Warning);
    QVERIFY(!QDir(m_platform.applicationDir() + "/log").exists());

    m_platform.dialogs().reset();
    button("Button4")->click();
    QVERIFY(waitForListings(window()));
    const QList<QStringList> shown = gridRows(window());
    QCOMPARE(shown.size(), 3);
    for (const QStringList& row : shown)
        QVERIFY2(kDefaultRows.contains(row), qPrintable(row.join('|')));
    // The three rows that arrive first differ from run to run, so the expected counters are
    // computed from the rows actually shown.
    DeliveryCounts expected;
    for (const QStringList& row : shown)
        expected.add(row[3]);
    QCOMPARE(counters(), QStringList({QString::number(expected.total()), QString::number(expected.success),
                                      QString::number(expected.failure), QString::number(expected.undetermined)}));
    QCOMPARE(label("Label5"), QString("3"));
    // A stop leaves a status naming the rows listed, in place of the completion message.
    QCOMPARE(label("Label8"), QString("查询已停止,已列出 3 条"));
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    QVERIFY(button("Button1")->isEnabled());
    QVERIFY(button("Button3")->isEnabled());
    QVERIFY(!button("Button4")->isEnabled());

    exportGrid();
    // The file name is the user, SendLog, and the clock's date and time.
    const QByteArray written = readFile(exportPath(m_platform, "alice-SendLog-20260314-093000.txt"));
    // The file holds one header line, three row lines and a closing empty line.
    QCOMPARE(written.count("\r\n"), 1 + 3 + 1);
    QCOMPARE(lastMessage(m_platform).left(12), QString("生成日志成功!文件保存于"));
}

void TestSendLog::closingWhileRowsArriveStops()
{
    m_platform.server().holdResults("^select a.mobile", 3);
    auto cleanup = qScopeGuard([this] { m_platform.server().holdResults("^select a.mobile", 0); });
    button("Button1")->click();
    QTRY_COMPARE(gridRows(window()).size(), 3);
    // Closing the window while rows arrive ends the listing the same way 停止 does, with the same
    // status and no message.
    window()->close();
    QVERIFY(waitForListings(window()));
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    QCOMPARE(label("Label8"), QString("查询已停止,已列出 3 条"));
}

// A header click sorts the view; the rows as read and as exported keep their order of arrival.
void TestSendLog::headerClickSortsTheViewNotTheExport()
{
    query();
    const QList<QStringList> arrived = gridRows(window());
    auto* grid = window()->findChild<QTableView*>("StringGrid1");
    auto* model = qobject_cast<GridModel*>(grid->model());
    // Sorting finishes asynchronously, so the test waits for sortFinished.
    QSignalSpy sorted(model, &GridModel::sortFinished);
    // The click lands 10 pixels inside section 2, the number column.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(2) + 10, 5));
    QVERIFY(sorted.wait());
    QList<QStringList> byMobile = arrived;
    // The expected view is ascending by number and stable for equal numbers; the empty number of
    // row 9 sorts first.
    std::stable_sort(byMobile.begin(), byMobile.end(), [](const QStringList& a, const QStringList& b) { return a[2] < b[2]; });
    QCOMPARE(gridRows(window()), byMobile);

    exportGrid();
    // Only the header line of the reference file is kept; the rows are then rebuilt from the
    // model.
    QByteArray expected = readFile(QStringLiteral(":/data/sendlog_alice_one_row.txt"));
    expected.truncate(expected.indexOf("\r\n") + 2);
    // model->text reads the rows in arrival order even after the view is sorted, which the next
    // check confirms.
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells.append(model->text(row, column));
        QCOMPARE(cells, arrived[row]);
        // Each row is its four cells joined by five blanks, ends with five more blanks, is encoded
        // as GBK and ends with CRLF.
        expected += gbk::encode(cells.join("     ") + "     ") + "\r\n";
    }
    // The export ends with one more empty line after the rows.
    QCOMPARE(readFile(exportPath(m_platform, "alice-SendLog-20260314-093000.txt")), expected + "\r\n");
}

void TestSendLog::exportAppendsWithinTheSameSecond()
{
    edit("Edit2")->setText("13800000001");
    query();
    m_platform.dialogs().reset();
    exportGrid();
    // Both exports happen in the same clock second, so both go to the same file name and the
    // second one appends its block.
    exportGrid();

    const QString path = exportPath(m_platform, "alice-SendLog-20260314-093000.txt");
    const QByteArray block = readFile(QStringLiteral(":/data/sendlog_alice_one_row.txt"));
    QCOMPARE(readFile(path), block + block);
    QCOMPARE(m_platform.dialogs().messages().size(), 2);
    const ShownMessage shown = m_platform.dialogs().messages().last();
    // The message gives the full path with native separators and has no icon.
    QCOMPARE(shown.text, "生成日志成功!文件保存于:" + QDir::toNativeSeparators(path));
    QCOMPARE(shown.caption, applicationTitle());
    QCOMPARE(shown.icon, Dialogs::NoIcon);
    QVERIFY(button("Button3")->isEnabled());
    QCOMPARE(progress()->value(), 2);
}

void TestSendLog::exportAfterShowingAgainWritesOnlyTheHeader()
{
    query();
    window()->close();
    // Showing the window again empties the grid but leaves export enabled, so the export writes
    // the header and the closing empty line only.
    window()->show();
    QVERIFY(gridRows(window()).isEmpty());
    QVERIFY(button("Button2")->isEnabled());
    // The new time gives the export a new file name instead of appending to the 093000 one.
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(14, 3, 9)));
    exportGrid();
    const QByteArray block = readFile(QStringLiteral(":/data/sendlog_alice_one_row.txt"));
    const QByteArray header = block.left(block.indexOf("\r\n") + 2);
    QCOMPARE(readFile(exportPath(m_platform, "alice-SendLog-20260314-140309.txt")), header + "\r\n");
}

void TestSendLog::exportFailureIsReported()
{
    query();
    // A plain file at the log folder's path prevents the folder from being made, so the export
    // fails.
    QFile blocker(m_platform.logFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_platform.dialogs().reset();
    exportGrid();
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    // After the failure is reported, closing is enabled again.
    QVERIFY(button("Button3")->isEnabled());
}

void TestSendLog::cancelEmptiesSomeFields()
{
    query();
    edit("Edit1")->setText("abc");
    edit("Edit2")->setText("138");
    edit("starttime")->setText("2026-01-01 00:00:00");
    // 取消 (Button3) hides the window and clears the text filter, the row count and the counters. It
    // keeps the number filter, the start time and the grid rows.
    button("Button3")->click();
    QVERIFY(!window()->isVisible());
    QCOMPARE(edit("Edit1")->text(), QString());
    QCOMPARE(label("Label5"), QString());
    QCOMPARE(counters(), QStringList({"", "", "", ""}));
    QCOMPARE(edit("Edit2")->text(), QString("138"));
    QCOMPARE(edit("starttime")->text(), QString("2026-01-01 00:00:00"));
    QCOMPARE(gridRows(window()).size(), 7);

    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 20), QTime(8, 0)));
    // Showing the window again resets the range from the clock and empties the grid, whatever was
    // left in it.
    window()->show();
    QCOMPARE(edit("starttime")->text(), QString("2026-03-20 00:00:00"));
    QCOMPARE(edit("endtime")->text(), QString("2026-03-21 00:00:00"));
    QVERIFY(gridRows(window()).isEmpty());
}

QTEST_MAIN(TestSendLog)
#include "tst_sendlog.moc"
