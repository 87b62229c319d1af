// Base of the report windows: runs FormShow at every showing and places the window when
// first shown, gives the handlers their guard, and builds the grid.
#pragma once

#include "FormWidgets.h"
#include "FunctionWindow.h"

#include "DatabaseSession.h"
#include "Guard.h"
#include "Listing.h"
#include "ReportExport.h"
#include "XlsxExport.h"

#include <QList>

class QAbstractItemModel;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace tavrino {

class ReportWindow : public FunctionWindow
{
    Q_OBJECT

public:
    enum class Placement { OverMainWindow, OnScreen };

    virtual void FormShow() = 0;

protected:
    ReportWindow(AppContext& context, const QString& objectName, const QString& caption, const QSize& clientSize,
                 Placement placement);

    void showEvent(QShowEvent* event) override;

    db::DatabaseSession& session() const { return context().session(); }
    QString currentUser() const { return context().currentUser(); }

    // Runs a handler body under the general error handler.
    template <typename F>
    void handle(F&& body)
    {
        guarded(this, &session(), std::forward<F>(body));
    }

    // A grid over the model: text in 宋体 12 pixels, one line per row, no editing.
    QTableView* addGrid(QAbstractItemModel* model, const QRect& geometry);
    // A date picker (yyyy-MM-dd, calendar popup) that its label names; Tab leaves it.
    QDateEdit* addDatePicker(const QString& name, QLabel* label, const QRect& geometry);

    // An export waits for the listing's end: while rows arrive it says so and returns false.
    bool listingEnded(const Listing& listing);
    // Starts writing the grid's rows to the file; the bar counts them with the title row.
    void startExport(reports::ExportJob& job, QProgressBar* bar, const reports::ExportFormat& format,
                     const GridModel& model, const QString& path);
    // The same as a workbook (导出Excel).
    void startExport(reports::ExportJob& job, QProgressBar* bar, const reports::XlsxExportFormat& format,
                     const GridModel& model, const QString& path);

private:
    Placement m_placement;
    bool m_placed = false;
};

// Bold text in a colour (status texts, hints, values).
void setBoldColour(QLabel* label, const QColor& colour);
void setColumnWidths(QTableView* grid, const QList<int>& widths);

} // namespace tavrino
