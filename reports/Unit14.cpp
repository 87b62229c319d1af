/*
 * Lists a month of the user's send counts, one row per day plus a total row, and exports them as a
 * text file or a workbook. The month is typed or picked in an editable list; its first seven GBK
 * bytes become the key matched in count_date. A successful count disables 统计 and enables both
 * exports, and either export enables 统计 again. Both exports run on this thread and use the same
 * rows as the grid.
 */
#include "Unit14.h"

#include "CellText.h"
#include "Clock.h"
#include "Dialogs.h"
#include "GridModel.h"
#include "ReportExport.h"
#include "ReportStatements.h"
#include "TypedValues.h"
#include "XlsxExport.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

namespace tavrino {

using namespace reports;

namespace {

const QStringList kTitles = {QStringLiteral("帐 户 名"),  QStringLiteral("发 送 日 期"), QStringLiteral("发 送 条 数"),
                             QStringLiteral("成 功 条 数"), QStringLiteral("失 败 条 数"), QStringLiteral("未 知 条 数")};
const QList<int> kWidths = {100, 100, 100, 100, 100, 100};

QString integerText(const db::DataSet& rows, const QString& column)
{
    // Each count cell holds the column's integer value as text.
    return QString::number(rows.asInteger(column));
}

} // namespace

TFrmCount::TFrmCount(AppContext& context)
    : ReportWindow(context, QStringLiteral("FrmCount"), QStringLiteral("日发送量统计"), QSize(645, 482),
                   Placement::OnScreen)
{
    m_model = new GridModel(kTitles, this);
    m_comboBox1 = new QComboBox(this);
    m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
    m_comboBox1->setEditable(true);
    // NoInsert stops text typed into the list from being added as a new entry.
    m_comboBox1->setInsertPolicy(QComboBox::NoInsert);
    m_comboBox1->setGeometry(12, 12, 200, 24);
    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("统计"), QRect(228, 10, 80, 28));
    m_button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("导出"), QRect(320, 10, 80, 28));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("退出"), QRect(412, 10, 80, 28));
    m_buttonExcel =
        addButton(this, QStringLiteral("ButtonExcel"), QStringLiteral("导出Excel"), QRect(504, 10, 90, 28));
    m_stringGrid1 = addGrid(m_model, QRect(8, 48, 629, 426));

    connect(m_button1, &QPushButton::clicked, this, &TFrmCount::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TFrmCount::Button2Click);
    connect(m_button3, &QPushButton::clicked, this, &TFrmCount::Button3Click);
    connect(m_buttonExcel, &QPushButton::clicked, this, &TFrmCount::ButtonExcelClick);
}

// The list grows by the two months at every showing; the typed text stays.
void TFrmCount::FormShow()
{
    const QString text = m_comboBox1->currentText();
    // Adding to an empty list selects the first entry and replaces the edit text. The text saved
    // above is put back afterwards, so what the user typed survives.
    m_comboBox1->addItems(monthEntries(context().clock().now()));
    m_comboBox1->setEditText(text);
    m_model->clear();
    m_button1->setEnabled(true);
    // Exports stay off until a count has filled the grid.
    enableExports(false);
    setColumnWidths(m_stringGrid1, kWidths);
}

void TFrmCount::Button1Click()
{
    handle([this] { count(); });
}

void TFrmCount::Button2Click()
{
    handle([this] {
        // Emptying both the list and the typed text means the next showing starts from just the
        // two new entries.
        m_comboBox1->clear();
        m_comboBox1->clearEditText();
        close();
    });
}

void TFrmCount::Button3Click()
{
    handle([this] { exportGrid(); });
}

