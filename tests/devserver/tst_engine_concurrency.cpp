// Several connections taking batch numbers at the same time never get the same number; a
// cancelled request ends even inside SQLite's sort of a large result.
#include "engine/platform_engine.h"
#include "tst_engine_sink.h"

#include <QTest>

#include <set>
#include <thread>

using namespace devserver;
using devserver::testing::RecordingSink;

class TestEngineConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void batchNumbersAreUniqueAcrossConnections();
    void cancelEndsTheSortOfALargeResult();
};

// Four threads each take 3000 numbers through their own session. A duplicated number would leave
// the distinct set below 12000.
void TestEngineConcurrency::batchNumbersAreUniqueAcrossConnections()
{
    const int clients = 4;
    const int takesPerClient = 3000;
    PlatformEngine engine;
    QVERIFY(engine.open());
    std::vector<std::vector<qint64>> taken(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Each thread writes only to its own vector, captured by reference. taken is sized before
        // any thread starts, so those references stay valid while the threads run.
        threads.emplace_back([&engine, &numbers = taken[c]] {
            auto session = engine.openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"));
            for (int i = 0; i < takesPerClient; ++i) {
                RecordingSink sink;
                session->executeBatch(QStringLiteral("update t_pid set pid=pid+1 output deleted.pid"), sink);
                // A take that does not return exactly one result with one row is not recorded. The
                // size check below then catches it.
                if (sink.results.size() == 1 && sink.results[0].rows.size() == 1)
                    numbers.push_back(std::get<qint64>(sink.results[0].rows[0][0]));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::set<qint64> distinct;
    for (const std::vector<qint64>& numbers : taken) {
        QCOMPARE(numbers.size(), size_t(takesPerClient));
        distinct.insert(numbers.begin(), numbers.end());
    }
    QCOMPARE(distinct.size(), size_t(clients * takesPerClient));
    // With "output deleted.pid", each take returns the value before its increment. Starting at 5,
    // the takes yield 5 through 12004 and pid ends at 12005, the smallest number plus 12000.
    QCOMPARE(engine.query(QStringLiteral("SELECT pid FROM t_pid")).value(0).value(0).toLongLong(),
             *distinct.begin() + clients * takesPerClient);
}

// A sorted result's first row comes only after the whole sort; a request cancelled
// meanwhile ends there, before any row or column has been reported.
void TestEngineConcurrency::cancelEndsTheSortOfALargeResult()
{
    PlatformEngine engine;
    QVERIFY(engine.open());
    // Inserts 50000 log rows for user 'u', with seq_id 1 to 50000. Each mobile is 138 followed by
    // i padded to eight digits, for example 13800000001.
    QVERIFY(engine.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
        "INSERT INTO t_hassend_log(username, mobile, seq_id, msg, w_time) "
        "SELECT 'u', printf('138%08d', i), i, 'text ' || i, '2026-03-14 08:00:00' FROM n")));
    const QString sorted = QStringLiteral("select mobile, msg from t_hassend_log where username='u' order by newid()");

    // An uncancelled run first shows the query yields all 50000 rows.
    RecordingSink listed;
    engine.openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"))->executeBatch(sorted, listed);
    QCOMPARE(listed.results.size(), size_t(1));
    QCOMPARE(listed.results[0].rows.size(), size_t(50000));

    RecordingSink cancelled;
    // Set before the batch starts, so cancelled() reports true from the first check. The recorded
    // events are printed if any result was begun.
    cancelled.cancelFlag = true;
    engine.openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"))->executeBatch(sorted, cancelled);
    QVERIFY2(cancelled.results.empty(), qPrintable(cancelled.events.join(u',')));
}

QTEST_GUILESS_MAIN(TestEngineConcurrency)
#include "tst_engine_concurrency.moc"
