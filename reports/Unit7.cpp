/*
 * Lists the current user's send log for a typed time range, optionally filtered by message text
 * and number. It tallies delivery states, exports the grid as text or a workbook, and hands the
 * undelivered numbers on for resending. A query starts Listing with SendLogReader. Each arriving
 * block adds to the running DeliveryCounts and the undelivered tally, and listingFinished shows
 * the totals and enables exports and resend. ExportJob and ResendJob work on the grid as listed.
 * m_gridVersion is bumped whenever the grid is reset, so resendTaken drops a result taken from an
 * older grid.
 */
#include "Unit7.h"

#include "Clock.h"
#include "Dialogs.h"
#include "GridModel.h"
#include "ReportStatements.h"
#include "RowCursor.h"
#include "TypedValues.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace tavrino {

using namespace reports;

namespace {

// These are the time and text positions. The number and state positions are class constants, also
// used by countStates and the resend job.
constexpr int kTimeColumn = 0;
constexpr int kMessageColumn = 1;

const QList<GridModel::Column> kColumns = {{QStringLiteral("接 收 时 间"), CellKind::Time},
                                           {QStringLiteral("短 信 内 容"), CellKind::Text},
                                           {QStringLiteral("手 机 号 码"), CellKind::Text},
                                           {QStringLiteral("发 送 状 态"), CellKind::Code}};
const QList<int> kWidths = {120, 820, 80, 100};

// A result row as the grid shows it: the delivery report's time, else the send time; the
// text and the number (a NULL shows empty); the report's state, "0" without a report.
class SendLogReader : public RowReader
{
public:
    void prepare(db::RowCursor& rows) override
    {
        // Indices are resolved once per listing. The value -1 marks a column not yet prepared.
        m_mobile = rows.column(QStringLiteral("mobile1"));
        m_message = rows.column(QStringLiteral("msg1"));
        m_received = rows.column(QStringLiteral("sendtime1"));
        m_sent = rows.column(QStringLiteral("sendtime2"));
        m_state = rows.column(QStringLiteral("stat"));
    }

    void read(const db::RowCursor& rows, GridBlock& block) override
    {
        block.setTime(kTimeColumn, rows.dateTime(rows.isNull(m_received) ? m_sent : m_received));
        block.setText(kMessageColumn, rows.text(m_message));
        block.setText(TFrmLog::kMobileColumn, rows.text(m_mobile));
        block.setCode(TFrmLog::kStateColumn, rows.isNull(m_state) ? kNoReportState : rows.text(m_state));
    }

private:
    int m_mobile = -1;
    int m_message = -1;
    int m_received = -1;
    int m_sent = -1;
    int m_state = -1;
};

} // namespace

TFrmLog::TFrmLog(AppContext& context)
    : ReportWindow(context, QStringLiteral("FrmLog"), QStringLiteral("群发日志导出"), QSize(1181, 696),
                   Placement::OverMainWindow)
{
    m_model = new GridModel(kColumns, this);
    m_listing = new Listing(m_model, this);
    m_export = new ExportJob(this);
    // The resend job's result comes back through its finished signal to resendTaken.
    m_resend = new ResendJob(this);
    buildConditions();
    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(16, 116, 80, 28));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("导出"), QRect(110, 116, 80, 28));
    m_buttonExcel =
        addButton(this, QStringLiteral("ButtonExcel"), QStringLiteral("导出Excel"), QRect(204, 116, 90, 28));
    m_button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("取消"), QRect(308, 116, 80, 28));
    m_button4 = addButton(this, QStringLiteral("Button4"), QStringLiteral("停止"), QRect(1085, 116, 80, 28));
    m_buttonResend =
        addButton(this, QStringLiteral("ButtonResend"), QStringLiteral("重发未成功号码"), QRect(955, 116, 120, 28));
    // Exports, stop and resend all start disabled. Only a finished listing or export enables them.
    enableExports(false);
    m_button4->setEnabled(false);
    m_buttonResend->setEnabled(false);
    m_label8 = addLabel(this, QStringLiteral("Label8"), QString(), QRect(402, 120, 400, 22));
    setBoldColour(m_label8, Qt::red);
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setGeometry(8, 152, 1165, 18);
    m_progressBar1->setValue(0);
    m_stringGrid1 = addGrid(m_model, QRect(8, 176, 1165, 474));
    sortOnHeaderClick(m_stringGrid1);
    buildCounters();

    connect(m_button1, &QPushButton::clicked, this, &TFrmLog::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TFrmLog::Button2Click);
    connect(m_buttonExcel, &QPushButton::clicked, this, &TFrmLog::ButtonExcelClick);
    connect(m_button3, &QPushButton::clicked, this, &TFrmLog::Button3Click);
    connect(m_button4, &QPushButton::clicked, this, &TFrmLog::Button4Click);
    connect(m_buttonResend, &QPushButton::clicked, this, &TFrmLog::ButtonResendClick);
    connect(m_listing, &Listing::started, this, &TFrmLog::listingStarted);
    connect(m_listing, &Listing::arrived, this, &TFrmLog::rowsArrived);
    connect(m_listing, &Listing::finished, this, &TFrmLog::listingFinished);
    // The bar is set to one above each reported row count, so a report of 0 shows 1.
    connect(m_export, &ExportJob::progress, this, [this](int rows) { m_progressBar1->setValue(rows + 1); });
    connect(m_export, &ExportJob::finished, this, &TFrmLog::exportFinished);
    connect(m_resend, &ResendJob::finished, this, &TFrmLog::resendTaken);
}

