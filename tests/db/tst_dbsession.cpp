// The shared session and the row cursor of long listings against the local server through
// the real ODBC driver.
#include "CivilTime.h"
#include "DatabaseSession.h"
#include "LinkRelay.h"
#include "RowCursor.h"
#include "devserver/local_platform.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>

using namespace tavrino;
using namespace std::chrono_literals;

// Each test runs against a fresh local server started in init, with the shared session already
// connected to it, and cleanup tears both down. lostReply and slowOrHungServer build a session of
// their own through a relay instead of using the shared one.
class TestDbSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsRowsByName();
    void nullAndEmptyReadsFail_data();
    void nullAndEmptyReadsFail();
    void twoDataSetsAtOnce();
    void cursorReadsTypedCells();
    void cursorReportsAnErrorAfterTheRows();
    void cursorLeavesTheSessionFreeAndCancels();
    void serverErrorsKeepNumberAndState_data();
    void serverErrorsKeepNumberAndState();
    void wrongLoginIsRefused();
    void reconnectsOnceAfterServerDroppedLink();
    void lostReply_data();
    void lostReply();
    void closedSessionComesBackAtTheNextStatement();
    void slowOrHungServer_data();
    void slowOrHungServer();

private:
    QString connectionString(const QString& password = QStringLiteral("jzz_eikw@gwea588044")) const;
    QString connectionString(quint16 port) const;
    // Counts journal entries whose text equals sql exactly. A statement sent once gives 1, and one
    // sent again after a lost reply gives 2.
    int received(const QString& sql) const { return int(m_platform->server().journalTexts().count(sql)); }
    std::unique_ptr<devserver::LocalPlatform> m_platform;
    std::unique_ptr<db::DatabaseSession> m_session;
};

QString TestDbSession::connectionString(quint16 port) const
{
    return connectionString().replace(QStringLiteral(",%1").arg(m_platform->port()), QStringLiteral(",%1").arg(port));
}

QString TestDbSession::connectionString(const QString& password) const
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=sms_user;"
                          "Initial Catalog=pushsms0718;Data Source=127.0.0.1,%2")
        .arg(password)
        .arg(m_platform->port());
}

void TestDbSession::init()
{
    devserver::LocalPlatformOptions options;
    options.builtInSegments = true;
    m_platform = std::make_unique<devserver::LocalPlatform>(options);
    QString error;
    // If the server fails to start, the message it filled in is shown and the test stops before
    // any session is made.
    QVERIFY2(m_platform->start(&error), qPrintable(error));
    // Three rows: one text, one NULL and one Chinese text. The tests below rely on a count of 3,
    // two non-null rows and exactly one 'first'.
    QVERIFY(m_platform->engine().exec(QStringLiteral(
        "insert into t_SysTongzhi(msg) values ('first'), (NULL), ('第三')")));
    m_session = std::make_unique<db::DatabaseSession>();
    m_session->connect(connectionString());
}

void TestDbSession::cleanup()
{
    // The session is destroyed while the server it is connected to still exists.
    m_session.reset();
    m_platform.reset();
}

void TestDbSession::readsRowsByName()
{
    db::DataSet& ds = m_session->ADODs1;
    ds.setCommandText(QStringLiteral("select msg, 42 as answer from t_SysTongzhi"));
    ds.open();
    // The row count is known right after open, before any row is walked.
    QCOMPARE(ds.recordCount(), 3);
    QStringList seen;
    for (; !ds.eof(); ds.next()) {
        // Field names match without regard to case, so "MSG" and "msg" name the same column. The
        // NULL row is mapped to a marker because reading it as text throws (see
        // nullAndEmptyReadsFail).
        seen << (ds.isNull(QStringLiteral("MSG")) ? QStringLiteral("<null>") : ds.asString(QStringLiteral("msg")));
        QCOMPARE(ds.asInteger(QStringLiteral("answer")), 42);
    }
    QCOMPARE(seen, (QStringList{QStringLiteral("first"), QStringLiteral("<null>"), QString::fromUtf8("第三")}));
    ds.close();
    QVERIFY(!ds.isActive());
}

