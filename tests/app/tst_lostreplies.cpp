// Every writing path on a link that loses one reply (or one request): the server's rows
// show that the action happened once at most, and the user is told what happened, never
// a success that was not seen.
#include "Program.h"
#include "TestPlatform.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit8.h"

#include "DatabaseSession.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace tavrino;
using namespace tavrino::test;

namespace {

// Reply loses the server's answer after the statement ran. Request stops the statement before it
// reaches the server. ReplyAndLogins loses the answer and also refuses new connections, so the
// program cannot reconnect to check what happened.
enum class Loss { Reply, Request, ReplyAndLogins };

// One writing path: how to run it in its window, the statement to lose, and a SQLite
// query that counts how often the action reached the server's tables.
struct WritingPath
{
    // Name of the QAction in the main window that opens the path's window.
    const char* menuItem;
    // Object name of the window the menu item opens, searched in the program's windows.
    const char* window;
    // Fills the window's controls, so that clicking the button runs the write.
    std::function<void(QWidget&)> fill;
    const char* button;
    // The relay's pattern for the statement whose reply or request is lost or held.
    const char* statement;
    // Run on the server's engine; its first value is how many times the action took effect.
    const char* timesDone;
};

// A missing control aborts the whole run with its name, instead of returning null into a later
// dereference.
template <typename T>
T* control(QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// A QLineEdit takes the text if one has that name; otherwise the control must be a QPlainTextEdit,
// or the run aborts.
void setText(QWidget& window, const char* name, const QString& text)
{
    if (auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name)))
        edit->setText(text);
    else
        control<QPlainTextEdit>(window, name)->setPlainText(text);
}

// Chooses kid in a child list by typing, then selects the option button.
void chooseKidAnd(QWidget& window, const char* option)
{
    // The combo box gets the focus first, so the typed keys select the child "kid".
    auto* combo = control<QComboBox>(window, "ComboBox1");
    combo->setFocus();
    QTest::keyClicks(combo, QStringLiteral("kid"));
    control<QRadioButton>(window, option)->click();
}

// Built once, on the first call, and keyed by the path names used in the data rows. An unknown key
// gives a WritingPath with null pointers.
const QHash<QString, WritingPath>& paths()
{
    static const QHash<QString, WritingPath> all = {
        {"single send",
         {"N7", "FrmSy1", [](QWidget& w) { setText(w, "Memo1", "hello"); setText(w, "edit2", "13900000001"); },
          "Button1", "^exec SendSms_SingleSend", "select count(*) from t_importtemp where username = 'boss'"}},
        {"batch",
         {"N11", "Frmsy2",
          [](QWidget& w) {
              setText(w, "Memo1", "hello");
              setText(w, "RichEdit1", "13900000001\n13900000002\n13900000003");
              // The path's click needs Button4 enabled; fill enables it directly.
              control<QPushButton>(w, "Button4")->setEnabled(true);
          },
          "Button4", "^exec SendSms_DateSend_Longsms",
          "select sum(mobile_count) / 3 from t_importtemp where username = 'boss' and is_ok = 1"}},
        {"WAP push",
         {"WAPPUSH1", "FrmPush1",
          [](QWidget& w) { setText(w, "Memo1", "hi"); setText(w, "Edit4", "a.cn"); setText(w, "Edit2", "139"); },
          "Button1", "^exec sms..proSend_Single_PUSH", "select count(*) from sms.t_push_log"}},
        {"WAP batch",
         {"WAPPUSH2", "FrmPush2",
          [](QWidget& w) {
              setText(w, "Memo1", "hi");
              setText(w, "Edit4", "a.cn");
              setText(w, "RichEdit1", "131\n132\n133");
              control<QPushButton>(w, "Button4")->setEnabled(true);
          },
          "Button4", "^exec sms..proSend_Single_PUSH 'boss','132'",
          "select count(*) from sms.t_push_log where mobile = '132'"}},
        {"recharge",
         {"N17", "FrmUserChong", [](QWidget& w) { chooseKidAnd(w, "rb1"); setText(w, "Edit2", "5"); }, "Button1",
          "^exec pro_Add_amount",
          "select count(*) from t_addamount_log where oper_type = 1 and amount = 5 "
          "and (select balance from T_User where username = 'kid') = 15"}},
        {"deduct",
         {"N17", "FrmUserChong", [](QWidget& w) { chooseKidAnd(w, "rb2"); setText(w, "Edit3", "4"); }, "Button1",
          "^exec pro_Add_amount",
          "select count(*) from t_addamount_log where oper_type = 2 and amount = 4 "
          "and (select balance from T_User where username = 'kid') = 6"}},
        {"add child",
         {"N15", "FrmAddUser", [](QWidget& w) { setText(w, "Edit1", "newkid"); setText(w, "Edit7", "pw"); },
          "Button1", "^exec pro_add_new_user",
          "select count(*) from T_User where username = 'newkid' and father_user = 'boss'"}},
        {"modify child",
         {"N16", "FrmChilduser",
          [](QWidget& w) {
              auto* combo = control<QComboBox>(w, "ComboBox1");
              combo->setFocus();
              QTest::keyClicks(combo, QStringLiteral("kid"));
              setText(w, "Edit6", "0571-99");
          },
          "Button1", "^exec pro_modify_user", "select count(*) from T_User where username = 'kid' and fax = '0571-99'"}},
        {"change password",
         {"N6", "FrmPwd",
          [](QWidget& w) { setText(w, "Edit1", "bb"); setText(w, "Edit2", "nn"); setText(w, "Edit3", "nn"); },
          "Button1", "^update t_user_new set userpsw",
          "select count(*) from T_User_new where username = 'boss' and userpsw = 'nn'"}},
    };
    return all;
}

} // namespace

