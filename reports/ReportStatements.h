// The statements of the report windows, built from fixed pieces and db::quoted values.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tavrino::reports {

// The text made of the first seven bytes of the GBK form of a typed text (a shorter text
// whole): the month key of the monthly statistics and the segment key of a mobile number.
QString firstSevenBytes(const QString& text);

// Send log ------------------------------------------------------------------------------

struct SendLogFilter
{
    QString user;
    QString start;   // as typed: the server reads it as a date-time
    QString end;
    QString message; // empty: any text
    QString mobile;  // empty: any number
};

// The messages of the user within [start, end], with their delivery reports, in random order.
QString sendLogStatement(const SendLogFilter& filter);

// The default range: today 00:00:00 through tomorrow 00:00:00.
struct TextRange
{
    QString start;
    QString end;
};
TextRange defaultSendLogRange(const QDate& today);

// Monthly statistics --------------------------------------------------------------------

// The two month entries offered on every showing: this month and the month 31 days back.
QStringList monthEntries(const QDateTime& now);
QString monthDaysStatement(const QString& user, const QString& monthKey);
QString monthTotalStatement(const QString& user, const QString& monthKey);

// Daily statistics: the user's sends after midnight of today -----------------------------

QString todayMessagesStatement(const QString& user, const QDate& today);
QString todayMessageCountStatement(const QString& user, const QString& message, const QDate& today);
// The delivery state (column stat) of each of today's sends of the message.
QString todayMessageStatesStatement(const QString& user, const QString& message, const QDate& today);

// Replies -------------------------------------------------------------------------------

// Replies from numbers the user has sent to, received from the start of `from` to the end
// of `to`, in the order received.
QString repliesStatement(const QString& user, const QDate& from, const QDate& to);

// Number attribution --------------------------------------------------------------------

QString attributionStatement(const QString& segmentKey);

} // namespace tavrino::reports
