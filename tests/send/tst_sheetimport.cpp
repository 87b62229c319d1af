// Spreadsheet lists in the batch window: the import dialog's preview and guesses, the
// column it brings into the list, cancelling and stopping, what a hand edit of the list
// does to the sheet's values; personal texts (every statement sent, the refusals, the cost
// line, stopping while a large sheet's texts are rendered) and the repeat-send guard.
#include "SendFixture.h"

#include "Settings.h"
#include "SheetImportDialog.h"
#include "Unit5.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>

#include <xlsxwriter.h>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// Drives the batch send window TFrmsy2 through SendFixture. A queued file name answers the file
// dialog, the import dialog is clicked through, and each send is checked by the statements the
// fixture's server logs, the messages shown and the rows left in the tables. Helpers open a fresh
// window per test, choose and confirm the import, and build a window with a personal text ready,
// clearing the journal so that only the send's own statements are compared. kCsv has the number in
// its second column and one row without a number. kPersonalCsv has the number first, two equal
// rows and one empty points cell.
const QString kCsv = QStringLiteral("姓名,手机,积分\r\n王先生,13800138000,120\r\n李女士,,5\r\n赵先生,139 0013 9000,80\r\n");

const QString kPersonalCsv = QStringLiteral("手机,姓名,积分\n13800000001,王先生,120\n13800000002,李女士,80\n"
                                          "13800000003,王先生,120\n13800000004,赵先生,\n");
// The first statement of every send here. personalRefusals counts it as the forbidden-word read,
// and repeatGuard strips it before comparing.
const QString kWords = QStringLiteral("select * from msg_NotSend");

// A sheet of n rows under a header: numbers from 13900000000, three names in turn; more
// rows than the batch window renders at once on 确定.
QByteArray largeSheet(int n)
{
    const QStringList names = {QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("赵")};
    QByteArray csv = QStringLiteral("手机,姓名\n").toUtf8();
    const QStringList numbers = SendFixture::numbers(n);
    // Names cycle 王, 李, 赵, so the rendered texts fall into three equal groups of n / 3 rows.
    for (int i = 0; i < n; ++i)
        csv += (numbers.at(i) + QLatin1Char(',') + names.at(i % 3) + QLatin1Char('\n')).toUtf8();
    return csv;
}
constexpr int kLargeRows = 6000;
const QString kTakePid = QStringLiteral("update t_pid set pid=pid+1 output deleted.pid");

// The statements of one batch: its number, one group, the count, the completion.
QStringList batchStatements(const QString& numbers, const QString& message, int pid, int count, int billing,
                            int mode = 1, const QString& time = QStringLiteral("2008-02-01 00:00:00"))
{
    // Mode 1 (now) stages into t_importtemp and any other mode into t_importtemp_datesend. The
    // default time is the one a send at once carries.
    const QString table = mode == 1 ? QStringLiteral("t_importtemp") : QStringLiteral("t_importtemp_datesend");
    // The count and the completion pick the batch by user, batch number and message, so the
    // message must match exactly.
    const QString batch = QStringLiteral("username='u1' and pid=%1 and msg='%2'").arg(pid).arg(message);
    return {kTakePid,
            QStringLiteral("exec SendSms_DateSend_Longsms 'u1','%1','%2',%3,%4,%5,%6,'%7'")
                .arg(numbers, message)
                .arg(pid)
                .arg(count)
                .arg(billing)
                .arg(mode)
                .arg(time),
            QStringLiteral("select count(*) as kk from %1 where %2").arg(table, batch),
            QStringLiteral("update %1 set is_ok=1 where %2").arg(table, batch)};
}

} // namespace

class TestSheetImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void importsTheChosenColumn_data();
    void importsTheChosenColumn();
    void cancelKeepsTheList();
    void stopReadingKeepsTheList();
    void unreadableSheet();
    void handEditDropsTheSheet();
    void sheetListSendsAsAFileDoes();
    void personalTexts_data();
    void personalTexts();
    void personalRefusals_data();
    void personalRefusals();
    void handEditSendsTheTextAsItStands();
    void personalCostLine();
    void stopWhileRenderingSendsNothing_data();
    void stopWhileRenderingSendsNothing();
    void repeatGuard_data();
    void repeatGuard();
    void noRepeatNoQuestion();

