// What the five report windows share: opened from their menu items with their captions,
// sizes, modality and place, Tab through their controls, every labelled input named by
// its label, and header sorting in the listings without a total row.
#include "ReportsTestSupport.h"

#include "Program.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTest>

using namespace tavrino;
using namespace tavrino::test;

// The platform is started once for the whole class. Before each test the user tables are reset,
// and after each test the platform is cleaned up.
class TestReportWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuOpensTheWindow_data();
    void menuOpensTheWindow();
    void labelsNameTheirInputs_data();
    void labelsNameTheirInputs();
    void typedValuesAreCheckedBeforeTheQuery_data();
    void typedValuesAreCheckedBeforeTheQuery();
    void headerSortingOnlyWithoutATotalRow_data();
    void headerSortingOnlyWithoutATotalRow();

private:
    // This looks through the program's windows by object name and returns null when none matches.
    // The tests that dereference it directly rely on the window already existing once the program
    // has started.
    QWidget* windowNamed(const QString& name);

    TestPlatform m_platform;
};

void TestReportWindows::initTestCase()
{
    QString error;
    // If the platform fails to start, the error text is printed and QtTest runs none of the tests.
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestReportWindows::init()
{
    QString error;
    // Each test starts with T_User empty and with alice, password pw, as the only row of
    // T_User_new, so logInAndOpen can log in as alice.
    QVERIFY2(m_platform.exec({"delete from T_User_new", "delete from T_User",
                              "insert into T_User_new(username, userpsw) values ('alice', 'pw')"},
                             &error),
             qPrintable(error));
}

void TestReportWindows::cleanup()
{
    // This runs after every test row, including rows that failed.
    m_platform.cleanup();
}

QWidget* TestReportWindows::windowNamed(const QString& name)
{
    for (QWidget* window : m_platform.program().windows()) {
        if (window->objectName() == name)
            return window;
    }
    return nullptr;
}

void TestReportWindows::menuOpensTheWindow_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("modal"); // the modal ones open over the main window, the others mid-screen
    QTest::addColumn<QStringList>("tabOrder");
    // Each tab list ends with its first name again, so the last Tab press checks that focus wraps
    // around.
    QTest::newRow("send log") << "N9" << "FrmLog" << "群发日志导出" << QSize(1181, 696) << true
                              << QStringList{"Edit1", "starttime", "endtime", "Edit2", "Button1", "Button3",
                                             "StringGrid1", "Edit3", "Edit4", "Edit5", "Edit6", "Edit1"};
    QTest::newRow("number attribution") << "N12" << "Frmhaoma" << "号码归属地" << QSize(524, 339) << true
                                        << QStringList{"Edit1", "Button1", "Button2", "Edit1"};
    QTest::newRow("monthly statistics") << "N18" << "FrmCount" << "日发送量统计" << QSize(645, 482) << false
                                        << QStringList{"ComboBox1", "Button1", "Button2", "StringGrid1", "ComboBox1"};
    QTest::newRow("daily statistics") << "N21" << "Frmcount2" << "当日短信发送情况" << QSize(756, 527) << false
                                      << QStringList{"Button1", "Button2", "StringGrid1", "Button1"};
    QTest::newRow("reply query") << "N23" << "frmmo" << "回复查询" << QSize(654, 509) << false
                                 << QStringList{"dt1", "dt2", "Button1", "Button3", "StringGrid1", "dt1"};
}

void TestReportWindows::menuOpensTheWindow()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, window);
    QFETCH(bool, modal);
    // This logs in as alice and then triggers the named menu item.
    logInAndOpen(m_platform, "alice", menuItem);
    QWidget* opened = windowNamed(window);
    QVERIFY(opened);
    QVERIFY(opened->isVisible());
    QTEST(opened->windowTitle(), "caption");
    QTEST(opened->size(), "size");
    QCOMPARE(opened->windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal);
    // No message box may have appeared while the window opened.
    QVERIFY(m_platform.dialogs().messages().isEmpty());

    // Modal windows are expected to be centred on the main window's frame, and the others on the
    // available area of the screen they are on.
    const QRect area = modal ? m_platform.program().form1().frameGeometry() : opened->screen()->availableGeometry();
    QCOMPARE(opened->frameGeometry().center(), area.center());

    QFETCH(QStringList, tabOrder);
    opened->activateWindow();
    // Key clicks move focus only in the active window, so the test waits for activation before
    // sending Tab.
    QVERIFY(QTest::qWaitForWindowActive(opened));
    opened->findChild<QWidget*>(tabOrder.first())->setFocus();
    for (const QString& next : tabOrder.mid(1)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // If focus ends up nowhere, the failure message names the control that was expected.
        QVERIFY2(QApplication::focusWidget(), qPrintable(next));
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
}

