// Rules of the application shell that need no window: the configuration file, the
// connection string, the error text, the error log, trimming, the dialog seam and the
// handler guard.
#include "DatabaseSession.h"
#include "DbConfig.h"
#include "DbError.h"
#include "DialogHook.h"
#include "FileLocations.h"
#include "Gbk.h"
#include "Guard.h"
#include "LogFolder.h"
#include "Text.h"
#include "TypedValues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tavrino;

namespace {

// An unreadable or missing file gives empty bytes, so it compares unequal to any expected log
// entry.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open counts as a test failure through QVERIFY, which returns only from this helper.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Dialogs raised by the code under test go to m_dialogs, which records each box and hands out
// queued answers in place of a screen.
class TestAppCore : public QObject
{
    Q_OBJECT

private slots:
    // Resetting after each test drops recorded boxes and queued answers, so counts such as
    // messages().size() start from zero in every test.
    void cleanup() { m_dialogs.reset(); }

    void serverAddressFromConfig_data();
    void serverAddressFromConfig();
    void configIsReadFromTheFirstFileFound_data();
    void configIsReadFromTheFirstFileFound();
    void missingConfigNamesEveryFileLookedAt();
    void unreadableConfigNamesTheFile();
    void serverAddressProblem_data();
    void serverAddressProblem();
    void serverAddressErrorNamesFileLineAndExpectation();
    void fileLocations_data();
    void fileLocations();
    void systemFoldersFollowTheUsersFolders();
    void windowsKeepsFilesBesideAWritableProgram();

    void connectionString_data();
    void connectionString();
    void connectionStringReachesTheDriverSettings();

    void generalErrorText_data();
    void generalErrorText();
    void typedValueFault_data();
    void typedValueFault();
    void typedValuesPassShowsTheFirstFault();
    void trimBlanks_data();
    void trimBlanks();

    void errorLogEntry_data();
    void errorLogEntry();
    void errorLogAppendsPerDay();
    void errorLogCreatesTheMissingFolder();
    void errorLogFailureIsRaised();

    void hookRecordsAndAnswersInOrder();
    void unansweredBoxGetsItsDefault_data();
    void unansweredBoxGetsItsDefault();
    void promptAndPlainCaptions();
    void fileDialogAnswers();

    void guardShowsTheGeneralError_data();
    void guardShowsTheGeneralError();
    void guardLetsAHandlerFinish();

private:
    DialogHook m_dialogs;
};

// The address is the second line, taken verbatim with its blanks and ended by CR LF, LF or the end
// of the data. Fewer than two lines give an empty address.
void TestAppCore::serverAddressFromConfig_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("address");

    QTest::newRow("three lines") << QByteArray("x\r\n127.0.0.1,1433\r\nz\r\n") << "127.0.0.1,1433";
    // Lines after the second are never read; only the second counts.
    QTest::newRow("fourth line ignored") << QByteArray("x\r\nsrv\r\nz\r\nother\r\n") << "srv";
    QTest::newRow("one line") << QByteArray("x\r\n") << "";
    QTest::newRow("one line, no line end") << QByteArray("x") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("two lines, no line end") << QByteArray("x\r\nsrv") << "srv";
    QTest::newRow("trailing blanks kept") << QByteArray("x\r\nsrv  \r\nz\r\n") << "srv  ";
    QTest::newRow("leading blanks kept") << QByteArray("x\r\n  srv\r\n") << "  srv";
    QTest::newRow("LF line ends") << QByteArray("x\nsrv\nz\n") << "srv";
    // An empty second line gives an empty address even though the third line has text, so the
    // address is not looked for anywhere else.
    QTest::newRow("empty second line") << QByteArray("x\r\n\r\nsrv\r\n") << "";
    QTest::newRow("named instance") << QByteArray("x\r\nhost\\SQLEXPRESS\r\n") << "host\\SQLEXPRESS";
    // The file holds GBK bytes, and the address comes back decoded to text.
    QTest::newRow("GBK text") << gbk::encode(QStringLiteral("库\r\n服务器\r\n")) << QStringLiteral("服务器");
}

void TestAppCore::serverAddressFromConfig()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, address);
    QCOMPARE(tavrino::serverAddressFromConfig(content), address);
}