// Each data row seeds the tables, logs boss in through the relay, opens and fills one writing
// path, then makes the relay lose or hold that path's statement.
class TestLostReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void writingPaths_data();
    void writingPaths();
    void hungServer_data();
    void hungServer();

private:
    // Fresh tables, boss logged in (through the relay) and the path's window open and
    // filled in; null when it did not open.
    QWidget* openFilled(const WritingPath& write);

    // Started once; openFilled reseeds its tables and restarts its program for every row.
    TestPlatform m_platform;
};

void TestLostReplies::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestLostReplies::cleanup()
{
    m_platform.cleanup();
}

QWidget* TestLostReplies::openFilled(const WritingPath& write)
{
    // Both user tables hold boss, and kid is boss's child in T_User. The count queries' expected
    // balances depend on these seeded balances.
    if (!m_platform.exec(
            {"delete from T_User", "delete from T_User_new", "delete from t_addamount_log", "delete from t_importtemp",
             "delete from sms.t_push_log", "delete from t_pid", "insert into t_pid (pid) values (17)",
             "insert into T_User (username, userpsw, is_admin, balance, father_user) values "
             "('boss', 'bb', 1, 100, NULL), ('kid', 'kk', 0, 10, 'boss')",
             "insert into T_User_new (username, userpsw, is_admin, balance, w_time) "
             "values ('boss', 'bb', 1, 100, '2010-01-01 00:00:00.000')"}))
        return nullptr;
    // Set up before the program starts, so its connection goes through the relay.
    m_platform.relay();
    m_platform.startProgram();
    typeLogin(m_platform.program().form2(), "boss", "bb");
    // A failed login leaves the main window hidden; the caller's QVERIFY then fails.
    if (!m_platform.program().form1().isVisible())
        return nullptr;
    m_platform.program().form1().findChild<QAction*>(write.menuItem)->trigger();
    // Only a visible window with the expected object name counts as opened.
    for (QWidget* window : m_platform.program().windows()) {
        if (window->objectName() == QLatin1String(write.window) && window->isVisible()) {
            write.fill(*window);
            return window;
        }
    }
    return nullptr;
}

