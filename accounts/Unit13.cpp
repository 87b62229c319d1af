/*
 * The credit window has a completing child list and two option buttons: recharge the child from
 * the administrator, or deduct from the child back to the administrator. Each option has a balance
 * box and an amount box. Choosing a child reads both balances into m_parentBalance and
 * m_childBalance and enables the options; selecting an option shows the matching balance. Confirm
 * runs send, which calls transfer for the selected option, and a lost reply is settled by whether
 * the transfer's log count grew. Choosing or typing in the list deselects both options and empties
 * the boxes.
 */
#include "Unit13.h"

#include "ChildComboBox.h"
#include "DatabaseSession.h"
#include "Dialogs.h"
#include "FormParts.h"
#include "Guard.h"
#include "Settle.h"
#include "TransferRules.h"
#include "TypedValues.h"
#include "UserRows.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <utility>

namespace tavrino {

using namespace accounts;

TFrmUserChong::TFrmUserChong(AppContext& context)
    : AccountWindow(context, QStringLiteral("FrmUserChong"), QStringLiteral("子用户充值"))
{
    setFixedSize(560, 350);
    useFormFont(this, Qt::black, false);
    m_comboBox1 = addChildComboBox(this, 24);

    // Recharge shows the administrator's balance in Edit1 and takes the amount in Edit2.
    m_rb1 = addOption(QStringLiteral("rb1"), QStringLiteral("充值　　当前可用余额是："), QRect(30, 74, 260, 26),
                      &TFrmUserChong::rb1Click);
    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setGeometry(300, 74, 180, 26);
    m_edit1->setEnabled(false);
    m_edit2 = addField(this, {"Edit2", "Label1", "请输入充值条数："}, 110);

    // Deduct shows the child's balance in Edit4 and takes the amount in Edit3.
    m_rb2 = addOption(QStringLiteral("rb2"), QStringLiteral("扣帐（从子帐号中扣除条数到父帐号）"),
                      QRect(30, 160, 400, 26), &TFrmUserChong::rb2Click);
    m_edit4 = addField(this, {"Edit4", "Label3", "当前可用余额："}, 196);
    m_edit4->setEnabled(false);
    m_edit3 = addField(this, {"Edit3", "Label2", "请输入充值条数："}, 232);

    // The group makes the two options exclusive.
    auto* group = new QButtonGroup(this);
    group->addButton(m_rb1);
    group->addButton(m_rb2);

    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("确定"), QRect(150, 290, 90, 32));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(290, 290, 90, 32));
    connect(m_comboBox1, &ChildComboBox::entryChosen, this, &TFrmUserChong::ComboBox1Click);
    // entryChosen comes before textChangedByUser, so a chosen child's balances load first and the
    // options are then deselected.
    connect(m_comboBox1, &ChildComboBox::textChangedByUser, this, &TFrmUserChong::ComboBox1Change);
    connect(button1, &QPushButton::clicked, this, &TFrmUserChong::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmUserChong::Button2Click);
    chainTabOrder({m_comboBox1, m_rb1, m_edit1, m_edit2, m_rb2, m_edit4, m_edit3, button1, button2});
}

// An option button starts disabled. Its handler runs when the user selects it, not when
// the program deselects it nor on a click on the already selected one.
QRadioButton* TFrmUserChong::addOption(const QString& name, const QString& caption, const QRect& geometry,
                                       void (TFrmUserChong::*handler)())
{
    auto* option = new QRadioButton(caption, this);
    option->setObjectName(name);
    option->setGeometry(geometry);
    option->setEnabled(false);
    // The flag is shared by both lambdas, which outlive this call. A click emits toggled before
    // clicked, so the flag is set only when that click turned the option on. exchange resets it,
    // so a click on the already checked option runs nothing.
    auto selected = std::make_shared<bool>(false);
    connect(option, &QRadioButton::toggled, this, [selected](bool on) { *selected = on; });
    connect(option, &QRadioButton::clicked, this, [this, selected, handler] {
        if (std::exchange(*selected, false))
            (this->*handler)();
    });
    return option;
}

void TFrmUserChong::FormShow()
{
    guarded(this, &context().session(), [this] {
        m_comboBox1->setEntries(childNames(context().session().ADODs1, context().currentUser()));
    });
}

void TFrmUserChong::ComboBox1Click()
{
    guarded(this, &context().session(), [this] { chooseChild(m_comboBox1->currentText()); });
}

// After choosing or typing the user must select an operation again.
void TFrmUserChong::ComboBox1Change()
{
    deselectOptions();
    clearBoxes();
}

void TFrmUserChong::rb1Click()
{
    if (m_comboBox1->currentText().isEmpty())
        return tell(QStringLiteral("请选择子用户!"));
    clearBoxes();
    // Shows the balance read when the child was chosen, not a fresh one.
    m_edit1->setText(m_parentBalance);
}

void TFrmUserChong::rb2Click()
{
    clearBoxes();
    if (m_comboBox1->currentText().isEmpty())
        return tell(QStringLiteral("请选择子用户!"));
    m_edit4->setText(m_childBalance);
}