// Which of the candidate files is read: the first that exists.
void TestAppCore::configIsReadFromTheFirstFileFound_data()
{
    QTest::addColumn<bool>("firstExists");
    QTest::addColumn<bool>("secondExists");
    QTest::addColumn<QString>("address");

    QTest::newRow("both") << true << true << "user-host";
    QTest::newRow("only the second") << false << true << "system-host";
    QTest::newRow("only the first") << true << false << "user-host";
}

// Each candidate gets its own temporary folder. The list order decides which file is read: the
// first that exists.
void TestAppCore::configIsReadFromTheFirstFileFound()
{
    QFETCH(bool, firstExists);
    QFETCH(bool, secondExists);
    QFETCH(QString, address);

    QTemporaryDir userDir;
    QTemporaryDir systemDir;
    const QStringList files = {QDir(userDir.path()).filePath("dbconfig.ini"),
                               QDir(systemDir.path()).filePath("dbconfig.ini")};
    if (firstExists)
        writeFile(files[0], "a\r\nuser-host\r\n");
    if (secondExists)
        writeFile(files[1], "a\r\nsystem-host\r\n");
    const QString previous = QDir::currentPath();
    // If the lookup were relative to the current directory, the "both" row would read system-host;
    // it must still read user-host.
    QDir::setCurrent(systemDir.path()); // the current directory plays no part
    const DbConfig config = readDbConfig(files);
    QDir::setCurrent(previous);
    QCOMPARE(config.serverAddress, address);
    // config.file names the file that was actually read: index 0 for user-host, otherwise index 1.
    QCOMPARE(config.file, files[address == "user-host" ? 0 : 1]);
}

// Neither file nor its folder exists. The error lists every candidate, in order and in native
// separators.
void TestAppCore::missingConfigNamesEveryFileLookedAt()
{
    QTemporaryDir dir;
    const QStringList files = {QDir(dir.path()).filePath("user/dbconfig.ini"), QDir(dir.path()).filePath("etc/dbconfig.ini")};
    try {
        readDbConfig(files);
        QFAIL("a missing dbconfig.ini was read");
    } catch (const ConfigError& error) {
        QCOMPARE(error.text(), QStringLiteral("找不到配置文件 dbconfig.ini。依次查找了:\n%1\n%2\n"
                                              "(请在其中一处放一个 dbconfig.ini, 第 2 行为数据库服务器地址)")
                                   .arg(QDir::toNativeSeparators(files[0]), QDir::toNativeSeparators(files[1])));
    }
}

// A folder where the file belongs cannot be read as the file (this holds for root too).
void TestAppCore::unreadableConfigNamesTheFile()
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("dbconfig.ini");
    QVERIFY(QDir(dir.path()).mkdir("dbconfig.ini"));
    try {
        readDbConfig({file});
        QFAIL("an unreadable dbconfig.ini was read");
    } catch (const ConfigError& error) {
        // Only the prefix is compared, because the reason after it comes from the system.
        QVERIFY2(error.text().startsWith(QStringLiteral("无法读取配置文件 %1: ").arg(QDir::toNativeSeparators(file))), qPrintable(error.text()));
    }
}

