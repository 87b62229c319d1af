// The login window against the local platform: the user lookup in both user tables,
// the refusals, and what a failing login leaves behind.
#include "TestPlatform.h"

#include "DatabaseSession.h"
#include "Gbk.h"
#include "LogFolder.h"
#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tavrino;

namespace {

// Returns the whole file, or an empty array when the file cannot be opened, so a log that was
// never written compares as empty instead of stopping the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The statements of the user lookup the server received, in order.
QStringList lookups(test::PlatformControl& server)
{
    // The filter ignores letter case, and "T_User_new" contains "T_User", so lookups in both user
    // tables are kept while statements on other tables, such as the bulletin's, are dropped.
    QStringList texts = server.journalTexts();
    texts.removeIf([](const QString& text) { return !text.contains(QStringLiteral("T_User"), Qt::CaseInsensitive); });
    return texts;
}

} // namespace

// Every test function, and every data row of one, gets the same seeded tables, a removed log and a
// freshly started program from init(). The one platform is started a single time in
// initTestCase().
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void lookupStatements_data();
    void lookupStatements();
    void lookupErrorIsLoggedAndShown_data();
    void lookupErrorIsLoggedAndShown();
    void lookupErrorIsShownWhenTheLogIsNotAFolder();
    void typedNameIsCheckedBeforeConnecting();
    void connectFailureIsShownAndTheUserMayRetry();
    void lookupTimeOutLeavesTheLoginUsable();
    void cancelEndsTheProgram();
    void demoUsersLogIn();

private:
    bool loggedIn();
    QString errorLogOfToday();

    // Shared by all test functions and started once; init() and cleanup() only reset its tables,
    // log and program.
    test::TestPlatform m_platform;
};

void TestLogin::initTestCase()
{
    QString error;
    // The platform's own error text becomes the failure message; if the start fails, QtTest runs
    // none of the test functions.
    QVERIFY2(m_platform.start(&error), qPrintable(error));
}

void TestLogin::init()
{
    QString error;
    // Each row serves a case in the tables below. 'o''brien' stores a single quote. 'pw ' keeps a
    // trailing blank. 'both' sits in both tables with different passwords. is_admin 2 is neither 0
    // nor 1. The NULL password makes the lookup fail. The deletes come first, so each row starts
    // from the same contents.
    QVERIFY2(m_platform.exec({"delete from T_User_new", "delete from T_User", "delete from t_SysTongzhi",
                              "insert into t_SysTongzhi(msg) values('notice')",
                              "insert into T_User_new(username, userpsw, is_admin) values"
                              " ('alice', 'pw1', 0), ('Admin1', 'Secret', 1), ('o''brien', 'q', 0),"
                              " ('padded', 'pw ', 0), ('both', 'newpw', 0), ('two', 'x', 2), ('nopass', NULL, 0)",
                              "insert into T_User(username, userpsw, is_admin, father_user) values"
                              " ('bob', 'bpw', 0, 'Admin1'), ('boss', 'bb', 1, NULL), ('both', 'oldpw', 0, NULL)"},
                             &error),
             qPrintable(error));
    // Both the folder and a plain file of the same name are removed; the not-a-folder test leaves
    // such a file, and the logging test needs the folder to be missing.
    QDir(m_platform.logFolder()).removeRecursively();
    QFile::remove(m_platform.logFolder());
    // The program starts before the journal is cleared, so the later journal checks see only what
    // the login sends.
    m_platform.startProgram();
    m_platform.server().clearJournal();
}

void TestLogin::cleanup()
{
    m_platform.cleanup();
}

// All three must hold: the main window is shown, the login window is hidden, and a current user is
// set.
bool TestLogin::loggedIn()
{
    Program& program = m_platform.program();
    return program.form1().isVisible() && !program.form2().isVisible() && !program.currentUser().isEmpty();
}

QString TestLogin::errorLogOfToday()
{
    // Uses the platform's clock, not the system's, so a time set by a test picks the file name.
    return errorLogPath(m_platform.logFolder(), m_platform.clock().now().date());
}