void TFrmLog::buildConditions()
{
    auto* box = new QGroupBox(QStringLiteral("查询条件"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    box->setGeometry(8, 8, 1165, 100);
    m_edit1 = addEdit(box, QStringLiteral("Edit1"), addLabel(box, QStringLiteral("Label7"), QStringLiteral("短信内容:"),
                                                             QRect(16, 26, 70, 22)),
                      QRect(90, 26, 560, 22));
    m_starttime = addEdit(box, QStringLiteral("starttime"),
                          addLabel(box, QStringLiteral("Label1"), QStringLiteral("起始时间:"), QRect(16, 62, 70, 22)),
                          QRect(90, 62, 160, 22));
    m_endtime = addEdit(box, QStringLiteral("endtime"),
                        addLabel(box, QStringLiteral("Label2"), QStringLiteral("结束时间:"), QRect(270, 62, 70, 22)),
                        QRect(344, 62, 160, 22));
    setBoldColour(addLabel(box, QStringLiteral("Label9"),
                           QStringLiteral("时间格式为:YYYY-MM-DD HH:MM:SS 如:2010-05-01 00:00:00"), QRect(520, 62, 520, 22)),
                  Qt::red);
    m_edit2 = addEdit(box, QStringLiteral("Edit2"), addLabel(box, QStringLiteral("Label3"), QStringLiteral("手机号码:"),
                                                             QRect(670, 26, 70, 22)),
                      QRect(744, 26, 160, 22));
    const QList<QPair<QString, QString>> options = {{QStringLiteral("RadioButton1"), QStringLiteral("短信")},
                                                    {QStringLiteral("RadioButton2"), QStringLiteral("WAP PUSH")}};
    // Two radio options sit 110 pixels apart, at x 920 and x 1030. Both are created hidden and
    // owned by the group box as their parent.
    int x = 920;
    for (const auto& [name, caption] : options) {
        auto* option = new QRadioButton(caption, box);
        option->setObjectName(name);
        option->setGeometry(x, 26, 100, 22);
        option->hide();
        x += 110;
    }
}

void TFrmLog::buildCounters()
{
    m_label5 = addLabel(this, QStringLiteral("Label5"), QString(), QRect(16, 660, 150, 22));
    const QList<std::tuple<QString, QString, QString>> counters = {
        {QStringLiteral("Label4"), QStringLiteral("发送数量："), QStringLiteral("Edit3")},
        {QStringLiteral("Label6"), QStringLiteral("成功数量："), QStringLiteral("Edit4")},
        {QStringLiteral("Label10"), QStringLiteral("失败数量："), QStringLiteral("Edit5")},
        {QStringLiteral("Label11"), QStringLiteral("未知数量："), QStringLiteral("Edit6")}};
    QList<QLineEdit*> edits;
    // Each counter is an 80-pixel label with its edit beside it, placed 230 pixels after the
    // previous one, so the labels sit at x 200, 430, 660 and 890.
    int x = 200;
    for (const auto& [labelName, caption, editName] : counters) {
        QLabel* label = addLabel(this, labelName, caption, QRect(x, 660, 80, 22));
        setBoldColour(label, Qt::black);
        edits.append(addEdit(this, editName, label, QRect(x + 80, 660, 110, 22)));
        x += 230;
    }
    // The list order fixes the fields as showCounts fills them: Edit3 sent, Edit4 success, Edit5
    // failure and Edit6 undetermined.
    m_edit3 = edits[0];
    m_edit4 = edits[1];
    m_edit5 = edits[2];
    m_edit6 = edits[3];
}

void TFrmLog::FormShow()
{
    // Showing the window drops any earlier listing and resets the grid and tally. Bumping the
    // version makes a resend still being taken for the old grid come to nothing.
    m_listing->drop();
    m_progressBar1->setValue(0);
    m_model->clear();
    m_undelivered = 0;
    ++m_gridVersion;
    m_buttonResend->setEnabled(false);
    setColumnWidths(m_stringGrid1, kWidths);
    // The range is written into the edits as text, in the format the red label shows.
    const TextRange range = defaultSendLogRange(context().clock().now().date());
    m_starttime->setText(range.start);
    m_endtime->setText(range.end);
}

void TFrmLog::Button1Click()
{
    handle([this] { query(); });
}

void TFrmLog::Button2Click()
{
    handle([this] { exportGrid(ExportKind::Text); });
}

void TFrmLog::ButtonExcelClick()
{
    handle([this] { exportGrid(ExportKind::Excel); });
}

void TFrmLog::Button3Click()
{
    // The text filter, the four counts and the row count are emptied as the window closes. Edit2
    // is not cleared here.
    handle([this] {
        close();
        for (QLineEdit* edit : {m_edit1, m_edit3, m_edit4, m_edit5, m_edit6})
            edit->clear();
        m_label5->clear();
    });
}

// Stops the listing or the export under way.
void TFrmLog::Button4Click()
{
    m_listing->stop();
    m_export->stop();
}

// The rows are read on a connection of their own while the window goes on; "查询" and
// "取消" stay disabled until the listing ends.
void TFrmLog::query()
{
    // Each typed value is checked under its caption. On failure nothing changes and no statement
    // is built.
    if (!typedValuesPass(this, {{QStringLiteral("起始时间"), m_starttime->text()},
                                {QStringLiteral("结束时间"), m_endtime->text()},
                                {QStringLiteral("短信内容"), m_edit1->text()},
                                {QStringLiteral("手机号码"), m_edit2->text()}}))
        return;
    const QString sql = sendLogStatement(
        {currentUser(), m_starttime->text(), m_endtime->text(), m_edit1->text(), m_edit2->text()});
    m_label8->setText(QStringLiteral("正在查询数据,请稍候....."));
    setBusy(true);
    m_buttonResend->setEnabled(false);
    // The counts and the undelivered tally restart from zero, since rowsArrived only adds to them.
    m_counts = {};
    m_undelivered = 0;
    // A new version makes resendTaken discard any resend taken from the previous grid.
    ++m_gridVersion;
    m_listing->start(sessionStatement(session(), sql), std::make_unique<SendLogReader>());
}

void TFrmLog::listingStarted()
{
    showRowCount(0);
}

void TFrmLog::rowsArrived(const GridBlock& block)
{
    // Only the new block is counted. For example, a block of 50 rows with 42 successes adds 8 to
    // the undelivered tally, whatever states those 8 have.
    const DeliveryCounts counts = countStates(block, kStateColumn);
    m_counts += counts;
    m_undelivered += block.rowCount() - counts.success;
    showRowCount(m_model->rowCount());
}

void TFrmLog::listingFinished(Listing::Outcome outcome)
{
    setBusy(false);
    const int rows = m_model->rowCount();
    switch (outcome) {
    // On completion the filter edits and the status line are cleared. Resend is offered only when
    // some row was not a success.
    case Listing::Outcome::Completed:
        showRowCount(rows);
        Dialogs::prompt(this, QStringLiteral("数据查询完毕!"), Dialogs::Question);
        m_label8->clear();
        m_edit1->clear();
        m_edit2->clear();
        enableExports(true);
        m_buttonResend->setEnabled(m_undelivered > 0);
        showCounts(m_counts);
        break;
    // A stopped listing keeps what was listed: its counts and exports stay usable, and the status
    // line gives the number of rows listed.
    case Listing::Outcome::Stopped:
        showRowCount(rows);
        m_label8->setText(QStringLiteral("查询已停止,已列出 %1 条").arg(rows));
        enableExports(true);
        m_buttonResend->setEnabled(m_undelivered > 0);
        showCounts(m_counts);
        break;
    case Listing::Outcome::Failed:
        // A failed listing enables neither exports nor resend. setBusy above has already
        // re-enabled 查询.
        clearCounts();
        showGeneralError(this, m_listing->errorText());
        break;
    }
}

// While a listing or an export runs, only "停止" (and the export button, which then
// explains why it waits) takes a click.
void TFrmLog::setBusy(bool busy)
{
    m_button1->setEnabled(!busy);
    m_button3->setEnabled(!busy);
    m_button4->setEnabled(busy);
}

void TFrmLog::showRowCount(int rows)
{
    // The qualified name reaches the free function. Unqualified, lookup would find this member
    // first.
    tavrino::showRowCount(m_progressBar1, rows);
    m_label5->setText(QString::number(rows));
}

void TFrmLog::showCounts(const DeliveryCounts& counts)
{
    m_edit4->setText(QString::number(counts.success));
    m_edit5->setText(QString::number(counts.failure));
    m_edit6->setText(QString::number(counts.undetermined));
    // The sent figure comes from DeliveryCounts::total rather than from the grid's row count.
    m_edit3->setText(QString::number(counts.total()));
}

// A failed query leaves no figure of an earlier listing behind.
void TFrmLog::clearCounts()
{
    m_label8->clear();
    m_label5->clear();
    for (QLineEdit* edit : {m_edit3, m_edit4, m_edit5, m_edit6})
        edit->clear();
}

// The rows as listed (not fetched again), read on a worker; "查询" waits until they are taken.
void TFrmLog::ButtonResendClick()
{
    handle([this] {
        m_buttonResend->setEnabled(false);
        m_button1->setEnabled(false);
        // The version at the start is kept so resendTaken can tell whether the grid changed in the
        // meantime.
        m_resendVersion = m_gridVersion;
        // The status text is saved so it can be restored once the numbers are taken.
        m_statusBeforeResend = m_label8->text();
        m_label8->setText(QStringLiteral("正在取出未成功的号码,请稍候....."));
        // The job gets the grid's rows plus the positions of the text, number and state it reads.
        m_resend->start(m_model->rows(), {kMessageColumn, kMobileColumn, kStateColumn});
    });
}

// Nothing is handed on when the window was closed or its grid emptied meanwhile.
void TFrmLog::resendTaken()
{
    if (m_listing->isRunning())
        return; // a query begun meanwhile holds the buttons
    // 查询 is released before the version check, so it comes back even when the result is dropped.
    m_button1->setEnabled(true);
    // A changed version means a query or reopening reset the grid. Resend then stays as that reset
    // left it.
    if (m_resendVersion != m_gridVersion)
        return;
    m_buttonResend->setEnabled(true);
    m_label8->setText(m_statusBeforeResend);
    // A closed window gets its buttons and status back but hands nothing on.
    if (!isVisible())
        return;
    const ResendList& list = m_resend->result();
    if (list.numbers.isEmpty())
        return Dialogs::plain(this, QStringLiteral("未成功的记录都没有手机号码,没有可重发的号码。"));
    // The list leaves the window through the resendAsked signal.
    emit resendAsked(list);
}

// The text export appends to its file; the workbook (导出Excel) is a new file each time.
void TFrmLog::exportGrid(ExportKind kind)
{
    // No export starts while the listing has not ended.
    if (!listingEnded(*m_listing))
        return;
    const QString& folder = context().locations().logFolder;
    const QDateTime now = context().clock().now();
    // The workbook path uses the full time and the workbook format's kind. The text file name is
    // built from the user and the time.
    const QString path = kind == ExportKind::Excel
                           ? xlsxExportPath(folder, currentUser(), sendLogXlsxFormat().kind, now)
                           : exportFilePath(folder, sendLogFileName(currentUser(), now));
    setBusy(true);
    // Both export buttons stay disabled until exportFinished, so two exports never overlap.
    enableExports(false);
    if (kind == ExportKind::Excel)
        startExport(*m_export, m_progressBar1, sendLogXlsxFormat(), *m_model, path);
    else
        startExport(*m_export, m_progressBar1, sendLogExportFormat(), *m_model, path);
}

void TFrmLog::enableExports(bool enabled)
{
    m_button2->setEnabled(enabled);
    m_buttonExcel->setEnabled(enabled);
}

void TFrmLog::exportFinished(ExportJob::Outcome outcome)
{
    setBusy(false);
    // Exports are enabled again after any outcome.
    enableExports(true);
    switch (outcome) {
    case ExportJob::Outcome::Written:
        Dialogs::plain(this, QStringLiteral("生成日志成功!文件保存于:") + QDir::toNativeSeparators(m_export->path()));
        break;
    case ExportJob::Outcome::Stopped:
        m_label8->setText(QStringLiteral("导出已停止,文件未改动"));
        break;
    case ExportJob::Outcome::Failed:
        showGeneralError(this, m_export->errorText());
        break;
    }
}

} // namespace tavrino