void TFrmUserChong::Button1Click()
{
    guarded(this, &context().session(), [this] { send(); });
}

void TFrmUserChong::Button2Click()
{
    m_comboBox1->clearAll();
    clearBoxes();
    close();
}

// Both balances come from t_user. A balance keeps its earlier text when its lookup fails,
// and the child counts as chosen only when both were read.
void TFrmUserChong::chooseChild(const QString& name)
{
    // Cleared first, so if either lookup throws, the options keep their earlier state and transfer
    // refuses.
    m_chosenChild.clear();
    m_childBalance = balanceOf(name);
    m_parentBalance = balanceOf(context().currentUser());
    m_rb1->setEnabled(true);
    m_rb2->setEnabled(true);
    m_chosenChild = name;
}

QString TFrmUserChong::balanceOf(const QString& userName)
{
    db::DataSet& data = context().session().ADODs1;
    db::DataSetCloser closer(data);
    data.setCommandText(userLookup(QStringLiteral("t_user"), userName));
    data.open();
    return data.asString(QStringLiteral("balance"));
}

void TFrmUserChong::send()
{
    // With neither option selected, nothing is sent.
    if (m_rb1->isChecked())
        transfer(Transfer::Recharge, m_edit1->text(), m_edit2);
    else if (m_rb2->isChecked())
        transfer(Transfer::Deduct, m_edit4->text(), m_edit3);
}

// The amount is checked against the balance as shown; the server moves the credit.
void TFrmUserChong::transfer(Transfer kind, const QString& balanceText, const QLineEdit* amountEdit)
{
    const QString child = m_comboBox1->currentText();
    // A completed transfer empties the list text, so the next transfer needs a fresh choice; a
    // name typed over the chosen one is also refused.
    if (m_chosenChild.isEmpty() || child != m_chosenChild)
        return tell(QStringLiteral("请选择子用户!"));
    if (!typedValuesPass(this, {{QStringLiteral("子用户"), child}, {QStringLiteral("充值条数"), amountEdit->text()}},
                         Dialogs::Question))
        return;
    // A recharge is checked against the administrator's shown balance, a deduction against the
    // child's.
    if (const std::optional<QString> refusal = transferRefusal(kind, balanceText, amountEdit->text()))
        return tell(*refusal);

    // This cannot throw here, because transferRefusal has already parsed the same text.
    const int amount = toInteger(amountEdit->text());
    const QString logCount = transferLogCount(context().currentUser(), child, kind, amount);
    // Counted before sending: with 3 matching rows before, a count of 4 afterwards settles a lost
    // reply as done.
    const qint64 logged = countOf(logCount);
    db::Command& command = context().session().ADOCmd1;
    const BalanceTouched touched(context());
    // The balances passed are those read when the child was chosen, not the texts in the boxes.
    command.setCommandText(addAmountCall(context().currentUser(), child, m_parentBalance, m_childBalance, kind, amount));
    try {
        command.execute();
    } catch (const OutcomeUnknown& lost) {
        // The log row and the balances tell whether the transfer was done; it is never sent again.
        const std::optional<bool> done = settleLostReply(
            this, lost, transferName(kind), [&] { return countOf(logCount) > logged; },
            [&] { return QStringLiteral("当前余额: %1 %2 条, %3 %4 条")
                      .arg(context().currentUser(), balanceOf(context().currentUser()), child, balanceOf(child)); });
        // done is empty when the outcome stays unsettled; value_or(false) then keeps the boxes as
        // they are.
        if (done.value_or(false))
            clearAfterTransfer();
        return;
    }
    tell(transferDone(kind));
    clearAfterTransfer();
}

void TFrmUserChong::clearAfterTransfer()
{
    clearBoxes();
    m_comboBox1->clearEditField();
}

qint64 TFrmUserChong::countOf(const QString& sql)
{
    db::DataSet& data = context().session().ADODs1;
    db::DataSetCloser closer(data);
    data.setCommandText(sql);
    data.open();
    // kk is the column name given in transferLogCount.
    return data.asInteger(QStringLiteral("kk"));
}

// Deselects both option buttons without running their handlers.
void TFrmUserChong::deselectOptions()
{
    QButtonGroup* group = m_rb1->group();
    // An exclusive group keeps one option checked, so exclusivity is lifted to uncheck both. No
    // click occurs, so neither handler runs, and toggled clears the selection flags.
    group->setExclusive(false);
    m_rb1->setChecked(false);
    m_rb2->setChecked(false);
    group->setExclusive(true);
}

void TFrmUserChong::clearBoxes()
{
    // The held balances stay; only the boxes are emptied.
    clearEdits({m_edit1, m_edit2, m_edit3, m_edit4});
}

// Every box of this window: caption "提示", question icon, OK.
void TFrmUserChong::tell(const QString& text)
{
    Dialogs::prompt(this, text, Dialogs::Question);
}

} // namespace tavrino