void TestLogin::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    // A refusal is one box; rows that log in expect no box at all.
    QTest::addColumn<QString>("refusal"); // the box shown, or empty
    QTest::addColumn<QString>("user");    // CurrentUser after the login, or empty
    QTest::addColumn<bool>("adminMenu");
    // adminMenu is whether N14 is visible; timer is whether Timer3 is running after the login.
    QTest::addColumn<bool>("timer");

    const QString emptyName = QStringLiteral("对不起,用户名不能为空!");
    const QString emptyPassword = QStringLiteral("对不起,密码不能为空!");
    const QString unknown = QStringLiteral("对不起,用户名不存在!");
    const QString wrong = QStringLiteral("对不起,密码错误,请重新输入");

    QTest::newRow("T_User_new user") << "alice" << "pw1" << "" << "alice" << false << false;
    QTest::newRow("T_User_new administrator") << "Admin1" << "Secret" << "" << "Admin1" << true << false;
    // In these rows only users found in T_User start Timer3; logins found in T_User_new leave it
    // stopped.
    QTest::newRow("T_User user") << "bob" << "bpw" << "" << "bob" << false << true;
    QTest::newRow("T_User administrator") << "boss" << "bb" << "" << "boss" << true << true;
    // Only is_admin 1 shows the administrator menu; 2 does not.
    QTest::newRow("is_admin 2") << "two" << "x" << "" << "two" << false << false;
    // Blanks and tabs around both fields are trimmed before the lookup.
    QTest::newRow("blanks around both") << " \talice  " << "  pw1\t" << "" << "alice" << false << false;
    // The name matches regardless of letter case, but CurrentUser takes the stored spelling
    // "alice", not the typed "ALICE".
    QTest::newRow("name in other letter case") << "ALICE" << "pw1" << "" << "alice" << false << false;
    QTest::newRow("quote in the name") << "o'brien" << "q" << "" << "o'brien" << false << false;
    // 'both' is found in T_User_new first, so that row's password decides; the row "T_User
    // password ignored" is the other half of this case.
    QTest::newRow("T_User_new row decides") << "both" << "newpw" << "" << "both" << false << false;

    // Passwords compare exactly, with letter case.
    QTest::newRow("password in other letter case") << "alice" << "PW1" << wrong << "" << false << false;
    // The typed password is trimmed, as the blanks row shows, so the typed "pw " becomes "pw" and
    // no longer equals the stored "pw ".
    QTest::newRow("stored trailing blank") << "padded" << "pw " << wrong << "" << false << false;
    QTest::newRow("T_User password ignored") << "both" << "oldpw" << wrong << "" << false << false;
    QTest::newRow("unknown name") << "nobody" << "x" << unknown << "" << false << false;
    QTest::newRow("empty name") << "" << "x" << emptyName << "" << false << false;
    QTest::newRow("blank name") << " \t " << "x" << emptyName << "" << false << false;
    // The name is checked first, so an empty name and an empty password give only the name
    // refusal.
    QTest::newRow("both empty") << "" << "" << emptyName << "" << false << false;
    // A password of blanks counts as empty.
    QTest::newRow("blank password") << "alice" << "  " << emptyPassword << "" << false << false;
}

void TestLogin::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    QFETCH(QString, user);
    QFETCH(bool, adminMenu);
    QFETCH(bool, timer);

    Program& program = m_platform.program();
    test::typeLogin(program.form2(), name, password);

    // A reference to the recorded boxes; each refusal must be exactly one box with the question
    // icon and only an OK button.
    const QList<ShownMessage>& shown = m_platform.dialogs().messages();
    if (refusal.isEmpty()) {
        QCOMPARE(shown.size(), 0);
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, refusal);
        QCOMPARE(shown.first().caption, QStringLiteral("提示"));
        QCOMPARE(shown.first().icon, Dialogs::Question);
        QCOMPARE(shown.first().buttons, Dialogs::Buttons(Dialogs::Ok));
    }

    QCOMPARE(loggedIn(), !user.isEmpty());
    QCOMPARE(program.currentUser(), user);
    QCOMPARE(program.form1().findChild<QAction*>("N14")->isVisible(), adminMenu);
    QCOMPARE(program.form1().findChild<QTimer*>("Timer3")->isActive(), timer);
    // The lookup's dataset is closed after every outcome, accepted or refused.
    QVERIFY(!program.session().ADODs1.isActive());
    if (user.isEmpty()) {
        // A refused login leaves the typed texts in place.
        QCOMPARE(program.form2().findChild<QLineEdit*>("Edit1")->text(), name);
        QCOMPARE(program.form2().findChild<QLineEdit*>("Edit2")->text(), password);
    }
    // An empty name or password is refused before any statement reaches the server; the journal
    // was cleared in init().
    if (refusal == QStringLiteral("对不起,用户名不能为空!") || refusal == QStringLiteral("对不起,密码不能为空!"))
        QVERIFY(m_platform.server().journalTexts().isEmpty());
}

