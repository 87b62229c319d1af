// The delivery chart's rules without a window: the statement of each split, the series
// built from rows (counts and rate per point, days left out), tooltips and file names.
#include "DeliveryChart.h"

#include <QTest>

using namespace tavrino::reports;

// Registers the ChartSplit enum with the meta-type system so that QTest::addColumn<ChartSplit> and
// QFETCH can hold it in the test table; without it the data columns do not compile.
Q_DECLARE_METATYPE(tavrino::reports::ChartSplit)

namespace {

// Thirty days, both ends included: 16 days from 13 to 28 February (2026 is not a leap year) plus
// 14 days of March. The daily test relies on this to expect exactly 30 points.
const DaySpan kSpan{QDate(2026, 2, 13), QDate(2026, 3, 14)};

// The arguments are listed in DeliveryFigures' field order, because the braces fill the fields by
// position.
DeliveryFigures figures(qint64 sent, qint64 success, qint64 failure, qint64 undetermined)
{
    return {sent, success, failure, undetermined};
}

// A point as "label sent/success/failure/undetermined rate"; the rate with two decimals or "-".
QString pointText(const ChartPoint& point)
{
    const DeliveryFigures& f = point.figures;
    // The rate is empty when nothing was sent, so a row such as 0/2/0/0 prints "-". Otherwise it
    // is success over sent: 8 of 10 prints 80.00 and 1 of 3 rounds to 33.33.
    const std::optional<double> rate = f.ratePercent();
    return QStringLiteral("%1 %2/%3/%4/%5 %6")
        .arg(point.label)
        .arg(f.sent)
        .arg(f.success)
        .arg(f.failure)
        .arg(f.undetermined)
        .arg(rate ? QString::number(*rate, 'f', 2) : QStringLiteral("-"));
}

// The points that hold any figure.
QStringList nonZeroPoints(const ChartSeries& series)
{
    QStringList texts;
    // The daily series always holds one point per day of the span, so only days with a figure are
    // kept. They stay in the series' date order.
    for (const ChartPoint& point : series.points) {
        if (!point.figures.isZero())
            texts << pointText(point);
    }
    return texts;
}

} // namespace

// Each *_data slot fills a table of named rows, and the slot of the same name runs once per row,
// reading its columns through QFETCH and QTEST.
class TestChartRules : public QObject
{
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void defaultSpan_data();
    void defaultSpan();
    void daily_data();
    void daily();
    void grouped_data();
    void grouped();
    void tooltipAndNote();
    void fileNames_data();
    void fileNames();
};

void TestChartRules::statements_data()
{
    QTest::addColumn<ChartSplit>("split");
    QTest::addColumn<QString>("statement");

    // %1 is the segment column to group by. Rows join to their report on sequence id and number,
    // and to the segment table on the number's first seven characters. The apostrophe in the
    // account name is doubled, and the end bound is the day after the span's last day, taken
    // exclusively.
    const QString grouped =
        "select s.%1 as grp,count(*) as kk,sum(case when b.sms_stat='success' then 1 else 0 end) as kk_suc,"
        "sum(case when b.sms_stat='fail' then 1 else 0 end) as kk_fail,"
        "sum(case when b.sms_stat is null or b.sms_stat='0' then 1 else 0 end) as kk_unknown "
        "from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) "
        "left join mobileno..t_mobileseg_china s on(s.mobile_no=substring(a.mobile,1,7)) "
        "where a.username='o''brien' and a.w_time>='2026-02-13 00:00:00' and a.w_time<'2026-03-15 00:00:00' "
        "group by s.%1";
    // The daily split reads the stored per-day counts rather than the log, with date-only bounds
    // and the same exclusive next-day end.
    QTest::newRow("by day") << ChartSplit::ByDay
                            << "select count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
                               "where username='o''brien' and count_date>='2026-02-13' and count_date<'2026-03-15' "
                               "order by count_date";
    // The carrier split groups by the segment's type column and the province split by its province
    // column, using the same statement.
    QTest::newRow("by carrier") << ChartSplit::ByCarrier << grouped.arg("type");
    QTest::newRow("by province") << ChartSplit::ByProvince << grouped.arg("province");
}

