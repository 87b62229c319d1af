// The shared session against the local server through the real ODBC driver.
#include "DatabaseSession.h"
#include "LinkRelay.h"
#include "devserver/local_platform.h"

#include <QElapsedTimer>
#include <QTest>

using namespace tavrino;
using namespace std::chrono_literals;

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
    void longFetchReportsProgress();
    void serverErrorsKeepNumberAndState_data();
    void serverErrorsKeepNumberAndState();
    void wrongLoginIsRefused();
    void reconnectsOnceAfterServerDroppedLink();
    void timeoutIsReportedAndSessionStaysUsable();
    void lostReply_data();
    void lostReply();
    void closedSessionComesBackAtTheNextStatement();
    void hungServerCostsOneTimeout_data();
    void hungServerCostsOneTimeout();

private:
    QString connectionString(const QString& password = QStringLiteral("jzz_eikw@gwea588044")) const;
    QString connectionString(quint16 port) const;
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
    QVERIFY2(m_platform->start(&error), qPrintable(error));
    QVERIFY(m_platform->engine().exec(QStringLiteral(
        "insert into t_SysTongzhi(msg) values ('first'), (NULL), ('第三')")));
    m_session = std::make_unique<db::DatabaseSession>();
    m_session->connect(connectionString());
}

void TestDbSession::cleanup()
{
    m_session.reset();
    m_platform.reset();
}

void TestDbSession::readsRowsByName()
{
    db::DataSet& ds = m_session->ADODs1;
    ds.setCommandText(QStringLiteral("select msg, 42 as answer from t_SysTongzhi"));
    ds.open();
    QCOMPARE(ds.recordCount(), 3);
    QStringList seen;
    for (; !ds.eof(); ds.next()) {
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
        QFAIL("the read did not fail");
    } catch (const Error& e) {
        QCOMPARE(e.text(), message);
    }
}

void TestDbSession::twoDataSetsAtOnce()
{
    m_session->ADODs1.setCommandText(QStringLiteral("select msg from t_SysTongzhi where msg is not null"));
    m_session->ADODs1.open();
    m_session->adods2.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    m_session->adods2.open();
    QCOMPARE(m_session->adods2.asInteger(QStringLiteral("kk")), 3);
    QCOMPARE(m_session->ADODs1.recordCount(), 2);
    QCOMPARE(m_session->ADODs1.asString(QStringLiteral("msg")), QStringLiteral("first"));
    m_session->ADOCmd1.setCommandText(QStringLiteral("update t_SysTongzhi set msg='x' where msg='first'"));
    QCOMPARE(m_session->ADOCmd1.execute(), 1);
}

void TestDbSession::longFetchReportsProgress()
{
    QVERIFY(m_platform->engine().exec(QStringLiteral(
        "with recursive c(x) as (select 1 union all select x+1 from c where x<1000) "
        "insert into t_SysTongzhi(msg) select 'm'||x from c")));
    QList<int> reported;
    db::DataSet& ds = m_session->ADODs1;
    ds.setCommandText(QStringLiteral("select msg from t_SysTongzhi"));
    ds.open([&reported](int rows) { reported << rows; });
    QCOMPARE(ds.recordCount(), 1003);
    QCOMPARE(reported, (QList<int>{256, 512, 768}));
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
    db::DatabaseSession other;
    try {
        other.connect(connectionString(QStringLiteral("wrong")));
        QFAIL("login accepted");
    } catch (const DbError& e) {
        QCOMPARE(e.nativeError(), 18456);
        QVERIFY2(e.text().contains(QStringLiteral("Login failed for user 'sms_user'.")), qPrintable(e.text()));
    }
    QVERIFY(!other.ADOCn1.isOpen());
}

void TestDbSession::reconnectsOnceAfterServerDroppedLink()
{
    m_platform->server().dropAllConnections();
    m_session->ADODs1.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    try {
        m_session->ADODs1.open();
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.sqlState() + QLatin1Char(' ') + e.text()));
    }
    QCOMPARE(m_session->ADODs1.asInteger(QStringLiteral("kk")), 3);

    // With the server gone the failed reopen reaches the caller and leaves the
    // connection closed, for the keep-alive timer to reopen later.
    m_platform->server().stopListening();
    m_platform->server().dropAllConnections();
    QVERIFY_THROWS_EXCEPTION(DbError, m_session->ADODs1.open());
    QVERIFY(!m_session->ADOCn1.isOpen());
    QVERIFY(m_platform->server().resumeListening());
    m_session->ADOCn1.open();
    m_session->ADODs1.open();
    QCOMPARE(m_session->ADODs1.asInteger(QStringLiteral("kk")), 3);
}

void TestDbSession::timeoutIsReportedAndSessionStaysUsable()
{
    m_platform->server().delayStatements(QStringLiteral("^select 1 as slow$"), 5s);
    m_session->adods2.setCommandTimeout(1);
    m_session->adods2.setCommandText(QStringLiteral("select 1 as slow"));
    try {
        m_session->adods2.open();
        QFAIL("no time-out");
    } catch (const DbError& e) {
        QVERIFY2(e.isTimeout(), qPrintable(e.sqlState() + QLatin1Char(' ') + e.text()));
    }
    m_session->adods2.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    m_session->adods2.open();
    QCOMPARE(m_session->adods2.asInteger(QStringLiteral("kk")), 3);
}