private:
    // Resets the fixture with the balance, stops the whole run with qFatal if the login fails, and
    // opens the window of N11.
    TFrmsy2& openWindow(qint64 balance = 100);
    // Chooses the file in the import; returns the dialog that opened.
    send::SheetImportDialog* chooseFile(TFrmsy2& window, const QString& path);
    // 确定 in the dialog; returns once it has closed.
    bool confirm(send::SheetImportDialog* dialog);
    // Writes a two-row .xlsx under the headers 姓名 and 手机. The first number is a numeric cell and
    // the second a text cell.
    QString writeXlsx(const QString& name);
    // The personal sheet imported with the guesses, the text typed.
    TFrmsy2& personalWindow(qint64 balance, const QString& text, const QStringList& forbidden = {},
                            const QByteArray& csv = kPersonalCsv.toUtf8());
    static QPushButton* button(QWidget& window, const char* name) { return window.findChild<QPushButton*>(name); }
    static QString label(QWidget& window, const char* name) { return window.findChild<QLabel*>(name)->text(); }
    static QPlainTextEdit* memo(QWidget& window, const char* name) { return window.findChild<QPlainTextEdit*>(name); }

    // Server, fake dialogs and tables shared by all tests. It is reset for each window and cleaned
    // up after each test.
    SendFixture m_fixture;
};

void TestSheetImport::initTestCase()
{
    QString error;
    // Starts the fixture once for all tests and shows its error text if that fails.
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void TestSheetImport::cleanup()
{
    m_fixture.cleanup();
}

TFrmsy2& TestSheetImport::openWindow(qint64 balance)
{
    if (!m_fixture.reset(balance))
        qFatal("no login");
    return m_fixture.open<TFrmsy2>("N11");
}

send::SheetImportDialog* TestSheetImport::chooseFile(TFrmsy2& window, const QString& path)
{
    // The queued name answers the next file dialog, so clicking Button3 imports this file without
    // asking.
    m_fixture.dialogs().queueFileName(path);
    button(window, "Button3")->click();
    // Null when the file is refused before any dialog opens, as unreadableSheet expects.
    return window.findChild<send::SheetImportDialog*>();
}

bool TestSheetImport::confirm(send::SheetImportDialog* dialog)
{
    // QPointer turns null if the dialog is deleted on closing, so the wait ends whether the dialog
    // is deleted or only hidden.
    QPointer<send::SheetImportDialog> open(dialog);
    button(*dialog, "ButtonOk")->click();
    // False if the dialog is still showing after 10 seconds.
    return QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 10000);
}

QString TestSheetImport::writeXlsx(const QString& name)
{
    // writeFile is called with no bytes only to get a path, and libxlsxwriter then writes the
    // workbook there.
    const QString path = m_fixture.writeFile(name, QByteArray());
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_string(sheet, 0, 0, "姓名", nullptr);
    worksheet_write_string(sheet, 0, 1, "手机", nullptr);
    worksheet_write_string(sheet, 1, 0, "王先生", nullptr);
    // A numeric cell; the list expects it read back as 13800138000, without decimals or exponent.
    worksheet_write_number(sheet, 1, 1, 13800138000.0, nullptr);
    worksheet_write_string(sheet, 2, 0, "赵先生", nullptr);
    worksheet_write_string(sheet, 2, 1, "13900139000", nullptr);
    workbook_close(workbook);
    return path;
}