void TestChartRules::statements()
{
    QFETCH(ChartSplit, split);
    QTEST(chartStatement("o'brien", kSpan, split), "statement");
}

void TestChartRules::defaultSpan_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");

    // The span ends on today and starts 29 days earlier: 20 days of January back to the 1st, plus
    // 22 to 31 December, gives 30 days.
    QTest::newRow("thirty days, today included") << QDate(2026, 3, 14) << QDate(2026, 2, 13);
    QTest::newRow("over a leap day and the year's end") << QDate(2024, 1, 20) << QDate(2023, 12, 22);
}

void TestChartRules::defaultSpan()
{
    QFETCH(QDate, today);
    const DaySpan span = defaultChartSpan(today);
    QTEST(span.first, "first");
    QCOMPARE(span.last, today);
    // daysTo counts the gap between the two dates, so one is added to count both end days.
    QCOMPARE(span.first.daysTo(span.last) + 1, 30);
}

void TestChartRules::daily_data()
{
    QTest::addColumn<QList<DailyRow>>("rows");
    QTest::addColumn<QStringList>("points"); // the points holding a figure
    QTest::addColumn<int>("partialDates");

    // Even without rows the series still has its 30 empty points, so there is nothing to list and
    // hasData is false.
    QTest::newRow("no rows") << QList<DailyRow>{} << QStringList{} << 0;
    // The zero row for 1 March drops out of the listed points. The March 14 row, given before it,
    // still comes last because points follow the dates.
    QTest::newRow("days with counts and rate")
        << QList<DailyRow>{{"2026-02-13", figures(10, 8, 1, 1)}, {"2026-03-14", figures(3, 1, 0, 0)},
                           {"2026-03-01", figures(0, 0, 0, 0)}}
        << QStringList{"2026-02-13 10/8/1/1 80.00", "2026-03-14 3/1/0/0 33.33"} << 0;
    QTest::newRow("nothing sent: counts without a rate")
        << QList<DailyRow>{{"2026-03-02", figures(0, 2, 0, 0)}} << QStringList{"2026-03-02 0/2/0/0 -"} << 0;
    // The trailing blanks still match 5 March, so both rows add up: 10 sent, 6 succeeded, 1
    // failed, 3 undetermined, and 6 of 10 gives 60.00.
    QTest::newRow("two rows of a day are added")
        << QList<DailyRow>{{"2026-03-05", figures(4, 3, 1, 0)}, {"2026-03-05  ", figures(6, 3, 0, 3)}}
        << QStringList{"2026-03-05 10/6/1/3 60.00"} << 0;
    // Five labels are not whole yyyy-MM-dd days: a month alone, a date with a time, an unpadded
    // date, an empty label and an impossible 30 February. Each adds one to partialDates and its
    // figures stay out of the chart.
    QTest::newRow("not whole dates are only counted")
        << QList<DailyRow>{{"2026-03", figures(100, 90, 5, 5)}, {"2026-03-05 10:00:00", figures(1, 1, 0, 0)},
                           {"2026-3-6", figures(1, 1, 0, 0)}, {"", figures(1, 1, 0, 0)},
                           {"2026-02-30", figures(1, 1, 0, 0)}, {"2026-03-07", figures(2, 2, 0, 0)}}
        << QStringList{"2026-03-07 2/2/0/0 100.00"} << 5;
    // Whole dates just before the first day and just after the last day have no point of their
    // own, so they are counted as partial too.
    QTest::newRow("days outside the span are counted too")
        << QList<DailyRow>{{"2026-02-12", figures(1, 1, 0, 0)}, {"2026-03-15", figures(1, 1, 0, 0)}}
        << QStringList{} << 2;
}

void TestChartRules::daily()
{
    QFETCH(QList<DailyRow>, rows);
    const ChartSeries series = dailySeries(rows, kSpan);
    QCOMPARE(series.points.size(), 30);
    QCOMPARE(series.points.first().label, QString("2026-02-13"));
    QCOMPARE(series.points.last().label, QString("2026-03-14"));
    QTEST(nonZeroPoints(series), "points");
    QTEST(series.partialDates, "partialDates");
    // hasData is true exactly when at least one point holds a figure.
    QCOMPARE(series.hasData(), !nonZeroPoints(series).isEmpty());
}

