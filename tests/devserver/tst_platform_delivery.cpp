// Simulated delivery driven step by step with a fake clock: what a completed batch leaves in
// the log, report, count, refund and reply tables, the outcome rule and its seed.
#include "engine/platform_engine.h"
#include "tst_engine_sink.h"

#include <QTest>

using namespace devserver;
using devserver::testing::RecordingSink;

// Each test gets a fresh engine whose clock reads m_now. Time therefore moves only when the test
// changes m_now itself, or when runUntilQuiet adds one second after each delivery step.
class TestPlatformDelivery : public QObject
{
    Q_OBJECT

private slots:
    // Resets m_now to the same fixed instant and builds the engine with seed 2026, so every test
    // starts from identical time and identical random outcomes.
    void init();
    void cleanup();
    void reportsCountsAndRefundsAgree();
    void failsNumbersThatAreNotMobiles();
    void outcomeFollowsTheSeed();
    void repliesComeFromRecipientsLater();
    void abandonedBatchIsRefundedAfterADay_data();
    void abandonedBatchIsRefundedAfterADay();

private:
    // Returns null when the engine does not open or the starting account cannot be inserted.
    std::unique_ptr<PlatformEngine> makeEngine(quint32 seed);
    void sendBatch(PlatformEngine& engine, const QStringList& mobiles, int billCount, bool complete = true);
    void runUntilQuiet(PlatformEngine& engine, int seconds);
    qint64 scalar(PlatformEngine& engine, const QString& sql);
    QString outcomes(PlatformEngine& engine);

    // Every engine built by makeEngine reads this through its clock lambda, so changing it moves
    // time for all of them at once.
    QDateTime m_now;
    std::unique_ptr<PlatformEngine> m_engine;
};

namespace {

QStringList validMobiles(int count)
{
    QStringList mobiles;
    for (int i = 0; i < count; ++i)
        mobiles << QStringLiteral("1390100%1").arg(i, 4, 10, QLatin1Char('0'));
    return mobiles;
}

} // namespace

void TestPlatformDelivery::init()
{
    m_now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    m_engine = makeEngine(2026);
}

void TestPlatformDelivery::cleanup()
{
    m_engine.reset();
}

std::unique_ptr<PlatformEngine> TestPlatformDelivery::makeEngine(quint32 seed)
{
    PlatformEngineOptions options;
    options.seed = seed;
    // The lambda captures this, so the engine reads m_now at each call rather than the value it
    // has now.
    options.clock = [this] { return m_now; };
    auto engine = std::make_unique<PlatformEngine>(options);
    // Account 'u' starts with 100000, and the tests check balances as offsets from that figure.
    if (!engine->open() || !engine->exec(QStringLiteral("INSERT INTO T_User (username, userpsw, balance) VALUES ('u', 'p', 100000)")))
        return nullptr;
    return engine;
}

// Stages the numbers in groups of 400 and completes the batch, as the client does (or
// stops before the completion, as a client that died).
void TestPlatformDelivery::sendBatch(PlatformEngine& engine, const QStringList& mobiles, int billCount, bool complete)
{
    auto session = engine.openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"));
    // For example, 1000 numbers give groups of 400, 400 and 200, each executed as its own batch
    // under pid 7.
    for (qsizetype from = 0; from < mobiles.size(); from += 400) {
        const QStringList group = mobiles.mid(from, 400);
        RecordingSink sink;
        // After the number list come pid 7, the count of numbers in this group, billCount messages
        // per number, mode 1 and a start time in the past.
        session->executeBatch(QStringLiteral("exec SendSms_DateSend_Longsms 'u','%1,','msg',7,%2,%3,1,'2008-02-01 00:00:00'")
                                  .arg(group.join(u','))
                                  .arg(group.size())
                                  .arg(billCount),
                              sink);
        // A refused group is recorded as a failure, but QCOMPARE returns only from this helper, so
        // the caller carries on.
        QCOMPARE(sink.firstError(), QString());
    }
    // When complete is false the staged rows keep is_ok=0, which is the case the refund test
    // relies on.
    if (!complete)
        return;
    RecordingSink done;
    // Marks every staged row for this user, pid and text as done. Only after this does
    // deliveryStep take the batch, as batchWaitsForCompletion checks.
    session->executeBatch(QStringLiteral("update t_importtemp set is_ok=1 where username='u' and pid=7 and msg='msg'"), done);
}