void TestSheetImport::importsTheChosenColumn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("column"); // -1: the guess
    QTest::addColumn<int>("header"); // -1: the guess
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("notice");
    // The guesses pick column B with a header. 李女士's empty number is left out and counted in the
    // notice.
    QTest::newRow("csv, the guesses") << "csv" << -1 << -1 << "13800138000\n139 0013 9000\n"
                                      << "已从表格导入2个号码,1行没有号码未导入。短信内容中可用列名:{姓名} {手机} {积分}";
    QTest::newRow("xlsx, the guesses") << "xlsx" << -1 << -1 << "13800138000\n13900139000\n"
                                       << "已从表格导入2个号码。短信内容中可用列名:{姓名} {手机}";
    // Column A with no header takes every row, the header cell 姓名 included, and no column names
    // are offered.
    QTest::newRow("csv, the first column and no header")
        << "csv" << 0 << 0 << "姓名\n王先生\n李女士\n赵先生\n" << "已从表格导入4个号码";
}

void TestSheetImport::importsTheChosenColumn()
{
    QFETCH(QString, file);
    QFETCH(int, column);
    QFETCH(int, header);
    TFrmsy2& window = openWindow();
    const QString path = file == "csv" ? m_fixture.writeFile("名单.csv", kCsv.toUtf8()) : writeXlsx("名单.xlsx");
    send::SheetImportDialog* dialog = chooseFile(window, path);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("导入表格号码"));
    auto* grid = dialog->findChild<QTableWidget*>("GridPreview");
    // Preview row 0 is the header, so row 1 holds the first data row.
    QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("王先生"));
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("13800138000"));
    auto* combo = dialog->findChild<QComboBox*>("ComboColumn");
    auto* check = dialog->findChild<QCheckBox*>("CheckHeader");
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("B 列 (手机)"));
    QVERIFY(check->isChecked());
    if (header >= 0)
        check->setChecked(header == 1);
    if (column >= 0)
        combo->setCurrentIndex(column);
    // Sending stays off while the list is still empty.
    QVERIFY(!button(window, "Button4")->isEnabled());

    QVERIFY(confirm(dialog));
    QTEST(memo(window, "RichEdit1")->toPlainText(), "list");
    // An imported list ends each number with a LF, so the count in Label6 equals its LF count.
    QCOMPARE(label(window, "Label6"), QString::number(memo(window, "RichEdit1")->toPlainText().count('\n')));
    QTEST(label(window, "LabelSheet"), "notice");
    QVERIFY(button(window, "Button4")->isEnabled());
    QVERIFY(button(window, "Button5")->isEnabled());
    // A successful import shows no message box.
    QVERIFY(m_fixture.dialogs().messages().isEmpty());
}

void TestSheetImport::cancelKeepsTheList()
{
    TFrmsy2& window = openWindow();
    memo(window, "RichEdit1")->setPlainText("1\n2\n3");
    send::SheetImportDialog* dialog = chooseFile(window, m_fixture.writeFile("a.csv", kCsv.toUtf8()));
    QVERIFY(dialog);
    // Cancel leaves the list, its count and the send button as they were, and adds no sheet
    // notice.
    button(*dialog, "ButtonCancel")->click();
    QTRY_VERIFY(!window.findChild<send::SheetImportDialog*>());
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QStringLiteral("1\n2\n3"));
    QCOMPARE(label(window, "Label6"), QStringLiteral("3"));
    QVERIFY(button(window, "Button4")->isEnabled());
    QCOMPARE(label(window, "LabelSheet"), QString());
}

void TestSheetImport::unreadableSheet()
{
    TFrmsy2& window = openWindow();
    memo(window, "RichEdit1")->setPlainText("1");
    // A .xlsx that holds plain text is refused with a message, and no dialog opens.
    QVERIFY(!chooseFile(window, m_fixture.writeFile("a.xlsx", "13800138000\r\n")));
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("文件不是有效的Excel工作簿(.xlsx),无法读取号码."));
    // A csv of only empty cells is refused as well; its message is checked only on its start.
    QVERIFY(!chooseFile(window, m_fixture.writeFile("empty.csv", "\r\n,,\r\n")));
    QVERIFY(lastMessage(m_fixture.dialogs()).startsWith(QStringLiteral("表格中没有内容,没有导入:")));
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QStringLiteral("1"));
    QVERIFY(!button(window, "Button4")->isEnabled());
}