// Rows with an empty problem must pass. Every other row expects that exact text.
void TestAppCore::serverAddressProblem_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("problem"); // empty: a usable address

    QTest::newRow("host") << "sqlserver.example.com" << "";
    QTest::newRow("host and port") << "127.0.0.1,1433" << "";
    // Blanks around host and port are accepted by this check, although serverAddressFromConfig
    // keeps them verbatim.
    QTest::newRow("blanks around the parts") << " srv , 1433 " << "";
    QTest::newRow("named instance") << "db\\SQLEXPRESS" << "";
    QTest::newRow("highest port") << "srv,65535" << "";
    QTest::newRow("empty") << "" << QStringLiteral("该行是空的");
    QTest::newRow("only blanks") << "   " << QStringLiteral("该行是空的");
    QTest::newRow("no host before the port") << ",1433" << QStringLiteral("缺少主机名");
    QTest::newRow("no host before the instance") << "\\SQLEXPRESS" << QStringLiteral("缺少主机名");
    // The port must parse as an integer from 1 to 65535. A non-numeric, empty, 0 or 65536 port
    // fails, and its text is echoed in quotes.
    QTest::newRow("port not a number") << "srv,abc" << QStringLiteral("端口 \"abc\" 不是 1 到 65535 之间的整数");
    QTest::newRow("port missing") << "srv," << QStringLiteral("端口 \"\" 不是 1 到 65535 之间的整数");
    QTest::newRow("port zero") << "srv,0" << QStringLiteral("端口 \"0\" 不是 1 到 65535 之间的整数");
    QTest::newRow("port too high") << "srv,65536" << QStringLiteral("端口 \"65536\" 不是 1 到 65535 之间的整数");
    QTest::newRow("no instance") << "srv\\" << QStringLiteral("反斜杠后缺少实例名");
    // ';' and '=' are refused because the line is spliced into a connection string and could add
    // keys to it. In "srv;UID=sa;PWD=x" the ';' is the one reported.
    const QString semicolon = QStringLiteral("含有连接字符串的符号 \";\", 该行不能改变登录或增加连接设置");
    const QString equals = QStringLiteral("含有连接字符串的符号 \"=\", 该行不能改变登录或增加连接设置");
    QTest::newRow("another login added") << "srv;UID=sa;PWD=x" << semicolon;
    QTest::newRow("keys after the port") << "srv,1433;Encrypt=no" << semicolon;
    QTest::newRow("a key alone") << "Server=srv" << equals;
}

void TestAppCore::serverAddressProblem()
{
    QFETCH(QString, address);
    QFETCH(QString, problem);
    QCOMPARE(tavrino::serverAddressProblem(address).value_or(QString()), problem);
}

void TestAppCore::serverAddressErrorNamesFileLineAndExpectation()
{
    QCOMPARE(serverAddressError({"/etc/tavrino/dbconfig.ini", "srv,x"}).value_or(QString()),
             QStringLiteral("配置文件 %1 第 2 行有误: 端口 \"x\" 不是 1 到 65535 之间的整数。\n"
                            "该行应为数据库服务器地址: 主机、主机,端口 或 主机\\实例名 (例如 sqlserver.example.com,1433)")
                 .arg(QDir::toNativeSeparators(QStringLiteral("/etc/tavrino/dbconfig.ini"))));
    QVERIFY(!serverAddressError({"/etc/tavrino/dbconfig.ini", "srv,1433"}));
}

// Installed (below /usr or /opt, or in a folder the program cannot write to): the user's
// files, then the system's; anywhere else: beside the executable.
void TestAppCore::fileLocations_data()
{
    // Rows pair an executable folder and its writability with the expected form (installed or
    // not), the config files in lookup order and the log folder.
    QTest::addColumn<QString>("executableDir");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("configFiles");
    QTest::addColumn<QString>("logFolder");

    // Installed form: the user's config first, then the system's, with the log in the user's data
    // folder.
    const QStringList installedConfig = {"/home/u/.config/Tavrino/dbconfig.ini", "/etc/tavrino/dbconfig.ini"};
    const QString installedLog = "/home/u/.local/share/Tavrino/log";
    QTest::newRow("/usr/bin") << "/usr/bin" << true << true << installedConfig << installedLog;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true << true << installedConfig << installedLog;
    QTest::newRow("/opt") << "/opt/tavrino/bin" << true << true << installedConfig << installedLog;
    // "/usr/lib/../bin/" is cleaned to "/usr/bin" first, so it counts as installed.
    // fileLocations() also checks that executableDir comes back cleaned.
    QTest::newRow("not clean") << "/usr/lib/../bin/" << true << true << installedConfig << installedLog;
    QTest::newRow("build folder") << "/home/u/src/tavrino/build/app" << true << false
                                  << QStringList{"/home/u/src/tavrino/build/app/dbconfig.ini"}
                                  << "/home/u/src/tavrino/build/app/log";
    // Install roots match whole path components only, so "/usrlocal" and "/optional" are not below
    // "/usr" or "/opt".
    QTest::newRow("a name that starts like /usr") << "/usrlocal/bin" << true << false
                                                  << QStringList{"/usrlocal/bin/dbconfig.ini"} << "/usrlocal/bin/log";
    QTest::newRow("/optional") << "/optional/tavrino" << true << false << QStringList{"/optional/tavrino/dbconfig.ini"}
                               << "/optional/tavrino/log";
    // Only the start of the path counts: a "usr/bin" deeper down is not below an install root.
    QTest::newRow("unpacked below /tmp") << "/tmp/x/usr/bin" << true << false << QStringList{"/tmp/x/usr/bin/dbconfig.ini"}
                                         << "/tmp/x/usr/bin/log";
    // A folder the program cannot write to is treated as installed even outside the install roots.
    QTest::newRow("folder not writable") << "/home/u/portable" << false << true << installedConfig << installedLog;
    QTest::newRow("Windows install, writable") << "C:/Program Files/Tavrino" << true << false
                                               << QStringList{"C:/Program Files/Tavrino/dbconfig.ini"}
                                               << "C:/Program Files/Tavrino/log";
}

