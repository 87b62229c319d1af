/*
 * Gives the report windows their shared behaviour: a fixed size, placement on the first
 * non-spontaneous show, and FormShow on every such show. It also holds helpers that build
 * read-only grids and date pickers and that start a text or workbook export on an ExportJob after
 * resetting a progress bar. Two free helpers style a label and set starting column widths.
 */
#include "ReportWindow.h"

#include "Dialogs.h"
#include "GridCopy.h"
#include "GridModel.h"
#include "Placement.h"
#include "XlsxExport.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTableView>

namespace tavrino {

namespace {

// A date picker that Tab leaves for the next control; the arrow keys move between the
// parts of the date.
class DatePicker : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    // QDateTimeEdit's own override uses Tab to step through the date sections. Calling QWidget's
    // version skips it, so Tab moves the focus on instead.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

} // namespace

ReportWindow::ReportWindow(AppContext& context, const QString& objectName, const QString& caption,
                           const QSize& clientSize, Placement placement)
    : FunctionWindow(context, objectName, caption), m_placement(placement)
{
    // The children are laid out at absolute positions, so the window cannot be resized.
    setFixedSize(clientSize);
}

void ReportWindow::showEvent(QShowEvent* event)
{
    FunctionWindow::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimised. They
    // neither move the window nor reset the form through FormShow.
    if (event->spontaneous())
        return;
    // Placement happens only once, so later showings keep wherever the user moved the window.
    if (!m_placed) {
        if (m_placement == Placement::OverMainWindow)
            centreOnParent(this);
        else
            centreOnScreen(this);
        m_placed = true;
    }
    FormShow();
}

QTableView* ReportWindow::addGrid(QAbstractItemModel* model, const QRect& geometry)
{
    auto* grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("StringGrid1"));
    grid->setGeometry(geometry);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    grid->setFont(font);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->setTabKeyNavigation(false); // Tab leaves the grid for the next control
    // Rows of one fixed height: the view never measures a million rows.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // 18 pixels fits the 12-pixel font on one line; a fixed height also spares the view from
    // measuring rows.
    grid->verticalHeader()->setDefaultSectionSize(18);
    // Users can drag the column widths; setColumnWidths only sets the starting ones.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setModel(model);
    installCellCopy(grid);
    return grid;
}

QDateEdit* ReportWindow::addDatePicker(const QString& name, QLabel* label, const QRect& geometry)
{
    auto* picker = new DatePicker(this);
    picker->setObjectName(name);
    picker->setGeometry(geometry);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(true);
    // The label's mnemonic then moves the focus to the picker.
    label->setBuddy(picker);
    return picker;
}

bool ReportWindow::listingEnded(const Listing& listing)
{
    if (listing.isRunning())
        Dialogs::prompt(this, QStringLiteral("数据还在查询中,请等查询完毕或停止后再导出。"), Dialogs::Warning);
    return !listing.isRunning();
}

namespace {

void resetExportProgress(QProgressBar* bar, int rows)
{
    // %p% shows the share of the range reached as a percentage.
    bar->setFormat(QStringLiteral("%p%"));
    // The extra step is the title row. A 100-row grid gives a range of 0 to 101.
    bar->setRange(0, rows + 1);
    bar->setValue(0);
}

} // namespace

void ReportWindow::startExport(reports::ExportJob& job, QProgressBar* bar, const reports::ExportFormat& format,
                               const GridModel& model, const QString& path)
{
    resetExportProgress(bar, model.rowCount());
    job.start(format, model.rows(), path);
}

void ReportWindow::startExport(reports::ExportJob& job, QProgressBar* bar, const reports::XlsxExportFormat& format,
                               const GridModel& model, const QString& path)
{
    resetExportProgress(bar, model.rowCount());
    // format, rows and path are captured by value, so the worker's lambda does not refer to this
    // call's arguments once start returns.
    job.start(path, model.rowCount(),
              [format, rows = model.rows(), path](const reports::ExportProgress& progress,
                                                  const std::atomic<bool>* stop) {
                  return reports::writeXlsxExport(format, rows, path, progress, stop);
              });
}

void setBoldColour(QLabel* label, const QColor& colour)
{
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void setColumnWidths(QTableView* grid, const QList<int>& widths)
{
    // Columns past the end of the list keep their current width.
    for (int column = 0; column < widths.size(); ++column)
        grid->setColumnWidth(column, widths[column]);
}

} // namespace tavrino
