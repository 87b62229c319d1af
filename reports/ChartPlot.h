// Drawing a delivery series on a QCustomPlot: successful, failed and undetermined messages
// as stacked bars, the messages sent as markers over them and the delivery rate on a second
// axis; "无数据" in place of an empty frame.
#pragma once

#include "DeliveryChart.h"

#include <QPointF>

class QCustomPlot;

namespace tavrino::reports {

// Replaces what the plot shows with the series and replots it.
void drawDeliveryChart(QCustomPlot* plot, const ChartSeries& series, ChartSplit split);

// The index of the point under a position of the plot widget; -1 outside the points.
int pointIndexAt(const QCustomPlot* plot, const QPointF& position, qsizetype pointCount);

} // namespace tavrino::reports