void TestLogin::lookupStatements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("statements");

    // The quote is doubled in the statement. The user is found in T_User_new, so T_User is never
    // queried.
    QTest::newRow("found in T_User_new")
        << "o'brien" << "q" << QStringList{"select * from T_User_new where username='o''brien'"};
    // When the name is missing from T_User_new, the same select is run on T_User next.
    QTest::newRow("found in T_User") << "bob" << "bpw"
                                     << QStringList{"select * from T_User_new where username='bob'",
                                                    "select * from T_User where username='bob'"};
}

void TestLogin::lookupStatements()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QStringList, statements);

    test::typeLogin(m_platform.program().form2(), name, password);
    QVERIFY(loggedIn());
    QCOMPARE(lookups(m_platform.server()), statements);
}

void TestLogin::lookupErrorIsLoggedAndShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("failQuery");
    QTest::addColumn<QString>("error");

    // Reading the NULL password as text fails with the conversion error; no query is made to fail
    // in this row.
    QTest::newRow("null password column")
        << "nopass" << false << "Could not convert variant of type (Null) into type (String)";
    // The first query of the lookup, on T_User_new, is made to fail with server error 208 and this
    // text.
    QTest::newRow("failing query") << "alice" << true << "Invalid object name 'T_User_new'.";
}

// The login logs the error (creating the missing log folder) and shows it as well.
void TestLogin::lookupErrorIsLoggedAndShown()
{
    QFETCH(QString, name);
    QFETCH(bool, failQuery);
    QFETCH(QString, error);

    if (failQuery)
        m_platform.server().failNext(QStringLiteral("T_User_new"), 208, error);
    // A fixed clock makes both the log file's name and the time stamp at the start of its first
    // line known in advance.
    m_platform.clock().setNow(QDateTime(QDate(2026, 5, 6), QTime(21, 7, 3)));
    test::typeLogin(m_platform.program().form2(), name, QStringLiteral("x"));

    QVERIFY(!loggedIn());
    QVERIFY(!m_platform.program().session().ADODs1.isActive());
    const QByteArray log = readFile(errorLogOfToday());
    // A log line is the time stamp, ": ", the text, and a CRLF ending.
    QVERIFY2(log.startsWith("2026-05-06 21:07:03: ") && log.endsWith("\r\n"), log.constData());
    // The log is written in GBK, so it is decoded before searching for the error.
    QVERIFY2(gbk::decode(log).contains(error), log.constData());

    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage& box = m_platform.dialogs().messages().first();
    QVERIFY2(box.text.contains(error), qPrintable(box.text));
    // Errors use this caption and the stop icon, unlike refusals, which use the question icon.
    QCOMPARE(box.caption, QStringLiteral("Tavrino平台"));
    QCOMPARE(box.icon, Dialogs::Stop);
}

// "log" is a file: the lookup's error is still shown, with the reason it was not logged,
// and the file keeps its content.
void TestLogin::lookupErrorIsShownWhenTheLogIsNotAFolder()
{
    // A plain file at the log folder's path stops the folder from being created; init() removes it
    // before the next test.
    const QString log = m_platform.logFolder();
    QFile blocker(log);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    m_platform.server().failNext(QStringLiteral("T_User_new"), 208, QStringLiteral("Invalid object name 'T_User_new'."));
    test::typeLogin(m_platform.program().form2(), QStringLiteral("alice"), QStringLiteral("pw1"));

    QVERIFY(!loggedIn());
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const QString text = m_platform.dialogs().messages().first().text;
    // The database error comes first, then the note that it could not be logged.
    QVERIFY2(text.indexOf(QStringLiteral("Invalid object name 'T_User_new'.")) >= 0
                 && text.indexOf(QStringLiteral("Invalid object name")) < text.indexOf(QStringLiteral("此错误")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("此错误未能写入错误日志")), qPrintable(text));
    // The path appears in native separators, followed by the note that it is a file, not a folder.
    QVERIFY2(text.contains(QDir::toNativeSeparators(log) + QStringLiteral(" 是一个文件,不是文件夹")), qPrintable(text));
    // The log attempt must not overwrite or append to the file that is in the way.
    QCOMPARE(readFile(log), QByteArray("not a folder"));
}