void TestPlatformDelivery::runUntilQuiet(PlatformEngine& engine, int seconds)
{
    // Each iteration is one simulated second. The loop runs the full count even when nothing is
    // left to deliver.
    for (int s = 0; s < seconds; ++s) {
        engine.deliveryStep();
        m_now = m_now.addSecs(1);
    }
}

qint64 TestPlatformDelivery::scalar(PlatformEngine& engine, const QString& sql)
{
    // Takes the first column of the first row as an integer. An empty result gives 0, because
    // value() out of range yields an invalid QVariant.
    return engine.query(sql).value(0).value(0).toLongLong();
}

QString TestPlatformDelivery::outcomes(PlatformEngine& engine)
{
    QStringList states;
    // The LEFT JOIN keeps sent rows that have no report yet and shows them as '0'. The result has
    // one entry per sent row, ordered by mobile.
    for (const QVariantList& row : engine.query(QStringLiteral(
             "SELECT ifnull(b.sms_stat, '0') FROM t_hassend_log a LEFT JOIN t_0760_report b ON b.seq_id = a.seq_id ORDER BY a.mobile")))
        states << row.value(0).toString();
    return states.join(u',');
}

void TestPlatformDelivery::reportsCountsAndRefundsAgree()
{
    sendBatch(*m_engine, validMobiles(1000), 2);
    // 1000 numbers at 2 messages each are billed when they are staged, not when they are sent:
    // 100000 - 2000.
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT balance FROM T_User")), qint64(100000 - 2000));
    // deliveryStep returns how many numbers it sent. All groups of one completed batch leave
    // together, and each number gets its own seq_id.
    QCOMPARE(m_engine->deliveryStep(), 1000); // all three groups in one step
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT count(DISTINCT seq_id) FROM t_hassend_log")), qint64(1000));
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT count(*) FROM t_0760_report")), qint64(0)); // reports come later
    // The assertions below expect every report to have arrived within these 15 simulated seconds.
    runUntilQuiet(*m_engine, 15);

    const qint64 success = scalar(*m_engine, QStringLiteral("SELECT count(*) FROM t_0760_report WHERE sms_stat = 'success'"));
    const qint64 failed = scalar(*m_engine, QStringLiteral("SELECT count(*) FROM t_0760_report WHERE sms_stat = 'fail'"));
    // The seed fixes the exact figures, but only ranges are pinned: success 851 to 949, fail 21 to
    // 79.
    QVERIFY2(success > 850 && success < 950, qPrintable(QString::number(success)));
    QVERIFY2(failed > 20 && failed < 80, qPrintable(QString::number(failed)));
    // Each report must join a send-log row on both seq_id and mobile, so the join count equals the
    // number of reports.
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT count(*) FROM t_0760_report r JOIN t_hassend_log l "
                                              "ON l.seq_id = r.seq_id AND l.mobile = r.mobile_no")),
             success + failed);
    // For example, 900 successes and 50 failures give "1000|900|50|50": sent, succeeded, failed,
    // and the remainder counted as unknown.
    const QString counts = QStringLiteral("%1|%2|%3|%4").arg(1000).arg(success).arg(failed).arg(1000 - success - failed);
    QCOMPARE(m_engine->query(QStringLiteral("SELECT count_date, count_zendu || '|' || count_suc || '|' || count_fail || '|' "
                                            "|| count_unknown FROM t_send_count")),
             (QList<QVariantList>{{QStringLiteral("2026-03-10"), counts}}));
    // Each failed number refunds its 2 messages as a type 3 log row for u, so 50 failures would
    // give 100.
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT sum(amount) FROM t_addamount_log WHERE oper_type = 3 AND opered_user = 'u'")),
             failed * 2);
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT balance FROM T_User")), 100000 - 2000 + failed * 2);
    // Once the run is over, no kind 1 entries may remain in the delivery queue.
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT count(*) FROM t_delivery_queue WHERE kind = 1")), qint64(0));
}

void TestPlatformDelivery::failsNumbersThatAreNotMobiles()
{
    // The numbers are too short, start with the wrong digit, are too long, or contain letters, and
    // each must end as fail.
    const QStringList wrong = {QStringLiteral("1390100123"), QStringLiteral("23901001234"), QStringLiteral("139010012345"),
                               QStringLiteral("1390100abcd")};
    sendBatch(*m_engine, wrong, 1);
    runUntilQuiet(*m_engine, 15);
    QCOMPARE(outcomes(*m_engine), QStringLiteral("fail,fail,fail,fail"));
}

