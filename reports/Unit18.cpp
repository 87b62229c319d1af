/*
 * Draws the current user's delivery figures over a chosen span of days as a chart split by day,
 * carrier or province, and lets the chart be saved as a PNG or copied. Both 统计 and showing the
 * window run draw. draw checks the span, runs the split's statement on the session's first data
 * set, turns the rows into a ChartSeries and passes it to showDrawn. showDrawn stores the series
 * and span it drew. The tooltip, the saved file's name and the save and copy buttons follow that
 * stored state rather than the current pickers.
 */
#include "Unit18.h"

#include "ChartPlot.h"
#include "Clock.h"
#include "Dialogs.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolTip>

namespace tavrino {

using namespace reports;

namespace {

// The splits in the order the list offers them.
const QList<std::pair<ChartSplit, QString>> kSplits = {{ChartSplit::ByDay, QStringLiteral("按日")},
                                                       {ChartSplit::ByCarrier, QStringLiteral("按运营商")},
                                                       {ChartSplit::ByProvince, QStringLiteral("按省份")}};

// A NULL figure reads as 0.
qint64 figureOf(const db::DataSet& rows, const QString& column)
{
    return rows.isNull(column) ? 0 : rows.asInteger(column);
}

// The sent figure comes from the named column, and the three states come from the prefix plus suc,
// fail and unknown. For example, prefix kk_ reads kk_suc, kk_fail and kk_unknown.
DeliveryFigures figuresOf(const db::DataSet& rows, const QString& sentColumn, const QString& prefix)
{
    return {figureOf(rows, sentColumn), figureOf(rows, prefix + QStringLiteral("suc")),
            figureOf(rows, prefix + QStringLiteral("fail")), figureOf(rows, prefix + QStringLiteral("unknown"))};
}

// While the server counts (the guard shows the wait cursor): a note under the chart and
// "统计" disabled.
class Counting
{
public:
    Counting(QLabel* note, QPushButton* button) : m_note(note), m_button(button)
    {
        m_button->setEnabled(false);
        m_note->setText(QStringLiteral("正在统计,请稍候....."));
        // One pass of the event loop lets the note paint before the blocking query. User input is
        // excluded, so no click is handled mid-count.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Because the reset runs in the destructor, it also happens when the query throws.
    ~Counting()
    {
        m_note->clear();
        m_button->setEnabled(true);
    }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

private:
    QLabel* m_note;
    QPushButton* m_button;
};

QString picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the platform reports no pictures location.
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

} // namespace

TFrmChart::TFrmChart(AppContext& context)
    : ReportWindow(context, QStringLiteral("FrmChart"), QStringLiteral("发送统计图"), QSize(900, 620),
                   Placement::OnScreen)
{
    addInputs();
    addButtons();
    addChart();
}

void TFrmChart::addInputs()
{
    m_dt1 = addDatePicker(QStringLiteral("dt1"),
                          addLabel(this, QStringLiteral("Label1"), QStringLiteral("起始日期:"), QRect(12, 12, 64, 24)),
                          QRect(78, 12, 120, 24));
    m_dt2 = addDatePicker(QStringLiteral("dt2"),
                          addLabel(this, QStringLiteral("Label2"), QStringLiteral("结束日期:"), QRect(214, 12, 64, 24)),
                          QRect(280, 12, 120, 24));
    QLabel* label3 = addLabel(this, QStringLiteral("Label3"), QStringLiteral("统计方式:"), QRect(416, 12, 64, 24));
    m_comboBox1 = new QComboBox(this);
    m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
    m_comboBox1->setGeometry(482, 12, 100, 24);
    // Items are added in kSplits order, so draw can use the combo's current index to pick the same
    // entry from kSplits.
    for (const auto& [split, caption] : kSplits)
        m_comboBox1->addItem(caption);
    label3->setBuddy(m_comboBox1);
}

void TFrmChart::addButtons()
{
    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("统计"), QRect(596, 10, 64, 28));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("保存图片"), QRect(666, 10, 72, 28));
    m_button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("复制图片"), QRect(744, 10, 72, 28));
    QPushButton* button4 = addButton(this, QStringLiteral("Button4"), QStringLiteral("退出"), QRect(822, 10, 64, 28));
    m_button2->setEnabled(false);
    m_button3->setEnabled(false);
    connect(m_button1, &QPushButton::clicked, this, &TFrmChart::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TFrmChart::Button2Click);
    connect(m_button3, &QPushButton::clicked, this, &TFrmChart::Button3Click);
    connect(button4, &QPushButton::clicked, this, &TFrmChart::Button4Click);
}

