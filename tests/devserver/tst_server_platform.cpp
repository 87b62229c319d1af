// End to end: LocalPlatform (the SQLite engine behind the TDS listener) reached through the
// FreeTDS ODBC driver the way the client reaches it, and the tavrino-devserver executable.
#include "local_platform.h"
#include "tst_tds_odbc_support.h"

#include <QtTest>

#include <csignal>

using namespace devserver;
using namespace tdstest;

// Starts one LocalPlatform for the whole run and reaches it through a real FreeTDS ODBC connection
// on the port it picked, checking login, statements, timeouts, engine errors and the journal. It
// then launches the built server executable as a child process to check its help text, startup
// output, certificate creation, clean exit on SIGTERM and refusal of bad option sets. The
// connection tests share that one platform, so state carries from one to the next, notably the
// batch number in t_pid and the journal, which journalRecordsStatements clears first. The
// executable tests redirect XDG_DATA_HOME into the scratch folder so the child writes nothing into
// the real per-user data folder.
class TestServerPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void loginAndSelect();
    void batchNumberTakenAndAdvanced();
    void wrongPassword();
    void timeoutThenNextStatementWorks();
    void engineErrorReachesClient();
    void journalRecordsStatements();

    void executableHelp();
    void executableStartsAndStops();
    void executableWarnsWithoutDatabaseFile_data();
    void executableWarnsWithoutDatabaseFile();
    void executableRefusesEncryptionOptions_data();
    void executableRefusesEncryptionOptions();

private:
    // The executable's environment: its per-user data folder inside the scratch folder.
    QProcessEnvironment executableEnvironment() const;
    // Created once in initTestCase and shared by every connection test, so a statement that
    // changes data in one test is seen by the later ones.
    std::unique_ptr<LocalPlatform> m_platform;
    // Declared after m_platform, so it would be destroyed before it; cleanupTestCase resets the
    // platform explicitly so the journal inside this folder is closed before the folder is
    // removed.
    QTemporaryDir m_dir;
};

void TestServerPlatform::initTestCase()
{
    // Failing here gives one clear reason instead of every later connect failing with a driver
    // error.
    QVERIFY2(freeTdsDriverInstalled(), "the FreeTDS ODBC driver is not registered with unixODBC");
    LocalPlatformOptions options;
    // The journal goes into the scratch folder so journalRecordsStatements can read the written
    // file back.
    options.journalFile = m_dir.filePath(QStringLiteral("journal.txt"));
    m_platform = std::make_unique<LocalPlatform>(options);
    QString error;
    QVERIFY2(m_platform->start(&error), qPrintable(error));
    // Every test connects by this port, so a zero here would mean nothing is listening.
    QVERIFY(m_platform->port() != 0);
}

void TestServerPlatform::cleanupTestCase()
{
    // Destroys the platform while m_dir still exists; see m_dir.
    m_platform.reset();
}

void TestServerPlatform::loginAndSelect()
{
    OdbcConnection c;
    QVERIFY2(SQL_SUCCEEDED(c.connect(m_platform->port())), qPrintable(describe(diagnostics(SQL_HANDLE_DBC, c.dbc))));
    Statement st(c);
    // t_pid holds a single integer row, the batch number; the two fetches below check there is
    // exactly one row and that it reads as an int.
    QVERIFY2(SQL_SUCCEEDED(st.exec(QStringLiteral("select pid from t_pid"))), qPrintable(describe(st.diag())));
    QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
    bool ok = false;
    st.text(1).toInt(&ok);
    QVERIFY(ok);
    QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_NO_DATA));
}

void TestServerPlatform::batchNumberTakenAndAdvanced()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_platform->port())));
    int previous = -1;
    for (int i = 0; i < 3; ++i) {
        Statement st(c);
        // OUTPUT deleted returns the value before the increment, so three updates that start at n
        // return n, n+1, n+2 and leave n+3 stored.
        QVERIFY2(SQL_SUCCEEDED(st.exec(QStringLiteral("update t_pid set pid=pid+1 output deleted.pid"))),
                 qPrintable(describe(st.diag())));
        QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
        const int pid = st.text(1).toInt();
        if (previous >= 0)
            QCOMPARE(pid, previous + 1);
        previous = pid;
    }
    // The stored value must be one past the last value returned, n+3 in the example above.
    Statement now(c);
    QVERIFY(SQL_SUCCEEDED(now.exec(QStringLiteral("select pid from t_pid"))));
    QCOMPARE(SQLFetch(now.h), SQLRETURN(SQL_SUCCESS));
    QCOMPARE(now.text(1).toInt(), previous + 1);
}