void TestLostReplies::writingPaths_data()
{
    QTest::addColumn<QString>("path");
    // Holds a Loss value as int.
    QTest::addColumn<int>("loss");
    QTest::addColumn<int>("timesDone");
    QTest::addColumn<QString>("told"); // the start of the last message shown
    const QString done = QStringLiteral("与服务器的连接曾中断,经核对服务器记录: %1已完成。");
    const QString notDone = QStringLiteral("与服务器的连接曾中断,经核对服务器记录: %1未完成,如需要请重新操作。");
    // Used when the program cannot tell whether a send arrived.
    const QString unknown = QStringLiteral("与服务器的连接中断,%1已交给服务器,但没有收到答复,无法确定是否已发送。");
    const int reply = int(Loss::Reply);
    const int request = int(Loss::Request);

    // Both losses give the same "unknown" message for a single send; only the server's count
    // differs, 1 against 0.
    QTest::newRow("single send") << "single send" << reply << 1 << unknown.arg("短信");
    QTest::newRow("single send, never arrived") << "single send" << request << 0 << unknown.arg("短信");
    QTest::newRow("batch") << "batch" << reply << 1
                           << "号码已成功提交!\n提交中连接曾中断,经核对服务器记录,全部3个号码均已提交,每个号码只提交一次。";
    // Even with a lost request, the batch ends staged once, and the message starts with the
    // success text.
    QTest::newRow("batch, never arrived") << "batch" << request << 1 << "号码已成功提交!\n提交中连接曾中断";
    QTest::newRow("WAP push") << "WAP push" << reply << 1 << unknown.arg("WAP PUSH");
    QTest::newRow("WAP batch") << "WAP batch" << reply << 1
                               << "号码发送已中断: 与服务器的连接中断,操作已发出但没有收到答复,无法确定是否已完成,请勿重复操作。";
    QTest::newRow("recharge") << "recharge" << reply << 1 << done.arg("充值");
    QTest::newRow("recharge, never arrived") << "recharge" << request << 0 << notDone.arg("充值");
    // With logins refused, the program cannot check the server's records and says the outcome is
    // unknown.
    QTest::newRow("recharge, server gone")
        << "recharge" << int(Loss::ReplyAndLogins) << 1
        << "与服务器的连接中断,无法确定充值是否已完成。请稍后核对,不要重复操作。";
    QTest::newRow("deduct") << "deduct" << reply << 1 << done.arg("扣帐");
    QTest::newRow("add child") << "add child" << reply << 1 << done.arg("新增子用户");
    QTest::newRow("add child, never arrived") << "add child" << request << 0 << notDone.arg("新增子用户");
    QTest::newRow("modify child") << "modify child" << reply << 1 << done.arg("子用户信息修改");
    QTest::newRow("modify child, never arrived") << "modify child" << request << 0 << notDone.arg("子用户信息修改");
    QTest::newRow("change password") << "change password" << reply << 1 << done.arg("密码修改");
    QTest::newRow("change password, never arrived") << "change password" << request << 0 << notDone.arg("密码修改");
}

void TestLostReplies::writingPaths()
{
    QFETCH(QString, path);
    QFETCH(int, loss);
    QFETCH(int, timesDone);
    QFETCH(QString, told);
    const WritingPath& write = paths().value(path);
    LinkRelay& relay = m_platform.relay();
    QWidget* window = openFilled(write);
    QVERIFY(window);
    // Request cuts the statement before it is sent; the other two modes lose its reply.
    if (loss == int(Loss::Request))
        relay.cutBefore(write.statement);
    else
        relay.loseReplyTo(write.statement);
    if (loss == int(Loss::ReplyAndLogins))
        m_platform.server().setRefuseLogins(true);
    // Clears earlier boxes, so the last box is the click's outcome.
    m_platform.dialogs().reset();
    control<QPushButton>(*window, write.button)->click();

    // Exactly one loss took place in every mode.
    QCOMPARE(relay.lostReplies(), 1);
    // The first column of the first row of the path's count query.
    QCOMPARE(m_platform.engine().query(write.timesDone).value(0).value(0).toInt(), timesDone);
    QVERIFY(!m_platform.dialogs().messages().isEmpty());
    const QString shown = m_platform.dialogs().messages().last().text;
    QVERIFY2(shown.startsWith(told), qPrintable(shown));
}

