#include "Unit17.h"

#include "CellText.h"
#include "Clock.h"
#include "Dialogs.h"
#include "GridModel.h"
#include "ReportExport.h"
#include "ReportStatements.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace tavrino {

using namespace reports;

namespace {

const QStringList kTitles = {QStringLiteral("手机号码"), QStringLiteral("短信内容"), QStringLiteral("回复时间")};
const QList<int> kWidths = {100, 350, 130};

} // namespace

Tfrmmo::Tfrmmo(AppContext& context)
    : ReportWindow(context, QStringLiteral("frmmo"), QStringLiteral("回复查询"), QSize(654, 509), Placement::OnScreen)
{
    m_model = new GridModel(kTitles, {}, this);
    m_dt1 = addDatePicker(QStringLiteral("dt1"),
                          addLabel(this, QStringLiteral("Label1"), QStringLiteral("起始日期"), QRect(12, 12, 60, 24)),
                          QRect(76, 12, 130, 24));
    m_dt2 = addDatePicker(QStringLiteral("dt2"),
                          addLabel(this, QStringLiteral("Label2"), QStringLiteral("截止日期"), QRect(230, 12, 60, 24)),
                          QRect(294, 12, 130, 24));
    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(12, 46, 80, 28));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("导出"), QRect(104, 46, 80, 28));
    QPushButton* button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("退出"), QRect(196, 46, 80, 28));
    m_button2->setEnabled(false);
    m_stringGrid1 = addGrid(m_model, QRect(8, 84, 638, 417));

    connect(button1, &QPushButton::clicked, this, &Tfrmmo::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &Tfrmmo::Button2Click);
    connect(button3, &QPushButton::clicked, this, &Tfrmmo::Button3Click);
}

void Tfrmmo::FormShow()
{
    const QDateTime now = context().clock().now();
    m_dt1->setDate(now.addDays(-1).date());
    m_dt2->setDate(now.date());
    m_model->resetRows(0);
    m_button2->setEnabled(false);
    setColumnWidths(m_stringGrid1, kWidths);
}

void Tfrmmo::Button1Click()
{
    handle([this] { query(); });
}

void Tfrmmo::Button2Click()
{
    handle([this] { exportGrid(); });
}

void Tfrmmo::Button3Click()
{
    handle([this] { close(); });
}

void Tfrmmo::query()
{
    db::DataSet& rows = session().ADODs1;
    db::DataSetCloser closer(rows);
    rows.setCommandText(repliesStatement(currentUser(), m_dt1->date(), m_dt2->date()));
    rows.open();
    m_model->resetRows(rows.recordCount());
    if (rows.recordCount() == 0) {
        Dialogs::prompt(this, QStringLiteral("暂时没有上行"), Dialogs::Question);
        return;
    }
    for (; !rows.eof(); rows.next()) {
        m_model->fillRow({textOrEmpty(rows, QStringLiteral("caller")), textOrEmpty(rows, QStringLiteral("cont")),
                          textOrEmpty(rows, QStringLiteral("rectime"))});
    }
    m_model->flush();
    rows.close();
    Dialogs::prompt(this, QStringLiteral("短信回复查询完成!"), Dialogs::Question);
    m_button2->setEnabled(true);
}

void Tfrmmo::exportGrid()
{
    const QString path = appendExport(context().locations().logFolder,
                                      repliesFileName(currentUser(), context().clock().now().date()),
                                      exportBytes(repliesExportFormat(), *m_model));
    Dialogs::plain(this, QStringLiteral("成功导出!文件保存于:") + path);
}

} // namespace tavrino