void TestDbSession::nullAndEmptyReadsFail_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("asInteger");
    QTest::addColumn<QString>("message");
    const QString nullRow = QStringLiteral("select msg from t_SysTongzhi where msg is null");
    const QString noRow = QStringLiteral("select msg from t_SysTongzhi where msg='none'");
    // A NULL cell and a query with no row at all fail with the same conversion message. Text that
    // is not digits, read as an integer, fails with a message of its own.
    QTest::newRow("null as text") << nullRow << false << "Could not convert variant of type (Null) into type (String)";
    QTest::newRow("null as integer") << nullRow << true << "Could not convert variant of type (Null) into type (Integer)";
    QTest::newRow("no row as text") << noRow << false << "Could not convert variant of type (Null) into type (String)";
    QTest::newRow("text as integer") << QStringLiteral("select msg from t_SysTongzhi where msg='first'") << true
                                     << "'first' is not a valid integer value";
}

void TestDbSession::nullAndEmptyReadsFail()
{
    QFETCH(QString, sql);
    QFETCH(bool, asInteger);
    QFETCH(QString, message);
    db::DataSet& ds = m_session->ADODs1;
    ds.setCommandText(sql);
    ds.open();
    try {
        if (asInteger)
            ds.asInteger(QStringLiteral("msg"));
        else
            ds.asString(QStringLiteral("msg"));
        // Reached only if the read returned a value. The expected path is the throw caught below,
        // whose text must equal the row's message exactly.
        QFAIL("the read did not fail");
    } catch (const Error& e) {
        QCOMPARE(e.text(), message);
    }
}

void TestDbSession::twoDataSetsAtOnce()
{
    // ADODs1 stays open with its rows while adods2 opens on the same session, and reading one must
    // not disturb the other.
    m_session->ADODs1.setCommandText(QStringLiteral("select msg from t_SysTongzhi where msg is not null"));
    m_session->ADODs1.open();
    m_session->adods2.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    m_session->adods2.open();
    QCOMPARE(m_session->adods2.asInteger(QStringLiteral("kk")), 3);
    // After adods2 has run, ADODs1 still reports its 2 non-null rows and still sits on its first
    // one.
    QCOMPARE(m_session->ADODs1.recordCount(), 2);
    QCOMPARE(m_session->ADODs1.asString(QStringLiteral("msg")), QStringLiteral("first"));
    m_session->ADOCmd1.setCommandText(QStringLiteral("update t_SysTongzhi set msg='x' where msg='first'"));
    // execute returns the number of rows changed, and one row holds 'first'.
    QCOMPARE(m_session->ADOCmd1.execute(), 1);
}