void TestServerPlatform::wrongPassword()
{
    OdbcConnection c;
    // A wrong password fails the connect itself with SQL_ERROR; the diagnostics are then read from
    // the connection handle.
    QCOMPARE(c.connect(m_platform->port(), QStringLiteral("not the password")), SQLRETURN(SQL_ERROR));
    const auto d = diagnostics(SQL_HANDLE_DBC, c.dbc);
    QVERIFY(!d.empty());
    // The native number and text must match SQL Server's login-failed message, with FreeTDS adding
    // its own prefix to the text.
    QCOMPARE(d[0].native, 18456);
    QCOMPARE(d[0].text, QStringLiteral("[FreeTDS][SQL Server]Login failed for user 'sms_user'."));
}

void TestServerPlatform::timeoutThenNextStatementWorks()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_platform->port())));
    Statement st(c);
    // ODBC passes integer attributes inside the pointer argument, so the cast carries the value 1,
    // a one-second timeout.
    SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(st.exec(QStringLiteral("waitfor delay '00:00:30'")), SQLRETURN(SQL_ERROR));
    // The delay is 30 seconds; finishing in under 10 proves the timeout cut the statement short
    // rather than it running out.
    QVERIFY(timer.elapsed() < 10000);
    const auto d = st.diag();
    // HYT00 is the ODBC state for a timeout, which is how the client tells a timeout from other
    // failures.
    QVERIFY2(!d.empty() && d[0].state == QLatin1String("HYT00"), qPrintable(describe(d)));
    // A new statement on the same connection proves the connection is still usable after the
    // timed-out one was cancelled.
    Statement next(c);
    QVERIFY2(SQL_SUCCEEDED(next.exec(QStringLiteral("select pid from t_pid"))), qPrintable(describe(next.diag())));
    QCOMPARE(SQLFetch(next.h), SQLRETURN(SQL_SUCCESS));
}

void TestServerPlatform::engineErrorReachesClient()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_platform->port())));
    Statement st(c);
    QCOMPARE(st.exec(QStringLiteral("select * from no_such_table")), SQLRETURN(SQL_ERROR));
    const auto d = st.diag();
    QVERIFY(!d.empty());
    // The SQLite failure must reach the client as SQL Server's invalid-object number and the
    // matching ODBC state.
    QCOMPARE(d[0].native, 208);
    QCOMPARE(d[0].state, QStringLiteral("42S02"));
}

void TestServerPlatform::journalRecordsStatements()
{
    // Earlier tests have already written to the shared journal, so it is emptied before the one
    // statement checked here.
    m_platform->server().clearJournal();
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_platform->port())));
    Statement st(c);
    // The embedded newline checks both journals: the in-memory one keeps the raw text, while the
    // file writes it escaped as backslash-n after a tab.
    const QString text = QStringLiteral("select msg from t_SysTongzhi\nwhere 1=1");
    QVERIFY2(SQL_SUCCEEDED(st.exec(text)) || st.exec(text) == SQL_NO_DATA, qPrintable(describe(st.diag())));
    QCOMPARE(m_platform->server().journalTexts(), QStringList{text});
    QFile file(m_dir.filePath(QStringLiteral("journal.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\tselect msg from t_SysTongzhi\\nwhere 1=1\n"));
}

QProcessEnvironment TestServerPlatform::executableEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME decides where the child keeps per-user data, such as the certificate it makes
    // when no --db is given.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("xdg-data")));
    return env;
}

