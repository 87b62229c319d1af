/*
 * The add-child window has seven labelled boxes in UserRecord order and a confirm and a cancel
 * button. Confirm runs addUser under guarded. addUser validates the texts, checks the name in
 * t_user and t_user_new through nameTaken, then calls the add procedure with the current user as
 * parent. When the reply is lost, settleLostReply asks isChildOfMine whether the account now
 * exists. All lookups share the session's ADODs1 data set.
 */
#include "Unit11.h"

#include "AccountRules.h"
#include "AccountStatements.h"
#include "DatabaseSession.h"
#include "Dialogs.h"
#include "FormParts.h"
#include "Guard.h"
#include "Settle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrino {

using namespace accounts;

TFrmAddUser::TFrmAddUser(AppContext& context)
    : AccountWindow(context, QStringLiteral("FrmAddUser"), QStringLiteral("新增子用户"))
{
    setFixedSize(720, 340);
    m_edits = addFields(this,
                        {{"Edit1", "Label1", "用户名:"}, {"Edit7", "Label7", "密 码:"}, {"Edit2", "Label2", "姓 名:"},
                         {"Edit3", "Label3", "公司名:", true}, {"Edit4", "Label4", "公司地址:", true},
                         {"Edit5", "Label5", "电 话:"}, {"Edit6", "Label6", "传  真:"}},
                        24);
    // Only the boxes get the bold navy font; the labels keep the window's font.
    for (QLineEdit* edit : m_edits)
        useFormFont(edit, kNavy, true);
    // The hints sit right of the first two rows: user name at 24, password at 60.
    addLabel(this, QStringLiteral("Label8"), QStringLiteral("[必填项] 用户名为英文字母A-Z,或数字组成,不能超过15个字符"),
             QRect(350, 24, 360, 26));
    addLabel(this, QStringLiteral("Label9"), QStringLiteral("[必填项] 密码为英文字母A-Z,或数字组成,不能超过15个字符"),
             QRect(350, 24 + kFieldRowHeight, 360, 26));

    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("确定"), QRect(200, 285, 90, 32));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(340, 285, 90, 32));
    connect(button1, &QPushButton::clicked, this, &TFrmAddUser::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmAddUser::Button2Click);
    chainTabOrder(QList<QWidget*>(m_edits.begin(), m_edits.end()) << button1 << button2);
}

void TFrmAddUser::Button1Click()
{
    guarded(this, &context().session(), [this] { addUser(); });
}

void TFrmAddUser::Button2Click()
{
    close();
}

// The texts are taken as typed. The name must be free in both account tables; the
// server's comparison decides.
void TFrmAddUser::addUser()
{
    const UserRecord record = UserRecord::fromValues(textsOf(m_edits));
    if (record.name.isEmpty())
        return refuse(QStringLiteral("对不起,用户名不能为空!"));
    if (record.password.isEmpty())
        return refuse(kEmptyPassword);
    if (hasEdgeBlank(record.name))
        return refuse(kEdgeBlankName);
    if (hasEdgeBlank(record.password))
        return refuse(kEdgeBlankPassword);
    // A false result ends the add without any further message from this window.
    if (!typedValuesPass(this, typedAccountValues(record.values()), Dialogs::Question))
        return;
    if (nameTaken(QStringLiteral("t_user"), record.name) || nameTaken(QStringLiteral("t_user_new"), record.name))
        return refuse(QStringLiteral("对不起,该用户名已存在!"));

    db::Command& command = context().session().ADOCmd1;
    command.setCommandText(addNewUserCall(record, context().currentUser()));
    try {
        // On a lost reply the boxes are cleared only when settlement finds the child created; an
        // unsettled or negative outcome keeps the typed values.
        command.execute();
    } catch (const OutcomeUnknown& lost) {
        // The new account's row under this parent tells whether it was created.
        if (settleLostReply(this, lost, QStringLiteral("新增子用户"), [&] { return isChildOfMine(record.name); })
                .value_or(false))
            clearEdits(m_edits);
        return;
    }
    Dialogs::prompt(this, QStringLiteral("恭喜您,新用户添加成功!"), Dialogs::Information);
    // Cleared only on success, so every refusal leaves the form as typed.
    clearEdits(m_edits);
}

bool TFrmAddUser::isChildOfMine(const QString& name)
{
    db::DataSet& data = context().session().ADODs1;
    db::DataSetCloser closer(data);
    data.setCommandText(userLookup(QStringLiteral("t_user"), name));
    data.open();
    // The father_user test rules out a same-named account created under another parent.
    return data.recordCount() > 0 && !data.isNull(QStringLiteral("father_user"))
        && data.asString(QStringLiteral("father_user")) == context().currentUser();
}

bool TFrmAddUser::nameTaken(const QString& table, const QString& name)
{
    db::DataSet& data = context().session().ADODs1;
    db::DataSetCloser closer(data);
    data.setCommandText(userLookup(table, name));
    data.open();
    // Any matching row counts, whatever its parent.
    return data.recordCount() > 0;
}

void TFrmAddUser::refuse(const QString& text)
{
    Dialogs::prompt(this, text, Dialogs::Question);
}

} // namespace tavrino