// A row cursor reads each column as its kind: texts as they are, integers and date-times
// as values or as the text they show; a text column read as a value is parsed.
void TestDbSession::cursorReadsTypedCells()
{
    // The first row fills every column but oper_type. The second leaves oper_user, opered_balance
    // and w_time NULL, so both the value path and the NULL path of each reader are crossed.
    QVERIFY(m_platform->engine().exec(QStringLiteral(
        "insert into t_addamount_log(oper_user, opered_user, opered_balance, amount, oper_type, w_time) values "
        "('boss', '甲', 10, -5, NULL, '2010-05-01 14:03:09.123'), (NULL, '乙', NULL, 7, 2, NULL)")));
    db::RowCursor cursor;
    cursor.open(connectionString(), 30,
                QStringLiteral("select oper_user, opered_balance as balance, amount, W_TIME, '42' as digits, "
                               "'2026-03-14 08:00:05' as stamp from t_addamount_log order by id"),
                30);
    // Lookup ignores case and gives the index the readers take; each lookup is done once, before
    // any fetch.
    const int user = cursor.column(QStringLiteral("OPER_USER"));
    const int balance = cursor.column(QStringLiteral("balance"));
    const int amount = cursor.column(QStringLiteral("amount"));
    const int time = cursor.column(QStringLiteral("w_time"));
    const int digits = cursor.column(QStringLiteral("digits"));
    const int stamp = cursor.column(QStringLiteral("stamp"));
    // oper_type exists in the table but not in the select list, so naming it throws.
    QVERIFY_THROWS_EXCEPTION(Error, cursor.column(QStringLiteral("oper_type")));

    QVERIFY(cursor.fetch());
    QCOMPARE(cursor.text(user).toString(), QStringLiteral("boss"));
    QCOMPARE(cursor.integer(balance), std::optional<qint64>(10));
    // An integer column read as text gives its digits with the sign.
    QCOMPARE(cursor.text(amount).toString(), QStringLiteral("-5"));
    QCOMPARE(cursor.dateTime(time), std::optional<qint64>(db::civilSeconds(2010, 5, 1, 14, 3, 9)));
    // The text of a date-time drops the milliseconds, so .123 is not shown.
    QCOMPARE(cursor.text(time).toString(), QStringLiteral("2010-05-01 14:03:09"));
    // The text column '42' read as an integer is parsed to 42; the stamp column is parsed as a
    // date-time the same way.
    QCOMPARE(cursor.integer(digits), std::optional<qint64>(42));
    QCOMPARE(cursor.dateTime(stamp), std::optional<qint64>(db::civilSeconds(2026, 3, 14, 8, 0, 5)));
    // 'boss' parses neither as a number nor as a date-time, so both reads throw rather than give
    // nullopt.
    QVERIFY_THROWS_EXCEPTION(Error, cursor.integer(user));
    QVERIFY_THROWS_EXCEPTION(Error, cursor.dateTime(user));

    QVERIFY(cursor.fetch());
    // A NULL reads as empty text and as nullopt from the value readers, not as a throw.
    QVERIFY(cursor.isNull(user));
    QVERIFY(cursor.text(user).isEmpty());
    QCOMPARE(cursor.integer(balance), std::nullopt);
    QCOMPARE(cursor.dateTime(time), std::nullopt);
    QCOMPARE(cursor.integer(amount), std::optional<qint64>(7));
    QVERIFY(!cursor.fetch());
}

// An error the server raises after the rows reaches the caller at the end of the rows.
void TestDbSession::cursorReportsAnErrorAfterTheRows()
{
    db::RowCursor cursor;
    // Two statements in one batch. The first gives the three rows, and the second fails at the
    // server with 208, the missing-table number also seen in serverErrorsKeepNumberAndState.
    cursor.open(connectionString(), 30, QStringLiteral("select msg from t_SysTongzhi; select * from no_such_table"), 30);
    cursor.column(QStringLiteral("msg"));
    // All three rows come out before the error, which surfaces on the fourth fetch, not at open.
    for (int row = 0; row < 3; ++row)
        QVERIFY(cursor.fetch());
    try {
        cursor.fetch();
        QFAIL("the error after the rows was lost");
    } catch (const DbError& e) {
        QCOMPARE(e.nativeError(), 208);
    }
}

// The cursor has a connection of its own: while its statement waits at the server, the
// shared session answers; a cancel from another thread then ends the statement.
void TestDbSession::cursorLeavesTheSessionFreeAndCancels()
{
    // Any statement starting with this text is held by the server for 60 s, far longer than the
    // test waits, so only the cancel can end the cursor's open.
    m_platform->server().delayStatements(QStringLiteral("^select msg as held"), 60s);
    db::RowCursor cursor;
    // Written by the listing thread while this one reads it. failure needs no atomic, because it
    // is read only after join.
    std::atomic<bool> ended = false;
    QString failure;
    std::thread listing([&] {
        try {
            cursor.open(connectionString(), 30, QStringLiteral("select msg as held from t_SysTongzhi"), 120);
        } catch (const DbError& e) {
            failure = e.sqlState();
        }
        ended = true;
    });
    // Polls until the held statement has reached the server, so the session's statement below is
    // sent while the cursor is still waiting.
    QTRY_VERIFY(m_platform->server().journalTexts().contains(QStringLiteral("select msg as held from t_SysTongzhi")));
    m_session->ADODs1.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    m_session->ADODs1.open();
    QCOMPARE(m_session->ADODs1.asInteger(QStringLiteral("kk")), 3);
    // The cursor is still blocked after the session's statement completed, which shows the two run
    // on separate links.
    QVERIFY(!ended);
    cursor.cancel();
    listing.join();
    // HY008 is the ODBC state of a cancelled operation.
    QCOMPARE(failure, QStringLiteral("HY008"));
}

