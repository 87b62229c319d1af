// The statements the send windows hand to the server, built by plain concatenation with
// every quoted value going through db::quoted.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tavrino::send {

// Send mode of a batch: 1 at once, 2 at the typed time.
enum class SendMode { Now = 1, Scheduled = 2 };

// The time a batch sent at once carries.
inline constexpr const char* kImmediateTime = "2008-02-01 00:00:00";

QString balanceQuery(const QString& user);
QString forbiddenWordsQuery();
// Advances the shared counter and returns the value before the increase, column pid,
// in one statement: no two clients get the same number.
QString takeBatchNumberStatement();

// Each entry trimmed and followed by ","; an empty entry gives a lone ",".
QString numberList(const QStringList& entries);

QString singleSendStatement(const QString& user, const QString& numbers, const QString& message, qint64 pid,
                            int billing);

struct GroupCall
{
    QString user;
    QString numbers; // a number list
    QString message;
    qint64 batch = 0;
    int count = 0;
    int billing = 0;
    SendMode mode = SendMode::Now;
    QString time;
};

QString groupStatement(const GroupCall& call);
// How many rows the batch has staged so far, column kk: it grows when a group arrives.
QString stagedRowsQuery(SendMode mode, const QString& user, qint64 batch, const QString& message);
// Marks every staged row of the batch complete.
QString completionStatement(SendMode mode, const QString& user, qint64 batch, const QString& message);

// The numbers this user sent to since the time (local, to the second): column mobile,
// and column msg when no message is given; with a message only those sent that text.
// Sends reported failed are left out: those numbers did not get the text (a resend to
// them is no repeat).
QString recentSendsQuery(const QString& user, const QString& message, const QDateTime& since);

QString pushStatement(const QString& user, const QString& mobile, const QString& address, const QString& message,
                      const QString& port);

// The numbers this user sent to that replied with one of the words (given in upper case):
// column caller. The reply is compared trimmed of blanks and line breaks, in upper case.
QString optOutCallersQuery(const QString& user, const QStringList& upperWords);
// Carrier and province of the given segments (at most a thousand), or of every segment:
// columns mobile_no, type, province.
QString segmentsQuery(const QList<int>& segments);
QString allSegmentsQuery();

} // namespace tavrino::send