// The day rows and the total row as a workbook: dates as dates, counts as numbers.
void TFrmCount::ButtonExcelClick()
{
    handle([this] {
        // The workbook is written synchronously here, with no progress and no stop, unlike
        // startExport.
        const QString path = xlsxExportPath(context().locations().logFolder, currentUser(),
                                            monthlyXlsxFormat().kind, context().clock().now());
        writeXlsxExport(monthlyXlsxFormat(), m_model->rows(), path);
        Dialogs::plain(this, QStringLiteral("成功导出!文件保存于:") + QDir::toNativeSeparators(path));
        // Counting is enabled again after an export.
        m_button1->setEnabled(true);
    });
}

void TFrmCount::enableExports(bool enabled)
{
    m_button3->setEnabled(enabled);
    m_buttonExcel->setEnabled(enabled);
}

void TFrmCount::count()
{
    if (!typedValuesPass(this, {{QStringLiteral("月份"), m_comboBox1->currentText()}}))
        return;
    // For a "yyyy-MM月份统计" entry, the key is the seven ASCII bytes "yyyy-MM".
    const QString monthKey = firstSevenBytes(m_comboBox1->currentText());
    db::DataSet& rows = session().ADODs1;
    db::DataSetCloser closer(rows);
    if (!listDays(rows, monthKey)) {
        Dialogs::prompt(this, QStringLiteral("没有该月份的统计数!"), Dialogs::Question);
        return;
    }
    // The day statement must be closed before the same shared data set is reopened for the total.
    rows.close();
    addTotal(rows, monthKey);
    Dialogs::prompt(this, QStringLiteral("该月份的统计数完成!"), Dialogs::Question);
    // 统计 stays disabled until an export or the next showing.
    m_button1->setEnabled(false);
    enableExports(true);
}

// Fills the day rows; false when the month has no day (the grid then shows the empty
// row the total would have taken).
bool TFrmCount::listDays(db::DataSet& rows, const QString& monthKey)
{
    rows.setCommandText(monthDaysStatement(currentUser(), monthKey));
    rows.open();
    m_model->clear();
    // With no day rows the grid gets one blank row, and no total is added.
    if (rows.recordCount() == 0) {
        m_model->appendBlankRows(1);
        return false;
    }
    for (; !rows.eof(); rows.next()) {
        // The name in the first column comes from the current user, not from the data set.
        m_model->appendRow({currentUser(), textOrEmpty(rows, QStringLiteral("count_date")),
                            integerText(rows, QStringLiteral("count_zendu")), integerText(rows, QStringLiteral("count_suc")),
                            integerText(rows, QStringLiteral("count_fail")),
                            integerText(rows, QStringLiteral("count_unknown"))});
    }
    return true;
}

// The total row keeps its place in the grid, empty, when its statement fails.
void TFrmCount::addTotal(db::DataSet& rows, const QString& monthKey)
{
    QStringList total;
    // The guard runs however addTotal leaves, including when open or a read throws. total is only
    // assigned once all four sums have been read, so any failure leaves it empty and a blank row
    // is added instead.
    const auto placeTotal = qScopeGuard([&] {
        if (total.isEmpty())
            m_model->appendBlankRows(1);
        else
            m_model->appendRow(total);
    });
    rows.setCommandText(monthTotalStatement(currentUser(), monthKey));
    rows.open();
    // The label goes in the name column, and the date column stays empty.
    total = {QStringLiteral("总计数:"), QString(), integerText(rows, QStringLiteral("kk")),
             integerText(rows, QStringLiteral("kk_suc")), integerText(rows, QStringLiteral("kk_fail")),
             integerText(rows, QStringLiteral("kk_unknown"))};
}

void TFrmCount::exportGrid()
{
    const QString path =
        exportFilePath(context().locations().logFolder, monthlyFileName(currentUser(), context().clock().now().date()));
    // The text export also runs synchronously, with no progress and no stop.
    writeExport(monthlyExportFormat(), m_model->rows(), path);
    Dialogs::plain(this, QStringLiteral("成功导出!文件保存于:") + QDir::toNativeSeparators(path));
    m_button1->setEnabled(true);
}

} // namespace tavrino