void TestAppCore::fileLocations()
{
    QFETCH(QString, executableDir);
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QStringList, configFiles);
    QFETCH(QString, logFolder);

    // Fixed folders keep the results independent of this machine. The last field is the writable
    // flag from the row.
    const StandardFolders folders{{"/usr", "/opt"}, "/home/u/.config/Tavrino", "/etc/tavrino",
                                  "/home/u/.local/share/Tavrino", writable};
    const FileLocations locations = tavrino::fileLocations(executableDir, folders);
    QCOMPARE(locations.installed, installed);
    QCOMPARE(locations.configFiles, configFiles);
    QCOMPARE(locations.logFolder, logFolder);
    QCOMPARE(locations.executableDir, QDir::cleanPath(executableDir));
}

// This machine's folders follow the user's XDG folders.
void TestAppCore::systemFoldersFollowTheUsersFolders()
{
#ifdef Q_OS_WIN
    QSKIP("XDG folders are Linux's");
#endif
    QTemporaryDir home;
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    // Both variables are restored before any check, so a failed comparison cannot carry them into
    // later tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("cfg")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    const FileLocations locations = tavrino::fileLocations("/usr/bin");
    qputenv("XDG_CONFIG_HOME", config);
    qputenv("XDG_DATA_HOME", data);
    QVERIFY(locations.installed);
    QCOMPARE(locations.configFiles, QStringList({home.filePath("cfg/Tavrino/dbconfig.ini"), "/etc/tavrino/dbconfig.ini"}));
    QCOMPARE(locations.logFolder, home.filePath("data/Tavrino/log"));
}

// Windows has no install roots: a program folder that takes files (an unpacked zip, or the
// installer's folder with its writable log folder) keeps everything beside the program; the
// installed form would read the user's dbconfig.ini, then the one beside the program.
void TestAppCore::windowsKeepsFilesBesideAWritableProgram()
{
#ifndef Q_OS_WIN
    QSKIP("Windows' folders");
#endif
    // On Windows, systemFolders gives no install roots, so only writability could make the form
    // installed.
    QTemporaryDir program;
    const StandardFolders folders = systemFolders(program.path());
    QVERIFY(folders.installRoots.isEmpty());
    QVERIFY(folders.executableDirWritable);
    // The system config folder is the program folder itself.
    QCOMPARE(folders.systemConfig, QDir::cleanPath(program.path()));
    QVERIFY2(folders.userConfig.endsWith(QStringLiteral("/Tavrino")), qPrintable(folders.userConfig));
    const FileLocations locations = tavrino::fileLocations(program.path());
    QVERIFY(!locations.installed);
    QCOMPARE(locations.configFiles, QStringList{program.filePath(QStringLiteral("dbconfig.ini"))});
    QCOMPARE(locations.logFolder, program.filePath(QStringLiteral("log")));
}

// The connection string is a fixed head with the address appended as Data Source. The address is
// not checked here: empty text and trailing blanks pass through unchanged.
void TestAppCore::connectionString_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");

    const QString head = QStringLiteral("Provider=SQLOLEDB.1;Password=jzz_eikw@gwea588044;Persist Security Info=True;"
                                        "User ID=sms_user;Initial Catalog=pushsms0718;Data Source=");
    QTest::newRow("host and port") << "127.0.0.1,1433" << head + "127.0.0.1,1433";
    QTest::newRow("empty address") << "" << head;
    QTest::newRow("trailing blanks") << "srv  " << head + "srv  ";
    QTest::newRow("named instance") << "db\\SQLEXPRESS" << head + "db\\SQLEXPRESS";
}

