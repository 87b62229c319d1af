// The rules of the delivery chart: its statements, the series it draws from their rows,
// the tooltip of a point and the default name of a saved picture. No widget.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tavrino::reports {

enum class ChartSplit { ByDay, ByCarrier, ByProvince };

// A range of whole days, both ends included.
struct DaySpan
{
    QDate first;
    QDate last;
};

// The last 30 days, today included.
DaySpan defaultChartSpan(const QDate& today);

// The statement of a split. By day: the user's rows of t_send_count whose count_date,
// compared as text, lies in the span (a count_date that only starts with a day of the span
// is read too). By carrier or province: sent, successful, failed and undetermined messages
// of the user sent in the span, counted by the server per carrier or province of the
// number's 7-digit segment (NULL: no segment).
QString chartStatement(const QString& user, const DaySpan& span, ChartSplit split);

struct DeliveryFigures
{
    qint64 sent = 0;
    qint64 success = 0;
    qint64 failure = 0;
    qint64 undetermined = 0;

    // Successful ÷ sent, in percent; none when nothing was sent.
    std::optional<double> ratePercent() const;
    bool isZero() const { return sent == 0 && success == 0 && failure == 0 && undetermined == 0; }
    DeliveryFigures& operator+=(const DeliveryFigures& other);
    bool operator==(const DeliveryFigures&) const = default;
};

struct ChartPoint
{
    QString label; // the day as yyyy-MM-dd, the carrier or the province
    DeliveryFigures figures;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartSeries
{
    QList<ChartPoint> points;
    int partialDates = 0; // daily rows left out because their count_date is not a whole date

    // Whether any point has a figure other than zero.
    bool hasData() const;
};

struct DailyRow
{
    QString countDate;
    DeliveryFigures figures;
};

// One point per day of the span (days without a row count zero); rows of one day are
// added up; rows whose count_date is not a yyyy-MM-dd day of the span are only counted.
ChartSeries dailySeries(const QList<DailyRow>& rows, const DaySpan& span);

struct GroupRow
{
    std::optional<QString> group; // none: the number has no segment
    DeliveryFigures figures;
};

// One point per carrier or province, most messages first; no segment and an empty name
// count as "未知".
ChartSeries groupedSeries(const QList<GroupRow>& rows);

// The exact figures of a point, one per line.
QString pointToolTip(const ChartPoint& point);
// The note under the chart for daily rows left out; empty when there are none.
QString partialDatesNote(int partialDates);

// The default name of the saved picture: account (made safe for a file name) and span.
QString chartFileName(const QString& user, const DaySpan& span);

} // namespace tavrino::reports
