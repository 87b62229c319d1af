/*
 * Changes the logged-in user's password. Button1Click runs changePassword under guarded.
 * changePassword checks the typed fields locally, compares the old password with storedPassword's
 * t_user_new value, then runs passwordUpdate on ADOCmd1. When the reply is lost, settleLostReply
 * decides the outcome by rereading the stored password.
 */
#include "Unit9.h"

#include "AccountRules.h"
#include "AccountStatements.h"
#include "DatabaseSession.h"
#include "Dialogs.h"
#include "FormParts.h"
#include "Guard.h"
#include "Settle.h"
#include "PasswordEcho.h"
#include "TypedValues.h"

#include <QLineEdit>
#include <QPushButton>

namespace tavrino {

using namespace accounts;

TFrmPwd::TFrmPwd(AppContext& context) : AccountWindow(context, QStringLiteral("FrmPwd"), QStringLiteral("修改密码"))
{
    setFixedSize(400, 210);
    const QList<QLineEdit*> edits = addFields(
        this, {{"Edit1", "Label1", "旧密码:"}, {"Edit2", "Label2", "新密码:"}, {"Edit3", "Label3", "新密码确认:"}},
        24);
    // All three fields echo asterisks.
    for (QLineEdit* edit : edits)
        showAsterisks(edit);
    m_edit1 = edits.at(0);
    m_edit2 = edits.at(1);
    m_edit3 = edits.at(2);

    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("确定"), QRect(90, 150, 90, 32));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(220, 150, 90, 32));
    connect(button1, &QPushButton::clicked, this, &TFrmPwd::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmPwd::Button2Click);
    chainTabOrder({m_edit1, m_edit2, m_edit3, button1, button2});
}

void TFrmPwd::Button1Click()
{
    guarded(this, &context().session(), [this] { changePassword(); });
}

void TFrmPwd::Button2Click()
{
    close();
}

// The texts are taken as typed; every check on them runs before the server is contacted.
void TFrmPwd::changePassword()
{
    const QString oldPassword = m_edit1->text();
    const QString newPassword = m_edit2->text();
    if (oldPassword.isEmpty())
        return refuse(QStringLiteral("旧密码不能为空"));
    if (newPassword.isEmpty())
        return refuse(QStringLiteral("新密码不能为空"));
    if (newPassword != m_edit3->text())
        return refuse(QStringLiteral("两次输入的密码不一致!"));
    if (hasEdgeBlank(newPassword))
        return refuse(kEdgeBlankPassword);
    // When typedValuesPass refuses, the method returns without a further prompt here.
    if (!typedValuesPass(this, {{QStringLiteral("新密码"), newPassword}}))
        return;

    // An empty optional equals no QString, so a missing row or a NULL password is reported as a
    // wrong old password.
    if (storedPassword() != oldPassword)
        return refuse(QStringLiteral("旧密码输入不正确!"));
    db::Command& command = context().session().ADOCmd1;
    command.setCommandText(passwordUpdate(newPassword, context().currentUser()));
    try {
        command.execute();
    } catch (const OutcomeUnknown& lost) {
        // The stored password tells whether it was changed.
        settleLostReply(this, lost, QStringLiteral("密码修改"), [&] { return storedPassword() == newPassword; });
        // Returning here skips the success prompt; settleLostReply handles the outcome.
        return;
    }
    // Reached only when execute returned normally.
    Dialogs::prompt(this, QStringLiteral("用户密码已成功修改!"), Dialogs::Information);
}

// Only the t_user_new row counts; no row or a NULL password is no password, which no
// typed text (never empty here) matches.
std::optional<QString> TFrmPwd::storedPassword()
{
    db::DataSet& data = context().session().ADODs1;
    // The closer closes ADODs1 on every return path.
    db::DataSetCloser closer(data);
    data.setCommandText(userLookup(QStringLiteral("t_user_new"), context().currentUser()));
    data.open();
    const QString column = QStringLiteral("userpsw");
    // The row count is checked before isNull, so no column is read from an empty result.
    if (data.recordCount() == 0 || data.isNull(column))
        return std::nullopt;
    return data.asString(column);
}

void TFrmPwd::refuse(const QString& text)
{
    Dialogs::prompt(this, text, Dialogs::Stop);
}

} // namespace tavrino