void TestAppCore::connectionString()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(tavrino::connectionString(builtInPassword(), builtInLoginName(), address), expected);
}

// The built string is parsed back to check that the driver splits host and port at the comma and
// receives the built-in database and login.
void TestAppCore::connectionStringReachesTheDriverSettings()
{
    const db::ConnectionSettings settings = db::parseConnectionString(
        tavrino::connectionString(builtInPassword(), builtInLoginName(), QStringLiteral("127.0.0.1,14330")));
    QCOMPARE(settings.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.port, 14330);
    QCOMPARE(settings.database, QStringLiteral("pushsms0718"));
    QCOMPARE(settings.user, QStringLiteral("sms_user"));
    QCOMPARE(settings.password, QStringLiteral("jzz_eikw@gwea588044"));
}

// A dot is appended when the text ends in a letter, a digit or a Chinese character. Text ending in
// punctuation or a blank is kept as is. The slash and hyphen rows mark where the appended-dot
// range starts and ends.
void TestAppCore::generalErrorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter") << "File not found" << "File not found.";
    QTest::newRow("digit") << "error 18456" << "error 18456.";
    QTest::newRow("Chinese") << QStringLiteral("连接失败") << QStringLiteral("连接失败.");
    QTest::newRow("slash sorts after") << "a/" << "a/.";
    QTest::newRow("already a dot") << "Done." << "Done.";
    QTest::newRow("exclamation") << "Stop!" << "Stop!";
    QTest::newRow("closing parenthesis") << "type (String)" << "type (String)";
    QTest::newRow("hyphen sorts before") << "a-" << "a-";
    QTest::newRow("blank at the end") << "text " << "text ";
    // Empty text stays empty rather than becoming a lone dot.
    QTest::newRow("empty") << "" << "";
}

void TestAppCore::generalErrorText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(tavrino::generalErrorText(text), shown);
}

// Each row gives a field's text and whether it may hold several lines. The expected message is
// empty when the text can be stored.
void TestAppCore::typedValueFault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("severalLines");
    QTest::addColumn<QString>("fault");

    const QString nul(QChar(0));
    QTest::newRow("GBK text") << QString::fromUtf8("【签名】欢迎 ok? 123") << false << "";
    QTest::newRow("empty") << "" << false << "";
    // The euro sign is in code page 936, so it passes even though it is outside ASCII.
    QTest::newRow("euro sign of code page 936") << QString::fromUtf8("5€") << false << "";
    QTest::newRow("line breaks where allowed") << "a\r\nb\nc\rd" << true << "";
    // In a QString an emoji is a surrogate pair; the message shows the whole character and its
    // code point U+1F600, not the two halves.
    QTest::newRow("emoji, pair whole") << QString::fromUtf8("好😀a")
                                       << false << QString::fromUtf8("“字段”中有无法保存的字符“😀”(U+1F600),请删除或改用其他字符。");
    QTest::newRow("outside GBK") << QString::fromUtf8("ab\u20A9c") << false
                                 << QString::fromUtf8("“字段”中有无法保存的字符“\u20A9”(U+20A9),请删除或改用其他字符。");
    // A lone high surrogate is reported by its own code unit, U+D800.
    QTest::newRow("lone surrogate") << QString("a") + QChar(0xD800) << false
                                    << QString("“字段”中有无法保存的字符“") + QChar(0xD800) + "”(U+D800),请删除或改用其他字符。";
    QTest::newRow("NUL") << "a" + nul << false << "“字段”中有控制字符(U+0000),请删除后再试。";
    // A tab is a control character even in a multi-line field; there only CR and LF are allowed.
    QTest::newRow("tab, even where lines are allowed") << "a\tb" << true << "“字段”中有控制字符(U+0009),请删除后再试。";
    QTest::newRow("DEL") << QString("a") + QChar(0x7F) << false << "“字段”中有控制字符(U+007F),请删除后再试。";
    // C1 controls are reported like C0 controls and DEL.
    QTest::newRow("C1 control") << QString("a") + QChar(0x9F) << false << "“字段”中有控制字符(U+009F),请删除后再试。";
    QTest::newRow("line feed in one line") << "a\nb" << false << "“字段”只能填一行,请删除其中的换行。";
    QTest::newRow("carriage return in one line") << "a\rb" << false << "“字段”只能填一行,请删除其中的换行。";
    // Characters are checked in order, so whichever fault comes first is the one reported.
    QTest::newRow("the first fault counts: control before emoji")
        << QString::fromUtf8("a\x01😀") << false << "“字段”中有控制字符(U+0001),请删除后再试。";
    QTest::newRow("the first fault counts: emoji before control")
        << QString::fromUtf8("😀\x01") << false << QString::fromUtf8("“字段”中有无法保存的字符“😀”(U+1F600),请删除或改用其他字符。");
    QTest::newRow("the line of a field with several lines, CR LF one break")
        << QString::fromUtf8("1\r\n2\r\n3😀") << true
        << QString::fromUtf8("“字段”第3行中有无法保存的字符“😀”(U+1F600),请删除或改用其他字符。");
    QTest::newRow("lone CR and LF each break a line") << "1\r2\n" + nul << true << "“字段”第3行中有控制字符(U+0000),请删除后再试。";
}