void TestDbSession::serverErrorsKeepNumberAndState_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("native");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing table") << "select * from no_such_table" << 208 << "Invalid object name 'no_such_table'.";
    QTest::newRow("missing procedure") << "exec no_such_proc 'a'" << 2812
                                       << "Could not find stored procedure 'no_such_proc'.";
}

void TestDbSession::serverErrorsKeepNumberAndState()
{
    QFETCH(QString, sql);
    QFETCH(int, native);
    QFETCH(QString, text);
    try {
        m_session->ADODs1.setCommandText(sql);
        m_session->ADODs1.open();
        QFAIL("no error");
    } catch (const DbError& e) {
        QCOMPARE(e.nativeError(), native);
        // Compared by its end, so any text put before the server's message does not matter.
        QVERIFY2(e.text().endsWith(text), qPrintable(e.text()));
        QVERIFY(!e.sqlState().isEmpty());
    }
    // The session goes on.
    m_session->ADODs1.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    m_session->ADODs1.open();
    QCOMPARE(m_session->ADODs1.asInteger(QStringLiteral("kk")), 3);
}

void TestDbSession::wrongLoginIsRefused()
{
    // A session of its own, so the shared one stays connected.
    db::DatabaseSession other;
    try {
        other.connect(connectionString(QStringLiteral("wrong")));
        QFAIL("login accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.nativeError(), 18456);
        QVERIFY2(e.text().contains(QStringLiteral("Login failed for user 'sms_user'.")), qPrintable(e.text()));
    }
    // A refused login leaves the connection closed.
    QVERIFY(!other.ADOCn1.isOpen());
}

void TestDbSession::reconnectsOnceAfterServerDroppedLink()
{
    // The server keeps listening but cuts every open link, so the session's next statement finds
    // its link dead.
    m_platform->server().dropAllConnections();
    m_session->ADODs1.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    try {
        // Must reconnect and run the statement without the caller seeing an error. Any error fails
        // the test and shows its state and text.
        m_session->ADODs1.open();
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.sqlState() + QLatin1Char(' ') + e.text()));
    }
    QCOMPARE(m_session->ADODs1.asInteger(QStringLiteral("kk")), 3);

    // With the server gone the failed reopen reaches the caller and leaves the
    // connection closed, for the keep-alive timer to reopen later.
    m_platform->server().stopListening();
    m_platform->server().dropAllConnections();
    // Listening has stopped, so the one reconnect attempt fails.
    QVERIFY_THROWS_EXCEPTION(DbError, m_session->ADODs1.open());
    QVERIFY(!m_session->ADOCn1.isOpen());
    QVERIFY(m_platform->server().resumeListening());
    m_session->ADOCn1.open();
    m_session->ADODs1.open();
    QCOMPARE(m_session->ADODs1.asInteger(QStringLiteral("kk")), 3);
}

