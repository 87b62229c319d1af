// Program start: the seventeen windows, the login window, and dbconfig.ini as the
// program reads it beside the executable.
#include "TestPlatform.h"

#include "FileLocations.h"
#include "LogFolder.h"

#include "Program.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace tavrino;

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsAreCreatedInOrder();
    void loginWindowControls();
    void picturesAreCompiledIn();
    void configIsReadBesideTheExecutable();
    void configIsReadOnce();
    void missingConfigIsReportedAndLoginFailsAtConnect();
    void oneLineConfigGivesAnEmptyDataSource();
    void connectionKeysOnLineTwoAreRefused();
    void installedFilesAreWhereTheLocationsSay();

private:
    // dbconfig.ini beside the program, as the messages name it (with backslashes on Windows).
    QString configPath() const
    {
        // Native separators, so the path equals the one the program's messages print.
        return QDir::toNativeSeparators(QDir(m_platform.applicationDir()).filePath("dbconfig.ini"));
    }

    test::TestPlatform m_platform;
    QString m_startDir;
};

void TestStartup::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
    m_startDir = QDir::currentPath();
}

void TestStartup::init()
{
    // Each test begins with the platform's own config beside the executable, because several tests
    // overwrite or remove that file.
    m_platform.writeConfig(m_platform.configText().toLatin1());
    // alice is put in T_User_new, not T_User, and one notice is left in t_SysTongzhi.
    QVERIFY(m_platform.exec({"delete from T_User_new", "delete from T_User",
                             "insert into T_User_new(username, userpsw, is_admin) values('alice', 'pw1', 0)",
                             "delete from t_SysTongzhi", "insert into t_SysTongzhi(msg) values('notice')"}));
}

void TestStartup::cleanup()
{
    m_platform.cleanup();
    QDir::setCurrent(m_startDir);
}

