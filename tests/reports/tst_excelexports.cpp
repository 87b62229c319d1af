// 导出Excel in the send log, the monthly statistics and the reply query against the local
// platform: the button follows the text export's state, and the workbook in the log
// folder holds the grid with typed cells.
#include "ReportsTestSupport.h"

#include "Program.h"
#include "SheetXml.h"
#include "Unit14.h"
#include "Unit17.h"
#include "Unit7.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

namespace {

const QStringList kFixture = {
    "delete from T_User_new", "delete from T_User", "delete from t_send_count", "delete from t_hassend_log",
    "delete from recvsms", "insert into T_User_new(username, userpsw) values ('alice', 'pw')",
    "insert into t_send_count(username, count_date, count_zendu, count_suc, count_fail, count_unknown) values "
    "('alice', '2026-03-05', 5, 5, 0, 0), ('alice', '2026-03-01', 10, 8, 1, 1), ('alice', '2026-02-27', 3, 1, 1, 1)",
    "delete from t_0760_report",
    "insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
    "('alice', '01380000001', 1, 'A', '2026-03-01 10:00:00'), ('alice', '13800000002', 2, '你好', '2026-03-14 08:01:00')",
    "insert into t_0760_report(seq_id, mobile_no, recv_time, sms_stat) values "
    "(2, '13800000002', '2026-03-14 08:01:09', 'success')",
    "insert into recvsms(id, caller, cont, rectime) values "
    "(1, '01380000001', '好的', '2026-03-13 08:15:30'), (2, '01380000001', '12', '2026-03-13 09:00:00')"};

// A sheet's cells as "reference=type/value", the date cells' values as dates.
QStringList cellsOf(const QString& path)
{
    QStringList cells;
    const Sheet sheet = readSheet(zipEntry(path, "xl/worksheets/sheet1.xml"));
    for (auto cell = sheet.cells.cbegin(); cell != sheet.cells.cend(); ++cell) {
        QString value = cell->value;
        if (!cell->style.isEmpty() && cell->type.isEmpty()) // a date: days since 1899-12-30
            value = QDateTime(QDate(1899, 12, 30), QTime())
                        .addMSecs(qRound64(value.toDouble() * 86400000.0))
                        .toString("yyyy-MM-dd hh:mm:ss");
        cells << cell.key() + "=" + (cell->type == "inlineStr" ? "text" : cell->type.isEmpty() ? "number" : cell->type)
                     + "/" + value;
    }
    return cells;
}

} // namespace

class TestExcelExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendLog();
    void monthly();
    void replies();

private:
    QPushButton* button(QWidget* window, const char* name) { return window->findChild<QPushButton*>(name); }
    QString exported(QWidget* window, const QString& done = "成功导出!文件保存于:");

    TestPlatform m_platform;
};

void TestExcelExports::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestExcelExports::init()
{
    QString error;
    QVERIFY2(m_platform.exec(kFixture, &error), qPrintable(error));
    QDir(m_platform.logFolder()).removeRecursively();
    m_platform.clock().setNow(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0)));
}

void TestExcelExports::cleanup()
{
    m_platform.cleanup();
}

// Clicks 导出Excel and waits for the export's message: the path it names, after checking it.
QString TestExcelExports::exported(QWidget* window, const QString& done)
{
    m_platform.dialogs().reset();
    button(window, "ButtonExcel")->click();
    if (!waitForExports(window))
        return "still exporting";
    const QString message = lastMessage(m_platform);
    if (!message.startsWith(done) || m_platform.dialogs().messages().first().icon != Dialogs::NoIcon)
        return "unexpected: " + message;
    return message.mid(done.size());
}

