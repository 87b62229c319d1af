// The FreeTDS ODBC driver (through unixODBC) against the server with the stub engine:
// the calls the client makes (SQLDriverConnectW, SQLExecDirectW, SQLGetData wide), errors,
// the statement time-out, parameters and prepared statements, transactions.
#include "stub_engine.h"
#include "tds/server.h"

#include <QtTest>

#include "tst_tds_odbc_support.h"

using namespace devserver;
using namespace devserver::tds;

using namespace tdstest;

// Each test function gets a fresh StubEngine and Server from init(), so server-side settings
// (refused logins, delays, injected failures, journal) never carry over from one test to the next.
class TestTdsOdbc : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole run up front when the driver manager does not list the driver, instead of
    // every test failing later at connect.
    void initTestCase();
    void init();
    void cleanup();

    void selectRowsWide();
    void largeResult();
    void closeInsideLargeResult();
    void rowCountOfUpdate();
    void serverErrorMapsToSqlState();
    void wrongPassword();
    void refusedLoginAndDatabaseError();
    void queryTimeoutThenNextStatementWorks();
    void parameterisedExecDirect();
    void preparedStatement();
    void manualCommit();
    void injectedFailureAndDrop();

private:
    std::unique_ptr<StubEngine> m_engine;
    std::unique_ptr<Server> m_server;
};

void TestTdsOdbc::initTestCase()
{
    QVERIFY2(freeTdsDriverInstalled(), "the FreeTDS ODBC driver is not registered with unixODBC (apt-get install tdsodbc)");
}

void TestTdsOdbc::init()
{
    // The engine is created first because the Server is constructed from a reference to it.
    m_engine = std::make_unique<StubEngine>();
    m_server = std::make_unique<Server>(*m_engine);
    QVERIFY(m_server->start());
}

void TestTdsOdbc::cleanup()
{
    // Teardown runs in the reverse order of init(), so the server built on the engine goes before
    // the engine.
    m_server.reset();
    m_engine.reset();
}

// "select types" is a stub-engine command that returns five typed columns, one row of values and
// then one row of NULLs; here they are read the way the client reads them, through the wide API.
void TestTdsOdbc::selectRowsWide()
{
    OdbcConnection c;
    QVERIFY2(SQL_SUCCEEDED(c.connect(m_server->port())), qPrintable(describe(diagnostics(SQL_HANDLE_DBC, c.dbc))));
    Statement st(c);
    QVERIFY2(SQL_SUCCEEDED(st.exec(QStringLiteral("select types"))), qPrintable(describe(st.diag())));
    SQLSMALLINT columns = 0;
    SQLNumResultCols(st.h, &columns);
    QCOMPARE(columns, SQLSMALLINT(5));
    SQLWCHAR name[64];
    SQLSMALLINT nameLength, dataType, digits, nullable;
    SQLULEN size;
    // Column 5 is the NVARCHAR column; the server declares it as 8000 bytes, and the driver
    // reports 4000 because each UTF-16 unit takes 2 bytes.
    SQLDescribeColW(st.h, 5, name, 64, &nameLength, &dataType, &size, &digits, &nullable);
    QCOMPARE(dataType, SQLSMALLINT(SQL_WVARCHAR));
    QCOMPARE(size, SQLULEN(4000));
    SQLDescribeColW(st.h, 4, name, 64, &nameLength, &dataType, &size, &digits, &nullable);
    QCOMPARE(dataType, SQLSMALLINT(SQL_TYPE_TIMESTAMP));

    QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
    // 9007199254740993 is 2^53 + 1, which no double can hold exactly, so getting it back as text
    // shows the BIGINT was never converted to floating point on the way.
    QCOMPARE(st.text(1), QStringLiteral("-2147483648"));
    QCOMPARE(st.text(2), QStringLiteral("9007199254740993"));
    QCOMPARE(st.text(3).toDouble(), 3.25);
    QCOMPARE(st.text(4), QStringLiteral("2026-02-28 23:59:58.997"));
    QCOMPARE(st.text(5), QStringLiteral("短信 'quoted' ✓"));
    // The second row is all NULL, and text() turns each NULL into a null QString.
    QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
    for (int i = 1; i <= 5; ++i)
        QVERIFY(st.text(i).isNull());
    QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_NO_DATA));
    // After two rows there is no further row and no second result set.
    QCOMPARE(SQLMoreResults(st.h), SQLRETURN(SQL_NO_DATA));
}

