/*
 * Builds the SQL statements of the delivery chart and turns their result rows into chart series.
 * chartStatement picks either a daily statement over t_send_count or a grouped statement over the
 * send log, joined to the reports and to the number segments. The caller's rows then go through
 * dailySeries or groupedSeries to become ChartSeries points, which the tooltip, note and file-name
 * helpers describe. Every user or date value enters a statement through quoted.
 */
#include "DeliveryChart.h"

#include "FileTransaction.h"
#include "Sql.h"

#include <QHash>

#include <algorithm>

namespace tavrino::reports {

using db::quoted;

namespace {

constexpr int kDefaultDays = 30;
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
const QString kUnknownGroup = QStringLiteral("未知");

QString dailyCountsStatement(const QString& user, const DaySpan& span)
{
    // The upper bound is the day after span.last, compared with "<", so the whole last day counts:
    // a span ending on the 30th compares count_date with the 31st.
    return QStringLiteral("select count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
                          "where username=")
           + quoted(user) + QStringLiteral(" and count_date>=") + quoted(span.first.toString(kDayFormat))
           + QStringLiteral(" and count_date<") + quoted(span.last.addDays(1).toString(kDayFormat))
           + QStringLiteral(" order by count_date");
}

// One pass over the user's sends of the span, each joined to its report and to the segment
// of its first seven digits; the states count as the send log counts them.
QString groupedDeliveryStatement(const QString& user, const DaySpan& span, const QString& segmentColumn)
{
    // w_time holds a time of day as well, so each day bound gets an explicit midnight.
    const QString midnight = QStringLiteral(" 00:00:00");
    // arg fills the segment column into the literal parts only, before the quoted values are
    // joined on, so a "%1" inside the user name is never replaced. The left joins keep sends that
    // have no report (sms_stat NULL, counted undetermined) and numbers that have no segment (grp
    // NULL).
    return QStringLiteral("select s.%1 as grp,count(*) as kk,"
                          "sum(case when b.sms_stat='success' then 1 else 0 end) as kk_suc,"
                          "sum(case when b.sms_stat='fail' then 1 else 0 end) as kk_fail,"
                          "sum(case when b.sms_stat is null or b.sms_stat='0' then 1 else 0 end) as kk_unknown "
                          "from t_hassend_log a "
                          "left join t_0760_report b on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) "
                          "left join mobileno..t_mobileseg_china s on(s.mobile_no=substring(a.mobile,1,7)) "
                          "where a.username=")
               .arg(segmentColumn)
           + quoted(user) + QStringLiteral(" and a.w_time>=") + quoted(span.first.toString(kDayFormat) + midnight)
           + QStringLiteral(" and a.w_time<") + quoted(span.last.addDays(1).toString(kDayFormat) + midnight)
           + QStringLiteral(" group by s.%1").arg(segmentColumn);
}

QString rateText(const DeliveryFigures& figures)
{
    const std::optional<double> rate = figures.ratePercent();
    // Two decimals: 37 successful out of 40 sent gives "92.50%". A send count of zero gives "-".
    return rate ? QString::number(*rate, 'f', 2) + u'%' : QStringLiteral("-");
}

} // namespace

DaySpan defaultChartSpan(const QDate& today)
{
    // 1 - 30 goes back 29 days, so the span holds 30 days with today as the last.
    return {today.addDays(1 - kDefaultDays), today};
}

QString chartStatement(const QString& user, const DaySpan& span, ChartSplit split)
{
    switch (split) {
    case ChartSplit::ByCarrier:
        return groupedDeliveryStatement(user, span, QStringLiteral("type"));
    case ChartSplit::ByProvince:
        return groupedDeliveryStatement(user, span, QStringLiteral("province"));
    case ChartSplit::ByDay:
        break;
    }
    return dailyCountsStatement(user, span);
}

std::optional<double> DeliveryFigures::ratePercent() const
{
    // With nothing sent there is no rate; the chart leaves a gap there and the tooltip shows "-".
    if (sent <= 0)
        return std::nullopt;
    return 100.0 * double(success) / double(sent);
}

DeliveryFigures& DeliveryFigures::operator+=(const DeliveryFigures& other)
{
    sent += other.sent;
    success += other.success;
    failure += other.failure;
    undetermined += other.undetermined;
    return *this;
}

bool ChartSeries::hasData() const
{
    return std::any_of(points.cbegin(), points.cend(), [](const ChartPoint& p) { return !p.figures.isZero(); });
}

ChartSeries dailySeries(const QList<DailyRow>& rows, const DaySpan& span)
{
    ChartSeries series;
    // Every day of the span gets a point first, in order, so a day's index is its distance from
    // span.first. A span whose first day is after its last gets no points.
    for (QDate day = span.first; day <= span.last; day = day.addDays(1))
        series.points.append({day.toString(kDayFormat), {}});
    for (const DailyRow& row : rows) {
        QString text = row.countDate;
        // Trailing spaces are dropped before the text is parsed.
        while (text.endsWith(u' '))
            text.chop(1);
        const QDate day = QDate::fromString(text, kDayFormat);
        // Formatting the parsed day again and comparing it with the text keeps only text that is
        // exactly a yyyy-MM-dd day. Such mismatches, and days outside the span, only raise
        // partialDates.
        if (!day.isValid() || day < span.first || day > span.last || day.toString(kDayFormat) != text) {
            ++series.partialDates;
            continue;
        }
        // Several rows of the same day add into the same point.
        series.points[span.first.daysTo(day)].figures += row.figures;
    }
    return series;
}

ChartSeries groupedSeries(const QList<GroupRow>& rows)
{
    ChartSeries series;
    QHash<QString, qsizetype> indexOf;
    for (const GroupRow& row : rows) {
        // Names are trimmed, so " X" and "X" make one point; a missing name and a blank name both
        // merge into 未知.
        const QString label = row.group && !row.group->trimmed().isEmpty() ? row.group->trimmed() : kUnknownGroup;
        const auto found = indexOf.constFind(label);
        if (found != indexOf.cend()) {
            series.points[*found].figures += row.figures;
            continue;
        }
        indexOf.insert(label, series.points.size());
        series.points.append({label, row.figures});
    }
    // Orders by sent, highest first, and breaks ties by label: sent 50 comes before 20, and two
    // points with 20 follow in label order.
    std::stable_sort(series.points.begin(), series.points.end(), [](const ChartPoint& a, const ChartPoint& b) {
        return a.figures.sent != b.figures.sent ? a.figures.sent > b.figures.sent : a.label < b.label;
    });
    return series;
}

QString pointToolTip(const ChartPoint& point)
{
    const DeliveryFigures& f = point.figures;
    return QStringLiteral("%1\n发送: %2\n成功: %3\n失败: %4\n未知: %5\n送达率: %6")
        .arg(point.label)
        .arg(f.sent)
        .arg(f.success)
        .arg(f.failure)
        .arg(f.undetermined)
        .arg(rateText(f));
}

QString partialDatesNote(int partialDates)
{
    if (partialDates <= 0)
        return QString();
    // Zero or a negative count gives an empty string, so no note is shown.
    return QStringLiteral("注: 另有 %1 行统计的发送日期不是完整日期,未计入图中。").arg(partialDates);
}

QString chartFileName(const QString& user, const DaySpan& span)
{
    const QString format = QStringLiteral("yyyyMMdd");
    // The user name goes through safeFileNamePart; the dates use yyyyMMdd with no separators.
    return QStringLiteral("%1-发送统计图-%2-%3.png")
        .arg(safeFileNamePart(user), span.first.toString(format), span.last.toString(format));
}

} // namespace tavrino::reports
