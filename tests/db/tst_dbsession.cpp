// The shared session against the local server through the real ODBC driver.
#include "DatabaseSession.h"
#include "devserver/local_platform.h"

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

private:
    QString connectionString(const QString& password = QStringLiteral("jzz_eikw@gwea588044")) const;
    std::unique_ptr<devserver::LocalPlatform> m_platform;
    std::unique_ptr<db::DatabaseSession> m_session;
};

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

QTEST_GUILESS_MAIN(TestDbSession)
#include "tst_dbsession.moc"