void TestChartRules::grouped_data()
{
    QTest::addColumn<QList<GroupRow>>("rows");
    QTest::addColumn<QStringList>("points");

    QTest::newRow("no rows") << QList<GroupRow>{} << QStringList{};
    // Points are sorted by sent, descending: 9 comes before the two rows of 5, and those two tie
    // and fall back to name order. Rates are 6/9 = 66.67, 4/5 = 80.00 and 1/5 = 20.00.
    QTest::newRow("most messages first, ties by name")
        << QList<GroupRow>{{QString("中国联通"), figures(5, 4, 1, 0)},
                           {QString("中国移动"), figures(9, 6, 1, 2)},
                           {QString("联通虚拟"), figures(5, 1, 0, 4)}}
        << QStringList{"中国移动 9/6/1/2 66.67", "中国联通 5/4/1/0 80.00", "联通虚拟 5/1/0/4 20.00"};
    // A missing segment, a blank name and the unknown label merge into one point under the unknown
    // label. Its sent is 2+1+1 = 4, success 1+0+1 = 2, failure 1 and undetermined 1, giving 50.00,
    // and it sorts ahead of the row with 3 sent.
    QTest::newRow("no segment, blank and 未知 are one point")
        << QList<GroupRow>{{std::nullopt, figures(2, 1, 1, 0)},
                           {QString("北京"), figures(3, 3, 0, 0)},
                           {QString("未知"), figures(1, 0, 0, 1)},
                           {QString(" "), figures(1, 1, 0, 0)}}
        << QStringList{"未知 4/2/1/1 50.00", "北京 3/3/0/0 100.00"};
    // Sent is non-zero, so the rate is 0.00 rather than "-", even though no state counted the
    // messages.
    QTest::newRow("a state counted nowhere: sent only")
        << QList<GroupRow>{{QString("中国电信"), figures(2, 0, 0, 0)}} << QStringList{"中国电信 2/0/0/0 0.00"};
}

void TestChartRules::grouped()
{
    QFETCH(QList<GroupRow>, rows);
    const ChartSeries series = groupedSeries(rows);
    QStringList texts;
    for (const ChartPoint& point : series.points)
        texts << pointText(point);
    QTEST(texts, "points");
    // Grouped rows carry no dates, so partialDates stays zero.
    QCOMPARE(series.partialDates, 0);
}

void TestChartRules::tooltipAndNote()
{
    // The tooltip is the label, then one line per count, then the rate with two decimals and a
    // percent sign: 1000000 / 1234567 gives 81.00%. With nothing sent, the rate line shows "-"
    // with no sign.
    QCOMPARE(pointToolTip({"中国移动", figures(1234567, 1000000, 200000, 30000)}),
             QString("中国移动\n发送: 1234567\n成功: 1000000\n失败: 200000\n未知: 30000\n送达率: 81.00%"));
    QCOMPARE(pointToolTip({"2026-03-01", figures(0, 0, 0, 0)}),
             QString("2026-03-01\n发送: 0\n成功: 0\n失败: 0\n未知: 0\n送达率: -"));
    // With no partial dates the note is empty, so nothing is shown. Otherwise the note carries the
    // count.
    QCOMPARE(partialDatesNote(0), QString());
    QCOMPARE(partialDatesNote(3), QString("注: 另有 3 行统计的发送日期不是完整日期,未计入图中。"));
}

void TestChartRules::fileNames_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");

    // The name is account, fixed word, first and last day as yyyyMMdd, then .png.
    QTest::newRow("plain account") << "demo_user" << "demo_user-发送统计图-20260213-20260314.png";
    QTest::newRow("characters a file name cannot hold")
        << "a/b\\c:d*e?f\"g<h>i|j\tk" << "a_b_c_d_e_f_g_h_i_j_k-发送统计图-20260213-20260314.png";
    // Each leading dot becomes an underscore, so "..x" gives "__x".
    QTest::newRow("leading dots") << "..x" << "__x-发送统计图-20260213-20260314.png";
}

void TestChartRules::fileNames()
{
    QFETCH(QString, user);
    QTEST(chartFileName(user, kSpan), "name");
}

// Runs the tests under a core application with no widgets. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestChartRules)
#include "tst_chartrules.moc"
