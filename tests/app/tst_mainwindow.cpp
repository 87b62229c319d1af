// The main window against the local platform: the menu, the bulletin, exit, the
// keep-alive timer with the error log, and statements after a broken link or a time-out.
#include "TestPlatform.h"

#include "DatabaseSession.h"
#include "DbError.h"
#include "Gbk.h"
#include "LogFolder.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace tavrino;

namespace {

// The bulletin's first line; the notice follows it on a new line.
const QString kBulletinTitle = QStringLiteral("                             系统公告");

// Returns the whole file, or an empty array when it cannot be opened.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menu_data();
    void menu();
    void menuOpensItsWindow_data();
    void menuOpensItsWindow();
    // The same rows as menuOpensItsWindow.
    void escapeClosesTheWindow_data() { menuOpensItsWindow_data(); }
    void escapeClosesTheWindow();

    void bulletin_data();
    void bulletin();

    void exit_data();
    void exit();
    void closingTheFrameEndsWithoutAsking();

    void keepAliveReopensAClosedConnection();
    void keepAliveFailureIsOnlyLogged();
    void keepAliveFailureIsRaisedWhenTheLogIsNotAFolder();
    void statementAfterServerRestartReconnects();
    void statementTimeOutIsShownAndTheSessionStaysUsable();

private:
    TForm1& logIn(const QString& name, const QString& password);
    QAction* action(const QString& name);
    QString memo1();
    void reshowMainWindow();

    test::TestPlatform m_platform;
};

void TestMainWindow::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestMainWindow::init()
{
    QString error;
    // Two notices are seeded; only the first one is shown on each load. boss is only in T_User.
    QVERIFY2(m_platform.exec({"delete from T_User_new", "delete from T_User", "delete from t_SysTongzhi",
                              "insert into T_User_new(username, userpsw, is_admin) values ('alice', 'pw1', 0)",
                              "insert into T_User(username, userpsw, is_admin, w_time) "
                              "values ('boss', 'bb', 1, '2010-05-01')",
                              "insert into t_SysTongzhi(msg) values ('first notice'), ('second notice')"},
                             &error),
             qPrintable(error));
    // Only the folder is removed; a test that puts a file at this path removes it itself.
    QDir(m_platform.logFolder()).removeRecursively();
    m_platform.startProgram();
}

void TestMainWindow::cleanup()
{
    m_platform.cleanup();
}

// Returns the main window even when the login fails; callers check its visibility.
TForm1& TestMainWindow::logIn(const QString& name, const QString& password)
{
    test::typeLogin(m_platform.program().form2(), name, password);
    return m_platform.program().form1();
}

QAction* TestMainWindow::action(const QString& name)
{
    return m_platform.program().form1().findChild<QAction*>(name);
}

QString TestMainWindow::memo1()
{
    return m_platform.program().form1().findChild<QPlainTextEdit*>("Memo1")->toPlainText();
}

// Showing the main window again runs its show handler, which loads the bulletin.
void TestMainWindow::reshowMainWindow()
{
    // Hiding first makes show() run again and load the bulletin; every load appends one more
    // notice to Memo1.
    TForm1& form1 = m_platform.program().form1();
    form1.hide();
    form1.show();
}

