/*
 * Looks up where a mobile number belongs. The first seven GBK bytes of the typed number form the
 * segment key, and the first matching row of the attribution table fills four bold navy value
 * labels. Every showing clears the number box and the values, and Enter in the box works like the
 * 查询 button.
 */
#include "Unit10.h"

#include "CellText.h"
#include "Dialogs.h"
#include "ReportStatements.h"
#include "TypedValues.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrino {

using namespace reports;

namespace {

// The order must match the value labels built in buildResult (segment, type, province, area),
// because lookUp pairs them by position.
const QStringList kValueColumns = {QStringLiteral("mobile_no"), QStringLiteral("type"), QStringLiteral("province"),
                                   QStringLiteral("city")};

} // namespace

TFrmhaoma::TFrmhaoma(AppContext& context)
    : ReportWindow(context, QStringLiteral("Frmhaoma"), QStringLiteral("号码归属地"), QSize(524, 339),
                   Placement::OverMainWindow)
{
    m_edit1 = addEdit(this, QStringLiteral("Edit1"),
                      addLabel(this, QStringLiteral("Label1"), QStringLiteral("请输入手机号码:"), QRect(20, 24, 110, 24)),
                      QRect(134, 24, 160, 24));
    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("查询"), QRect(310, 22, 80, 28));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(404, 22, 80, 28));
    buildResult();
    connect(button1, &QPushButton::clicked, this, &TFrmhaoma::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmhaoma::Button2Click);
    // Enter in the number box looks the number up, as 查询 does.
    connect(m_edit1, &QLineEdit::returnPressed, this, &TFrmhaoma::Button1Click);
}

void TFrmhaoma::buildResult()
{
    auto* box = new QGroupBox(QStringLiteral("号码归属"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    box->setGeometry(16, 80, 492, 240);
    // Label2 is the caption of the fourth row, area; the value labels take Label6 to Label9 in row
    // order.
    const QList<QPair<QString, QString>> captions = {{QStringLiteral("Label3"), QStringLiteral("手机号段:")},
                                                     {QStringLiteral("Label4"), QStringLiteral("号码类型:")},
                                                     {QStringLiteral("Label5"), QStringLiteral("所属省份:")},
                                                     {QStringLiteral("Label2"), QStringLiteral("所属地区:")}};
    for (int i = 0; i < captions.size(); ++i) {
        // The rows sit 48 pixels apart: at y = 36, 84, 132 and 180.
        const int y = 36 + i * 48;
        addLabel(box, captions[i].first, captions[i].second, QRect(60, y, 90, 24));
        QLabel* value = addLabel(box, QStringLiteral("Label%1").arg(6 + i), QString(), QRect(160, y, 300, 24));
        setBoldColour(value, QColor(0x00, 0x00, 0x80));
        m_values.append(value);
    }
}

void TFrmhaoma::FormShow()
{
    m_edit1->clear();
    for (QLabel* value : m_values)
        value->clear();
}

void TFrmhaoma::Button1Click()
{
    // Runs the lookup under the general error handler, so a failing query is reported there
    // instead of escaping the slot.
    handle([this] { lookUp(); });
}

void TFrmhaoma::Button2Click()
{
    handle([this] { close(); });
}

// A number not found leaves the previous result on display.
void TFrmhaoma::lookUp()
{
    // When the typed value does not pass, nothing is queried and the old result stays.
    if (!typedValuesPass(this, {{QStringLiteral("手机号码"), m_edit1->text()}}))
        return;
    db::DataSet& rows = session().ADODs1;
    db::DataSetCloser closer(rows);
    // An 11-digit number is looked up by its first seven digits.
    rows.setCommandText(attributionStatement(firstSevenBytes(m_edit1->text())));
    rows.open();
    // Being at eof straight after open means the statement returned no row.
    if (rows.eof()) {
        Dialogs::prompt(this, QStringLiteral("没有查询到该号码的信息!"), Dialogs::Information);
        return;
    }
    // Only the first returned row is shown.
    for (int i = 0; i < m_values.size(); ++i)
        m_values[i]->setText(textOrEmpty(rows, kValueColumns[i]));
}

} // namespace tavrino