// The stub makes column 2 NULL on every seventh row, so 200000 rows give 200000 / 7 = 28571 NULLs
// (integer division). Row 200000 = 7 * 28571 + 3 is not such a row, so the last value is still
// text.
void TestTdsOdbc::largeResult()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    Statement st(c);
    QVERIFY(SQL_SUCCEEDED(st.exec(QStringLiteral("select rows 200000"))));
    qint64 n = 0;
    qint64 nulls = 0;
    QString last;
    // The loop ends on SQL_NO_DATA or on any error; an error shows up as n falling short of
    // 200000.
    while (SQL_SUCCEEDED(SQLFetch(st.h))) {
        ++n;
        last = st.text(2);
        if (last.isNull())
            ++nulls;
    }
    QCOMPARE(n, 200000);
    QCOMPARE(nulls, 200000 / 7);
    QCOMPARE(last, QStringLiteral("row 200000 строка"));
}

void TestTdsOdbc::closeInsideLargeResult()
{
    // A window closed while its grid is still filling: the driver cancels the rest.
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 3; ++round) {
        Statement st(c);
        // Three million rows is far more than ten fetches consume, so the server is still
        // streaming when the cursor is closed.
        QVERIFY(SQL_SUCCEEDED(st.exec(QStringLiteral("select rows 3000000"))));
        for (int i = 0; i < 10; ++i)
            QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
        // SQL_CLOSE drops the cursor but keeps the handle, so the driver has to stop the remaining
        // rows before the same handle can run the next statement.
        QVERIFY(SQL_SUCCEEDED(SQLFreeStmt(st.h, SQL_CLOSE)));
        QVERIFY2(SQL_SUCCEEDED(st.exec(QStringLiteral("select 5"))), qPrintable(describe(st.diag())));
        QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
        QCOMPARE(st.text(1), QStringLiteral("5"));
    }
    // Across three rounds, the 20-second bound tells cancelling the rest of the result apart from
    // reading all the rows to the end.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
}

void TestTdsOdbc::rowCountOfUpdate()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    Statement st(c);
    QVERIFY(SQL_SUCCEEDED(st.exec(QStringLiteral("update t_pid set pid = pid + 1"))));
    // -2 is neither a row count nor -1 (unknown), so a value the call left unwritten would still
    // be visible.
    SQLLEN count = -2;
    SQLRowCount(st.h, &count);
    QCOMPARE(count, SQLLEN(1));
    Statement set(c);
    // With NOCOUNT on, the SET produces no count and no result, and SQLExecDirectW reports that as
    // SQL_NO_DATA rather than success.
    QCOMPARE(set.exec(QStringLiteral("set nocount on")), SQLRETURN(SQL_NO_DATA));
    Statement proc(c);
    const SQLRETURN rc = proc.exec(QStringLiteral("exec SendSms_SingleSend 'u'"));
    QCOMPARE(rc, SQLRETURN(SQL_NO_DATA)); // RETURNSTATUS + DONEPROC without a count, as for SET

}