void TestMainWindow::menu_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // position is the item's index among its container's actions.
    QTest::addColumn<QString>("parent"); // empty: the menu bar
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("shownToUsers");
    QTest::addColumn<bool>("shownToAdmins");

    QTest::newRow("N1") << "N1" << "用户" << "" << 0 << true << true;
    // N6 and N21 are hidden for both logins here; N14 is shown only to boss.
    QTest::newRow("N6") << "N6" << "修改密码" << "N1" << 0 << false << false;
    QTest::newRow("N3") << "N3" << "帐户信息" << "N1" << 1 << true << true;
    QTest::newRow("N19") << "N19" << "充值记录" << "" << 1 << true << true;
    QTest::newRow("N20") << "N20" << "充值记录查询" << "N19" << 0 << true << true;
    QTest::newRow("N14") << "N14" << "管理员" << "" << 2 << false << true;
    QTest::newRow("N15") << "N15" << "新增子用户" << "N14" << 0 << true << true;
    QTest::newRow("N16") << "N16" << "修改子用户" << "N14" << 1 << true << true;
    QTest::newRow("N17") << "N17" << "子用户充值" << "N14" << 2 << true << true;
    QTest::newRow("N22") << "N22" << "回复" << "" << 3 << true << true;
    QTest::newRow("N23") << "N23" << "回复查询" << "N22" << 0 << true << true;
    QTest::newRow("N2") << "N2" << "发送" << "" << 4 << true << true;
    QTest::newRow("N7") << "N7" << "单一发送" << "N2" << 0 << true << true;
    QTest::newRow("N11") << "N11" << "批量提交" << "N2" << 1 << true << true;
    QTest::newRow("WAPPUSH1") << "WAPPUSH1" << "WAP PUSH发送" << "N2" << 2 << true << true;
    QTest::newRow("WAPPUSH2") << "WAPPUSH2" << "WAP PUSH群发" << "N2" << 3 << true << true;
    QTest::newRow("N13") << "N13" << "发送统计" << "" << 5 << true << true;
    QTest::newRow("N18") << "N18" << "月发送统计" << "N13" << 0 << true << true;
    QTest::newRow("N21") << "N21" << "当日发送统计" << "N13" << 1 << false << false;
    QTest::newRow("N8") << "N8" << "号码" << "" << 6 << true << true;
    QTest::newRow("N12") << "N12" << "号码归属查询" << "N8" << 0 << true << true;
    QTest::newRow("N4") << "N4" << "日志" << "" << 7 << true << true;
    QTest::newRow("N9") << "N9" << "日志导出" << "N4" << 0 << true << true;
    QTest::newRow("N5") << "N5" << "退出" << "" << 8 << true << true;
    QTest::newRow("N10") << "N10" << "系统退出" << "N5" << 0 << true << true;
}

void TestMainWindow::menu()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, parent);
    QFETCH(int, position);
    QFETCH(bool, shownToUsers);
    QFETCH(bool, shownToAdmins);

    // Each row logs in as alice and then as boss; startProgram between them gives a fresh login
    // window.
    const QList<std::pair<QString, bool>> logins = {{"alice", shownToUsers}, {"boss", shownToAdmins}};
    for (const auto& [user, shown] : logins) {
        TForm1& form1 = logIn(user, user == "alice" ? "pw1" : "bb");
        QVERIFY(form1.isVisible());
        QAction* item = action(name);
        QVERIFY(item);
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->isVisible(), shown);
        // An empty parent means the menu bar "MainMenu1"; otherwise it is the QMenu of that name.
        const QWidget* container =
            parent.isEmpty() ? static_cast<QWidget*>(form1.findChild<QMenuBar*>("MainMenu1")) : form1.findChild<QMenu*>(parent);
        QVERIFY(container);
        // indexOf returns -1 when the item is missing from that container.
        QCOMPARE(container->actions().indexOf(item), position);
        m_platform.startProgram();
    }
}

void TestMainWindow::menuOpensItsWindow_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("modal");

    QTest::newRow("N3") << "N3" << "frmUserInfo" << true;
    QTest::newRow("N6") << "N6" << "FrmPwd" << true;
    QTest::newRow("N7") << "N7" << "FrmSy1" << true;
    QTest::newRow("N9") << "N9" << "FrmLog" << true;
    QTest::newRow("N11") << "N11" << "Frmsy2" << true;
    QTest::newRow("N12") << "N12" << "Frmhaoma" << true;
    QTest::newRow("N15") << "N15" << "FrmAddUser" << false;
    QTest::newRow("N16") << "N16" << "FrmChilduser" << false;
    QTest::newRow("N17") << "N17" << "FrmUserChong" << false;
    QTest::newRow("N18") << "N18" << "FrmCount" << false;
    QTest::newRow("N20") << "N20" << "FrmAddAmountLog" << false;
    QTest::newRow("N21") << "N21" << "Frmcount2" << false;
    QTest::newRow("N23") << "N23" << "frmmo" << false;
    QTest::newRow("WAPPUSH1") << "WAPPUSH1" << "FrmPush1" << false;
    QTest::newRow("WAPPUSH2") << "WAPPUSH2" << "FrmPush2" << false;
}