// 停止 while a large sheet is read leaves the list box as it was and the dialog open.
void TestSheetImport::stopReadingKeepsTheList()
{
    TFrmsy2& window = openWindow();
    memo(window, "RichEdit1")->setPlainText("1\n2\n3");
    send::SheetImportDialog* dialog = chooseFile(window, m_fixture.writeFile("large.csv", largeSheet(kLargeRows)));
    QVERIFY(dialog);
    // The read goes on after the click returns, so the button already reads 停止 and the next click
    // stops the 6000-row read before it ends.
    button(*dialog, "ButtonOk")->click();
    QCOMPARE(button(*dialog, "ButtonCancel")->text(), QStringLiteral("停止"));
    button(*dialog, "ButtonCancel")->click();
    // 确定 being enabled again shows that the read has stopped.
    QTRY_VERIFY(button(*dialog, "ButtonOk")->isEnabled());
    QVERIFY(dialog->isVisible());
    QCOMPARE(label(*dialog, "Label3"), QStringLiteral("已停止读取表格,没有导入号码"));
    QCOMPARE(button(*dialog, "ButtonCancel")->text(), QStringLiteral("取消"));
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QStringLiteral("1\n2\n3"));
    QCOMPARE(label(window, "LabelSheet"), QString());
    button(*dialog, "ButtonCancel")->click();
    QTRY_VERIFY(!window.findChild<send::SheetImportDialog*>());
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QStringLiteral("1\n2\n3"));
    QVERIFY(m_fixture.dialogs().messages().isEmpty());
}

// Typing in the list after a sheet import: the window says the columns are no longer used;
// a number file imported afterwards clears that line.
void TestSheetImport::handEditDropsTheSheet()
{
    TFrmsy2& window = openWindow();
    QVERIFY(confirm(chooseFile(window, m_fixture.writeFile("a.csv", kCsv.toUtf8()))));
    QVERIFY(label(window, "LabelSheet").startsWith(QStringLiteral("已从表格导入")));
    // appendPlainText counts as a hand edit, so the sheet's columns are dropped at once.
    memo(window, "RichEdit1")->appendPlainText("13700137000");
    QCOMPARE(label(window, "LabelSheet"),
             QStringLiteral("号码列表已手工修改,表格中的各列内容不再使用,短信内容将按原样发送。"));
    // Importing a number file after that clears the notice.
    m_fixture.dialogs().queueFileName(m_fixture.writeFile("n.txt", "13800138000\r\n"));
    button(window, "Button3")->click();
    QCOMPARE(label(window, "LabelSheet"), QString());
}

// With no column named in the text, a sheet's list goes out with the statements of a number file.
void TestSheetImport::sheetListSendsAsAFileDoes()
{
    TFrmsy2& window = openWindow();
    QVERIFY(confirm(chooseFile(window, m_fixture.writeFile("a.csv", kCsv.toUtf8()))));
    memo(window, "Memo1")->setPlainText("abc");
    button(window, "Button4")->click();
    // 李女士's row has no number, so two numbers go in one group under batch 17, with billing 1.
    QCOMPARE(m_fixture.journal(),
             QStringList({"select * from msg_NotSend", "update t_pid set pid=pid+1 output deleted.pid",
                          "exec SendSms_DateSend_Longsms 'u1','13800138000,139 0013 9000,','abc',17,2,1,1,'2008-02-01 "
                          "00:00:00'",
                          "select count(*) as kk from t_importtemp where username='u1' and pid=17 and msg='abc'",
                          "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='abc'"}));
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("号码已成功提交!"));
}

TFrmsy2& TestSheetImport::personalWindow(qint64 balance, const QString& text, const QStringList& forbidden,
                                         const QByteArray& csv)
{
    // The forbidden words go into the fixture before the window opens.
    if (!m_fixture.reset(balance, forbidden))
        qFatal("no login");
    TFrmsy2& window = m_fixture.open<TFrmsy2>("N11");
    // Stops the run if the import dialog does not close within confirm's wait.
    if (!confirm(chooseFile(window, m_fixture.writeFile("personal.csv", csv))))
        qFatal("no import");
    memo(window, "Memo1")->setPlainText(text);
    // Clearing after the text is typed leaves only the send's statements in the journal.
    m_fixture.server().clearJournal();
    return window;
}

