/*
 * Queries the replies the current user received between two picked dates, lists them in a sortable
 * grid and exports them as text or a workbook. Listing reads the rows through RepliesReader and
 * emits started, arrived and finished, which drive the progress bar and the buttons. ExportJob
 * writes the grid and reports its progress and outcome. setBusy keeps 查询 disabled and 停止 enabled
 * while either job runs. The export buttons start disabled, and only listingFinished and
 * exportFinished enable them.
 */
#include "Unit17.h"

#include "Clock.h"
#include "Dialogs.h"
#include "GridModel.h"
#include "ReportStatements.h"
#include "RowCursor.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace tavrino {

using namespace reports;

namespace {

const QList<GridModel::Column> kColumns = {{QStringLiteral("手机号码"), CellKind::Text},
                                           {QStringLiteral("短信内容"), CellKind::Text},
                                           {QStringLiteral("回复时间"), CellKind::Time}};
const QList<int> kWidths = {100, 350, 130};

// A reply as the grid shows it: number, text (a NULL shows empty) and time.
class RepliesReader : public RowReader
{
public:
    // Column indices are looked up once per listing, so read only indexes by position for every
    // row. The value -1 marks a column not yet prepared.
    void prepare(db::RowCursor& rows) override
    {
        m_caller = rows.column(QStringLiteral("caller"));
        m_text = rows.column(QStringLiteral("cont"));
        m_time = rows.column(QStringLiteral("rectime"));
    }

    // Cell positions 0 to 2 must follow the order of kColumns.
    void read(const db::RowCursor& rows, GridBlock& block) override
    {
        block.setText(0, rows.text(m_caller));
        block.setText(1, rows.text(m_text));
        block.setTime(2, rows.dateTime(m_time));
    }

private:
    int m_caller = -1;
    int m_text = -1;
    int m_time = -1;
};

} // namespace

Tfrmmo::Tfrmmo(AppContext& context)
    : ReportWindow(context, QStringLiteral("frmmo"), QStringLiteral("回复查询"), QSize(654, 509), Placement::OnScreen)
{
    m_model = new GridModel(kColumns, this);
    m_listing = new Listing(m_model, this);
    m_export = new ExportJob(this);
    m_dt1 = addDatePicker(QStringLiteral("dt1"),
                          addLabel(this, QStringLiteral("Label1"), QStringLiteral("起始日期"), QRect(12, 12, 60, 24)),
                          QRect(76, 12, 130, 24));
    m_dt2 = addDatePicker(QStringLiteral("dt2"),
                          addLabel(this, QStringLiteral("Label2"), QStringLiteral("截止日期"), QRect(230, 12, 60, 24)),
                          QRect(294, 12, 130, 24));
    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(12, 46, 80, 28));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("导出"), QRect(104, 46, 80, 28));
    m_buttonExcel =
        addButton(this, QStringLiteral("ButtonExcel"), QStringLiteral("导出Excel"), QRect(196, 46, 90, 28));
    m_button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("退出"), QRect(298, 46, 80, 28));
    m_button4 = addButton(this, QStringLiteral("Button4"), QStringLiteral("停止"), QRect(390, 46, 80, 28));
    enableExports(false);
    m_button4->setEnabled(false);
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setGeometry(482, 51, 164, 18);
    m_progressBar1->setValue(0);
    m_stringGrid1 = addGrid(m_model, QRect(8, 84, 638, 417));
    sortOnHeaderClick(m_stringGrid1);

    connect(m_button1, &QPushButton::clicked, this, &Tfrmmo::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &Tfrmmo::Button2Click);
    connect(m_buttonExcel, &QPushButton::clicked, this, &Tfrmmo::ButtonExcelClick);
    connect(m_button3, &QPushButton::clicked, this, &Tfrmmo::Button3Click);
    connect(m_button4, &QPushButton::clicked, this, &Tfrmmo::Button4Click);
    // The bar shows the count of rows listed so far, and a listing that starts resets it to zero.
    connect(m_listing, &Listing::started, this, [this] { showRowCount(m_progressBar1, 0); });
    connect(m_listing, &Listing::arrived, this, [this] { showRowCount(m_progressBar1, m_model->rowCount()); });
    connect(m_listing, &Listing::finished, this, &Tfrmmo::listingFinished);
    // An export reports its row count and the bar is set one above it, so a report of 0 shows 1.
    connect(m_export, &ExportJob::progress, this, [this](int rows) { m_progressBar1->setValue(rows + 1); });
    connect(m_export, &ExportJob::finished, this, &Tfrmmo::exportFinished);
}