void TestMainWindow::menuOpensItsWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(bool, modal);

    TForm1& form1 = logIn("boss", "bb");
    // The windows exist before their item is triggered, as hidden direct children of the main
    // window.
    auto* opened = form1.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
    QVERIFY(opened);
    QVERIFY(!opened->isVisible());
    action(item)->trigger();
    QVERIFY(opened->isVisible());
    QVERIFY(opened->isWindow());
    QCOMPARE(opened->windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal);
    QVERIFY(form1.isVisible());
    // Transient for the main window; a modal one is its dialog, which cannot be minimised
    // on its own.
    QCOMPARE(opened->windowHandle()->transientParent(), form1.windowHandle());
    QCOMPARE(opened->windowType(), modal ? Qt::Dialog : Qt::Window);
    if (modal)
        QVERIFY(!(opened->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Closing only hides: the window is opened again, the same object.
    opened->close();
    // close() only hides the window; triggering again shows that same object.
    QVERIFY(!opened->isVisible());
    action(item)->trigger();
    QVERIFY(opened->isVisible());
    QCOMPARE(form1.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly), opened);
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

// Escape closes the window as its frame's close button does, whichever control has the
// focus; the window keeps what its controls held.
void TestMainWindow::escapeClosesTheWindow()
{
    QFETCH(QString, item);
    QFETCH(QString, window);

    logIn("boss", "bb");
    auto* opened = m_platform.program().form1().findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
    QStringList kept;
    int tried = 0;
    // The item is triggered again on each pass, so the window is open before each control is
    // tried.
    for (QWidget* control : opened->findChildren<QWidget*>()) {
        action(item)->trigger();
        // Controls that are disabled, hidden, cannot take focus, or pass focus to a proxy are
        // skipped.
        if (!control->isEnabled() || !control->isVisibleTo(opened) || control->focusPolicy() == Qt::NoFocus
            || control->focusProxy())
            continue;
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        ++tried;
        if (opened->isVisible())
            kept << control->objectName() + " (" + control->metaObject()->className() + ")";
    }
    // At least one control must have been tried, or the check below would pass with nothing
    // tested.
    QVERIFY(tried > 0);
    QVERIFY2(kept.isEmpty(), qPrintable("Escape in these left the window open: " + kept.join(", ")));
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

void TestMainWindow::bulletin_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("failure"); // a fault injected on the bulletin query, or empty
    QTest::addColumn<QString>("error");   // the error box's text, or empty

    // An empty table gives the same conversion error as a NULL msg.
    const QString nullText = QStringLiteral("Could not convert variant of type (Null) into type (String)");
    QTest::newRow("several rows") << QStringList() << "" << "";
    QTest::newRow("empty table") << QStringList{"delete from t_SysTongzhi"} << "" << nullText;
    QTest::newRow("null msg") << QStringList{"update t_SysTongzhi set msg = NULL"} << "" << nullText;
    QTest::newRow("missing table") << QStringList() << "Invalid object name 't_SysTongzhi'."
                                   << "Invalid object name 't_SysTongzhi'.";
}

// The first row's text is appended under the title; a failure is shown, and the
// login completes all the same.
void TestMainWindow::bulletin()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, failure);
    QFETCH(QString, error);

    QVERIFY(m_platform.exec(setup));
    // Makes the bulletin query fail with server error 208 and this text.
    if (!failure.isEmpty())
        m_platform.server().failNext(QStringLiteral("t_SysTongzhi"), 208, failure);
    TForm1& form1 = logIn("alice", "pw1");

    QVERIFY(form1.isVisible());
    QCOMPARE(m_platform.program().currentUser(), QStringLiteral("alice"));
    QVERIFY(!m_platform.program().form2().isVisible());
    QVERIFY(!form1.findChild<QPlainTextEdit*>("Memo1")->isVisible());
    // The bulletin's dataset is closed again after the load.
    QVERIFY(!form1.session().adods2.isActive());
    if (error.isEmpty()) {
        // Only the first of the two notices is shown.
        QCOMPARE(memo1(), kBulletinTitle + "\nfirst notice");
        QVERIFY(m_platform.dialogs().messages().isEmpty());
    } else {
        // After a failure, Memo1 holds only the title.
        QCOMPARE(memo1(), kBulletinTitle);
        QCOMPARE(m_platform.dialogs().messages().size(), 1);
        const ShownMessage& box = m_platform.dialogs().messages().first();
        QVERIFY2(box.text.contains(error), qPrintable(box.text));
        QCOMPARE(box.caption, QStringLiteral("Tavrino平台"));
        QCOMPARE(box.icon, Dialogs::Stop);
        QCOMPARE(box.buttons, Dialogs::Buttons(Dialogs::Ok));
    }
}