// One batch per rendered text, in the order of its first row, each under its own number and
// completed; equal texts go together; the balance exactly covers the billing of every row.
void TestSheetImport::personalTexts_data()
{
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("at once") << false;
    QTest::newRow("scheduled, one recipient keeps its time") << true;
}

void TestSheetImport::personalTexts()
{
    QFETCH(bool, scheduled);
    // A balance of 4 equals the four rows' billing of 1 each.
    TFrmsy2& window = personalWindow(4, "{姓名}您好,积分{ 积分 }");
    // The preview lists the first three rows' texts, the repeat of row 1 included, then the
    // longest billing and the total.
    QTRY_COMPARE(memo(window, "MemoPersonal")->toPlainText(),
                 QStringLiteral("个性化短信(前三条):\n1. 王先生您好,积分120\n2. 李女士您好,积分80\n"
                                "3. 王先生您好,积分120\n最长一条计费1条,4个号码合计4条"));
    const int mode = scheduled ? 2 : 1;
    const QString time = scheduled ? QStringLiteral("2026-12-24 10:30:00") : QStringLiteral("2008-02-01 00:00:00");
    // RadioButton2 picks a scheduled send, and Edit2 takes its time.
    if (scheduled) {
        window.findChild<QRadioButton*>("RadioButton2")->click();
        window.findChild<QLineEdit*>("Edit2")->setText(time);
    }
    button(window, "Button4")->click();

    // The forbidden words are read twice. Batches 17, 18 and 19 then follow in order of first row:
    // rows 1 and 3 go together, and 赵先生's empty points cell renders as nothing.
    const QStringList expected = QStringList{kWords, kWords}
                               + batchStatements("13800000001,13800000003,", "王先生您好,积分120", 17, 2, 1, mode, time)
                               + batchStatements("13800000002,", "李女士您好,积分80", 18, 1, 1, mode, time)
                               + batchStatements("13800000004,", "赵先生您好,积分", 19, 1, 1, mode, time);
    QCOMPARE(m_fixture.journal(), expected);
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("号码已成功提交!"));
    QCOMPARE(label(window, "Label10"), QStringLiteral("4"));
    QCOMPARE(label(window, "Label12"), QStringLiteral("4"));
    const QString table = scheduled ? QStringLiteral("t_importtemp_datesend") : QStringLiteral("t_importtemp");
    // One staged row per batch is marked complete, three in all.
    QCOMPARE(m_fixture.value("select count(*) from " + table + " where is_ok = 1").toInt(), 3);
    // Three batch numbers are taken, one per rendered text.
    QCOMPARE(m_fixture.pid(), kFirstPid + 3);
}

void TestSheetImport::personalRefusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("statements"); // forbidden-word reads before the refusal
    QTest::addColumn<QStringList>("forbidden");
    // Unknown names are refused after a single read of the forbidden words.
    QTest::newRow("a name that is no column")
        << "{名字}您好{年龄}" << qint64(100) << "短信内容中的{名字} {年龄}不是表格的列名,表格的列名有:{手机} {姓名} {积分}"
        << 1 << QStringList();
    // 王先 lies inside 王先生, so sheet rows 1 and 3 (file rows 2 and 4 under the header) are refused
    // and nothing is sent.
    QTest::newRow("a forbidden word from a cell, each row named")
        << "{姓名}您好" << qint64(100)
        << "以下号码的短信内容不能发送,没有发送任何短信:\n第2行(13800000001):群发语中有非法字符:'王先'\n"
           "第4行(13800000003):群发语中有非法字符:'王先'"
        << 2 << QStringList{"王先"};
    // Each name has 3 characters, so each text is 71 characters and bills 2: 4 × 2 = 8 against a
    // balance of 7.
    QTest::newRow("balance one short of the rows' billing (2 each)")
        << "{姓名}" + QString(68, 'x') << qint64(7) << "短信发送余额不足,请先充值!" << 2 << QStringList();
}

