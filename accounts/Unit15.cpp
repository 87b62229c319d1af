/*
 * Shows the recharge log of the logged-in user in a grid. Button1Click starts a Listing over the
 * amount-log query, and an AmountLogReader turns each row into six grid cells. The Listing's
 * signals keep the progress bar at the running row count, and listingFinished restores the buttons
 * and reports the outcome. setListing keeps "查询" and "停止" opposite while a listing runs. FormShow
 * runs at every showing: it drops any listing, empties the model and re-enables "查询", which a
 * completed listing with rows disables.
 */
#include "Unit15.h"

#include "AccountRules.h"
#include "AccountStatements.h"
#include "DatabaseSession.h"
#include "Dialogs.h"
#include "FormParts.h"
#include "GridCopy.h"
#include "GridModel.h"
#include "Guard.h"
#include "Placement.h"
#include "RowCursor.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace tavrino {

using namespace accounts;

namespace {

// Window background, applied through the palette in the constructor.
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

// The column order here fixes the cell indices 0 to 5 used in AmountLogReader::read and the order
// of kWidths.
const QList<GridModel::Column> kColumns = {
    {QStringLiteral("充值帐户"), CellKind::Text},       {QStringLiteral("被充值帐户"), CellKind::Text},
    {QStringLiteral("充值前帐户条数"), CellKind::Number}, {QStringLiteral("充值条数"), CellKind::Number},
    {QStringLiteral("充值类别"), CellKind::Code},       {QStringLiteral("操作时间"), CellKind::Time},
};
// Pixel widths in kColumns order, reapplied by FormShow at each showing; together 630, inside the
// grid's 660-pixel width.
const QList<int> kWidths = {100, 100, 100, 80, 100, 150};

// One log row as the grid shows it. A NULL in any column but the type stops the listing
// at that cell.
class AmountLogReader : public RowReader
{
public:
    // Looks up each column's index by name once, before any row is read, so that read works by
    // index alone; until then every index is -1.
    void prepare(db::RowCursor& rows) override
    {
        m_operator = rows.column(QStringLiteral("oper_user"));
        m_operated = rows.column(QStringLiteral("opered_user"));
        m_balance = rows.column(QStringLiteral("opered_balance"));
        m_amount = rows.column(QStringLiteral("amount"));
        m_type = rows.column(QStringLiteral("oper_type"));
        m_time = rows.column(QStringLiteral("w_time"));
    }

    // Every cell except the type goes through required before its typed read; the type code is
    // turned into its label by operationTypeText.
    void read(const db::RowCursor& rows, GridBlock& block) override
    {
        block.setText(0, required(rows, m_operator, "String").text(m_operator));
        block.setText(1, required(rows, m_operated, "String").text(m_operated));
        block.setNumber(2, required(rows, m_balance, "String").integer(m_balance));
        block.setNumber(3, required(rows, m_amount, "String").integer(m_amount));
        block.setCode(4, operationTypeText(rows.integer(m_type)));
        block.setTime(5, required(rows, m_time, "Date").dateTime(m_time));
    }

private:
    // Returns the cursor itself so the null check chains straight into the typed read; the type
    // name goes into the error that nullConversionError builds.
    static const db::RowCursor& required(const db::RowCursor& rows, int column, const char* type)
    {
        if (rows.isNull(column))
            throw nullConversionError(type);
        return rows;
    }

    int m_operator = -1;
    int m_operated = -1;
    int m_balance = -1;
    int m_amount = -1;
    int m_type = -1;
    int m_time = -1;
};

} // namespace