void TestMainWindow::exit_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void TestMainWindow::exit()
{
    QFETCH(bool, confirm);

    TForm1& form1 = logIn("boss", "bb");
    QSignalSpy ended(&m_platform.program().form2(), &TForm2::programEnded);
    // Queued before the trigger, so the confirmation box gets this answer.
    m_platform.dialogs().queueAnswer(confirm ? Dialogs::Yes : Dialogs::No);
    action("N10")->trigger();

    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage& box = m_platform.dialogs().messages().first();
    QCOMPARE(box.text, QStringLiteral("你真的要退出本系统吗?"));
    QCOMPARE(box.caption, QStringLiteral("提示"));
    QCOMPARE(box.icon, Dialogs::Question);
    QCOMPARE(box.buttons, Dialogs::Yes | Dialogs::No);

    // Yes ends the program: the main window is hidden, the connection closed and the timer
    // stopped. No leaves all three as they were.
    QCOMPARE(ended.size(), confirm ? 1 : 0);
    QCOMPARE(form1.isVisible(), !confirm);
    QCOMPARE(form1.session().ADOCn1.isOpen(), !confirm);
    QCOMPARE(form1.findChild<QTimer*>("Timer3")->isActive(), !confirm);
}

void TestMainWindow::closingTheFrameEndsWithoutAsking()
{
    TForm1& form1 = logIn("boss", "bb");
    QSignalSpy ended(&m_platform.program().form2(), &TForm2::programEnded);
    form1.close();

    QVERIFY(m_platform.dialogs().messages().isEmpty());
    QCOMPARE(ended.size(), 1);
    QVERIFY(!form1.session().ADOCn1.isOpen());
    QVERIFY(!form1.findChild<QTimer*>("Timer3")->isActive());
}

void TestMainWindow::keepAliveReopensAClosedConnection()
{
    auto* timer3 = m_platform.program().form1().findChild<QTimer*>("Timer3");
    // The keep-alive interval is 30000 ms, and the timer starts only at login.
    QCOMPARE(timer3->interval(), 30000);
    QVERIFY(!timer3->isActive());

    TForm1& form1 = logIn("boss", "bb");
    QVERIFY(timer3->isActive());
    // The connection of the last journal entry; a later statement on a new connection shows a
    // number one higher.
    const int connections = m_platform.server().journal().back().connection;

    // Called directly, not through the timer.
    form1.Timer3Timer(); // open: nothing to do
    QCOMPARE(m_platform.server().journal().back().connection, connections);

    form1.session().ADOCn1.close();
    form1.Timer3Timer();
    QVERIFY(form1.session().ADOCn1.isOpen());
    reshowMainWindow();
    // The bulletin query from the reshow ran on the connection the timer reopened.
    QCOMPARE(m_platform.server().journal().back().connection, connections + 1);
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    // A successful reconnect creates no log folder.
    QVERIFY(!QFile::exists(m_platform.logFolder()));
}

