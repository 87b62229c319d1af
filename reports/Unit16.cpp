/*
 * Lists today's distinct message texts of the current user, one grid row each, with its send count
 * and its successful, failed and undetermined counts. 查询 runs one statement on the session's first
 * data set to get today's texts. For each text it then runs two more statements on the second data
 * set, so every row costs two round trips. 取消 closes the window, and showing the window empties
 * the grid.
 */
#include "Unit16.h"

#include "CellText.h"
#include "Clock.h"
#include "DeliveryState.h"
#include "Dialogs.h"
#include "GridModel.h"
#include "ReportStatements.h"

#include <QPushButton>
#include <QTableView>

namespace tavrino {

using namespace reports;

namespace {

const QStringList kTitles = {QStringLiteral("短信内容"), QStringLiteral("已发送条数"), QStringLiteral("成功条数"),
                             QStringLiteral("失败条数"), QStringLiteral("未知条数"), QString()};
const QList<int> kWidths = {600, 60, 60, 60, 60};

} // namespace

TFrmcount2::TFrmcount2(AppContext& context)
    : ReportWindow(context, QStringLiteral("Frmcount2"), QStringLiteral("当日短信发送情况"), QSize(756, 527),
                   Placement::OnScreen)
{
    m_model = new GridModel(kTitles, this);
    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(12, 10, 80, 28));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(104, 10, 80, 28));
    m_stringGrid1 = addGrid(m_model, QRect(8, 48, 740, 471));
    connect(button1, &QPushButton::clicked, this, &TFrmcount2::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmcount2::Button2Click);
}

void TFrmcount2::FormShow()
{
    m_model->clear();
    setColumnWidths(m_stringGrid1, kWidths);
}

void TFrmcount2::Button1Click()
{
    handle([this] { query(); });
}

void TFrmcount2::Button2Click()
{
    handle([this] { close(); });
}

void TFrmcount2::query()
{
    const QDate today = context().clock().now().date();
    db::DataSet& messages = session().ADODs1;
    db::DataSetCloser closer(messages);
    messages.setCommandText(todayMessagesStatement(currentUser(), today));
    messages.open();
    // With no message today the prompt appears and the grid keeps whatever an earlier query
    // listed.
    if (messages.eof()) {
        Dialogs::plain(this, QStringLiteral("没有发送数据"));
        return;
    }
    m_model->clear();
    for (; !messages.eof(); messages.next())
        m_model->appendRow(messageRow(textOrEmpty(messages, QStringLiteral("msg")), today));
}

// The message with its number of sends today and their states counted as the send log counts them.
QStringList TFrmcount2::messageRow(const QString& message, const QDate& today)
{
    db::DataSet& rows = session().adods2;
    db::DataSetCloser closer(rows);
    rows.setCommandText(todayMessageCountStatement(currentUser(), message, today));
    rows.open();
    // The count statement yields one row whose kk column is the number of sends. It is closed
    // before the same data set is reused for the state rows.
    const qint64 sent = rows.asInteger(QStringLiteral("kk"));
    rows.close();

    rows.setCommandText(todayMessageStatesStatement(currentUser(), message, today));
    rows.open();
    DeliveryCounts counts;
    for (; !rows.eof(); rows.next())
        counts.add(shownState(optionalText(rows, QStringLiteral("stat"))));
    return {message, QString::number(sent), QString::number(counts.success), QString::number(counts.failure),
            QString::number(counts.undetermined)};
}

} // namespace tavrino