void TestLostReplies::hungServer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("told"); // the start of the last message shown
    // Empty means the path's own timesDone query is used.
    QTest::addColumn<QString>("timesDone"); // empty: the path's own count
    QTest::newRow("single send") << "single send"
                                 << "与服务器的连接中断,短信已交给服务器,但没有收到答复,无法确定是否已发送。" << "";
    // The batch stops before its completion: its staged rows are counted.
    QTest::newRow("batch") << "batch" << "号码提交已中断"
                           << "select sum(mobile_count) / 3 from t_importtemp where username = 'boss'";
    QTest::newRow("recharge") << "recharge" << "与服务器的连接中断,无法确定充值是否已完成。请稍后核对,不要重复操作。"
                              << "";
}

// The server runs the write and then answers nothing, not even the driver's cancel. With
// a time-out of 2 s the user waits one time-out and a short grace for the cancel, not a
// second time-out for it, and is told the outcome is unknown; the write ran once and was
// not sent again; the next action reconnects and shows the server's figures.
void TestLostReplies::hungServer()
{
    QFETCH(QString, path);
    QFETCH(QString, told);
    QFETCH(QString, timesDone);
    const WritingPath& write = paths().value(path);
    LinkRelay& relay = m_platform.relay();
    QWidget* window = openFilled(write);
    QVERIFY(window);
    db::DatabaseSession& session = m_platform.program().session();
    // All three session objects get 2 s, whichever of them carries the path's write.
    session.ADODs1.setCommandTimeout(2);
    session.adods2.setCommandTimeout(2);
    session.ADOCmd1.setCommandTimeout(2);
    // The relay keeps back every reply to the statement, so the program waits until its time-out.
    relay.holdRepliesTo(write.statement);
    m_platform.dialogs().reset();
    QElapsedTimer clock;
    clock.start();
    // The click blocks until the program has given up, so the elapsed time covers the whole wait.
    control<QPushButton>(*window, write.button)->click();
    const qint64 waited = clock.elapsed();

    qInfo("a hung server held the window for %lld ms (time-out 2000 ms)", qlonglong(waited));
    // At least the 2000 ms time-out, and below 3500 ms: a second time-out for the cancel would
    // reach about 4000 ms.
    QVERIFY2(waited >= 2000 && waited < 3500, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    // The batch row counts staged rows whether or not they completed.
    const QString count = timesDone.isEmpty() ? QString::fromLatin1(write.timesDone) : timesDone;
    QCOMPARE(m_platform.engine().query(count).value(0).value(0).toInt(), 1);
    QVERIFY(!m_platform.dialogs().messages().isEmpty());
    const QString shown = m_platform.dialogs().messages().last().text;
    QVERIFY2(shown.startsWith(told), qPrintable(shown));

    // The relay delivers again before the next action, which must reconnect.
    relay.releaseHeld();
    m_platform.dialogs().reset();
    // N3 opens the account window; its Edit7 balance must equal boss's balance in T_User_new.
    m_platform.program().form1().findChild<QAction*>("N3")->trigger();
    const QString balance = m_platform.program().window<TfrmUserInfo>()->findChild<QLineEdit*>("Edit7")->text();
    // If a box appeared, its text is printed.
    QVERIFY2(m_platform.dialogs().messages().isEmpty(), qPrintable(m_platform.dialogs().messages().first().text));
    QCOMPARE(balance.toDouble(),
             m_platform.engine().query("select balance from T_User_new where username = 'boss'").value(0).value(0)
                 .toDouble());
}

QTEST_MAIN(TestLostReplies)
#include "tst_lostreplies.moc"