// A failing reconnect is written to the day's error log (a new file after midnight)
// and never shown.
void TestMainWindow::keepAliveFailureIsOnlyLogged()
{
    TForm1& form1 = logIn("boss", "bb");
    form1.session().ADOCn1.close();
    m_platform.server().setRefuseLogins(true);

    const QDate day(2026, 7, 31);
    // Two ticks before midnight and one after should give two lines in the first day's file and
    // start a new file for the next day.
    m_platform.clock().setNow(QDateTime(day, QTime(23, 59, 58)));
    form1.Timer3Timer();
    m_platform.clock().setNow(QDateTime(day, QTime(23, 59, 59)));
    form1.Timer3Timer();
    m_platform.clock().setNow(QDateTime(day.addDays(1), QTime(0, 0, 1)));
    form1.Timer3Timer();

    QVERIFY(!form1.session().ADOCn1.isOpen());
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    // The log is decoded from GBK and split on CRLF; the empty part after the final CRLF is
    // dropped.
    const QStringList first = gbk::decode(readFile(errorLogPath(m_platform.logFolder(), day)))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(first.size(), 2);
    // The stamp with its ": " is 21 characters, so a longer line also holds the error's text.
    QVERIFY2(first.at(0).startsWith("2026-07-31 23:59:58: ") && first.at(0).size() > 21, qPrintable(first.at(0)));
    QVERIFY2(first.at(1).startsWith("2026-07-31 23:59:59: "), qPrintable(first.at(1)));
    const QByteArray second = readFile(errorLogPath(m_platform.logFolder(), day.addDays(1)));
    QVERIFY2(second.startsWith("2026-08-01 00:00:01: "), second.constData());

    m_platform.server().setRefuseLogins(false);
    // Once logins are allowed again, the next tick reopens the connection.
    form1.Timer3Timer();
    QVERIFY(form1.session().ADOCn1.isOpen());
}

// "log" is a file: the reconnect's error reaches the general error handler together with
// the reason it was not logged.
void TestMainWindow::keepAliveFailureIsRaisedWhenTheLogIsNotAFolder()
{
    TForm1& form1 = logIn("boss", "bb");
    form1.session().ADOCn1.close();
    m_platform.server().setRefuseLogins(true);
    const QString log = m_platform.logFolder();
    QFile blocker(log);
    // An empty file at the log folder's path stops the folder from being created.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString text;
    try {
        // The tick raises IoError; if nothing is thrown, text stays empty and the checks below
        // fail.
        form1.Timer3Timer();
    } catch (const IoError& error) {
        text = error.text();
    }
    // The file is removed and logins are allowed before any check, so a failing QVERIFY cannot
    // leave them for later tests.
    QFile::remove(log);
    m_platform.server().setRefuseLogins(false);
    QVERIFY2(text.contains(QStringLiteral("此错误未能写入错误日志")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("是一个文件,不是文件夹")), qPrintable(text));
    // The reason begins after a blank line and "("; an index above 0 means text comes before it.
    const qsizetype reasonAt = text.indexOf(QStringLiteral("\n\n("));
    QVERIFY2(reasonAt > 0, qPrintable(text)); // the database error comes first, whole
}

// The keep-alive timer only looks at whether the connection is open; the next
// statement finds the link broken and reopens it.
void TestMainWindow::statementAfterServerRestartReconnects()
{
    TForm1& form1 = logIn("boss", "bb");
    m_platform.server().dropAllConnections();
    // The connection still counts as open, so this tick does nothing.
    form1.Timer3Timer();
    // The bulletin query finds the link broken, reconnects and runs, adding a second notice
    // without a box or a log entry.
    reshowMainWindow();

    const QList<ShownMessage>& shown = m_platform.dialogs().messages();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).text));
    QCOMPARE(memo1(), kBulletinTitle + "\nfirst notice\nfirst notice");
    QVERIFY(!QFile::exists(m_platform.logFolder()));
}

void TestMainWindow::statementTimeOutIsShownAndTheSessionStaysUsable()
{
    TForm1& form1 = logIn("alice", "pw1");
    // A 1 s time-out against a 4 s delay makes the reshow's bulletin query time out.
    form1.session().adods2.setCommandTimeout(1);
    m_platform.server().delayStatements(QStringLiteral("t_SysTongzhi"), std::chrono::seconds(4));
    reshowMainWindow();

    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    // The timed-out load appends nothing, and the dataset is closed again.
    QCOMPARE(memo1(), kBulletinTitle + "\nfirst notice");
    QVERIFY(!form1.session().adods2.isActive());

    m_platform.server().delayStatements(QStringLiteral("t_SysTongzhi"), std::chrono::milliseconds(0));
    reshowMainWindow();
    // The box count stays at one, because the dialogs were not reset and the second load showed
    // nothing new.
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(memo1(), kBulletinTitle + "\nfirst notice\nfirst notice");
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