// A refusal takes no batch number and writes nothing.
void TestSheetImport::personalRefusals()
{
    QFETCH(QString, text);
    QFETCH(qint64, balance);
    QFETCH(int, statements);
    QFETCH(QStringList, forbidden);
    TFrmsy2& window = personalWindow(balance, text, forbidden);
    button(window, "Button4")->click();
    QTEST(lastMessage(m_fixture.dialogs()), "shown");
    // Only the forbidden-word reads appear, and the batch counter is untouched.
    QCOMPARE(m_fixture.journal(), QStringList(statements, kWords));
    QCOMPARE(m_fixture.pid(), kFirstPid);
    QVERIFY(button(window, "Button4")->isEnabled());
}

void TestSheetImport::handEditSendsTheTextAsItStands()
{
    TFrmsy2& window = personalWindow(100, "{姓名}您好");
    // The preview appears once the import has a personal text.
    QTRY_VERIFY(memo(window, "MemoPersonal")->toPlainText().startsWith(QStringLiteral("个性化短信")));
    memo(window, "RichEdit1")->setPlainText("13800000009\n");
    // A hand edit clears the preview.
    QTRY_COMPARE(memo(window, "MemoPersonal")->toPlainText(), QString());
    button(window, "Button4")->click();
    // The braces go out as typed, to the typed number, in a single batch.
    QCOMPARE(m_fixture.journal(), QStringList{kWords} + batchStatements("13800000009,", "{姓名}您好", 17, 1, 1));
}

// With a personal text the cost line sums each row's billing (71, 70, 71 and 68 characters:
// 2 + 1 + 2 + 1), worked out a moment after the typing; a text naming no column of the
// sheet, or a hand edit of the list, brings back the typed text's cost.
void TestSheetImport::personalCostLine()
{
    TFrmsy2& window = personalWindow(100, "{积分}" + QString(68, 'x'));
    // Right after the typing, the line says the cost is being worked out; the sum arrives later.
    QCOMPARE(label(window, "LabelCost"), QStringLiteral("正在计算个性化短信的费用…"));
    QTRY_COMPARE(label(window, "LabelCost"), QStringLiteral("个性化短信: 4 个号码逐条计费合计 6 条, 发送后余额 94 条"));
    QCOMPARE(label(window, "LabelCostValid"), QString());
    // {年龄} names no column, so the line falls back at once to the typed text: 72 characters bill
    // 2, and 4 × 2 = 8 leaves 92.
    memo(window, "Memo1")->setPlainText("{年龄}" + QString(68, 'x'));
    QCOMPARE(label(window, "LabelCost"), QStringLiteral("收件人: 4 个号码 × 计费 2 条 = 8 条, 发送后余额 92 条"));
    memo(window, "Memo1")->setPlainText("{积分}" + QString(68, 'x'));
    QTRY_COMPARE(label(window, "LabelCost"), QStringLiteral("个性化短信: 4 个号码逐条计费合计 6 条, 发送后余额 94 条"));
    memo(window, "RichEdit1")->setPlainText("13800000009\n");
    // One hand-typed number × 2 = 2, leaving 98.
    QCOMPARE(label(window, "LabelCost"), QStringLiteral("收件人: 1 个号码 × 计费 2 条 = 2 条, 发送后余额 98 条"));
    // Working out the cost runs no statement.
    QVERIFY(m_fixture.journal().isEmpty());
}

// 停止, or closing the window, while the texts of a large sheet are rendered for 确定: no
// batch number is taken and nothing is staged; the window is usable again and a second 确定
// sends every row once.
void TestSheetImport::stopWhileRenderingSendsNothing_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("停止") << false;
    QTest::newRow("the window closed") << true;
}