void TestAppCore::typedValueFault()
{
    QFETCH(QString, text);
    QFETCH(bool, severalLines);
    // QTEST compares against the "fault" column without a separate QFETCH.
    QTEST(tavrino::typedValueFault({QStringLiteral("字段"), text, severalLines}), "fault");
}

// All fields passing gives true and no box. Otherwise checking stops at the first failing field:
// one Stop box for "b"'s tab, and "c"'s emoji is never reported.
void TestAppCore::typedValuesPassShowsTheFirstFault()
{
    QVERIFY(typedValuesPass(nullptr, {{"a", "ok"}, {"b", "fine"}}));
    QVERIFY(m_dialogs.messages().isEmpty());
    QVERIFY(!typedValuesPass(nullptr, {{"a", "ok"}, {"b", "x\ty"}, {"c", QString::fromUtf8("😀")}}));
    QCOMPARE(m_dialogs.messages().size(), 1);
    QCOMPARE(m_dialogs.messages().first().text, QStringLiteral("“b”中有控制字符(U+0009),请删除后再试。"));
    QCOMPARE(m_dialogs.messages().first().caption, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.messages().first().icon, Dialogs::Stop);
}

// Rows show control characters and ASCII blanks removed at both ends only; inner blanks and the
// ideographic space U+3000 stay.
void TestAppCore::trimBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    QTest::newRow("blanks") << "  alice  " << "alice";
    QTest::newRow("tab, CR LF and NUL") << QStringLiteral("\t\r\nalice\x01\r\n") << "alice";
    QTest::newRow("inner blanks kept") << " a b " << "a b";
    QTest::newRow("only blanks") << "   " << "";
    QTest::newRow("ideographic space kept") << QStringLiteral("\u3000a\u3000") << QStringLiteral("\u3000a\u3000");
}

void TestAppCore::trimBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(tavrino::trimBlanks(text), trimmed);
}

// An entry is the time as "yyyy-MM-dd HH:mm:ss" on a 24-hour clock, ": ", the text in GBK bytes,
// then CR LF.
void TestAppCore::errorLogEntry_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("entry");

    QTest::newRow("morning") << QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)) << "boom"
                             << QByteArray("2026-03-05 07:08:09: boom\r\n");
    QTest::newRow("24-hour clock") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << "late"
                                   << QByteArray("2026-12-31 23:59:59: late\r\n");
    QTest::newRow("GBK text") << QDateTime(QDate(2026, 1, 2), QTime(13, 0, 0)) << QStringLiteral("连接失败")
                              << QByteArray("2026-01-02 13:00:00: ") + gbk::encode(QStringLiteral("连接失败")) + "\r\n";
}

void TestAppCore::errorLogEntry()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, text);
    QFETCH(QByteArray, entry);
    QCOMPARE(tavrino::errorLogEntry(at, text), entry);
}

