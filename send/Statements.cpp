/*
 * Builds the SQL text that the send windows run: balance and forbidden-word lookups, batch
 * numbering, send procedure calls, staging checks, repeat-send and opt-out lookups, and segment
 * lookups. Each text value goes through db::quoted, and numbers are written unquoted in base ten.
 * Procedure argument lists are joined by arguments() with bare commas. stagedRowsQuery and
 * completionStatement share stagingTable and batchRows, so a count and its completion update
 * address the same rows. The two segment queries share one column list.
 */
#include "Statements.h"

#include "Sql.h"
#include "Text.h"

namespace tavrino::send {

namespace {

// Values joined by "," with no blanks.
QString arguments(const QStringList& values)
{
    // Quoting is done by the caller, so this only joins. An empty list gives an empty string.
    return values.join(QLatin1Char(','));
}

// For example, -5 gives "-5", with no quotes, grouping or padding.
QString decimal(qint64 value)
{
    return QString::number(value);
}

} // namespace

QString balanceQuery(const QString& user)
{
    return QStringLiteral("select balance from t_user where username=") + db::quoted(user);
}

QString forbiddenWordsQuery()
{
    return QStringLiteral("select * from msg_NotSend");
}

QString takeBatchNumberStatement()
{
    // The deleted pseudo-table of OUTPUT holds the row as it was before the update, which is why
    // the old pid comes back.
    return QStringLiteral("update t_pid set pid=pid+1 output deleted.pid");
}

QString numberList(const QStringList& entries)
{
    QString list;
    // For example, {" 138 ", ""} gives "138,,". The trailing comma after the last entry is part of
    // the format.
    for (const QString& entry : entries)
        list += trimBlanks(entry) + QLatin1Char(',');
    return list;
}

QString singleSendStatement(const QString& user, const QString& numbers, const QString& message, qint64 pid,
                            int billing)
{
    // Arguments in order: user, numbers, message, pid, a bare 1, billing, and a quoted "0".
    return QStringLiteral("exec SendSms_SingleSend ")
         + arguments({db::quoted(user), db::quoted(numbers), db::quoted(message), decimal(pid), QStringLiteral("1"),
                      decimal(billing), db::quoted(QStringLiteral("0"))});
}

QString groupStatement(const GroupCall& call)
{
    // The mode is written as its enum value (Now 1, Scheduled 2). The time is passed as quoted
    // text, exactly as given.
    return QStringLiteral("exec SendSms_DateSend_Longsms ")
         + arguments({db::quoted(call.user), db::quoted(call.numbers), db::quoted(call.message), decimal(call.batch),
                      decimal(call.count), decimal(call.billing), decimal(int(call.mode)), db::quoted(call.time)});
}

namespace {

QString stagingTable(SendMode mode)
{
    // Both batch queries pick the table through this function, so they agree on which one holds
    // the batch.
    return mode == SendMode::Now ? QStringLiteral("t_importtemp") : QStringLiteral("t_importtemp_datesend");
}

// The rows of one batch: user, batch number and text.
QString batchRows(const QString& user, qint64 batch, const QString& message)
{
    // The leading blank lets this follow a table name directly.
    return QStringLiteral(" where username=") + db::quoted(user) + QStringLiteral(" and pid=") + decimal(batch)
         + QStringLiteral(" and msg=") + db::quoted(message);
}

} // namespace

QString stagedRowsQuery(SendMode mode, const QString& user, qint64 batch, const QString& message)
{
    return QStringLiteral("select count(*) as kk from ") + stagingTable(mode) + batchRows(user, batch, message);
}

QString completionStatement(SendMode mode, const QString& user, qint64 batch, const QString& message)
{
    return QStringLiteral("update ") + stagingTable(mode) + QStringLiteral(" set is_ok=1")
         + batchRows(user, batch, message);
}

QString recentSendsQuery(const QString& user, const QString& message, const QDateTime& since)
{
    // The time is formatted to the second in the QDateTime's own time spec, with no zone suffix.
    const QString sinceText = since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Without a message, msg is returned so the caller can tell texts apart. With one, every row
    // has that text, so msg is left out.
    const QString columns = message.isEmpty() ? QStringLiteral("a.mobile as mobile,a.msg as msg")
                                              : QStringLiteral("a.mobile as mobile");
    const QString sameText = message.isEmpty() ? QString() : QStringLiteral(" and a.msg=") + db::quoted(message);
    // The left join keeps sends that have no report row yet. Only sends whose status is exactly
    // 'fail' drop out.
    return QStringLiteral("select ") + columns
         + QStringLiteral(" from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and a.mobile=b.mobile_no)"
                          " where a.username=")
         + db::quoted(user) + sameText + QStringLiteral(" and a.w_time>=") + db::quoted(sinceText)
         + QStringLiteral(" and (b.sms_stat is null or b.sms_stat<>'fail')");
}

QString pushStatement(const QString& user, const QString& mobile, const QString& address, const QString& message,
                      const QString& port)
{
    return QStringLiteral("exec sms..proSend_Single_PUSH ")
         + arguments({db::quoted(user), db::quoted(mobile), db::quoted(address), db::quoted(message), db::quoted(port)});
}

QString optOutCallersQuery(const QString& user, const QStringList& upperWords)
{
    QStringList words;
    for (const QString& word : upperWords)
        words << db::quoted(word);
    // On the server, the reply is cast to nvarchar(100), stripped of CR (13), LF (10) and tab (9),
    // trimmed and upper-cased, then compared with the quoted words.
    return QStringLiteral("select distinct caller from recvsms where caller in(select mobile from t_hassend_log "
                          "where username=")
         + db::quoted(user)
         + QStringLiteral(") and upper(ltrim(rtrim(replace(replace(replace(cast(cont as nvarchar(100)),char(13),''),"
                          "char(10),''),char(9),'')))) in (")
         + arguments(words) + QLatin1Char(')');
}

namespace {

// Kept as one constant so both segment queries return the same columns.
const QString kSegmentColumns = QStringLiteral("select mobile_no, type, province from mobileno..t_mobileseg_china");

} // namespace

QString segmentsQuery(const QList<int>& segments)
{
    QStringList keys;
    // Each segment number becomes text before quoting, so the match is against the text form of
    // mobile_no.
    for (const int segment : segments)
        keys << db::quoted(QString::number(segment));
    return kSegmentColumns + QStringLiteral(" where mobile_no in (") + arguments(keys) + QLatin1Char(')');
}

QString allSegmentsQuery()
{
    // No where clause: every segment row.
    return kSegmentColumns;
}

} // namespace tavrino::send