void TestServerPlatform::executableHelp()
{
    QProcess p;
    // The executable path comes from a compile-time macro.
    p.start(QStringLiteral(TAVRINO_DEVSERVER_EXE), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Each option, the encryption ones included, must appear in the help output.
    for (const char* option : {"--port", "--db", "--demo", "--journal", "--cert", "--key", "--no-encryption",
                               "--force-encryption"})
        QVERIFY2(out.contains(QLatin1String(option)), option);
}

void TestServerPlatform::executableStartsAndStops()
{
    const QString journal = m_dir.filePath(QStringLiteral("exe-journal.txt"));
    QProcess p;
    // If a QVERIFY returns early, the guard kills the child so no server is left listening after
    // the test.
    auto stopProcess = qScopeGuard([&p] {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    });
    p.setProcessEnvironment(executableEnvironment());
    // Port 0 lets the system choose; the real port is read from the line the server prints. --demo
    // seeds the demo account used below.
    p.start(QStringLiteral(TAVRINO_DEVSERVER_EXE),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo"), QStringLiteral("--journal"), journal});
    QVERIFY(p.waitForStarted());
    QString out;
    // QTRY re-evaluates the whole expression on each poll, so the += keeps appending new output
    // until a full line has arrived.
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(p.readAllStandardOutput())).contains(u'\n'), 20000);
    // MultilineOption lets ^ and $ match at each line, since the listening line need not be the
    // only output so far.
    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
                                              QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = listening.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    const quint16 port = quint16(m.captured(1).toUInt());
    // The demo credentials can be printed after the listening line, so reading continues until
    // they appear.
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(p.readAllStandardOutput())).contains(QLatin1String("Demo@2026")), 5000);
    QVERIFY(out.contains(QLatin1String("demo_admin")));
    // Without --db the certificate is made in the per-user data folder, and said where.
    const QString certificate = m_dir.filePath(QStringLiteral("xdg-data/tavrino-devserver/tavrino-devserver.crt"));
    // Both lines must appear together and in this order, with the certificate path inside the
    // redirected data folder.
    QVERIFY2(out.contains(QStringLiteral("made a self-signed certificate for TLS\nTLS certificate: %1\n").arg(certificate)),
             qPrintable(out));
    QVERIFY(QFileInfo(certificate).isFile());

    {
        OdbcConnection c;
        // Encryption=require makes the client insist on TLS, so this connect proves the server
        // really uses the certificate it just made.
        QVERIFY2(SQL_SUCCEEDED(c.connect(port, QStringLiteral("jzz_eikw@gwea588044"), QStringLiteral("Encryption=require;"))),
                 qPrintable(describe(diagnostics(SQL_HANDLE_DBC, c.dbc))));
        Statement st(c);
        QVERIFY(SQL_SUCCEEDED(st.exec(QStringLiteral("select username from T_User where username='demo_admin'"))));
        QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
        QCOMPARE(st.text(1), QStringLiteral("demo_admin"));
    }
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The demo_admin query above must have reached the journal file given by --journal by the time
    // the process has exited.
    QVERIFY(file.readAll().contains("demo_admin"));
}

void TestServerPlatform::executableWarnsWithoutDatabaseFile_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("in memory") << false;
    QTest::newRow("--db file") << true;
}

// In memory, everything is lost when the server stops, and it says so when it starts.
void TestServerPlatform::executableWarnsWithoutDatabaseFile()
{
    QFETCH(bool, withFile);
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
    if (withFile)
        arguments << QStringLiteral("--db") << m_dir.filePath(QStringLiteral("kept.db"));
    QProcess p;
    p.setProcessEnvironment(executableEnvironment());
    p.start(QStringLiteral(TAVRINO_DEVSERVER_EXE), arguments);
    QVERIFY(p.waitForStarted());
    QString out;
    // Waiting for the first line means the server has started and printed its warnings before it
    // is signalled.
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromUtf8(p.readAllStandardOutput())).contains(u'\n'), 20000);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    // Standard error is read only after exit, so it holds everything the server wrote.
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The warning must appear without --db and must be absent with it, which the boolean
    // comparison checks both ways.
    QCOMPARE(err.contains(QLatin1String("warning: no --db file given; the database lives in memory and everything "
                                        "in it is lost when the server stops")),
             !withFile);
}

void TestServerPlatform::executableRefusesEncryptionOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // The certificate path never exists, so loading it must fail.
    const QString missing = m_dir.filePath(QStringLiteral("missing.crt"));
    // Option mistakes exit with 2 and the server never tries to start, while the load failure in
    // the third row exits with 1.
    QTest::newRow("certificate without key") << QStringList{"--cert", missing} << 2
                                             << "tavrino-devserver: --cert and --key go together";
    QTest::newRow("no encryption, forced") << QStringList{"--no-encryption", "--force-encryption"} << 2
                                           << "tavrino-devserver: --no-encryption goes with none of";
    QTest::newRow("unreadable certificate") << QStringList{"--cert", missing, "--key", missing} << 1
                                            << QStringLiteral("tavrino-devserver: cannot load the certificate %1").arg(missing);
}

void TestServerPlatform::executableRefusesEncryptionOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    QProcess p;
    p.setProcessEnvironment(executableEnvironment());
    p.start(QStringLiteral(TAVRINO_DEVSERVER_EXE), QStringList{"--port", "0"} + arguments);
    // Each option set must make the server exit by itself; a server that went on listening would
    // make this wait time out.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), exitCode);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(error), qPrintable(err));
    // No listening line shows the server refused before binding a port.
    QVERIFY(!QString::fromUtf8(p.readAllStandardOutput()).contains(QLatin1String("listening")));
}

QTEST_GUILESS_MAIN(TestServerPlatform)
#include "tst_server_platform.moc"
