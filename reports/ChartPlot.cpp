/*
 * Draws a delivery series on a QCustomPlot and maps mouse positions back to its points.
 * drawDeliveryChart clears the plot's plottables and items, then either draws the series or a
 * centred 无数据 label with the axes and legend hidden. Point i gets key i, so bars, markers, tick
 * labels and pointIndexAt all share one x coordinate. The success, failure and undetermined bars
 * stack in that order on yAxis, the sent markers share yAxis, and the rate markers use yAxis2.
 */
#include "ChartPlot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tavrino::reports {

namespace {

// At most this many tick labels; a longer series labels only every step-th point.
constexpr int kMostTickLabels = 31;
constexpr double kBarWidth = 0.6;

struct Column
{
    QVector<double> keys;
    QVector<double> sent;
    QVector<double> success;
    QVector<double> failure;
    QVector<double> undetermined;
    QVector<double> rate; // NaN where nothing was sent: the rate line has a gap there
};

// Turns the series into parallel vectors keyed 0, 1, 2, ... in point order, the form that the
// QCPBars and QCPGraph setData calls take.
Column columnsOf(const ChartSeries& series)
{
    Column c;
    for (qsizetype i = 0; i < series.points.size(); ++i) {
        const DeliveryFigures& f = series.points.at(i).figures;
        c.keys << double(i);
        c.sent << double(f.sent);
        c.success << double(f.success);
        c.failure << double(f.failure);
        c.undetermined << double(f.undetermined);
        c.rate << f.ratePercent().value_or(std::nan(""));
    }
    return c;
}

QString axisTitle(ChartSplit split)
{
    switch (split) {
    case ChartSplit::ByCarrier:
        return QStringLiteral("运营商");
    case ChartSplit::ByProvince:
        return QStringLiteral("省份");
    case ChartSplit::ByDay:
        break;
    }
    return QStringLiteral("日期");
}

// Day labels show month and day; a long range labels every few days.
QSharedPointer<QCPAxisTickerText> labelTicker(const ChartSeries& series, ChartSplit split)
{
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    const qsizetype count = series.points.size();
    // Ceiling of count / 31: 90 points give step 3 and labels at 0, 3, ..., 87; 31 or fewer points
    // label every point, and zero points add no tick.
    const qsizetype step = std::max<qsizetype>(1, (count + kMostTickLabels - 1) / kMostTickLabels);
    for (qsizetype i = 0; i < count; i += step) {
        const QString& label = series.points.at(i).label;
        // mid(5) cuts the "yyyy-" prefix off a yyyy-MM-dd label.
        ticker->addTick(double(i), split == ChartSplit::ByDay ? label.mid(5) : label);
    }
    return ticker;
}

QCPBars* addBars(QCustomPlot* plot, const QString& name, const QColor& colour, const QVector<double>& keys,
                 const QVector<double>& values, QCPBars* below)
{
    auto* bars = new QCPBars(plot->xAxis, plot->yAxis);
    bars->setName(name);
    bars->setWidth(kBarWidth);
    bars->setPen(QPen(colour.darker(130)));
    bars->setBrush(colour);
    bars->setData(keys, values, true);
    // moveAbove stacks these bars on top of `below`, so at each key the heights add up over the
    // bars beneath.
    if (below)
        bars->moveAbove(below);
    return bars;
}

QCPGraph* addMarkers(QCustomPlot* plot, QCPAxis* valueAxis, const QString& name, const QColor& colour,
                     QCPScatterStyle::ScatterShape shape, bool joined, const QVector<double>& keys,
                     const QVector<double>& values)
{
    QCPGraph* graph = plot->addGraph(plot->xAxis, valueAxis);
    graph->setName(name);
    graph->setPen(QPen(colour, 2));
    // Markers are joined by a line only when `joined` is set, which drawSeries does for the daily
    // split alone.
    graph->setLineStyle(joined ? QCPGraph::lsLine : QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(shape, colour, colour, 7));
    graph->setData(keys, values, true);
    return graph;
}

void setAxesShown(QCustomPlot* plot, bool shown)
{
    plot->xAxis->setVisible(shown);
    plot->yAxis->setVisible(shown);
    plot->yAxis2->setVisible(shown);
    plot->legend->setVisible(shown);
}

void drawNoData(QCustomPlot* plot)
{
    setAxesShown(plot, false);
    // The plot owns the text item, and clearItems in drawDeliveryChart removes it on the next
    // draw.
    auto* text = new QCPItemText(plot);
    text->setObjectName(QStringLiteral("NoData"));
    text->setClipToAxisRect(false);
    // Viewport-ratio coordinates 0.5, 0.5 put the text at the widget centre, whatever the axis
    // ranges are.
    text->position->setType(QCPItemPosition::ptViewportRatio);
    text->position->setCoords(0.5, 0.5);
    text->setPositionAlignment(Qt::AlignCenter);
    QFont font = plot->font();
    font.setPixelSize(28);
    text->setFont(font);
    text->setColor(Qt::gray);
    text->setText(QStringLiteral("无数据"));
}

void drawSeries(QCustomPlot* plot, const ChartSeries& series, ChartSplit split)
{
    // An earlier no-data draw may have hidden the axes and legend, so they are shown again here.
    setAxesShown(plot, true);
    const Column c = columnsOf(series);
    QCPBars* success = addBars(plot, QStringLiteral("成功"), QColor(0x4C, 0xAF, 0x50), c.keys, c.success, nullptr);
    QCPBars* failure = addBars(plot, QStringLiteral("失败"), QColor(0xE5, 0x39, 0x35), c.keys, c.failure, success);
    addBars(plot, QStringLiteral("未知"), QColor(0x9E, 0x9E, 0x9E), c.keys, c.undetermined, failure);
    const bool byDay = split == ChartSplit::ByDay;
    addMarkers(plot, plot->yAxis, QStringLiteral("发送"), QColor(0x1E, 0x3A, 0x8A), QCPScatterStyle::ssDisc, byDay,
               c.keys, c.sent);
    addMarkers(plot, plot->yAxis2, QStringLiteral("送达率"), QColor(0xFB, 0x8C, 0x00), QCPScatterStyle::ssDiamond,
               byDay, c.keys, c.rate);

    plot->xAxis->setTicker(labelTicker(series, split));
    // More than 12 points turns the labels by 60 degrees so that neighbouring labels do not
    // overlap.
    plot->xAxis->setTickLabelRotation(series.points.size() > 12 ? 60 : 0);
    plot->xAxis->setLabel(axisTitle(split));
    // Half a unit of margin on each side keeps the first and last bars (0.6 wide) inside the
    // frame.
    plot->xAxis->setRange(-0.5, double(series.points.size()) - 0.5);

    double highest = 0;
    for (qsizetype i = 0; i < c.keys.size(); ++i)
        highest = std::max({highest, c.sent.at(i), c.success.at(i) + c.failure.at(i) + c.undetermined.at(i)});
    plot->yAxis->setLabel(QStringLiteral("短信条数"));
    // Leaves 15% headroom: a highest of 200 gives a range of 0 to 230. The floor of 1 keeps the
    // range from shrinking to zero height.
    plot->yAxis->setRange(0, std::max(1.0, highest * 1.15));
    plot->yAxis2->setLabel(QStringLiteral("送达率(%)"));
    // The rate axis runs to 105 so that a marker at 100% is not drawn on the frame edge.
    plot->yAxis2->setRange(0, 105);
    plot->yAxis2->setTickLabels(true);
}

} // namespace

void drawDeliveryChart(QCustomPlot* plot, const ChartSeries& series, ChartSplit split)
{
    // Clearing first makes each call replace the bars, graphs and no-data text instead of adding
    // to them.
    plot->clearPlottables();
    plot->clearItems();
    if (series.hasData())
        drawSeries(plot, series, split);
    else
        drawNoData(plot);
    plot->replot();
}

int pointIndexAt(const QCustomPlot* plot, const QPointF& position, qsizetype pointCount)
{
    // -1 when there are no points, when a no-data draw has hidden the axes, or when the position
    // lies outside the axis rectangle.
    if (pointCount == 0 || !plot->xAxis->visible() || !plot->axisRect()->rect().contains(position.toPoint()))
        return -1;
    const double key = plot->xAxis->pixelToCoord(position.x());
    // Keys are point indexes, so rounding picks the nearest bar: key 2.4 gives point 2 and key 2.6
    // gives point 3.
    const long index = std::lround(key);
    if (index < 0 || index >= pointCount)
        return -1;
    return int(index);
}

} // namespace tavrino::reports