void TestReportWindows::labelsNameTheirInputs_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("input");
    // Each entry lists the window, the label's object name, the label's text and the input it must
    // name. Rows are named after the window and the label.
    const QList<QStringList> pairs = {
        {"FrmLog", "Label7", "短信内容:", "Edit1"},    {"FrmLog", "Label1", "起始时间:", "starttime"},
        {"FrmLog", "Label2", "结束时间:", "endtime"},  {"FrmLog", "Label3", "手机号码:", "Edit2"},
        {"FrmLog", "Label4", "发送数量：", "Edit3"},   {"FrmLog", "Label6", "成功数量：", "Edit4"},
        {"FrmLog", "Label10", "失败数量：", "Edit5"},  {"FrmLog", "Label11", "未知数量：", "Edit6"},
        {"Frmhaoma", "Label1", "请输入手机号码:", "Edit1"}, {"frmmo", "Label1", "起始日期", "dt1"},
        {"frmmo", "Label2", "截止日期", "dt2"}};
    for (const QStringList& pair : pairs)
        QTest::newRow(qPrintable(pair[0] + " " + pair[1])) << pair[0] << pair[1] << pair[2] << pair[3];
}

void TestReportWindows::labelsNameTheirInputs()
{
    QFETCH(QString, window);
    QFETCH(QString, label);
    QFETCH(QString, input);
    // The program is started without logging in, so the windows found here must exist before any
    // menu item is used.
    m_platform.startProgram();
    const QLabel* named = windowNamed(window)->findChild<QLabel*>(label);
    QVERIFY(named);
    QTEST(named->text(), "text");
    // The label must have a buddy, which is the input that the label's shortcut moves focus to.
    QVERIFY(named->buddy());
    QCOMPARE(named->buddy()->objectName(), input);
}

void TestReportWindows::typedValuesAreCheckedBeforeTheQuery_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The won sign is the character that the messages report as unsavable. Tab, NUL and U+0001 are
    // control characters, and a newline gets its own one-line message. Each message quotes the
    // field's label and the code point.
    const QString wonSign = QString::fromUtf8("\u20A9");
    QTest::newRow("send log, message filter") << "N9" << "FrmLog" << "Edit1" << "a" + wonSign
                                              << "“短信内容”中有无法保存的字符“" + wonSign + "”(U+20A9),请删除或改用其他字符。";
    QTest::newRow("send log, start") << "N9" << "FrmLog" << "starttime" << "2026-01-01\t00:00:00"
                                     << "“起始时间”中有控制字符(U+0009),请删除后再试。";
    QTest::newRow("send log, end") << "N9" << "FrmLog" << "endtime" << "2026-01-02\n" << "“结束时间”只能填一行,请删除其中的换行。";
    QTest::newRow("send log, number filter") << "N9" << "FrmLog" << "Edit2" << QString("138") + QChar(0)
                                             << "“手机号码”中有控制字符(U+0000),请删除后再试。";
    QTest::newRow("number attribution") << "N12" << "Frmhaoma" << "Edit1" << "138" + wonSign
                                        << "“手机号码”中有无法保存的字符“" + wonSign + "”(U+20A9),请删除或改用其他字符。";
    QTest::newRow("monthly statistics") << "N18" << "FrmCount" << "ComboBox1" << "2026\x01"
                                        << "“月份”中有控制字符(U+0001),请删除后再试。";
}

// Nothing reaches the server: the box names the field and the character.
void TestReportWindows::typedValuesAreCheckedBeforeTheQuery()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, window);
    QFETCH(QString, input);
    QFETCH(QString, text);
    logInAndOpen(m_platform, "alice", menuItem);
    QWidget* opened = windowNamed(window);
    QVERIFY(opened);
    // The monthly window takes its month in a combo box and the others take their text in a line
    // edit, so the input is found by its type.
    if (auto* combo = opened->findChild<QComboBox*>(input))
        combo->setEditText(text);
    else
        opened->findChild<QLineEdit*>(input)->setText(text);
    // The journal is cleared just before the click, so any statement the click sent would show up
    // in the check that follows.
    m_platform.server().clearJournal();
    opened->findChild<QPushButton*>("Button1")->click();

    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QTEST(m_platform.dialogs().messages().first().text, "shown");
    // The check must produce exactly one box, and it must carry the Stop icon.
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    QVERIFY(m_platform.server().journalTexts().isEmpty());
    // Closing the window keeps it from staying open into the next row.
    opened->close();
}

void TestReportWindows::headerSortingOnlyWithoutATotalRow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("sortable");
    // Windows whose grids end in a total row keep header sorting off. The daily statistics window
    // is expected to have it off as well.
    QTest::newRow("send log") << "FrmLog" << true;
    QTest::newRow("replies") << "frmmo" << true;
    QTest::newRow("recharge log") << "FrmAddAmountLog" << true;
    QTest::newRow("monthly statistics, total row") << "FrmCount" << false;
    QTest::newRow("daily statistics") << "Frmcount2" << false;
}

void TestReportWindows::headerSortingOnlyWithoutATotalRow()
{
    QFETCH(QString, window);
    m_platform.startProgram();
    const auto* grid = windowNamed(window)->findChild<QTableView*>(QStringLiteral("StringGrid1"));
    QVERIFY(grid);
    QTEST(grid->isSortingEnabled(), "sortable");
}

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
