// Simulated delivery: staged batches go out once complete and due, every message gets a log row
// with its own seq_id, and later a delivery report, a daily count, a refund when it failed and
// now and then a reply. The outcome is a pure function of the seed, the seq_id and the number.
#pragma once

#include "sqlite_db.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

namespace devserver {

// The items of a number list "a,b,c," trimmed, empty items skipped.
QStringList splitMobiles(const QString& list);

class Delivery
{
public:
    enum class Outcome { Success, Fail, Unknown };

    Delivery(SqliteDb& db, quint32 seed);

    Outcome outcome(qint64 seqId, const QString& mobile) const;

    // Sends one message to each number at the given time: t_hassend_log rows, the day's
    // sent count, and a delivery report queued. Returns the number of messages.
    int sendMessages(const QString& user, const QStringList& mobiles, const QString& msg, qint64 pid,
                     int billCount, const QDateTime& at);

    // Sends every completed batch that is due, then writes the reports, counts, refunds and
    // replies that are due. Returns the number of messages that changed state.
    int step(const QDateTime& now);

    // A batch staged but never completed (the client died before its completion update)
    // is abandoned 24 hours after its last group: its cost goes back to the sender with a
    // type 3 log row, and its rows are marked (is_send 2) so it is neither sent nor
    // refunded again, even if a completion comes later. Returns the batches refunded.
    int refundAbandonedBatches(const QDateTime& now);

private:
    int refundAbandoned(const QString& table, const QDateTime& now);
    int sendDueBatches(const QString& table, const QDateTime& now);
    int processDueQueue(const QDateTime& now);
    void report(qint64 seqId, const QString& user, const QString& mobile, int billCount, const QString& sendDay,
                const QString& due);
    void reply(const QString& mobile, qint64 seqId, const QString& due);
    void refundFailures(const QString& now);
    quint64 hashOf(qint64 seqId, const QString& mobile, quint64 salt) const;
    qint64 nextSeqId();

    SqliteDb& m_db;
    quint32 m_seed;
    qint64 m_nextSeqId = 0;
    QHash<QString, qint64> m_pendingRefunds; // user -> messages to give back
};

} // namespace devserver
