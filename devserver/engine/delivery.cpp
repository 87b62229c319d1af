/*
 * Simulates delivery on the SQLite tables. sendMessages writes one t_hassend_log row per number
 * with a fresh seq_id and queues a report. step sends the due staged batches, turns due queue
 * items into reports, counts, refunds and replies, and refunds abandoned batches, all in one
 * transaction. Outcomes, report delays and replies come from hashOf over the seed, a salt, the
 * seq_id and the number, so the same seed and inputs repeat them. m_pendingRefunds carries the
 * costs of failed messages from report() to refundFailures() within one processDueQueue call.
 */
#include "delivery.h"

#include "accounts.h"
#include "sql_datetime.h"

#include <QHash>

#include <array>

namespace devserver {

namespace {

// The lowest seq_id handed out, used while the log holds none higher.
const qint64 firstSeqId = 100000001;
// Operator name written in the refund rows of t_addamount_log.
const char* const systemAccount = "system";

// Reply bodies for ReplyDue items, picked by a hash with salt 4.
const std::array<const char*, 8> replyTexts = {
    "TD", "退订", "T", "好的,谢谢", "收到", "请问地址在哪里?", "多少钱?", "已收到,谢谢",
};

// Numbers that fail this test always get Outcome::Fail.
bool isMobileNumber(const QString& mobile)
{
    return mobile.size() == 11 && mobile.startsWith(u'1')
        && std::all_of(mobile.cbegin(), mobile.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Day key used for t_send_count.count_date and the queue's send_day.
QString dayOf(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd"));
}

// One row of t_delivery_queue. Reply rows are inserted with only kind, seq_id, mobile and
// due_time, so user and billCount are empty or zero for them.
struct QueueItem
{
    qint64 id = 0;
    int kind = 0;
    qint64 seqId = 0;
    QString user;
    QString mobile;
    int billCount = 0;
    QString sendDay;
    QString due;
};

// Values stored in t_delivery_queue.kind.
enum QueueKind { ReportDue = 1, ReplyDue = 2 };

// One row of a staging table, as read by sendDueBatches.
struct StagedBatch
{
    qint64 id = 0;
    QString user;
    qint64 pid = 0;
    QString msg;
    QString mobiles;
    int billCount = 1;
};

} // namespace

// For example, "a, b,,c," gives a, b and c.
QStringList splitMobiles(const QString& list)
{
    QStringList mobiles;
    for (const QString& item : list.split(u',')) {
        const QString mobile = item.trimmed();
        if (!mobile.isEmpty())
            mobiles << mobile;
    }
    return mobiles;
}

Delivery::Delivery(SqliteDb& db, quint32 seed) : m_db(db), m_seed(seed) {}

// FNV-1a over 64 bits: each value is fed as 8 bytes, low byte first. The salt separates
// independent draws: 1 for the outcome, 2 for the report delay, 3 for the reply and 4 for the
// reply text. Each UTF-16 unit of the number is fed as 8 bytes too.
quint64 Delivery::hashOf(qint64 seqId, const QString& mobile, quint64 salt) const
{
    quint64 h = 14695981039346656037ull;
    const auto mix = [&h](quint64 value) {
        for (int i = 0; i < 8; ++i) {
            h ^= (value >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    mix(m_seed);
    mix(salt);
    mix(quint64(seqId));
    for (QChar c : mobile)
        mix(c.unicode());
    return h;
}

// Numbers that are not 11 digits starting with 1 fail; of the others about 90% are delivered,
// 5% fail and 5% stay without a report.
Delivery::Outcome Delivery::outcome(qint64 seqId, const QString& mobile) const
{
    if (!isMobileNumber(mobile))
        return Outcome::Fail;
    // A roll of 0 to 89 is success, 90 to 94 is fail and 95 to 99 stays unknown.
    const quint64 roll = hashOf(seqId, mobile, 1) % 100;
    if (roll < 90)
        return Outcome::Success;
    return roll < 95 ? Outcome::Fail : Outcome::Unknown;
}

qint64 Delivery::nextSeqId()
{
    // Zero means the log has not been read yet. After the first read, ids come from the counter
    // alone, and std::max keeps them at or above firstSeqId.
    if (m_nextSeqId == 0)
        m_nextSeqId = std::max(firstSeqId, m_db.scalar(QStringLiteral("SELECT max(seq_id) + 1 FROM t_hassend_log")).toLongLong());
    return m_nextSeqId++;
}

int Delivery::sendMessages(const QString& user, const QStringList& mobiles, const QString& msg, qint64 pid,
                           int billCount, const QDateTime& at)
{
    const QString when = formatSqlDateTime(at);
    const QString day = dayOf(at);
    // Both statements are prepared once and rebound for each number; reset after run lets each run
    // again.
    SqliteStatement log = m_db.prepare(QStringLiteral(
        "INSERT INTO t_hassend_log (username, mobile, seq_id, msg, w_time, pid, bill_count) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    SqliteStatement queue = m_db.prepare(QStringLiteral(
        "INSERT INTO t_delivery_queue (kind, seq_id, username, mobile, bill_count, send_day, due_time) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    for (const QString& mobile : mobiles) {
        const qint64 seqId = nextSeqId();
        log.bind({user, mobile, seqId, msg, when, pid, billCount});
        log.run();
        log.reset();
        // The report is due 2 to 10 seconds after sending, since the hash modulo 9 gives 0 to 8.
        const QDateTime due = at.addSecs(2 + qint64(hashOf(seqId, mobile, 2) % 9));
        queue.bind({int(ReportDue), seqId, user, mobile, billCount, day, formatSqlDateTime(due)});
        queue.run();
        queue.reset();
    }
    // The first send of a day creates the count row; later sends add to it, reusing ?3 in the
    // update.
    m_db.run(QStringLiteral("INSERT INTO t_send_count (username, count_date, count_zendu) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (username, count_date) DO UPDATE SET count_zendu = count_zendu + ?3"),
             {user, day, qint64(mobiles.size())});
    // Counts every number passed, including ones that will fail.
    return int(mobiles.size());
}

int Delivery::step(const QDateTime& now)
{
    // Batches are sent at now, so their reports fall due 2 or more seconds later and are never
    // reported in the same step.
    SqliteTransaction transaction(m_db);
    const int sent = sendDueBatches(QStringLiteral("t_importtemp"), now)
        + sendDueBatches(QStringLiteral("t_importtemp_datesend"), now);
    const int reported = processDueQueue(now);
    // Refunded batches are not counted in the return value.
    refundAbandoned(QStringLiteral("t_importtemp"), now);
    refundAbandoned(QStringLiteral("t_importtemp_datesend"), now);
    transaction.commit();
    return sent + reported;
}

int Delivery::refundAbandonedBatches(const QDateTime& now)
{
    SqliteTransaction transaction(m_db);
    const int refunded = refundAbandoned(QStringLiteral("t_importtemp"), now)
        + refundAbandoned(QStringLiteral("t_importtemp_datesend"), now);
    transaction.commit();
    return refunded;
}

// A batch is the set of incomplete rows (is_ok 0) sharing username, pid and msg. It is abandoned
// when its newest row is at least one day older than now, and its cost is the sum of mobile_count
// times bill_count. All matches are read into the vector before any row is updated.
int Delivery::refundAbandoned(const QString& table, const QDateTime& now)
{
    struct Abandoned
    {
        QString user;
        qint64 pid;
        QString msg;
        qint64 cost;
    };
    std::vector<Abandoned> batches;
    SqliteStatement due = m_db.prepare(QStringLiteral(
        "SELECT username, pid, msg, SUM(mobile_count * bill_count) FROM %1 WHERE is_ok = 0 AND is_send = 0 "
        "GROUP BY username, pid, msg HAVING MAX(w_time) <= ?1").arg(table));
    due.bind({formatSqlDateTime(now.addDays(-1))});
    while (due.step())
        batches.push_back({due.textValue(0), due.intValue(1), due.textValue(2), due.intValue(3)});
    const QString nowText = formatSqlDateTime(now);
    for (const Abandoned& batch : batches) {
        // The rows are marked is_send 2 before the refund, so they never match the select again.
        m_db.run(QStringLiteral("UPDATE %1 SET is_send = 2 WHERE username = ?1 AND pid = ?2 AND msg = ?3 "
                                "AND is_ok = 0 AND is_send = 0").arg(table),
                 {batch.user, batch.pid, batch.msg});
        const std::optional<Account> account = findAccount(m_db, batch.user);
        // A batch whose account is gone, or whose cost is zero or less, is still marked but gets
        // no refund.
        if (!account || batch.cost <= 0)
            continue;
        // The log row records the balance as it was before the refund is added.
        logAmount(m_db, QString::fromLatin1(systemAccount), account->username, account->balance, batch.cost, 3,
                  nowText);
        addToBalance(m_db, account->username, batch.cost);
        qInfo("abandoned batch %lld of %s (%s): not completed within 24 hours, %lld messages refunded",
              qlonglong(batch.pid), qPrintable(account->username), qPrintable(table), qlonglong(batch.cost));
    }
    // Counts every batch marked, with or without a refund.
    return int(batches.size());
}

int Delivery::sendDueBatches(const QString& table, const QDateTime& now)
{
    std::vector<StagedBatch> batches;
    // Only completed (is_ok 1), unsent rows whose send_time is missing or past, in id order.
    SqliteStatement due = m_db.prepare(QStringLiteral(
        "SELECT id, username, pid, msg, mobiles, bill_count FROM %1 "
        "WHERE is_send = 0 AND is_ok = 1 AND (send_time IS NULL OR send_time <= ?1) ORDER BY id").arg(table));
    due.bind({formatSqlDateTime(now)});
    while (due.step())
        batches.push_back({due.intValue(0), due.textValue(1), due.intValue(2), due.textValue(3), due.textValue(4),
                           int(due.intValue(5))});
    int sent = 0;
    for (const StagedBatch& batch : batches) {
        sent += sendMessages(batch.user, splitMobiles(batch.mobiles), batch.msg, batch.pid, batch.billCount, now);
        // A batch is marked sent after its messages are written.
        m_db.run(QStringLiteral("UPDATE %1 SET is_send = 1 WHERE id = ?1").arg(table), {batch.id});
    }
    return sent;
}

int Delivery::processDueQueue(const QDateTime& now)
{
    std::vector<QueueItem> items;
    // Ordered by due time, then id, so items due at the same time keep their queue order.
    SqliteStatement due = m_db.prepare(QStringLiteral(
        "SELECT id, kind, seq_id, username, mobile, bill_count, send_day, due_time FROM t_delivery_queue "
        "WHERE due_time <= ?1 ORDER BY due_time, id"));
    due.bind({formatSqlDateTime(now)});
    while (due.step())
        items.push_back({due.intValue(0), int(due.intValue(1)), due.intValue(2), due.textValue(3), due.textValue(4),
                         int(due.intValue(5)), due.textValue(6), due.textValue(7)});
    SqliteStatement done = m_db.prepare(QStringLiteral("DELETE FROM t_delivery_queue WHERE id = ?1"));
    int reported = 0;
    for (const QueueItem& item : items) {
        if (item.kind == ReportDue) {
            report(item.seqId, item.user, item.mobile, item.billCount, item.sendDay, item.due);
            ++reported;
        } else {
            // A reply item becomes a recvsms row from the number, with a text picked by salt 4, at
            // its due time.
            m_db.run(QStringLiteral("INSERT INTO recvsms (caller, cont, rectime) VALUES (?1, ?2, ?3)"),
                     {item.mobile, QString::fromUtf8(replyTexts[hashOf(item.seqId, item.mobile, 4) % replyTexts.size()]),
                      item.due});
        }
        done.bind({item.id});
        done.run();
        done.reset();
    }
    // The refunds that report() gathered are paid once here, after all items.
    refundFailures(formatSqlDateTime(now));
    return reported;
}

// The counter column is chosen by outcome. Unknown is only counted; Fail adds billCount to the
// user's pending refund; Success may queue a reply.
void Delivery::report(qint64 seqId, const QString& user, const QString& mobile, int billCount, const QString& sendDay,
                      const QString& due)
{
    const Outcome result = outcome(seqId, mobile);
    const char* column = result == Outcome::Success ? "count_suc" : result == Outcome::Fail ? "count_fail" : "count_unknown";
    // The column name is one of three fixed literals, put into the text because an identifier
    // cannot be bound.
    m_db.run(QStringLiteral("UPDATE t_send_count SET %1 = %1 + 1 WHERE username = ?1 AND count_date = ?2")
                 .arg(QLatin1StringView(column)),
             {user, sendDay});
    if (result == Outcome::Unknown)
        return;
    m_db.run(QStringLiteral("INSERT INTO t_0760_report (seq_id, mobile_no, recv_time, sms_stat) VALUES (?1, ?2, ?3, ?4)"),
             {seqId, mobile, due, result == Outcome::Success ? QStringLiteral("success") : QStringLiteral("fail")});
    if (result == Outcome::Fail)
        m_pendingRefunds[user] += billCount;
    else
        reply(mobile, seqId, due);
}

// About one delivered message in twenty is answered, 5 to 30 seconds after its report.
void Delivery::reply(const QString& mobile, qint64 seqId, const QString& due)
{
    // A roll modulo 100 below 5 gives a reply. The delay uses the bits from 16 up, 5 + (0..25)
    // seconds, so it does not follow the low-digit roll.
    const quint64 roll = hashOf(seqId, mobile, 3);
    if (roll % 100 >= 5)
        return;
    const QDateTime at = storedToDateTime(due).value_or(QDateTime()).addSecs(5 + qint64((roll >> 16) % 26));
    // A reply row carries no username or bill_count.
    m_db.run(QStringLiteral("INSERT INTO t_delivery_queue (kind, seq_id, mobile, due_time) VALUES (?1, ?2, ?3, ?4)"),
             {int(ReplyDue), seqId, mobile, formatSqlDateTime(at)});
}

// Failed messages are given back to the sender, one type 3 log row per user and step.
void Delivery::refundFailures(const QString& now)
{
    // One log row and one balance change per user, for the total of the user's failed bill counts.
    // Users whose account is not found are skipped, and the map is cleared for them too.
    for (auto it = m_pendingRefunds.cbegin(); it != m_pendingRefunds.cend(); ++it) {
        const std::optional<Account> account = findAccount(m_db, it.key());
        if (!account)
            continue;
        logAmount(m_db, QString::fromLatin1(systemAccount), account->username, account->balance, it.value(), 3, now);
        addToBalance(m_db, account->username, it.value());
    }
    m_pendingRefunds.clear();
}

} // namespace devserver
