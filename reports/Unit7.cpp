#include "Unit7.h"

#include "CellText.h"
#include "Clock.h"
#include "Dialogs.h"
#include "GridModel.h"
#include "ReportExport.h"
#include "ReportStatements.h"
#include "TypedValues.h"

#include <QCoreApplication>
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

const QStringList kTitles = {QStringLiteral("接 收 时 间"), QStringLiteral("短 信 内 容"), QStringLiteral("手 机 号 码"),
                             QStringLiteral("发 送 状 态")};
const QList<int> kWidths = {120, 820, 80, 100};
constexpr int kMessageColumn = 1;
constexpr int kStateColumn = 3;

// The time shown: the delivery report's time, else the send time. A date-time read as
// text already has the form "yyyy-mm-dd hh:mm:ss"; reading it as text spares a local-time
// conversion per row.
QString rowTime(const db::DataSet& rows)
{
    const std::optional<QString> received = optionalText(rows, QStringLiteral("sendtime1"));
    return received ? *received : textOrEmpty(rows, QStringLiteral("sendtime2"));
}

} // namespace

TFrmLog::TFrmLog(AppContext& context)
    : ReportWindow(context, QStringLiteral("FrmLog"), QStringLiteral("群发日志导出"), QSize(1181, 696),
                   Placement::OverMainWindow)
{
    m_model = new GridModel(kTitles, {kMessageColumn, kStateColumn}, this);
    buildConditions();
    m_button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(16, 116, 80, 28));
    m_button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("导出"), QRect(110, 116, 80, 28));
    m_button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("取消"), QRect(204, 116, 80, 28));
    m_button2->setEnabled(false);
    m_label8 = addLabel(this, QStringLiteral("Label8"), QString(), QRect(304, 120, 400, 22));
    setBoldColour(m_label8, Qt::red);
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setGeometry(8, 152, 1165, 18);
    m_progressBar1->setValue(0);
    m_stringGrid1 = addGrid(m_model, QRect(8, 176, 1165, 474));
    buildCounters();

    connect(m_button1, &QPushButton::clicked, this, &TFrmLog::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TFrmLog::Button2Click);
    connect(m_button3, &QPushButton::clicked, this, &TFrmLog::Button3Click);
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
    int x = 200;
    for (const auto& [labelName, caption, editName] : counters) {
        QLabel* label = addLabel(this, labelName, caption, QRect(x, 660, 80, 22));
        setBoldColour(label, Qt::black);
        edits.append(addEdit(this, editName, label, QRect(x + 80, 660, 110, 22)));
        x += 230;
    }
    m_edit3 = edits[0];
    m_edit4 = edits[1];
    m_edit5 = edits[2];
    m_edit6 = edits[3];
}

void TFrmLog::FormShow()
{
    m_progressBar1->setValue(0);
    m_model->resetRows(0);
    setColumnWidths(m_stringGrid1, kWidths);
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
    handle([this] { exportGrid(); });
}

void TFrmLog::Button3Click()
{
    handle([this] {
        close();
        for (QLineEdit* edit : {m_edit1, m_edit3, m_edit4, m_edit5, m_edit6})
            edit->clear();
        m_label5->clear();
    });
}

// "查询" stays disabled while rows are read, so a second query cannot start inside the first.
void TFrmLog::query()
{
    if (!typedValuesPass(this, {{QStringLiteral("起始时间"), m_starttime->text()},
                                {QStringLiteral("结束时间"), m_endtime->text()},
                                {QStringLiteral("短信内容"), m_edit1->text()},
                                {QStringLiteral("手机号码"), m_edit2->text()}}))
        return;
    const QString sql = sendLogStatement(
        {currentUser(), m_starttime->text(), m_endtime->text(), m_edit1->text(), m_edit2->text()});
    m_label8->setText(QStringLiteral("正在查询数据,请稍候....."));
    ButtonsDisabled busy({m_button1, m_button3});
    QCoreApplication::processEvents();

    db::DataSet& rows = session().ADODs1;
    db::DataSetCloser closer(rows);
    rows.setCommandText(sql);
    EventPump fetching;
    rows.open([&fetching](int) {
        if (fetching.due())
            fetching.process();
    });
    const DeliveryCounts counts = listRows(rows);
    rows.close();

    Dialogs::prompt(this, QStringLiteral("数据查询完毕!"), Dialogs::Question);
    m_label8->clear();
    m_edit1->clear();
    m_edit2->clear();
    m_button2->setEnabled(true);
    showCounts(counts);
}

// Reads the rows in one pass into the grid, sized once before, and counts their states.
DeliveryCounts TFrmLog::listRows(db::DataSet& rows)
{
    m_model->resetRows(rows.recordCount());
    m_progressBar1->setMaximum(rows.recordCount());
    DeliveryCounts counts;
    EventPump pump;
    int row = 0;
    for (; !rows.eof(); rows.next()) {
        const QString state = shownState(optionalText(rows, QStringLiteral("stat")));
        m_model->fillRow({rowTime(rows), textOrEmpty(rows, QStringLiteral("msg1")),
                          textOrEmpty(rows, QStringLiteral("mobile1")), state});
        counts.add(state);
        ++row;
        if (pump.due()) {
            showProgress(row);
            pump.process();
        }
    }
    showProgress(row);
    return counts;
}

void TFrmLog::showProgress(int position)
{
    m_model->flush();
    m_progressBar1->setValue(position);
    m_label5->setText(QString::number(position));
}

void TFrmLog::showCounts(const DeliveryCounts& counts)
{
    m_edit4->setText(QString::number(counts.success));
    m_edit5->setText(QString::number(counts.failure));
    m_edit6->setText(QString::number(counts.undetermined));
    m_edit3->setText(QString::number(counts.total()));
}

void TFrmLog::exportGrid()
{
    m_progressBar1->setValue(0);
    ButtonsDisabled busy({m_button3});
    m_progressBar1->setMaximum(m_model->rowCount() + 1);
    EventPump pump;
    const QByteArray bytes = exportBytes(sendLogExportFormat(), *m_model, [&](int rowsWritten) {
        m_progressBar1->setValue(rowsWritten + 1);
        if (pump.due())
            pump.process();
    });
    const QString path = appendExport(context().locations().logFolder, sendLogFileName(currentUser(), context().clock().now()), bytes);
    Dialogs::plain(this, QStringLiteral("生成日志成功!文件保存于:") + path);
}

} // namespace tavrino