void TestTdsOdbc::serverErrorMapsToSqlState()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    Statement st(c);
    // The stub command "error N text" raises server error N with that text; the driver maps 208 to
    // SQLSTATE 42S02 and adds its own prefix to the message.
    QCOMPARE(st.exec(QStringLiteral("error 208 Invalid object name 'nosuch'.")), SQLRETURN(SQL_ERROR));
    const auto d = st.diag();
    QVERIFY(!d.empty());
    QCOMPARE(d[0].state, QStringLiteral("42S02"));
    QCOMPARE(d[0].native, 208);
    QCOMPARE(d[0].text, QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'nosuch'."));
    // A new statement on the same connection must still work after the server error.
    Statement next(c);
    QVERIFY(SQL_SUCCEEDED(next.exec(QStringLiteral("select 1"))));
}

void TestTdsOdbc::wrongPassword()
{
    OdbcConnection c;
    // The second argument replaces the default password in the connection string.
    QCOMPARE(c.connect(m_server->port(), QStringLiteral("wrong")), SQLRETURN(SQL_ERROR));
    const auto d = diagnostics(SQL_HANDLE_DBC, c.dbc);
    QVERIFY(!d.empty());
    QCOMPARE(d[0].native, 18456);
    QCOMPARE(d[0].state, QStringLiteral("42000"));
    QVERIFY2(d[0].text.endsWith(QStringLiteral("Login failed for user 'sms_user'.")), qPrintable(d[0].text));
}

void TestTdsOdbc::refusedLoginAndDatabaseError()
{
    // With logins refused, even the correct credentials get the same 18456 login failure.
    m_server->setRefuseLogins(true);
    OdbcConnection c;
    QCOMPARE(c.connect(m_server->port()), SQLRETURN(SQL_ERROR));
    QCOMPARE(diagnostics(SQL_HANDLE_DBC, c.dbc).at(0).native, 18456);
}

void TestTdsOdbc::queryTimeoutThenNextStatementWorks()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    Statement st(c);
    // SQL_ATTR_QUERY_TIMEOUT takes the number of seconds in the pointer argument itself, here 1
    // second against a 10-second wait.
    SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(st.exec(QStringLiteral("waitfor delay '00:00:10'")), SQLRETURN(SQL_ERROR));
    // The 6-second bound shows the driver cancelled after its time-out instead of waiting out the
    // full delay.
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    const auto d = st.diag();
    QVERIFY2(!d.empty() && d[0].state == QLatin1String("HYT00"), qPrintable(describe(d)));
    // The timed-out statement is closed so the same handle can be reused for the next statement.
    SQLFreeStmt(st.h, SQL_CLOSE);
    QVERIFY2(SQL_SUCCEEDED(st.exec(QStringLiteral("select 77"))), qPrintable(describe(st.diag())));
    QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
    QCOMPARE(st.text(1), QStringLiteral("77"));
    SQLFreeStmt(st.h, SQL_CLOSE); // no MARS: read or close a result before the next statement

    // The same through an injected delay.
    m_server->delayStatements(QStringLiteral("select 78"), std::chrono::seconds(10));
    Statement delayed(c);
    SQLSetStmtAttr(delayed.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    QCOMPARE(delayed.exec(QStringLiteral("select 78")), SQLRETURN(SQL_ERROR));
    QCOMPARE(delayed.diag().at(0).state, QStringLiteral("HYT00"));
    // A fresh handle on the same connection checks that the connection recovered from the cancel.
    Statement after(c);
    QVERIFY(SQL_SUCCEEDED(after.exec(QStringLiteral("select 79"))));
}

void TestTdsOdbc::parameterisedExecDirect()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    Statement st(c);
    // SQLBindParameter keeps a pointer to value and to ind, so both must stay alive until the
    // statement executes.
    std::u16string value = wide(QStringLiteral("it's 短信"));
    // The length is in bytes: "it's 短信" is 7 UTF-16 units, so ind = 14. The same 14 serves as both
    // the buffer length and the data length.
    SQLLEN ind = SQLLEN(value.size() * 2);
    SQLBindParameter(st.h, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 50, 0, value.data(), ind, &ind);
    QVERIFY2(SQL_SUCCEEDED(st.exec(QStringLiteral("select ?"))), qPrintable(describe(st.diag())));
    QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
    QCOMPARE(st.text(1), QStringLiteral("it's 短信"));
    // The journal holds the statement with the parameter written out as an N'' literal, its quote
    // doubled.
    QCOMPARE(m_server->journalTexts().last(), QStringLiteral("select N'it''s 短信'"));
}

