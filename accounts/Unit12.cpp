/*
 * The modify-child window shows a completing list of the administrator's children above seven
 * record boxes and a disabled balance box. Each showing refills the list from childNames. Choosing
 * an entry runs loadChild, which fills the boxes from t_user. Modify runs modifyChild, which
 * validates the record and calls the modify procedure; a lost reply is settled by comparing the
 * stored row through isStored. The name box is disabled, so the record's name comes only from
 * loading a child.
 */
#include "Unit12.h"

#include "AccountRules.h"
#include "AccountStatements.h"
#include "ChildComboBox.h"
#include "DatabaseSession.h"
#include "Dialogs.h"
#include "FormParts.h"
#include "Guard.h"
#include "Settle.h"
#include "UserRows.h"

#include <QLineEdit>
#include <QPushButton>

namespace tavrino {

using namespace accounts;

TFrmChilduser::TFrmChilduser(AppContext& context)
    : AccountWindow(context, QStringLiteral("FrmChilduser"), QStringLiteral("子用户信息修改"))
{
    setFixedSize(680, 420);
    useFormFont(this, Qt::black, false);
    m_comboBox1 = addChildComboBox(this, 24);
    const QList<QLineEdit*> edits =
        addFields(this,
                  {{"Edit1", "Label1", "用户名:"}, {"Edit7", "Label7", "密 码:"}, {"Edit2", "Label2", "姓 名:"},
                   {"Edit3", "Label3", "公司名:", true}, {"Edit4", "Label4", "公司地址:", true},
                   {"Edit5", "Label5", "电 话:"}, {"Edit6", "Label6", "传  真:"}, {"Edit8", "Label9", "余　额:"}},
                  24 + kFieldRowHeight);
    // Rows start one row below the list; the eighth row, Edit8, holds the balance and stays
    // outside the record.
    m_edits = edits.first(7);
    m_edit8 = edits.last();
    m_edits.first()->setEnabled(false);
    m_edit8->setEnabled(false);

    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("修改"), QRect(200, 365, 90, 32));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(340, 365, 90, 32));
    // Only a choice loads a child; typing text that completes to no entry leaves the boxes as they
    // were.
    connect(m_comboBox1, &ChildComboBox::entryChosen, this, &TFrmChilduser::ComboBox1Click);
    connect(button1, &QPushButton::clicked, this, &TFrmChilduser::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmChilduser::Button2Click);
    chainTabOrder(QList<QWidget*>{m_comboBox1} << QList<QWidget*>(edits.begin(), edits.end()) << button1 << button2);
}

void TFrmChilduser::FormShow()
{
    guarded(this, &context().session(), [this] {
        // Refilled at each showing, since Button2Click empties the list before closing.
        m_comboBox1->setEntries(childNames(context().session().ADODs1, context().currentUser()));
    });
}

void TFrmChilduser::ComboBox1Click()
{
    guarded(this, &context().session(), [this] { loadChild(m_comboBox1->currentText()); });
}

void TFrmChilduser::Button1Click()
{
    guarded(this, &context().session(), [this] { modifyChild(); });
}

void TFrmChilduser::Button2Click()
{
    m_comboBox1->clearAll();
    // The list is emptied too, so the next showing starts with no child loaded.
    clearBoxes();
    close();
}

// The lookup does not repeat the parent condition. Every value is read before any box is
// written; a child no longer in t_user loads nothing.
void TFrmChilduser::loadChild(const QString& name)
{
    db::DataSet& data = context().session().ADODs1;
    db::DataSetCloser closer(data);
    data.setCommandText(userLookup(QStringLiteral("t_user"), name));
    data.open();
    if (data.recordCount() == 0)
        return;
    const QString password = data.asString(QStringLiteral("userpsw"));
    const ContactColumns contact = readContactColumns(data);
    const QString balance = data.asString(QStringLiteral("balance"));

    // The name box takes the list's text, which after a choice is the entry's own spelling.
    const QStringList values{name, password, contact.chineseName, contact.companyName, contact.address,
                             contact.mobileNo, contact.fax};
    setTexts(m_edits, values);
    m_edit8->setText(balance);
}

// Refused while no child is loaded: it would send seven empty values. A password the
// login could never match (empty, blanks at either end) is refused before it is stored.
void TFrmChilduser::modifyChild()
{
    const UserRecord record = UserRecord::fromValues(textsOf(m_edits));
    if (record.name.isEmpty())
        return refuse(QStringLiteral("请选择子用户!"));
    if (record.password.isEmpty())
        return refuse(kEmptyPassword);
    if (hasEdgeBlank(record.password))
        return refuse(kEdgeBlankPassword);
    // Unlike adding, this does not check the name for edge blanks: the name comes from the list.
    if (!typedValuesPass(this, typedAccountValues(record.values()), Dialogs::Question))
        return;
    db::Command& command = context().session().ADOCmd1;
    command.setCommandText(modifyUserCall(record));
    try {
        // On a lost reply the boxes are cleared only when the stored row is found to match.
        command.execute();
    } catch (const OutcomeUnknown& lost) {
        // The stored password and contact data tell whether the change was made.
        if (settleLostReply(this, lost, QStringLiteral("子用户信息修改"), [&] { return isStored(record); })
                .value_or(false))
            clearBoxes();
        return;
    }
    Dialogs::prompt(this, QStringLiteral("恭喜您,用户信息修改成功!"), Dialogs::Information);
    clearBoxes();
}

bool TFrmChilduser::isStored(const UserRecord& record)
{
    db::DataSet& data = context().session().ADODs1;
    db::DataSetCloser closer(data);
    data.setCommandText(userLookup(QStringLiteral("t_user"), record.name));
    data.open();
    // With a NULL password the row cannot match, so the change counts as not made.
    if (data.recordCount() == 0 || data.isNull(QStringLiteral("userpsw")))
        return false;
    const ContactColumns stored = readContactColumns(data);
    const QStringList values{record.name, data.asString(QStringLiteral("userpsw")), stored.chineseName,
                             stored.companyName, stored.address, stored.mobileNo, stored.fax};
    // Compares all seven values, password included, in record order; the contact columns come
    // through readContactColumns, as in loadChild.
    return values == record.values();
}

// Every refusal of this window: caption "提示", question icon, OK.
void TFrmChilduser::refuse(const QString& text)
{
    Dialogs::prompt(this, text, Dialogs::Question);
}

void TFrmChilduser::clearBoxes()
{
    clearEdits(m_edits);
    // The list and its text stay; only the boxes are emptied.
    m_edit8->clear();
}

} // namespace tavrino