// The file is named after the entry's own day as yyyyMMdd.log, and entries are appended. The
// 23:59:59 entry stays in the first day's file; the next midnight starts a new file.
void TestAppCore::errorLogAppendsPerDay()
{
    QTemporaryDir programDir;
    QVERIFY(QDir(programDir.path()).mkdir("log"));
    const QString logDir = QDir(programDir.path()).filePath("log");
    const QDate day(2026, 3, 5);
    appendErrorLog(logDir, QDateTime(day, QTime(10, 0, 0)), "first");
    appendErrorLog(logDir, QDateTime(day, QTime(23, 59, 59)), "second");
    appendErrorLog(logDir, QDateTime(day.addDays(1), QTime(0, 0, 0)), "after midnight");

    QCOMPARE(readFile(QDir(logDir).filePath("20260305.log")),
             QByteArray("2026-03-05 10:00:00: first\r\n2026-03-05 23:59:59: second\r\n"));
    QCOMPARE(readFile(QDir(logDir).filePath("20260306.log")), QByteArray("2026-03-06 00:00:00: after midnight\r\n"));
}

// The entry is still written when the log folder does not exist yet, because the first append
// creates it.
void TestAppCore::errorLogCreatesTheMissingFolder()
{
    QTemporaryDir dataDir;
    const QString logDir = QDir(dataDir.path()).filePath("Tavrino/log"); // the parent is missing too
    const QDateTime at(QDate(2026, 3, 5), QTime(8, 0, 0));
    appendErrorLog(logDir, at, "kept");
    QCOMPARE(readFile(QDir(logDir).filePath("20260305.log")), QByteArray("2026-03-05 08:00:00: kept\r\n"));
}

void TestAppCore::errorLogFailureIsRaised()
{
    QTemporaryDir programDir;
    // A plain file named "log" stands where the folder belongs, so no folder can be made and
    // appendErrorLog throws IoError.
    writeFile(QDir(programDir.path()).filePath("log"), "a file where the folder belongs");
    QVERIFY_THROWS_EXCEPTION(IoError, appendErrorLog(QDir(programDir.path()).filePath("log"),
                                                     QDateTime::currentDateTime(), "lost"));
}

// Queued answers go to the boxes in order. Once the queue is empty, the third box returns its
// default, Ok.
void TestAppCore::hookRecordsAndAnswersInOrder()
{
    m_dialogs.queueAnswer(Dialogs::No);
    m_dialogs.queueAnswer(Dialogs::Cancel);
    QCOMPARE(Dialogs::message(nullptr, "one", "c1", Dialogs::Question, Dialogs::Yes | Dialogs::No), Dialogs::No);
    QCOMPARE(Dialogs::message(nullptr, "two", "c2", Dialogs::Warning, Dialogs::Ok | Dialogs::Cancel), Dialogs::Cancel);
    QCOMPARE(Dialogs::message(nullptr, "three", "c3", Dialogs::Information, Dialogs::Ok), Dialogs::Ok);

    QCOMPARE(m_dialogs.messages().size(), 3);
    const ShownMessage& second = m_dialogs.messages().at(1);
    QCOMPARE(second.text, QStringLiteral("two"));
    QCOMPARE(second.caption, QStringLiteral("c2"));
    QCOMPARE(second.icon, Dialogs::Warning);
    QCOMPARE(second.buttons, Dialogs::Ok | Dialogs::Cancel);
}

// Without a queued answer a box returns a default. These rows show Ok when it is offered,
// otherwise Yes, otherwise No.
void TestAppCore::unansweredBoxGetsItsDefault_data()
{
    QTest::addColumn<Dialogs::Buttons>("buttons");
    QTest::addColumn<Dialogs::Button>("answer");

    QTest::newRow("OK") << Dialogs::Buttons(Dialogs::Ok) << Dialogs::Ok;
    QTest::newRow("OK, Cancel") << (Dialogs::Ok | Dialogs::Cancel) << Dialogs::Ok;
    QTest::newRow("Yes, No") << (Dialogs::Yes | Dialogs::No) << Dialogs::Yes;
    QTest::newRow("No, Cancel") << (Dialogs::No | Dialogs::Cancel) << Dialogs::No;
}