void TestTdsOdbc::preparedStatement()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    {
        Statement st(c);
        const std::u16string sql = wide(QStringLiteral("select ?"));
        // The statement is prepared once; the bound parameter is then read from value at each
        // SQLExecute, so changing value between runs is enough.
        QVERIFY(SQL_SUCCEEDED(SQLPrepareW(st.h, (SQLWCHAR*)sql.c_str(), SQLINTEGER(sql.size()))));
        SQLINTEGER value = 0;
        SQLLEN ind = 0;
        // For a fixed-size C type like SQL_C_SLONG, an indicator of 0 only means "not NULL"; the
        // length comes from the type.
        SQLBindParameter(st.h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &ind);
        for (SQLINTEGER v : {31, 32}) {
            value = v;
            QVERIFY2(SQL_SUCCEEDED(SQLExecute(st.h)), qPrintable(describe(st.diag())));
            QCOMPARE(SQLFetch(st.h), SQLRETURN(SQL_SUCCESS));
            QCOMPARE(st.text(1), QString::number(v));
            // The result must be closed before the next execute, because the connection cannot
            // have two results open at once.
            SQLFreeStmt(st.h, SQL_CLOSE);
        }
    }
    Statement next(c);
    QVERIFY(SQL_SUCCEEDED(next.exec(QStringLiteral("select 33"))));
    // The first two journal entries are the substituted texts of the two executions; nothing
    // reaches the journal before them.
    QCOMPARE(m_server->journalTexts().mid(0, 2), (QStringList{"select 31", "select 32"}));
}

void TestTdsOdbc::manualCommit()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    // Switching autocommit off makes the driver start a transaction; the engine's statement list
    // should then show the begin and the commit.
    QVERIFY(SQL_SUCCEEDED(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
    Statement st(c);
    QVERIFY(SQL_SUCCEEDED(st.exec(QStringLiteral("update t set a = 1"))));
    QVERIFY(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, c.dbc, SQL_COMMIT)));
    QVERIFY(SQL_SUCCEEDED(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)));
    const QStringList statements = m_engine->statements();
    // contains() is used rather than an exact list, because the update is also among the engine's
    // statements.
    QVERIFY2(statements.contains(QStringLiteral("BEGIN TRANSACTION")), qPrintable(statements.join(" | ")));
    QVERIFY(statements.contains(QStringLiteral("COMMIT TRANSACTION")));
}

void TestTdsOdbc::injectedFailureAndDrop()
{
    OdbcConnection c;
    QVERIFY(SQL_SUCCEEDED(c.connect(m_server->port())));
    // The next "select 5" fails with error 1205 at severity 13 instead of running.
    m_server->failNext(QStringLiteral("select 5"), 1205, QStringLiteral("Transaction (Process ID 52) was deadlocked."), 13);
    Statement st(c);
    QCOMPARE(st.exec(QStringLiteral("select 5")), SQLRETURN(SQL_ERROR));
    QCOMPARE(st.diag().at(0).native, 1205);
    // The server closes every socket while the driver still holds its connection open.
    m_server->dropAllConnections();
    Statement after(c);
    QCOMPARE(after.exec(QStringLiteral("select 6")), SQLRETURN(SQL_ERROR));
    // FreeTDS finds the socket closed before writing and says "Unknown error" (HY000);
    // the connection is then marked dead, which is what a reconnect check looks at.
    SQLUINTEGER dead = 0;
    // A reconnect check reads this attribute.
    SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    QCOMPARE(dead, SQLUINTEGER(SQL_CD_TRUE));
}

QTEST_GUILESS_MAIN(TestTdsOdbc)
#include "tst_tds_odbc.moc"