// A name the server could not compare as typed is refused before the connection opens.
void TestLogin::typedNameIsCheckedBeforeConnecting()
{
    // U+20A9 is a character the message says cannot be stored, so the name is refused before the
    // connection opens.
    test::typeLogin(m_platform.program().form2(), QString::fromUtf8("ali\u20A9ce"), QStringLiteral("pw1"));
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().text,
             QString::fromUtf8("“用户名”中有无法保存的字符“\u20A9”(U+20A9),请删除或改用其他字符。"));
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Question);
    // The connection stays closed and the server receives no statement.
    QVERIFY(!m_platform.program().session().ADOCn1.isOpen());
    QVERIFY(m_platform.server().journalTexts().isEmpty());
    QVERIFY(!loggedIn());
}

void TestLogin::connectFailureIsShownAndTheUserMayRetry()
{
    // The server refuses the connection. This is shown as a stop box and, as the next check shows,
    // not written to the error log.
    m_platform.server().setRefuseLogins(true);
    TForm2& login = m_platform.program().form2();
    test::typeLogin(login, QStringLiteral("alice"), QStringLiteral("pw1"));

    QVERIFY(!loggedIn());
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    QCOMPARE(m_platform.dialogs().messages().first().caption, QStringLiteral("Tavrino平台"));
    QVERIFY(!QFile::exists(errorLogOfToday()));

    m_platform.server().setRefuseLogins(false);
    // The same login window is used again, so a failed connect leaves it ready for another
    // attempt.
    test::typeLogin(login, QStringLiteral("alice"), QStringLiteral("pw1"));
    QVERIFY(loggedIn());
}

void TestLogin::lookupTimeOutLeavesTheLoginUsable()
{
    Program& program = m_platform.program();
    // A 1 s command time-out against a 4 s delay on T_User_new makes the lookup time out, which is
    // both shown and logged.
    program.session().ADODs1.setCommandTimeout(1);
    m_platform.server().delayStatements(QStringLiteral("T_User_new"), std::chrono::seconds(4));
    test::typeLogin(program.form2(), QStringLiteral("alice"), QStringLiteral("pw1"));

    QVERIFY(!loggedIn());
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().icon, Dialogs::Stop);
    QVERIFY(!readFile(errorLogOfToday()).isEmpty());

    // With the delay removed, the same program logs in; the time-out left the session usable.
    m_platform.server().delayStatements(QStringLiteral("T_User_new"), std::chrono::milliseconds(0));
    test::typeLogin(program.form2(), QStringLiteral("alice"), QStringLiteral("pw1"));
    QVERIFY(loggedIn());
}

void TestLogin::cancelEndsTheProgram()
{
    Program& program = m_platform.program();
    // Counts emissions of programEnded, so the test can check that cancelling ends the program
    // exactly once.
    QSignalSpy ended(&program.form2(), &TForm2::programEnded);
    // A wrong password leaves the connection open and the login window shown.
    test::typeLogin(program.form2(), QStringLiteral("alice"), QStringLiteral("wrong"));
    QVERIFY(program.session().ADOCn1.isOpen());

    // This clears the wrong-password box, so the last check sees only what Button2 shows.
    m_platform.dialogs().reset();
    // Button2 ends the program without asking: the connection is closed and the login window is
    // hidden.
    program.form2().findChild<QPushButton*>("Button2")->click();
    QCOMPARE(ended.size(), 1);
    QVERIFY(!program.session().ADOCn1.isOpen());
    QVERIFY(!program.form2().isVisible());
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

// The demo accounts of the local server, as the README lists them.
void TestLogin::demoUsersLogIn()
{
    // A second platform constructed with true, with its own port, serving the demo accounts.
    test::TestPlatform demo(true);
    QString error;
    QVERIFY2(demo.start(&error), qPrintable(error));
    // Points the program's configuration at the second platform's port; the last line restores it
    // for the later tests.
    m_platform.writeConfig(QStringLiteral("demo\r\n127.0.0.1,%1\r\n\r\n").arg(demo.port()).toLatin1());

    const QList<std::pair<QString, bool>> users = {{"demo_admin", true}, {"demo_user", false}, {"demo_new", false}};
    for (const auto& [name, admin] : users) {
        // A fresh program for each account, so every login starts from the login window.
        Program& program = m_platform.startProgram();
        test::typeLogin(program.form2(), name, QStringLiteral("Demo@2026"));
        QVERIFY2(loggedIn(), qPrintable(name));
        QCOMPARE(program.currentUser(), name);
        QCOMPARE(program.form1().findChild<QAction*>("N14")->isVisible(), admin);
    }
    // Checked once, after all three logins.
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    // The program ends before the configuration is restored.
    m_platform.endProgram();
    m_platform.writeConfig(m_platform.configText().toLatin1());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
