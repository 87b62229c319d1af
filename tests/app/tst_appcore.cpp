// Rules of the application shell that need no window: the configuration file, the
// connection string, the error text, the error log, trimming, the dialog seam and the
// handler guard.
#include "DatabaseSession.h"
#include "DbConfig.h"
#include "DbError.h"
#include "DialogHook.h"
#include "Gbk.h"
#include "Guard.h"
#include "LogFolder.h"
#include "Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tavrino;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestAppCore : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { m_dialogs.reset(); }

    void serverAddressFromConfig_data();
    void serverAddressFromConfig();
    void configIsReadFromTheGivenFolder();
    void missingConfigIsFileNotFound();

    void connectionString_data();
    void connectionString();
    void connectionStringReachesTheDriverSettings();

    void generalErrorText_data();
    void generalErrorText();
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

void TestAppCore::serverAddressFromConfig_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("address");

    QTest::newRow("three lines") << QByteArray("x\r\n127.0.0.1,1433\r\nz\r\n") << "127.0.0.1,1433";
    QTest::newRow("fourth line ignored") << QByteArray("x\r\nsrv\r\nz\r\nother\r\n") << "srv";
    QTest::newRow("one line") << QByteArray("x\r\n") << "";
    QTest::newRow("one line, no line end") << QByteArray("x") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("two lines, no line end") << QByteArray("x\r\nsrv") << "srv";
    QTest::newRow("trailing blanks kept") << QByteArray("x\r\nsrv  \r\nz\r\n") << "srv  ";
    QTest::newRow("leading blanks kept") << QByteArray("x\r\n  srv\r\n") << "  srv";
    QTest::newRow("LF line ends") << QByteArray("x\nsrv\nz\n") << "srv";
    QTest::newRow("empty second line") << QByteArray("x\r\n\r\nsrv\r\n") << "";
    QTest::newRow("named instance") << QByteArray("x\r\nhost\\SQLEXPRESS\r\n") << "host\\SQLEXPRESS";
    QTest::newRow("GBK text") << gbk::encode(QStringLiteral("库\r\n服务器\r\n")) << QStringLiteral("服务器");
}

void TestAppCore::serverAddressFromConfig()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, address);
    QCOMPARE(tavrino::serverAddressFromConfig(content), address);
}

void TestAppCore::configIsReadFromTheGivenFolder()
{
    QTemporaryDir programDir;
    QTemporaryDir otherDir;
    writeFile(QDir(programDir.path()).filePath("dbconfig.ini"), "a\r\nbeside-the-program\r\n");
    writeFile(QDir(otherDir.path()).filePath("dbconfig.ini"), "a\r\ncurrent-directory\r\n");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(otherDir.path());
    const QString address = readServerAddress(programDir.path());
    QDir::setCurrent(previous);
    QCOMPARE(address, QStringLiteral("beside-the-program"));
}

void TestAppCore::missingConfigIsFileNotFound()
{
    QTemporaryDir programDir;
    try {
        readServerAddress(programDir.path());
        QFAIL("a missing dbconfig.ini was read");
    } catch (const IoError& error) {
        QCOMPARE(error.text(), QStringLiteral("File not found"));
    }
}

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
    QTest::newRow("empty") << "" << "";
}

void TestAppCore::generalErrorText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(tavrino::generalErrorText(text), shown);
}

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

void TestAppCore::errorLogAppendsPerDay()
{
    QTemporaryDir programDir;
    QVERIFY(QDir(programDir.path()).mkdir("log"));
    const QDate day(2026, 3, 5);
    appendErrorLog(programDir.path(), QDateTime(day, QTime(10, 0, 0)), "first");
    appendErrorLog(programDir.path(), QDateTime(day, QTime(23, 59, 59)), "second");
    appendErrorLog(programDir.path(), QDateTime(day.addDays(1), QTime(0, 0, 0)), "after midnight");

    const QString logDir = QDir(programDir.path()).filePath("log");
    QCOMPARE(readFile(QDir(logDir).filePath("20260305.log")),
             QByteArray("2026-03-05 10:00:00: first\r\n2026-03-05 23:59:59: second\r\n"));
    QCOMPARE(readFile(QDir(logDir).filePath("20260306.log")), QByteArray("2026-03-06 00:00:00: after midnight\r\n"));
}

void TestAppCore::errorLogCreatesTheMissingFolder()
{
    QTemporaryDir programDir;
    const QDateTime at(QDate(2026, 3, 5), QTime(8, 0, 0));
    appendErrorLog(programDir.path(), at, "kept");
    QCOMPARE(readFile(errorLogPath(programDir.path(), at.date())), QByteArray("2026-03-05 08:00:00: kept\r\n"));
}

void TestAppCore::errorLogFailureIsRaised()
{
    QTemporaryDir programDir;
    writeFile(QDir(programDir.path()).filePath("log"), "a file where the folder belongs");
    QVERIFY_THROWS_EXCEPTION(IoError, appendErrorLog(programDir.path(), QDateTime::currentDateTime(), "lost"));
}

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
    QCOMPARE(m_dialogs.messages().size(), 1);
}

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

void TestAppCore::guardShowsTheGeneralError_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");

    QTest::newRow("database error") << 0 << "Invalid object name 't_x'.";
    QTest::newRow("file error") << 1 << "File not found.";
    QTest::newRow("standard exception") << 2 << "bad thing.";
}

void TestAppCore::guardShowsTheGeneralError()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);

    bool stepAfterTheFailure = false;
    const bool finished = guarded(nullptr, nullptr, [&] {
        switch (kind) {
        case 0:
            throw DbError("Invalid object name 't_x'.", "42S02", 208);
        case 1:
            throw IoError("File not found");
        default:
            throw std::runtime_error("bad thing");
        }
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

void TestAppCore::guardLetsAHandlerFinish()
{
    int steps = 0;
    QVERIFY(guarded(nullptr, nullptr, [&] { ++steps; }));
    QCOMPARE(steps, 1);
    QVERIFY(m_dialogs.messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestAppCore)
#include "tst_appcore.moc"