void TFrmChart::addChart()
{
    m_chart1 = new QCustomPlot(this);
    m_chart1->setObjectName(QStringLiteral("Chart1"));
    m_chart1->setGeometry(8, 48, 884, 540);
    m_chart1->setMouseTracking(true);
    // The legend in one line above the plot, where it covers no bar.
    m_chart1->axisRect()->insetLayout()->take(m_chart1->legend);
    m_chart1->plotLayout()->insertRow(0);
    m_chart1->plotLayout()->addElement(0, 0, m_chart1->legend);
    // A tiny stretch factor keeps the legend row at its minimum height and leaves the rest of the
    // height to the axis rect.
    m_chart1->plotLayout()->setRowStretchFactor(0, 0.001);
    m_chart1->legend->setFillOrder(QCPLegend::foColumnsFirst);
    m_chart1->legend->setBorderPen(Qt::NoPen);
    m_chart1->xAxis->grid()->setZeroLinePen(Qt::NoPen);
    // Mouse tracking, set above, delivers moves without a pressed button, so the tooltip follows
    // the pointer.
    connect(m_chart1, &QCustomPlot::mouseMove, this, &TFrmChart::showPointTip);

    m_label4 = addLabel(this, QStringLiteral("Label4"), QString(), QRect(12, 592, 876, 20));
    setBoldColour(m_label4, Qt::darkRed);
}

void TFrmChart::FormShow()
{
    const DaySpan span = defaultChartSpan(context().clock().now().date());
    m_dt1->setDate(span.first);
    m_dt2->setDate(span.last);
    // The chart is drawn straight away with the default span, going through handle just as a click
    // does.
    handle([this] { draw(); });
}

void TFrmChart::Button1Click()
{
    handle([this] { draw(); });
}

void TFrmChart::Button2Click()
{
    handle([this] { savePicture(); });
}

void TFrmChart::Button3Click()
{
    handle([this] {
        QApplication::clipboard()->setPixmap(m_chart1->toPixmap());
        Dialogs::plain(this, QStringLiteral("图表已复制到剪贴板。"));
    });
}

void TFrmChart::Button4Click()
{
    handle([this] { close(); });
}

void TFrmChart::draw()
{
    const DaySpan span{m_dt1->date(), m_dt2->date()};
    // A reversed span draws nothing and keeps the last chart. Equal dates are allowed and give a
    // one-day span.
    if (span.first > span.last) {
        Dialogs::prompt(this, QStringLiteral("起始日期不能晚于结束日期!"), Dialogs::Information);
        return;
    }
    const ChartSplit split = kSplits.at(m_comboBox1->currentIndex()).first;
    ChartSeries series;
    {
        const Counting counting(m_label4, m_button1);
        db::DataSet& rows = session().ADODs1;
        db::DataSetCloser closer(rows);
        rows.setCommandText(chartStatement(currentUser(), span, split));
        rows.open();
        series = readSeries(rows, split, span);
    }
    showDrawn(series, split, span);
}

ChartSeries TFrmChart::readSeries(db::DataSet& rows, ChartSplit split, const DaySpan& span) const
{
    // By-day rows carry a date string and count_ columns. Grouped rows carry grp and kk columns,
    // and a NULL grp is passed on as no value.
    if (split == ChartSplit::ByDay) {
        QList<DailyRow> days;
        for (; !rows.eof(); rows.next()) {
            days.append({rows.asString(QStringLiteral("count_date")),
                         figuresOf(rows, QStringLiteral("count_zendu"), QStringLiteral("count_"))});
        }
        return dailySeries(days, span);
    }
    QList<GroupRow> groups;
    for (; !rows.eof(); rows.next()) {
        const QString group = QStringLiteral("grp");
        groups.append({rows.isNull(group) ? std::nullopt : std::optional<QString>(rows.asString(group)),
                       figuresOf(rows, QStringLiteral("kk"), QStringLiteral("kk_"))});
    }
    return groupedSeries(groups);
}

void TFrmChart::showDrawn(const ChartSeries& series, ChartSplit split, const DaySpan& span)
{
    // Stored so that showPointTip and savePicture use what is drawn, not what the pickers show
    // now.
    m_series = series;
    m_drawnSpan = span;
    drawDeliveryChart(m_chart1, series, split);
    m_label4->setText(partialDatesNote(series.partialDates));
    // Save and copy are enabled only when the series has data, so an empty result disables both.
    m_button2->setEnabled(series.hasData());
    m_button3->setEnabled(series.hasData());
}

// The picture has the chart's size on screen; an existing file is replaced only once the
// new one is complete.
void TFrmChart::savePicture()
{
    QString path = Dialogs::saveFileName(this, QStringLiteral("保存图片"),
                                         QDir(picturesFolder()).filePath(chartFileName(currentUser(), m_drawnSpan)),
                                         QStringLiteral("PNG 图片 (*.png)"));
    // A cancelled dialog gives an empty path, and nothing is written.
    if (path.isEmpty())
        return;
    // The suffix check ignores case, so chart.PNG is kept as it is while chart becomes chart.png.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. If opening,
    // encoding or committing fails, IoError is thrown with the file's error text.
    if (!file.open(QIODevice::WriteOnly) || !m_chart1->toPixmap().save(&file, "PNG") || !file.commit()) {
        throw IoError(QStringLiteral("无法保存图片 %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    Dialogs::plain(this, QStringLiteral("图片已保存:") + QDir::toNativeSeparators(path));
}

void TFrmChart::showPointTip(QMouseEvent* event)
{
    // pointIndexAt gets the number of stored points. A negative index means the pointer is over no
    // point.
    const int index = pointIndexAt(m_chart1, event->position(), m_series.points.size());
    if (index < 0) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPosition().toPoint(), pointToolTip(m_series.points.at(index)), m_chart1);
}

} // namespace tavrino