void TestAppCore::unansweredBoxGetsItsDefault()
{
    QFETCH(Dialogs::Buttons, buttons);
    QFETCH(Dialogs::Button, answer);
    QCOMPARE(Dialogs::message(nullptr, "text", "caption", Dialogs::Question, buttons), answer);
    // The unanswered box is still recorded.
    QCOMPARE(m_dialogs.messages().size(), 1);
}

// prompt uses a fixed caption, the given icon and an Ok button. plain uses the program's caption,
// no icon and an Ok button.
void TestAppCore::promptAndPlainCaptions()
{
    Dialogs::prompt(nullptr, "hint", Dialogs::Question);
    Dialogs::plain(nullptr, "saved");

    QCOMPARE(m_dialogs.messages().size(), 2);
    const ShownMessage& prompt = m_dialogs.messages().at(0);
    QCOMPARE(prompt.caption, QStringLiteral("提示"));
    QCOMPARE(prompt.icon, Dialogs::Question);
    QCOMPARE(prompt.buttons, Dialogs::Buttons(Dialogs::Ok));
    const ShownMessage& plain = m_dialogs.messages().at(1);
    QCOMPARE(plain.caption, QStringLiteral("Tavrino平台"));
    QCOMPARE(plain.icon, Dialogs::NoIcon);
    QCOMPARE(plain.buttons, Dialogs::Buttons(Dialogs::Ok));
}

// The queued name answers the first dialog. With the queue empty, the second dialog returns an
// empty name. Both requests are recorded, and no message box is added.
void TestAppCore::fileDialogAnswers()
{
    m_dialogs.queueFileName("/tmp/numbers.txt");
    QCOMPARE(Dialogs::openFileName(nullptr, "open", "/tmp", "*.txt"), QStringLiteral("/tmp/numbers.txt"));
    QCOMPARE(Dialogs::openFileName(nullptr, "again", "", ""), QString());

    QCOMPARE(m_dialogs.fileDialogs().size(), 2);
    QCOMPARE(m_dialogs.fileDialogs().at(0).caption, QStringLiteral("open"));
    QCOMPARE(m_dialogs.fileDialogs().at(0).directory, QStringLiteral("/tmp"));
    QCOMPARE(m_dialogs.fileDialogs().at(0).filter, QStringLiteral("*.txt"));
    QVERIFY(m_dialogs.messages().isEmpty());
}

// kind selects what the handler throws: 0 a DbError, 1 an IoError, 2 a std::runtime_error.
void TestAppCore::guardShowsTheGeneralError_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");

    // The box shows the text through generalErrorText. "File not found" and "bad thing" gain a
    // dot; the database text already ends in one.
    QTest::newRow("database error") << 0 << "Invalid object name 't_x'.";
    QTest::newRow("file error") << 1 << "File not found.";
    QTest::newRow("standard exception") << 2 << "bad thing.";
}

void TestAppCore::guardShowsTheGeneralError()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);

    bool stepAfterTheFailure = false;
    // guarded catches each of the three kinds, shows one Stop box with the program's caption and
    // returns false.
    const bool finished = guarded(nullptr, nullptr, [&] {
        switch (kind) {
        case 0:
            throw DbError("Invalid object name 't_x'.", "42S02", 208);
        case 1:
            throw IoError("File not found");
        default:
            throw std::runtime_error("bad thing");
        }
        // This line is never reached; the flag checked below proves the handler stopped at the
        // throw.
        stepAfterTheFailure = true;
    });

    QVERIFY(!finished);
    QVERIFY(!stepAfterTheFailure);
    QCOMPARE(m_dialogs.messages().size(), 1);
    const ShownMessage& box = m_dialogs.messages().first();
    QCOMPARE(box.text, shown);
    QCOMPARE(box.caption, QStringLiteral("Tavrino平台"));
    QCOMPARE(box.icon, Dialogs::Stop);
    QCOMPARE(box.buttons, Dialogs::Buttons(Dialogs::Ok));
}

// A handler that returns normally runs once, shows nothing and makes guarded return true.
void TestAppCore::guardLetsAHandlerFinish()
{
    int steps = 0;
    QVERIFY(guarded(nullptr, nullptr, [&] { ++steps; }));
    QCOMPARE(steps, 1);
    QVERIFY(m_dialogs.messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestAppCore)
#include "tst_appcore.moc"
