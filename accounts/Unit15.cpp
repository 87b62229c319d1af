#include "Unit15.h"

#include "AccountRules.h"
#include "AccountStatements.h"
#include "DatabaseSession.h"
#include "Dialogs.h"
#include "FormParts.h"
#include "GridCopy.h"
#include "Guard.h"
#include "Placement.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace tavrino {

using namespace accounts;

namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

struct GridColumn
{
    const char* title;
    int width;
};

constexpr GridColumn kColumns[] = {
    {"充值帐户", 100}, {"被充值帐户", 100}, {"充值前帐户条数", 100}, {"充值条数", 80}, {"充值类别", 100}, {"操作时间", 150},
};

// One log row as the grid shows it. A NULL in any column but the type fails.
QStringList logRowTexts(const db::DataSet& data)
{
    const QString type = QStringLiteral("oper_type");
    QStringList texts;
    for (const char* column : {"oper_user", "opered_user", "opered_balance", "amount"})
        texts << data.asString(QString::fromLatin1(column));
    texts << operationTypeText(data.isNull(type) ? std::nullopt : std::optional<qint64>(data.asInteger(type)));
    texts << data.asDateTime(QStringLiteral("w_time")).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return texts;
}

} // namespace

TFrmAddAmountLog::TFrmAddAmountLog(AppContext& context)
    : AccountWindow(context, QStringLiteral("FrmAddAmountLog"), QStringLiteral("充值记录查询"))
{
    setFixedSize(680, 440);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kSkyBlue);
    setPalette(palette);

    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(20, 14, 90, 30));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("退出"), QRect(130, 14, 90, 30));
    m_stringGrid1 = new QTableWidget(0, int(std::size(kColumns)), this);
    m_stringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    m_stringGrid1->setGeometry(10, 56, 660, 374);
    m_stringGrid1->verticalHeader()->hide();
    m_stringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    installCellCopy(m_stringGrid1);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    m_stringGrid1->setFont(font);

    connect(m_button1, &QPushButton::clicked, this, &TFrmAddAmountLog::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmAddAmountLog::Button2Click);
    chainTabOrder({m_button1, button2, m_stringGrid1});
}

void TFrmAddAmountLog::place()
{
    centreOnScreen(this);
}

// The grid is cut back to its title row and "查询" may run once again.
void TFrmAddAmountLog::FormShow()
{
    m_button1->setEnabled(true);
    m_stringGrid1->setRowCount(0);
    QStringList titles;
    for (int column = 0; column < int(std::size(kColumns)); ++column) {
        m_stringGrid1->setColumnWidth(column, kColumns[column].width);
        titles << QString::fromUtf8(kColumns[column].title);
    }
    m_stringGrid1->setHorizontalHeaderLabels(titles);
}

void TFrmAddAmountLog::Button1Click()
{
    guarded(this, &context().session(), [this] { listLog(); });
}

void TFrmAddAmountLog::Button2Click()
{
    close();
}

// Lists every row naming the user as the account operated on, once per showing.
void TFrmAddAmountLog::listLog()
{
    db::DataSet& data = context().session().ADODs1;
    db::DataSetCloser closer(data);
    data.setCommandText(amountLogQuery(context().currentUser()));
    data.open();
    m_stringGrid1->setRowCount(data.recordCount());
    if (data.recordCount() == 0) {
        data.close();
        Dialogs::prompt(this, QStringLiteral("没有充值记录!"), Dialogs::Question);
        return;
    }
    for (int row = 0; !data.eof(); data.next(), ++row)
        writeRow(row, logRowTexts(data));
    data.close();
    Dialogs::prompt(this, QStringLiteral("查询完成!"), Dialogs::Question);
    m_button1->setEnabled(false);
}

void TFrmAddAmountLog::writeRow(int row, const QStringList& texts)
{
    for (int column = 0; column < texts.size(); ++column)
        m_stringGrid1->setItem(row, column, new QTableWidgetItem(texts.at(column)));
}

} // namespace tavrino