void TestDbSession::lostReply_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("sentAgain");
    QTest::newRow("select") << "select count(*) as kk from t_SysTongzhi" << true;
    QTest::newRow("batch-number take") << "update t_pid set pid=pid+1 output deleted.pid" << true;
    QTest::newRow("batch completion") << "update t_importtemp set is_ok=1 where username='u1' and pid=5 and msg='a''b'"
                                      << true;
    QTest::newRow("update") << "update t_SysTongzhi set msg='x' where msg='first'" << false;
    QTest::newRow("insert") << "insert into t_SysTongzhi(msg) values ('y')" << false;
    QTest::newRow("delete") << "delete from t_SysTongzhi where msg='first'" << false;
    QTest::newRow("procedure") << "exec sms..proSend_Single_PUSH 'u1','139','a.cn','hi',''" << false;
    QTest::newRow("other completion") << "update t_importtemp set is_ok=1 where username='u1' and pid>0" << false;
}

// The server runs the statement and the link breaks before its reply arrives: a read or
// one of the two repeatable writes is sent once more on a new link; any other write is
// not, and the caller learns that its outcome is unknown, with the session connected.
void TestDbSession::lostReply()
{
    QFETCH(QString, sql);
    QFETCH(bool, sentAgain);
    QVERIFY(m_platform->engine().exec(QStringLiteral("insert into t_pid(pid) values (17)")));
    test::LinkRelay relay(m_platform->port());
    QVERIFY(relay.start());
    db::DatabaseSession session;
    session.connect(connectionString(relay.port()));
    m_platform->server().clearJournal();
    relay.loseReplyTo(QRegularExpression::escape(sql));

    db::DataSet& ds = session.ADODs1;
    ds.setCommandText(sql);
    try {
        ds.open();
        QVERIFY(sentAgain);
    } catch (const OutcomeUnknown& unknown) {
        QVERIFY(!sentAgain);
        QVERIFY(unknown.connected());
        QVERIFY(unknown.text().startsWith(QStringLiteral("与服务器的连接中断")));
    }
    QCOMPARE(relay.lostReplies(), 1);
    QCOMPARE(received(sql), sentAgain ? 2 : 1);
    ds.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    ds.open();
    QVERIFY(ds.asInteger(QStringLiteral("kk")) >= 2);
}

// A connection left closed by a failed reconnect opens again at the next statement; one
// closed on purpose stays closed.
void TestDbSession::closedSessionComesBackAtTheNextStatement()
{
    m_platform->server().stopListening();
    m_platform->server().dropAllConnections();
    db::DataSet& ds = m_session->ADODs1;
    ds.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    QVERIFY(!m_session->ADOCn1.isOpen());
    QVERIFY(m_platform->server().resumeListening());
    ds.open();
    QCOMPARE(ds.asInteger(QStringLiteral("kk")), 3);

    m_session->ADOCn1.close();
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    QVERIFY(!m_session->ADOCn1.isOpen());
}

void TestDbSession::hungServerCostsOneTimeout_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("write");
    QTest::newRow("read") << "select count(*) as kk from t_SysTongzhi" << false;
    QTest::newRow("write") << "update t_SysTongzhi set msg='x' where msg='first'" << true;
}

// A server that takes the statement and never answers, not even the cancel: the statement
// is sent once, the link is closed without a reconnect in the same call, and the next
// statement finds the session again once the server answers.
void TestDbSession::hungServerCostsOneTimeout()
{
    QFETCH(QString, sql);
    QFETCH(bool, write);
    test::LinkRelay relay(m_platform->port());
    QVERIFY(relay.start());
    db::DatabaseSession session;
    session.connect(connectionString(relay.port()));
    m_platform->server().clearJournal();
    relay.holdRepliesTo(QRegularExpression::escape(sql));
    db::Command& command = session.ADOCmd1;
    command.setCommandTimeout(1);
    command.setCommandText(sql);
    QElapsedTimer clock;
    clock.start();
    try {
        command.execute();
        QFAIL("no time-out");
    } catch (const OutcomeUnknown& unknown) {
        QVERIFY(write);
        QVERIFY(!unknown.connected());
    } catch (const DbError& error) {
        QVERIFY(!write);
        QVERIFY2(error.isTimeout() || error.isConnectionLost(), qPrintable(error.sqlState() + ' ' + error.text()));
    }
    qInfo("hung server: the call returned after %lld ms (time-out 1 s)", qlonglong(clock.elapsed()));
    QCOMPARE(received(sql), 1);
    QCOMPARE(relay.acceptedLinks(), 1);
    QVERIFY(!session.ADOCn1.isOpen());

    relay.releaseHeld();
    session.ADODs1.setCommandText(QStringLiteral("select count(*) as kk from t_SysTongzhi"));
    session.ADODs1.open();
    QCOMPARE(session.ADODs1.asInteger(QStringLiteral("kk")), 3);
    QCOMPARE(relay.acceptedLinks(), 2);
}

QTEST_GUILESS_MAIN(TestDbSession)
#include "tst_dbsession.moc"