void Tfrmmo::FormShow()
{
    // Any earlier listing is dropped before the grid is cleared.
    m_listing->drop();
    const QDateTime now = context().clock().now();
    // The default span is yesterday to today, both taken from the application clock. For example,
    // a clock reading on the 10th gives the 9th to the 10th.
    m_dt1->setDate(now.addDays(-1).date());
    m_dt2->setDate(now.date());
    m_model->clear();
    enableExports(false);
    setColumnWidths(m_stringGrid1, kWidths);
}

void Tfrmmo::Button1Click()
{
    handle([this] { query(); });
}

void Tfrmmo::Button2Click()
{
    handle([this] { exportGrid(ExportKind::Text); });
}

void Tfrmmo::ButtonExcelClick()
{
    handle([this] { exportGrid(ExportKind::Excel); });
}

void Tfrmmo::Button3Click()
{
    handle([this] { close(); });
}

void Tfrmmo::Button4Click()
{
    // Both jobs are asked to stop, since the button does not record which one made it usable.
    m_listing->stop();
    m_export->stop();
}

void Tfrmmo::query()
{
    setBusy(true);
    // This returns at once. The rows arrive through the Listing signals, and listingFinished
    // undoes setBusy.
    m_listing->start(sessionStatement(session(), repliesStatement(currentUser(), m_dt1->date(), m_dt2->date())),
                     std::make_unique<RepliesReader>());
}

void Tfrmmo::listingFinished(Listing::Outcome outcome)
{
    setBusy(false);
    const int rows = m_model->rowCount();
    // The third argument marks the count as coming from a stopped listing.
    showRowCount(m_progressBar1, rows, outcome == Listing::Outcome::Stopped);
    switch (outcome) {
    case Listing::Outcome::Completed:
        // An empty completed listing leaves the export buttons as they were.
        if (rows == 0) {
            Dialogs::prompt(this, QStringLiteral("暂时没有上行"), Dialogs::Question);
            return;
        }
        Dialogs::prompt(this, QStringLiteral("短信回复查询完成!"), Dialogs::Question);
        enableExports(true);
        break;
    case Listing::Outcome::Stopped:
        // A stopped listing keeps exports usable if they already were, and enables them when any
        // row was listed before the stop. With 0 rows and exports disabled, they stay disabled.
        enableExports(m_button2->isEnabled() || rows > 0);
        break;
    case Listing::Outcome::Failed:
        showGeneralError(this, m_listing->errorText());
        break;
    }
}

// While a listing or an export runs, "查询" waits; closing the window stops them.
void Tfrmmo::setBusy(bool busy)
{
    m_button1->setEnabled(!busy);
    m_button4->setEnabled(busy);
}

// The text export appends to the day's file; the workbook (导出Excel) is a new file each time.
void Tfrmmo::exportGrid(ExportKind kind)
{
    // Nothing is written while a listing has not ended.
    if (!listingEnded(*m_listing))
        return;
    const QString& folder = context().locations().logFolder;
    const QDateTime now = context().clock().now();
    // The workbook path takes the full time and the workbook format's kind. The text path takes
    // only the date, so every text export on one day goes to the same file.
    const QString path = kind == ExportKind::Excel
                           ? xlsxExportPath(folder, currentUser(), repliesXlsxFormat().kind, now)
                           : exportFilePath(folder, repliesFileName(currentUser(), now.date()));
    setBusy(true);
    // Both export buttons stay disabled until exportFinished, so a second export cannot start over
    // the first.
    enableExports(false);
    if (kind == ExportKind::Excel)
        startExport(*m_export, m_progressBar1, repliesXlsxFormat(), *m_model, path);
    else
        startExport(*m_export, m_progressBar1, repliesExportFormat(), *m_model, path);
}

void Tfrmmo::enableExports(bool enabled)
{
    m_button2->setEnabled(enabled);
    m_buttonExcel->setEnabled(enabled);
}

void Tfrmmo::exportFinished(ExportJob::Outcome outcome)
{
    setBusy(false);
    // Exports are enabled again whatever the outcome, including a failed write.
    enableExports(true);
    switch (outcome) {
    case ExportJob::Outcome::Written:
        Dialogs::plain(this, QStringLiteral("成功导出!文件保存于:") + QDir::toNativeSeparators(m_export->path()));
        break;
    case ExportJob::Outcome::Stopped:
        // After a stop, the bar's text rather than a dialog tells the user.
        m_progressBar1->setFormat(QStringLiteral("导出已停止"));
        break;
    case ExportJob::Outcome::Failed:
        showGeneralError(this, m_export->errorText());
        break;
    }
}

} // namespace tavrino
