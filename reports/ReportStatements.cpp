/*
 * Builds the SQL text of the report windows by joining fixed pieces with values passed through
 * db::quoted. The send-log, monthly, daily and replies statements all take the current user. The
 * daily statements share one condition that limits t_hassend_log to one message text, one user and
 * the sends after today's midnight. A column prefix lets that condition serve both the bare table
 * and its "a." alias inside a join. Month keys and segment keys are cut from typed text by byte
 * count in GBK.
 */
#include "ReportStatements.h"

#include "Gbk.h"
#include "Sql.h"

namespace tavrino::reports {

using db::quoted;

namespace {

// Gives a 19-character text with a 24-hour clock, as used by defaultSendLogRange.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The condition that limits t_hassend_log (under the given prefix) to today's sends.
QString sentToday(const QString& prefix, const QDate& today)
{
    // The comparison is strict, so a send stamped exactly at midnight is not counted. An empty
    // prefix gives "w_time" and "a." gives "a.w_time".
    return QStringLiteral(" and %1w_time>").arg(prefix)
           + quoted(today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(" 00:00:00"));
}

// Today's sends of the user with the message text.
QString todaysSendsOf(const QString& prefix, const QString& user, const QString& message, const QDate& today)
{
    // Starts with a space, so it can follow the table name or the join's closing parenthesis
    // directly.
    return QStringLiteral(" where %1msg=").arg(prefix) + quoted(message) + QStringLiteral(" and %1username=").arg(prefix)
           + quoted(user) + sentToday(prefix, today);
}

QString monthPattern(const QString& user, const QString& monthKey)
{
    // Callers place this right after "username=". The key is wrapped in % on both sides, so it
    // matches anywhere inside count_date.
    return quoted(user) + QStringLiteral(" and count_date like ") + quoted(QLatin1Char('%') + monthKey + QLatin1Char('%'));
}

} // namespace

QString firstSevenBytes(const QString& text)
{
    // In GBK an ASCII character is one byte and a Chinese character two. For a month entry made of
    // a "yyyy-MM" text plus 月份统计, the seven ASCII characters fill all seven bytes, so the key is
    // just the year and month. For an 11-digit mobile number, the key is its first seven digits.
    return gbk::leftBytes(text, 7);
}

QString sendLogStatement(const SendLogFilter& filter)
{
    // The left join keeps sends that have no report row; for those, sendtime1 and stat come back
    // null.
    QString sql = QStringLiteral("select a.mobile as mobile1,a.seq_id as seqid1,a.msg as msg1,b.recv_time as sendtime1,"
                                 "a.w_time as sendtime2,b.sms_stat as stat from t_hassend_log a left join t_0760_report b "
                                 "on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) where a.username=")
                  + quoted(filter.user) + QStringLiteral(" and a.w_time>=") + quoted(filter.start)
                  + QStringLiteral(" and a.w_time<=") + quoted(filter.end);
    // An empty message or mobile adds no condition at all, rather than matching empty values.
    if (!filter.message.isEmpty())
        sql += QStringLiteral(" and a.msg=") + quoted(filter.message);
    if (!filter.mobile.isEmpty())
        sql += QStringLiteral(" and a.mobile=") + quoted(filter.mobile);
    // newid() gives every row a fresh value, so the order differs from one run to the next.
    return sql + QStringLiteral(" order by newid()");
}

TextRange defaultSendLogRange(const QDate& today)
{
    const QTime midnight(0, 0);
    // The end is midnight of the next day. With the inclusive a.w_time<= test, a send stamped
    // exactly at that midnight is listed as well.
    return {QDateTime(today, midnight).toString(kDateTimeFormat), QDateTime(today.addDays(1), midnight).toString(kDateTimeFormat)};
}

QStringList monthEntries(const QDateTime& now)
{
    const QString suffix = QStringLiteral("月份统计");
    const QString format = QStringLiteral("yyyy-MM");
    // The second entry is the month holding the day 31 days before now, formatted the same way.
    return {now.toString(format) + suffix, now.addDays(-31).toString(format) + suffix};
}

QString monthDaysStatement(const QString& user, const QString& monthKey)
{
    return QStringLiteral("select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
                          "where username=")
           + monthPattern(user, monthKey) + QStringLiteral("order by count_date");
}

QString monthTotalStatement(const QString& user, const QString& monthKey)
{
    return QStringLiteral("select sum(count_zendu) as kk,sum(count_suc) as kk_suc,sum(count_fail) as kk_fail,"
                          "sum(count_unknown) as kk_unknown  from t_send_count where username=")
           + monthPattern(user, monthKey);
}

QString todayMessagesStatement(const QString& user, const QDate& today)
{
    // distinct gives each message text once, however many times it was sent today.
    return QStringLiteral("select distinct msg from t_hassend_log where w_time>")
           + quoted(today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(" 00:00:00"))
           + QStringLiteral(" and username=") + quoted(user);
}

QString todayMessageCountStatement(const QString& user, const QString& message, const QDate& today)
{
    // The prefix is empty because this statement reads t_hassend_log without an alias.
    return QStringLiteral("select count(*) as kk from t_hassend_log") + todaysSendsOf(QString(), user, message, today);
}

QString todayMessageStatesStatement(const QString& user, const QString& message, const QDate& today)
{
    return QStringLiteral("select b.sms_stat as stat from t_hassend_log a left join t_0760_report b "
                          "on(a.seq_id=b.seq_id and a.mobile=b.mobile_no)")
           + todaysSendsOf(QStringLiteral("a."), user, message, today);
}

QString repliesStatement(const QString& user, const QDate& from, const QDate& to)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    // rectime must be at or after the start of from and before the start of the day after to, so
    // the whole of to is included. When from equals to, exactly one day is covered.
    return QStringLiteral("select * from recvsms where caller in(select mobile from t_hassend_log where username=")
           + quoted(user) + QStringLiteral(") and rectime>=") + quoted(from.toString(format)) + QStringLiteral("and rectime<")
           + quoted(to.addDays(1).toString(format)) + QStringLiteral(" order by id");
}

QString attributionStatement(const QString& segmentKey)
{
    // The segment table lives in another database and is matched by exact equality of mobile_no
    // with the key.
    return QStringLiteral("select * from mobileno..t_mobileseg_china where mobile_no=") + quoted(segmentKey);
}

} // namespace tavrino::reports
