// The engine behind the real listener, reached through the FreeTDS ODBC driver: clients on
// their own connections taking batch numbers at the same time never get the same number,
// and a batch goes from staging to the send log as the client drives it.
#include "local_platform.h"

#include <QTest>

#include <sql.h>
#include <sqlext.h>

#include <set>
#include <thread>

using namespace devserver;

namespace {

// One ODBC connection with just what these tests need.
class OdbcConnection
{
public:
    // Disconnects before freeing the connection handle, then frees the environment. A handle that
    // is still null is skipped.
    ~OdbcConnection()
    {
        if (m_dbc) {
            SQLDisconnect(m_dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        }
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    // The ODBC 3 version attribute is set on the environment before the connection handle is
    // allocated from it. Only the connect result decides the return value.
    bool open(quint16 port)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        // TDS 7.4 with a UTF-8 client charset lets the Chinese message text in
        // batchReachesTheSendLog pass through unchanged. The port is the one the local listener
        // was given.
        const QByteArray text = QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;UID=sms_user;"
                                               "PWD={jzz_eikw@gwea588044};DATABASE=pushsms0718;TDS_Version=7.4;ClientCharset=UTF-8")
                                    .arg(port)
                                    .toUtf8();
        return SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)text.constData(), SQL_NTS, nullptr, 0, nullptr,
                                              SQL_DRIVER_NOPROMPT));
    }

    // Runs a statement; the first column of every row, as text. False on an error.
    bool run(const QString& sql, QStringList* values = nullptr)
    {
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        const QByteArray text = sql.toUtf8();
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)text.constData(), SQL_NTS);
        // SQL_NO_DATA also counts as success, since a statement that affects or returns no rows
        // may report it.
        const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        // Rows are read only when values is given, and the loop ends at the first fetch that does
        // not return SQL_SUCCESS.
        while (ok && values && SQLFetch(stmt) == SQL_SUCCESS) {
            // The buffer is zeroed, so a NULL column becomes an empty string. Longer values are
            // cut to 255 bytes.
            char buffer[256] = {};
            SQLLEN length = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
            values->append(QString::fromUtf8(buffer));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return ok;
    }

private:
    SQLHENV m_env = nullptr;
    SQLHDBC m_dbc = nullptr;
};

} // namespace

// initTestCase starts one listener and one 'u' account with balance 1000, which both tests share
// in order.
class TestPlatformOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void concurrentClientsGetDistinctBatchNumbers();
    void batchReachesTheSendLog();

private:
    std::unique_ptr<LocalPlatform> m_platform;
};

void TestPlatformOdbc::initTestCase()
{
    m_platform = std::make_unique<LocalPlatform>();
    QString error;
    QVERIFY2(m_platform->start(&error), qPrintable(error));
    QVERIFY(m_platform->engine().exec(QStringLiteral("INSERT INTO T_User (username, userpsw, balance) VALUES ('u', 'p', 1000)")));
}

void TestPlatformOdbc::cleanupTestCase()
{
    m_platform.reset();
}

void TestPlatformOdbc::concurrentClientsGetDistinctBatchNumbers()
{
    // Two threads, each on its own connection, take 2000 numbers each. All 4000 values must
    // differ, which holds only if the server reads and increments atomically.
    const int clients = 2;
    const int takes = 2000;
    std::vector<QStringList> taken(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Each thread appends only to its own list, so no lock is needed, and join orders those
        // writes before the checks below.
        threads.emplace_back([this, &numbers = taken[c]] {
            OdbcConnection connection;
            // A failed connect leaves this list empty, and the size check below reports that.
            if (!connection.open(m_platform->port()))
                return;
            for (int i = 0; i < takes; ++i)
                connection.run(QStringLiteral("update t_pid set pid=pid+1 output deleted.pid"), &numbers);
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::set<QString> distinct;
    for (const QStringList& numbers : taken) {
        // A shorter list means some statements failed or returned no row.
        QCOMPARE(numbers.size(), takes);
        distinct.insert(numbers.begin(), numbers.end());
    }
    QCOMPARE(distinct.size(), size_t(clients * takes));
}

void TestPlatformOdbc::batchReachesTheSendLog()
{
    OdbcConnection connection;
    QVERIFY(connection.open(m_platform->port()));
    QVERIFY(connection.run(QStringLiteral("exec SendSms_DateSend_Longsms 'u','13901001111,13901002222,','【测试】你好',"
                                          "777,2,1,1,'2008-02-01 00:00:00'")));
    QVERIFY(connection.run(QStringLiteral("update t_importtemp set is_ok=1 where username='u' and pid=777 and msg='【测试】你好'")));
    // Both numbers of the completed batch go out in a single step.
    QCOMPARE(m_platform->engine().deliveryStep(), 2);
    QStringList mobiles;
    QVERIFY(connection.run(QStringLiteral("select mobile from t_hassend_log where username='u' and msg='【测试】你好' "
                                          "order by mobile"), &mobiles));
    QCOMPARE(mobiles, (QStringList{QStringLiteral("13901001111"), QStringLiteral("13901002222")}));
    QStringList balance;
    QVERIFY(connection.run(QStringLiteral("select balance from t_user where username='u'"), &balance));
    // 1000 minus 2 numbers at 1 message each.
    QCOMPARE(balance, QStringList{QStringLiteral("998")});
    // The unreadable schedule time 'someday' makes the procedure raise an error, which run reports
    // as false.
    QVERIFY(!connection.run(QStringLiteral("exec SendSms_DateSend_Longsms 'u','13901001111,','x',778,1,1,2,'someday'")));
}

QTEST_GUILESS_MAIN(TestPlatformOdbc)
#include "tst_platform_odbc.moc"