void TestStartup::windowsAreCreatedInOrder()
{
    const Program& program = m_platform.startProgram();
    // Seventeen windows in creation order: the login window Form2 first, then the main window
    // Form1, then the rest.
    const QList<std::pair<QString, QString>> expected = {
        {"Form2", "tavrino::TForm2"},
        {"Form1", "tavrino::TForm1"},
        {"FrmSy1", "tavrino::TFrmSy1"},
        {"FrmPush1", "tavrino::TFrmPush1"},
        {"Frmsy2", "tavrino::TFrmsy2"},
        {"FrmPush2", "tavrino::TFrmPush2"},
        {"FrmLog", "tavrino::TFrmLog"},
        {"frmUserInfo", "tavrino::TfrmUserInfo"},
        {"FrmPwd", "tavrino::TFrmPwd"},
        {"Frmhaoma", "tavrino::TFrmhaoma"},
        {"FrmAddUser", "tavrino::TFrmAddUser"},
        {"FrmChilduser", "tavrino::TFrmChilduser"},
        {"FrmUserChong", "tavrino::TFrmUserChong"},
        {"FrmCount", "tavrino::TFrmCount"},
        {"FrmAddAmountLog", "tavrino::TFrmAddAmountLog"},
        {"Frmcount2", "tavrino::TFrmcount2"},
        {"frmmo", "tavrino::Tfrmmo"},
    };
    QCOMPARE(program.windows().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QWidget* window = program.windows().at(i);
        QCOMPARE(window->objectName(), expected.at(i).first);
        QCOMPARE(QString::fromLatin1(window->metaObject()->className()), expected.at(i).second);
        QVERIFY(window->isWindow());
        // After start only the first window, the login, is visible.
        QCOMPARE(window->isVisible(), i == 0);
    }
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tavrino平台"));
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

void TestStartup::loginWindowControls()
{
    TForm2& login = m_platform.startProgram().form2();
    QCOMPARE(login.windowTitle(), QStringLiteral("用户登录"));
    // The login window has this exact size.
    QCOMPARE(login.size(), QSize(557, 297));

    auto* edit1 = login.findChild<QLineEdit*>("Edit1");
    auto* edit2 = login.findChild<QLineEdit*>("Edit2");
    auto* button1 = login.findChild<QPushButton*>("Button1");
    auto* button2 = login.findChild<QPushButton*>("Button2");
    QVERIFY(edit1 && edit2 && button1 && button2);
    QCOMPARE(login.findChild<QLabel*>("Label1")->buddy(), edit1);
    QCOMPARE(login.findChild<QLabel*>("Label2")->buddy(), edit2);
    QCOMPARE(login.findChild<QLabel*>("Label3")->text(), QStringLiteral("Tavrino平台"));
    QCOMPARE(login.findChild<QLabel*>("Label5")->text(), QStringLiteral("106 通 道"));
    QCOMPARE(button1->text(), QStringLiteral("确定"));
    QCOMPARE(button2->text(), QStringLiteral("取消"));

    // The user name box has the focus; Tab goes on to Edit2, Button1, Button2.
    login.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    QCOMPARE(QApplication::focusWidget(), edit1);
    // Each Tab must move the focus to the next control in this order.
    for (QWidget* next : std::initializer_list<QWidget*>{edit2, button1, button2}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    QCOMPARE(edit2->echoMode(), QLineEdit::Password);
    // The style must draw the password with '*'.
    QCOMPARE(edit2->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit2), int('*'));

    // Enter presses neither button.
    edit1->setText("alice");
    edit2->setText("pw1");
    // Return in the password box neither logs in nor shows a message: the login window stays
    // visible and no user is set.
    QTest::keyClick(edit2, Qt::Key_Return);
    QVERIFY(login.isVisible());
    QVERIFY(login.currentUser().isEmpty());
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

void TestStartup::picturesAreCompiledIn()
{
    const Program& program = m_platform.startProgram();
    for (const char* name : {"Image1", "Image2"})
        QVERIFY2(!program.form2().findChild<QLabel*>(name)->pixmap().isNull(), name);
    QVERIFY(!program.form1().findChild<QLabel*>("Image2")->pixmap().isNull());
    // The application icon must offer all eight square sizes listed on the next line.
    const QList<QSize> iconSizes = QGuiApplication::windowIcon().availableSizes();
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
        QVERIFY2(iconSizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

void TestStartup::configIsReadBesideTheExecutable()
{
    QTemporaryDir elsewhere;
    QFile decoy(QDir(elsewhere.path()).filePath("dbconfig.ini"));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.write("x\r\ndecoy-host,1\r\n\r\n");
    decoy.close();
    // The test changes the working directory before start, so a lookup relative to it would find
    // the decoy.
    QDir::setCurrent(elsewhere.path());

    const Program& program = m_platform.startProgram();
    QCOMPARE(program.form2().connectionString(),
             QStringLiteral("Provider=SQLOLEDB.1;Password=jzz_eikw@gwea588044;Persist Security Info=True;"
                            "User ID=sms_user;Initial Catalog=pushsms0718;Data Source=127.0.0.1,%1")
                 .arg(m_platform.port()));
    // The program moves the working directory to the executable's folder.
    QCOMPARE(QDir(QDir::currentPath()).canonicalPath(), QDir(m_platform.applicationDir()).canonicalPath());
}

void TestStartup::configIsReadOnce()
{
    Program& program = m_platform.startProgram();
    // Rewriting the config after start has no effect: the login still connects with the address
    // read at start, so the file is read once.
    m_platform.writeConfig("x\r\nchanged-host,1\r\n\r\n");
    test::typeLogin(program.form2(), "alice", "pw1");
    QCOMPARE(program.currentUser(), QStringLiteral("alice"));
    QVERIFY(m_platform.dialogs().messages().isEmpty());
}

void TestStartup::missingConfigIsReportedAndLoginFailsAtConnect()
{
    // No dbconfig.ini remains beside the executable, and none is anywhere else on the list.
    m_platform.removeConfig();
    Program& program = m_platform.startProgram();

    // The message lists every searched path, one per line; here the list is the one path beside
    // the executable.
    const QString expected = QStringLiteral("找不到配置文件 dbconfig.ini。依次查找了:\n%1\n"
                                            "(请在其中一处放一个 dbconfig.ini, 第 2 行为数据库服务器地址)")
                                 .arg(configPath());
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage box = m_platform.dialogs().messages().first();
    QCOMPARE(box.text, expected);
    QCOMPARE(box.caption, QStringLiteral("Tavrino平台"));
    QCOMPARE(box.icon, Dialogs::Stop);
    // The message has a single OK button; the login window stays open with an empty connection
    // string.
    QCOMPARE(box.buttons, Dialogs::Buttons(Dialogs::Ok));
    QVERIFY(program.form2().isVisible());
    QVERIFY(program.form2().connectionString().isEmpty());

    // The records are cleared, so the message the login shows is counted alone.
    m_platform.dialogs().reset();
    test::typeLogin(program.form2(), "alice", "pw1");
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage connectError = m_platform.dialogs().messages().first();
    QCOMPARE(connectError.caption, QStringLiteral("Tavrino平台"));
    QCOMPARE(connectError.icon, Dialogs::Stop);
    // The login repeats the start's message and shows no driver error.
    QCOMPARE(connectError.text, expected); // the same reason at every try
    QVERIFY(program.form2().isVisible());
    QVERIFY(!program.form1().isVisible());
    QVERIFY(program.currentUser().isEmpty());
}

// Read as it stands; the login then says which line of which file is wrong instead of
// trying the driver.
void TestStartup::oneLineConfigGivesAnEmptyDataSource()
{
    m_platform.writeConfig("only one line\r\n");
    Program& program = m_platform.startProgram();
    // Data Source is left empty and nothing is reported at start; the problem is only reported at
    // login.
    QVERIFY(program.form2().connectionString().endsWith(QStringLiteral(";Data Source=")));
    QVERIFY(m_platform.dialogs().messages().isEmpty());

    test::typeLogin(program.form2(), "alice", "pw1");
    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    const ShownMessage box = m_platform.dialogs().messages().first();
    QCOMPARE(box.text, QStringLiteral("配置文件 %1 第 2 行有误: 该行是空的。\n"
                                      "该行应为数据库服务器地址: 主机、主机,端口 或 主机\\实例名 (例如 "
                                      "sqlserver.example.com,1433)")
                           .arg(configPath()));
    QCOMPARE(box.icon, Dialogs::Stop);
    QVERIFY(program.currentUser().isEmpty());
}

// Line 2 cannot slip another login into the connection: the login names the file and the
// line, and does not connect.
void TestStartup::connectionKeysOnLineTwoAreRefused()
{
    m_platform.writeConfig(QByteArray("Tavrino\r\n127.0.0.1,") + QByteArray::number(m_platform.port())
                           + ";UID=sa;PWD=x\r\n(unused)\r\n");
    Program& program = m_platform.startProgram();
    test::typeLogin(program.form2(), "alice", "pw1");

    QCOMPARE(m_platform.dialogs().messages().size(), 1);
    QCOMPARE(m_platform.dialogs().messages().first().text,
             QStringLiteral("配置文件 %1 第 2 行有误: 含有连接字符串的符号 \";\", 该行不能改变登录或增加连接设置。\n"
                            "该行应为数据库服务器地址: 主机、主机,端口 或 主机\\实例名 (例如 sqlserver.example.com,1433)")
                 .arg(configPath()));
    // The connection was never opened, so the refusal comes before the driver is tried.
    QVERIFY(!program.session().ADOCn1.isOpen());
    QVERIFY(program.currentUser().isEmpty());
}

// An installed program reads the first dbconfig.ini of its list and keeps its error log in
// its own log folder, created with its parents.
void TestStartup::installedFilesAreWhereTheLocationsSay()
{
    QTemporaryDir home;
    // The locations are built by hand: an installed program with two config candidates, of which
    // only the second exists, and a log folder of its own.
    FileLocations locations;
    locations.executableDir = m_platform.applicationDir();
    locations.installed = true;
    locations.configFiles = {home.filePath("config/Tavrino/dbconfig.ini"), home.filePath("etc/tavrino/dbconfig.ini")};
    locations.logFolder = home.filePath("data/Tavrino/log");
    QVERIFY(QDir().mkpath(home.filePath("etc/tavrino")));
    QVERIFY(QFile::copy(QDir(m_platform.applicationDir()).filePath("dbconfig.ini"), locations.configFiles[1]));
    // The copy beside the executable is removed, so a start without messages shows the list was
    // searched.
    m_platform.removeConfig(); // nothing beside the executable

    Program& program = m_platform.startProgram(locations);
    QVERIFY(m_platform.dialogs().messages().isEmpty());
    QVERIFY(program.form2().connectionString().endsWith(QStringLiteral("127.0.0.1,%1").arg(m_platform.port())));

    // addErrLog creates data/Tavrino/log with its parents and writes the file errorLogPath names
    // for the clock's date.
    program.addErrLog("kept");
    QVERIFY(QFile::exists(errorLogPath(locations.logFolder, m_platform.clock().now().date())));
    // The platform's default log folder is never created.
    QVERIFY(!QFile::exists(m_platform.logFolder()));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