void TestPlatformDelivery::outcomeFollowsTheSeed()
{
    const QStringList mobiles = validMobiles(400);
    sendBatch(*m_engine, mobiles, 1);
    runUntilQuiet(*m_engine, 15);
    const QString first = outcomes(*m_engine);

    // Puts the clock back to the start so the second engine sees the same times as the first. With
    // the same seed, its outcome string must match exactly.
    m_now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    auto same = makeEngine(2026);
    sendBatch(*same, mobiles, 1);
    runUntilQuiet(*same, 15);
    QCOMPARE(outcomes(*same), first);

    // The same numbers with seed 7 must give a different outcome string.
    auto other = makeEngine(7);
    sendBatch(*other, mobiles, 1);
    runUntilQuiet(*other, 15);
    QVERIFY(outcomes(*other) != first);
}

void TestPlatformDelivery::repliesComeFromRecipientsLater()
{
    // 2000 numbers and 60 simulated seconds, with the reply count expected between 41 and 159.
    sendBatch(*m_engine, validMobiles(2000), 1);
    runUntilQuiet(*m_engine, 60);
    const qint64 replies = scalar(*m_engine, QStringLiteral("SELECT count(*) FROM recvsms"));
    QVERIFY2(replies > 40 && replies < 160, qPrintable(QString::number(replies)));
    // Counts replies that have no earlier success report for the caller's number, and expects
    // none.
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT count(*) FROM recvsms r WHERE NOT EXISTS (SELECT 1 FROM t_0760_report p "
                                              "WHERE p.mobile_no = r.caller AND p.sms_stat = 'success' AND p.recv_time < r.rectime)")),
             qint64(0));
}

void TestPlatformDelivery::abandonedBatchIsRefundedAfterADay_data()
{
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("minutesLater"); // after the last group was staged
    QTest::addColumn<bool>("refunded");
    // These rows bound the cut-off: 1439 minutes is not refunded, 1440 is, and a completed batch
    // is not refunded even after two days.
    QTest::newRow("incomplete, a minute short of a day") << false << 24 * 60 - 1 << false;
    QTest::newRow("incomplete, a day") << false << 24 * 60 << true;
    QTest::newRow("incomplete, two days") << false << 48 * 60 << true;
    QTest::newRow("completed, two days") << true << 48 * 60 << false;
}

// 500 numbers at 2 messages each cost 1,000 messages. Left incomplete for a day, they come
// back once with a type 3 log row, and a completion that comes later sends nothing.
void TestPlatformDelivery::abandonedBatchIsRefundedAfterADay()
{
    QFETCH(bool, completed);
    QFETCH(int, minutesLater);
    QFETCH(bool, refunded);
    sendBatch(*m_engine, validMobiles(500), 2, completed);
    const QString balance = QStringLiteral("SELECT balance FROM T_User WHERE username = 'u'");
    // 500 numbers at 2 messages each take 1000 at staging, whether or not the batch is completed.
    QCOMPARE(scalar(*m_engine, balance), 99000);
    const QString refunds = QStringLiteral("SELECT oper_user || '/' || opered_user || '/' || amount FROM t_addamount_log "
                                           "WHERE oper_type = 3");
    m_now = m_now.addSecs(60 * minutesLater);
    // Returns how many batches were refunded. All four groups staged here count as one batch.
    QCOMPARE(m_engine->refundAbandonedBatches(), refunded ? 1 : 0);
    QCOMPARE(scalar(*m_engine, balance), refunded ? 100000 : 99000);
    QCOMPARE(m_engine->query(refunds).size(), refunded ? 1 : 0);
    if (!refunded)
        return;
    // The refund row names 'system' as operator, u as the account and 1000 as the amount.
    QCOMPARE(m_engine->query(refunds).first().first().toString(), QStringLiteral("system/u/1000"));
    // A second call finds nothing, so a batch is refunded only once.
    QCOMPARE(m_engine->refundAbandonedBatches(), 0);
    RecordingSink late;
    // A completion that arrives after the refund must send nothing and must not bill again.
    m_engine->openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"))
        ->executeBatch(QStringLiteral("update t_importtemp set is_ok=1 where username='u' and pid=7 and msg='msg'"), late);
    runUntilQuiet(*m_engine, 3);
    QCOMPARE(scalar(*m_engine, QStringLiteral("SELECT count(*) FROM t_hassend_log")), 0);
    QCOMPARE(scalar(*m_engine, balance), 100000);
}

QTEST_GUILESS_MAIN(TestPlatformDelivery)
#include "tst_platform_delivery.moc"
