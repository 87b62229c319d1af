/*
 * Shows the logged-in user's own record. The constructor lays out eight disabled boxes. FormShow
 * runs showRecord inside guarded; it reads t_user_new, falls back to t_user, and fills the boxes
 * in the order addFields created them.
 */
#include "Unit8.h"

#include "AccountStatements.h"
#include "DatabaseSession.h"
#include "FormParts.h"
#include "Guard.h"
#include "UserRows.h"

#include <QLineEdit>
#include <QPushButton>

namespace tavrino {

using namespace accounts;

TfrmUserInfo::TfrmUserInfo(AppContext& context)
    : AccountWindow(context, QStringLiteral("frmUserInfo"), QStringLiteral("帐户信息"))
{
    setFixedSize(680, 380);
    useFormFont(this, kNavy, true);
    m_boxes = addFields(
        this,
        {{"Edit1", "Label1", "用户名:"}, {"Edit2", "Label2", "姓 名:"}, {"Edit3", "Label3", "公司名:", true},
         {"Edit4", "Label4", "公司地址:", true}, {"Edit5", "Label5", "电 话:"}, {"Edit6", "Label6", "传  真:"},
         {"Edit8", "Label8", "开户日期:"}, {"Edit7", "Label7", "帐户余额:"}},
        24);
    // Disabled, so the boxes only display.
    for (QLineEdit* box : m_boxes)
        box->setEnabled(false);

    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("关闭"), QRect(290, 320, 100, 32));
    connect(button1, &QPushButton::clicked, this, &TfrmUserInfo::Button1Click);
}

void TfrmUserInfo::FormShow()
{
    guarded(this, &context().session(), [this] { showRecord(); });
}

// An account in t_user_new is shown from there; t_user only for accounts it lacks. Every
// value is read before any box is written, so a failed read leaves the boxes as they were.
void TfrmUserInfo::showRecord()
{
    db::DataSet& data = context().session().ADODs1;
    // The closer closes ADODs1 when showRecord leaves, whether normally or by a throw.
    db::DataSetCloser closer(data);
    const QString user = context().currentUser();
    data.setCommandText(userLookup(QStringLiteral("t_user_new"), user));
    data.open();
    if (data.recordCount() == 0) {
        data.close();
        data.setCommandText(userLookup(QStringLiteral("t_user"), user));
        data.open();
    }
    const ContactColumns contact = readContactColumns(data);
    const QString balance = data.asString(QStringLiteral("balance"));
    // Only the date part of w_time is shown, as year-month-day.
    const QString opened = data.asDateTime(QStringLiteral("w_time")).toString(QStringLiteral("yyyy-MM-dd"));

    // Follows m_boxes order: the opening date goes to Edit8 and the balance to Edit7.
    setTexts(m_boxes, {user, contact.chineseName, contact.companyName, contact.address, contact.mobileNo,
                       contact.fax, opened, balance});
}

void TfrmUserInfo::Button1Click()
{
    close();
}

} // namespace tavrino