void TestDbSession::lostReply_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("sentAgain");
    QTest::newRow("select") << "select count(*) as kk from t_SysTongzhi" << true;
    // The two repeatable writes: the batch-number take with its output clause, and a completion
    // that names user, pid and text as literals.
    QTest::newRow("batch-number take") << "update t_pid set pid=pid+1 output deleted.pid" << true;
    QTest::newRow("batch completion") << "update t_importtemp set is_ok=1 where username='u1' and pid=5 and msg='a''b'"
                                      << true;
    QTest::newRow("update") << "update t_SysTongzhi set msg='x' where msg='first'" << false;
    QTest::newRow("insert") << "insert into t_SysTongzhi(msg) values ('y')" << false;
    QTest::newRow("delete") << "delete from t_SysTongzhi where msg='first'" << false;
    QTest::newRow("procedure") << "exec sms..proSend_Single_PUSH 'u1','139','a.cn','hi',''" << false;
    // With pid>0 and no msg literal, this completion is not the repeatable form, so it is handled
    // like any other write.
    QTest::newRow("other completion") << "update t_importtemp set is_ok=1 where username='u1' and pid>0" << false;
}

// The server runs the statement and the link breaks before its reply arrives: a read or
// one of the two repeatable writes is sent once more on a new link; any other write is
// not, and the caller learns that its outcome is unknown, with the session connected.
void TestDbSession::lostReply()
{
    QFETCH(QString, sql);
    QFETCH(bool, sentAgain);
    // Gives the batch-number take a row to update.
    QVERIFY(m_platform->engine().exec(QStringLiteral("insert into t_pid(pid) values (17)")));
    // The relay sits between the session and the server, so a reply can be dropped while the
    // statement still runs at the server.
    test::LinkRelay relay(m_platform->port());
    QVERIFY(relay.start());
    db::DatabaseSession session;
    session.connect(connectionString(relay.port()));
    // Cleared after connect, so the journal counts below see only what is sent from here on.
    m_platform->server().clearJournal();
    // The pattern is a regular expression, so the statement is escaped to make its quotes, dots,
    // stars and parentheses match literally.
    relay.loseReplyTo(QRegularExpression::escape(sql));

    db::DataSet& ds = session.ADODs1;
    ds.setCommandText(sql);
    try {
        ds.open();
        // A successful open is expected only for a row that may be sent again.
        QVERIFY(sentAgain);
    } catch (const OutcomeUnknown& unknown) {
        QVERIFY(!sentAgain);
        QVERIFY(unknown.connected());
        QVERIFY(unknown.text().startsWith(QStringLiteral("与服务器的连接中断")));
    }
    // Exactly one reply is lost, so the repeated statement's reply gets through.
    QCOMPARE(relay.lostReplies(), 1);
    QCOMPARE(received(sql), sentAgain ? 2 : 1);
    ds.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    ds.open();
    // At least 2 covers every row: the delete leaves 2, the insert makes 4, and the others keep 3.
    QVERIFY(ds.asInteger(QStringLiteral("kk")) >= 2);
}

// A connection left closed by a failed reconnect opens again at the next statement; one
// closed on purpose stays closed.
void TestDbSession::closedSessionComesBackAtTheNextStatement()
{
    // Listening stops before the links are cut, so the session's reconnect cannot succeed.
    m_platform->server().stopListening();
    m_platform->server().dropAllConnections();
    db::DataSet& ds = m_session->ADODs1;
    ds.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    QVERIFY(!m_session->ADOCn1.isOpen());
    QVERIFY(m_platform->server().resumeListening());
    // There is no explicit connection open here, so the data set itself reopens the connection
    // left closed by the failed reconnect.
    ds.open();
    QCOMPARE(ds.asInteger(QStringLiteral("kk")), 3);

    // Once the connection is closed on purpose, the next open throws and the connection stays
    // closed.
    m_session->ADOCn1.close();
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    QVERIFY(!m_session->ADOCn1.isOpen());
}