void TestSheetImport::stopWhileRenderingSendsNothing()
{
    QFETCH(bool, close);
    TFrmsy2& window = personalWindow(100000, "{姓名}您好", {}, largeSheet(kLargeRows));
    // Rendering goes on after the click returns, which lets the stop or the close below reach it
    // mid-way.
    button(window, "Button4")->click();
    QVERIFY(!button(window, "Button4")->isEnabled());
    QVERIFY(!memo(window, "RichEdit1")->isEnabled());
    QVERIFY(button(window, "ButtonStopPlan")->isEnabled());
    if (close)
        window.close();
    else
        button(window, "ButtonStopPlan")->click();
    QTRY_VERIFY(button(window, "Button4")->isEnabled());
    // Two forbidden-word reads and nothing after them: no batch number and no staging.
    QCOMPARE(m_fixture.journal(), QStringList({kWords, kWords}));
    QCOMPARE(m_fixture.pid(), kFirstPid);
    QCOMPARE(m_fixture.value("select count(*) from t_importtemp").toInt(), 0);
    QVERIFY(m_fixture.dialogs().messages().isEmpty());
    QCOMPARE(window.findChild<QProgressBar*>("ProgressPlan")->format(),
             QStringLiteral("已停止生成个性化短信,没有发送任何短信"));
    QVERIFY(memo(window, "RichEdit1")->isEnabled());
    QVERIFY(!button(window, "ButtonStopPlan")->isEnabled());
    // The cost line comes back: 6000 texts of 3 characters bill 1 each, and 100000 - 6000 = 94000.
    QTRY_COMPARE(label(window, "LabelCost"), QStringLiteral("个性化短信: 6000 个号码逐条计费合计 6000 条, 发送后余额 94000 条"));
    // After a close, the window is opened again through the fixture before the second send.
    if (close)
        m_fixture.open<TFrmsy2>("N11");

    button(window, "Button4")->click();
    QTRY_COMPARE_WITH_TIMEOUT(lastMessage(m_fixture.dialogs()), QStringLiteral("号码已成功提交!"), 30000);
    // Three batches of 2,000 numbers, five groups each, every one completed.
    QCOMPARE(m_fixture.value("select sum(mobile_count) from t_importtemp where is_ok = 1").toInt(), kLargeRows);
    // 15 staged rows, one per group of 400.
    QCOMPARE(m_fixture.value("select count(*) from t_importtemp").toInt(), 15);
    QCOMPARE(m_fixture.pid(), kFirstPid + 3);
}

// What the account sent within the last 24 hours (the clock reads 2026-03-14 09:30) is read
// once and matched here: the same number with the same text; a send reported failed is no
// repeat (13800000004 failed).
void TestSheetImport::repeatGuard_data()
{
    QTest::addColumn<bool>("personal");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("sends"); // after the guard
    // The read joins the send log to the delivery reports, so a send reported 'fail' is dropped
    // while one with no report still counts.
    const QString join = QStringLiteral(" from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and "
                                        "a.mobile=b.mobile_no) where a.username='u1'");
    // The lower bound is 24 hours before the fixture's clock. A send one second before it is no
    // repeat.
    const QString recent = QStringLiteral(" and a.w_time>='2026-03-13 09:30:00' and (b.sms_stat is null or b.sms_stat<>'fail')");
    // For a plain text the read filters on the message itself. For a personal text it fetches
    // every logged message, leaving the match by text to the window.
    const QString plainRead = QStringLiteral("select a.mobile as mobile") + join + QStringLiteral(" and a.msg='abc'") + recent;
    const QString personalRead = QStringLiteral("select a.mobile as mobile,a.msg as msg") + join + recent;
    const QStringList plainAll = batchStatements("13800000001,13800000002,13800000003,13800000004,", "abc", 17, 4, 1);
    // Only 13800000002 repeats 'abc'. 13800000001's logged text differs, 13800000003's send is too
    // old, and of 13800000004's sends one belongs to u2 and u1's failed. So Yes sends three
    // numbers.
    QTest::newRow("leave them out") << false << int(Dialogs::Yes) << QStringList{plainRead} +
        batchStatements("13800000001,13800000003,13800000004,", "abc", 17, 3, 1);
    QTest::newRow("send to all") << false << int(Dialogs::No) << QStringList{plainRead} + plainAll;
    QTest::newRow("go back") << false << int(Dialogs::Cancel) << QStringList{plainRead};
    // Rendered, 13800000001's text equals its logged 王先生您好, so it is left out. The other rows'
    // logged 'abc' differs from their texts.
    QTest::newRow("personal: the number with its own text")
        << true << int(Dialogs::Yes)
        << QStringList{personalRead} + batchStatements("13800000003,", "王先生您好", 17, 1, 1)
               + batchStatements("13800000002,", "李女士您好", 18, 1, 1)
               + batchStatements("13800000004,", "赵先生您好", 19, 1, 1);
}