TFrmAddAmountLog::TFrmAddAmountLog(AppContext& context)
    : AccountWindow(context, QStringLiteral("FrmAddAmountLog"), QStringLiteral("充值记录查询"))
{
    // The grid geometry in buildGrid is laid out for this fixed 680 by 440 size.
    setFixedSize(680, 440);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kSkyBlue);
    setPalette(palette);

    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(20, 14, 90, 30));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("退出"), QRect(130, 14, 90, 30));
    m_button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("停止"), QRect(240, 14, 90, 30));
    // "停止" starts disabled; setListing enables it only while a listing runs.
    m_button3->setEnabled(false);
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setGeometry(350, 20, 320, 18);
    m_progressBar1->setValue(0);
    // buildGrid must run first, because the Listing is given m_model, which buildGrid creates.
    buildGrid();
    m_listing = new Listing(m_model, this);

    connect(m_button1, &QPushButton::clicked, this, &TFrmAddAmountLog::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmAddAmountLog::Button2Click);
    connect(m_button3, &QPushButton::clicked, this, &TFrmAddAmountLog::Button3Click);
    // started resets the bar to 0, and each arrived shows the model's current row count.
    connect(m_listing, &Listing::started, this, [this] { showRowCount(m_progressBar1, 0); });
    connect(m_listing, &Listing::arrived, this, [this] { showRowCount(m_progressBar1, m_model->rowCount()); });
    connect(m_listing, &Listing::finished, this, &TFrmAddAmountLog::listingFinished);
    chainTabOrder({m_button1, button2, m_button3, m_stringGrid1});
}

void TFrmAddAmountLog::buildGrid()
{
    m_model = new GridModel(kColumns, this);
    m_stringGrid1 = new QTableView(this);
    m_stringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    m_stringGrid1->setGeometry(10, 56, 660, 374);
    m_stringGrid1->verticalHeader()->hide();
    // Rows of one fixed height: the view never measures a million rows.
    m_stringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_stringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stringGrid1->setWordWrap(false);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    m_stringGrid1->setFont(font);
    m_stringGrid1->setModel(m_model);
    installCellCopy(m_stringGrid1);
    sortOnHeaderClick(m_stringGrid1);
}

void TFrmAddAmountLog::place()
{
    // Centres the window on the screen.
    centreOnScreen(this);
}

// The grid is cut back to its title row and "查询" may run once again.
void TFrmAddAmountLog::FormShow()
{
    // Any running listing is dropped before the model is emptied, so the grid starts each showing
    // empty with only its title row.
    m_listing->drop();
    m_button1->setEnabled(true);
    m_model->clear();
    for (int column = 0; column < kWidths.size(); ++column)
        m_stringGrid1->setColumnWidth(column, kWidths[column]);
}

// Lists every row naming the user as the account operated on, once per showing.
void TFrmAddAmountLog::Button1Click()
{
    // Building the statement and starting the listing both run inside guarded with the session.
    guarded(this, &context().session(), [this] {
        setListing(true);
        // Each run gets a fresh reader, handed over through unique_ptr.
        m_listing->start(sessionStatement(context().session(), amountLogQuery(context().currentUser())),
                         std::make_unique<AmountLogReader>());
    });
}

void TFrmAddAmountLog::Button2Click()
{
    close();
}

void TFrmAddAmountLog::Button3Click()
{
    m_listing->stop();
}

void TFrmAddAmountLog::listingFinished(Listing::Outcome outcome)
{
    setListing(false);
    const int rows = m_model->rowCount();
    // Passes whether the listing was stopped along with the final row count.
    showRowCount(m_progressBar1, rows, outcome == Listing::Outcome::Stopped);
    switch (outcome) {
    case Listing::Outcome::Completed:
        // Completed with 0 rows: the prompt returns early and "查询" stays enabled; with rows, "查询"
        // is disabled until the next FormShow.
        if (rows == 0) {
            Dialogs::prompt(this, QStringLiteral("没有充值记录!"), Dialogs::Question);
            return;
        }
        Dialogs::prompt(this, QStringLiteral("查询完成!"), Dialogs::Question);
        m_button1->setEnabled(false);
        break;
    case Listing::Outcome::Stopped: // the bar says so; "查询" may run again
        break;
    // setListing(false) above has already re-enabled "查询", so a failed query can be run again.
    case Listing::Outcome::Failed:
        showGeneralError(this, m_listing->errorText());
        break;
    }
}

void TFrmAddAmountLog::setListing(bool listing)
{
    m_button1->setEnabled(!listing);
    m_button3->setEnabled(listing);
}

} // namespace tavrino