// The send or delivery time as a date cell, the number and the state as text. Both export
// buttons wait for the first query.
void TestExcelExports::sendLog()
{
    logInAndOpen(m_platform, "alice", "N9");
    auto* window = m_platform.program().window<TFrmLog>();
    QVERIFY(!button(window, "ButtonExcel")->isEnabled());
    window->findChild<QLineEdit*>("starttime")->setText("2026-03-01 00:00:00");
    button(window, "Button1")->click();
    QVERIFY(waitForListings(window));
    QVERIFY(button(window, "ButtonExcel")->isEnabled());
    window->findChild<QTableView*>("StringGrid1")->sortByColumn(2, Qt::AscendingOrder); // the view only

    const QString path = exported(window, "生成日志成功!文件保存于:");
    QCOMPARE(path, QDir::toNativeSeparators(exportPath(m_platform, "alice-SendLog-20260314-093000.xlsx")));
    // The rows come in the listing's random order: each row's cells, rows sorted.
    QMap<QString, QStringList> rows;
    for (const QString& cell : cellsOf(path))
        rows[cell.mid(1, cell.indexOf('=') - 1)] << cell.mid(cell.indexOf('=') + 1);
    QCOMPARE(rows.take("1"), (QStringList{"text/接收时间", "text/短信内容", "text/手机号码", "text/发送状态"}));
    QList<QStringList> listed = rows.values();
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, (QList<QStringList>{
                         {"number/2026-03-01 10:00:00", "text/A", "text/01380000001", "text/0"},
                         {"number/2026-03-14 08:01:09", "text/你好", "text/13800000002", "text/success"}}));
    QVERIFY(button(window, "ButtonExcel")->isEnabled());
    QVERIFY(button(window, "Button2")->isEnabled());
}

// Days as dates and counts as numbers, the total row as the grid has it; a second export
// in the same second takes a name of its own; the export makes 统计 usable as 导出 does.
void TestExcelExports::monthly()
{
    logInAndOpen(m_platform, "alice", "N18");
    auto* window = m_platform.program().window<TFrmCount>();
    QCOMPARE(button(window, "ButtonExcel")->text(), QString("导出Excel"));
    QVERIFY(!button(window, "ButtonExcel")->isEnabled());
    window->findChild<QComboBox*>("ComboBox1")->setEditText("2026-03");
    button(window, "Button1")->click();
    QVERIFY(button(window, "ButtonExcel")->isEnabled());
    QVERIFY(!button(window, "Button1")->isEnabled());

    const QString path = exported(window);
    QCOMPARE(path, QDir::toNativeSeparators(exportPath(m_platform, "alice-count-20260314-093000.xlsx")));
    QVERIFY(button(window, "Button1")->isEnabled());
    QCOMPARE(cellsOf(path),
             (QStringList{"A1=text/帐户名", "A2=text/alice", "A3=text/alice", "A4=text/总计数:", "B1=text/发送日期",
                          "B2=number/2026-03-01 00:00:00", "B3=number/2026-03-05 00:00:00", "C1=text/发送条数",
                          "C2=number/10", "C3=number/5", "C4=number/15", "D1=text/成功条数", "D2=number/8",
                          "D3=number/5", "D4=number/13", "E1=text/失败条数", "E2=number/1", "E3=number/0",
                          "E4=number/1", "F1=text/未知条数", "F2=number/1", "F3=number/0", "F4=number/1"}));

    QCOMPARE(exported(window), QDir::toNativeSeparators(exportPath(m_platform, "alice-count-20260314-093000-2.xlsx")));
    QCOMPARE(QDir(m_platform.logFolder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Numbers with a leading zero stay text, a reply of digits too; times are date cells.
// 导出Excel is disabled on every show and enabled by a query with replies.
void TestExcelExports::replies()
{
    logInAndOpen(m_platform, "alice", "N23");
    auto* window = m_platform.program().window<Tfrmmo>();
    QVERIFY(!button(window, "ButtonExcel")->isEnabled());
    window->findChild<QDateEdit*>("dt1")->setDate(QDate(2026, 3, 12));
    button(window, "Button1")->click();
    QVERIFY(waitForListings(window));
    QVERIFY(button(window, "ButtonExcel")->isEnabled());

    const QString path = exported(window);
    QCOMPARE(path, QDir::toNativeSeparators(exportPath(m_platform, "alice-mo-20260314-093000.xlsx")));
    QCOMPARE(cellsOf(path), (QStringList{"A1=text/手机号码", "A2=text/01380000001", "A3=text/01380000001",
                                         "B1=text/短信内容", "B2=text/好的", "B3=text/12", "C1=text/回复时间",
                                         "C2=number/2026-03-13 08:15:30", "C3=number/2026-03-13 09:00:00"}));

    window->close();
    window->show();
    QVERIFY(!button(window, "ButtonExcel")->isEnabled());
}

QTEST_MAIN(TestExcelExports)
#include "tst_excelexports.moc"