void TestSheetImport::repeatGuard()
{
    QFETCH(bool, personal);
    QFETCH(int, answer);
    TFrmsy2& window = personalWindow(100, personal ? "{姓名}您好" : "abc");
    QVERIFY(m_fixture.exec(
        {"insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
         "('u1', '13800000001', 1, '王先生您好', '2026-03-14 08:00:00'), "
         "('u1', '13800000002', 2, 'abc', '2026-03-14 08:00:00'), "
         "('u1', '13800000003', 3, 'abc', '2026-03-13 09:29:59'), "
         "('u2', '13800000004', 4, 'abc', '2026-03-14 08:00:00'), "
         "('u1', '13800000004', 5, 'abc', '2026-03-14 08:00:00')",
         "insert into t_0760_report(seq_id, mobile_no, recv_time, sms_stat) values "
         "(2, '13800000002', '2026-03-14 08:00:05', 'success'), (5, '13800000004', '2026-03-14 08:00:05', 'fail')"}));
    // Removes the two report rows when the test ends, however it ends.
    auto reports = qScopeGuard([this] { m_fixture.exec({"delete from t_0760_report where seq_id in (2, 5)"}); });
    // Turns the repeat guard on. The queued answer replies to its question.
    settings::repeatGuard.setValue(true);
    m_fixture.dialogs().queueAnswer(Dialogs::Button(answer));
    button(window, "Button4")->click();

    QStringList sent = m_fixture.journal();
    sent.removeAll(kWords);
    QTEST(sent, "sends");
    const ShownMessage& question = m_fixture.dialogs().messages().first();
    QCOMPARE(question.text, QStringLiteral("列表中有1个号码在24小时内已收到过相同内容的短信。\n"
                                           "是:不再发给这些号码\n否:全部发送\n取消:返回,不发送"));
    QCOMPARE(question.buttons, Dialogs::Yes | Dialogs::No | Dialogs::Cancel);
    QCOMPARE(question.icon, Dialogs::Question);
    // After Yes or No a second message follows the question. After Cancel the question is the only
    // one.
    QCOMPARE(m_fixture.dialogs().messages().size(), answer == Dialogs::Cancel ? 1 : 2);
}

// With the guard on and nothing sent within the hours, the read is the one step added.
void TestSheetImport::noRepeatNoQuestion()
{
    TFrmsy2& window = personalWindow(100, "abc");
    // 'abcd' is not the message 'abc', so the read finds nothing.
    QVERIFY(m_fixture.exec({"insert into t_hassend_log(username, mobile, seq_id, msg, w_time) values "
                            "('u1', '13800000001', 1, 'abcd', '2026-03-14 08:00:00')"}));
    settings::repeatGuard.setValue(true);
    // Two hours moves the read's lower bound to two hours before the clock.
    settings::repeatHours.setValue(2);
    button(window, "Button4")->click();
    const QStringList expected =
        QStringList{kWords, "select a.mobile as mobile from t_hassend_log a left join t_0760_report b on(a.seq_id="
                            "b.seq_id and a.mobile=b.mobile_no) where a.username='u1' and a.msg='abc' and a.w_time>="
                            "'2026-03-14 07:30:00' and (b.sms_stat is null or b.sms_stat<>'fail')"}
        + batchStatements("13800000001,13800000002,13800000003,13800000004,", "abc", 17, 4, 1);
    QCOMPARE(m_fixture.journal(), expected);
    // The only message is the success one, since no question was asked.
    QCOMPARE(m_fixture.dialogs().messages().size(), 1);
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("号码已成功提交!"));
}

QTEST_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