void TestDbSession::slowOrHungServer_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("replyAfterMs"); // -1: never, not even to the cancel
    QTest::addColumn<QString>("outcome");
    const QString read = QStringLiteral("select count(*) as kk from t_SysTongzhi where msg is not null");
    const QString write = QStringLiteral("update t_SysTongzhi set msg='x' where msg='first'");
    // 1 s is within the 2 s time-out, so the statement is simply answered late.
    QTest::newRow("read, slow within its time-out") << read << 1000 << "answered";
    // 10 s is past the time-out, but the server answers the cancel. A read fails as a time-out and
    // a write as an unknown outcome, and the link stays open in both cases.
    QTest::newRow("read past its time-out, cancel acknowledged") << read << 10000 << "timed out, link kept";
    QTest::newRow("write past its time-out, cancel acknowledged") << write << 10000 << "unknown, link kept";
    // -1 makes the relay hold every reply, including the cancel's, so the link is given up.
    QTest::newRow("read, server hung") << read << -1 << "timed out, link closed";
    QTest::newRow("write, server hung") << write << -1 << "unknown, link closed";
}

// A statement with a time-out of 2 s. A server that answers within it is waited for; one
// that answers late acknowledges the driver's cancel and keeps the link; one that answers
// nothing, not even the cancel, costs one time-out and the cancel's grace, and its link is
// closed. Every statement is sent once, and the session works at the next statement (on a
// new link only where the old one was closed).
void TestDbSession::slowOrHungServer()
{
    QFETCH(QString, sql);
    QFETCH(int, replyAfterMs);
    QFETCH(QString, outcome);
    test::LinkRelay relay(m_platform->port());
    QVERIFY(relay.start());
    db::DatabaseSession session;
    session.connect(connectionString(relay.port()));
    m_platform->server().clearJournal();
    const QString pattern = QRegularExpression::escape(sql);
    // Held replies never reach the client. A delay is set at the server instead, anchored at both
    // ends, so only this exact statement is slowed and the count(*) sent at the end is not.
    if (replyAfterMs < 0)
        relay.holdRepliesTo(pattern);
    else
        m_platform->server().delayStatements(QLatin1Char('^') + pattern + QLatin1Char('$'),
                                             std::chrono::milliseconds(replyAfterMs));
    db::DataSet& ds = session.ADODs1;
    // A time-out of 2 s, the figure the timing checks below use.
    ds.setCommandTimeout(2);
    ds.setCommandText(sql);
    QString seen;
    QElapsedTimer clock;
    clock.start();
    try {
        ds.open();
        seen = QStringLiteral("answered");
    } catch (const OutcomeUnknown& unknown) {
        seen = QStringLiteral("unknown");
    } catch (const DbError& error) {
        QVERIFY2(error.isTimeout(), qPrintable(error.sqlState() + QLatin1Char(' ') + error.text()));
        seen = QStringLiteral("timed out");
    }
    const qint64 elapsed = clock.elapsed();
    qInfo("the call returned after %lld ms (time-out 2000 ms)", qlonglong(elapsed));
    // The link state is added only when the statement was not answered, which builds strings such
    // as "timed out, link kept" to compare with the row.
    if (seen != QLatin1String("answered"))
        seen += session.ADOCn1.isOpen() ? QStringLiteral(", link kept") : QStringLiteral(", link closed");
    QCOMPARE(seen, outcome);
    // Sent once in every case, including a read: a timed-out statement is not sent again.
    QCOMPARE(received(sql), 1);
    if (replyAfterMs >= 0 && replyAfterMs < 2000) {
        QVERIFY(elapsed >= replyAfterMs); // the server did take its time
    } else {
        QVERIFY(elapsed >= 2000); // never given up before its time-out
        // One time-out and the cancel's grace is 2.5 s; a driver that waits a second time-out
        // for the cancel returns after 4 s or more. The second between is for a loaded machine.
        QVERIFY2(elapsed < 3500, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }

    if (replyAfterMs < 0)
        relay.releaseHeld();
    ds.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    ds.open();
    QCOMPARE(ds.asInteger(QStringLiteral("kk")), 3);
    // A closed link means the session opened a second link through the relay for the check
    // statement; a kept link means it reused the first one.
    QCOMPARE(relay.acceptedLinks(), outcome.endsWith(QLatin1String("link closed")) ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestDbSession)
#include "tst_dbsession.moc"
