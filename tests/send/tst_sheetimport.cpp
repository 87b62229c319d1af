// Spreadsheet lists in the batch window: the import dialog's preview and guesses, the
// column it brings into the list, cancelling and stopping, and what a hand edit of the
// list does to the sheet's values.
#include "SendFixture.h"

#include "SheetImportDialog.h"
#include "Unit5.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <xlsxwriter.h>

using namespace tavrino;
using namespace tavrino::test;

namespace {

const QString kCsv = QStringLiteral("姓名,手机,积分\r\n王先生,13800138000,120\r\n李女士,,5\r\n赵先生,139 0013 9000,80\r\n");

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
    void unreadableSheet();
    void handEditDropsTheSheet();
    void sheetListSendsAsAFileDoes();

private:
    TFrmsy2& openWindow(qint64 balance = 100);
    // Chooses the file in the import; returns the dialog that opened.
    send::SheetImportDialog* chooseFile(TFrmsy2& window, const QString& path);
    // 确定 in the dialog; returns once it has closed.
    bool confirm(send::SheetImportDialog* dialog);
    QString writeXlsx(const QString& name);
    static QPushButton* button(QWidget& window, const char* name) { return window.findChild<QPushButton*>(name); }
    static QString label(QWidget& window, const char* name) { return window.findChild<QLabel*>(name)->text(); }
    static QPlainTextEdit* memo(QWidget& window, const char* name) { return window.findChild<QPlainTextEdit*>(name); }

    SendFixture m_fixture;
};

void TestSheetImport::initTestCase()
{
    QString error;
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
    m_fixture.dialogs().queueFileName(path);
    button(window, "Button3")->click();
    return window.findChild<send::SheetImportDialog*>();
}

bool TestSheetImport::confirm(send::SheetImportDialog* dialog)
{
    QPointer<send::SheetImportDialog> open(dialog);
    button(*dialog, "ButtonOk")->click();
    return QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 10000);
}

QString TestSheetImport::writeXlsx(const QString& name)
{
    const QString path = m_fixture.writeFile(name, QByteArray());
    lxw_workbook* workbook = workbook_new(path.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_string(sheet, 0, 0, "姓名", nullptr);
    worksheet_write_string(sheet, 0, 1, "手机", nullptr);
    worksheet_write_string(sheet, 1, 0, "王先生", nullptr);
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
    QTest::newRow("csv, the guesses") << "csv" << -1 << -1 << "13800138000\n139 0013 9000\n"
                                      << "已从表格导入2个号码,1行没有号码未导入。短信内容中可用列名:{姓名} {手机} {积分}";
    QTest::newRow("xlsx, the guesses") << "xlsx" << -1 << -1 << "13800138000\n13900139000\n"
                                       << "已从表格导入2个号码。短信内容中可用列名:{姓名} {手机}";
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
    QVERIFY(!button(window, "Button4")->isEnabled());

    QVERIFY(confirm(dialog));
    QTEST(memo(window, "RichEdit1")->toPlainText(), "list");
    QCOMPARE(label(window, "Label6"), QString::number(memo(window, "RichEdit1")->toPlainText().count('\n')));
    QTEST(label(window, "LabelSheet"), "notice");
    QVERIFY(button(window, "Button4")->isEnabled());
    QVERIFY(button(window, "Button5")->isEnabled());
    QVERIFY(m_fixture.dialogs().messages().isEmpty());
}

void TestSheetImport::cancelKeepsTheList()
{
    TFrmsy2& window = openWindow();
    memo(window, "RichEdit1")->setPlainText("1\n2\n3");
    send::SheetImportDialog* dialog = chooseFile(window, m_fixture.writeFile("a.csv", kCsv.toUtf8()));
    QVERIFY(dialog);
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
    QVERIFY(!chooseFile(window, m_fixture.writeFile("a.xlsx", "13800138000\r\n")));
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("文件不是有效的Excel工作簿(.xlsx),无法读取号码."));
    QVERIFY(!chooseFile(window, m_fixture.writeFile("empty.csv", "\r\n,,\r\n")));
    QVERIFY(lastMessage(m_fixture.dialogs()).startsWith(QStringLiteral("表格中没有内容,没有导入:")));
    QCOMPARE(memo(window, "RichEdit1")->toPlainText(), QStringLiteral("1"));
    QVERIFY(!button(window, "Button4")->isEnabled());
}

// Typing in the list after a sheet import: the window says the columns are no longer used;
// a number file imported afterwards clears that line.
void TestSheetImport::handEditDropsTheSheet()
{
    TFrmsy2& window = openWindow();
    QVERIFY(confirm(chooseFile(window, m_fixture.writeFile("a.csv", kCsv.toUtf8()))));
    QVERIFY(label(window, "LabelSheet").startsWith(QStringLiteral("已从表格导入")));
    memo(window, "RichEdit1")->appendPlainText("13700137000");
    QCOMPARE(label(window, "LabelSheet"),
             QStringLiteral("号码列表已手工修改,表格中的各列内容不再使用,短信内容将按原样发送。"));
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
    QCOMPARE(m_fixture.journal(),
             QStringList({"select * from msg_NotSend", "update t_pid set pid=pid+1 output deleted.pid",
                          "exec SendSms_DateSend_Longsms 'u1','13800138000,139 0013 9000,','abc',17,2,1,1,'2008-02-01 "
                          "00:00:00'",
                          "select count(*) as kk from t_importtemp where username='u1' and pid=17 and msg='abc'",
                          "update t_importtemp set is_ok=1 where username='u1' and pid=17 and msg='abc'"}));
    QCOMPARE(lastMessage(m_fixture.dialogs()), QStringLiteral("号码已成功提交!"));
}

QTEST_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
