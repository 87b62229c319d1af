/*
 * Single-send window: one text to up to ten typed numbers. buildControls lays out the controls and
 * wires the buttons. A program-initiated show centres the window and loads the balance into a
 * label. The text counters refresh on every edit of the message. send runs its checks in a fixed
 * order, takes a batch number only after all of them pass, then runs one send statement. Database
 * work runs inside guarded, which receives the session for the send, balance and forbidden-word
 * actions.
 */
#include "Unit3.h"

#include "BatchPlan.h"
#include "DatabaseSession.h"
#include "Guard.h"
#include "Placement.h"
#include "SendQueries.h"
#include "SendWidgets.h"
#include "Settle.h"
#include "Statements.h"
#include "Text.h"
#include "TextRules.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

namespace tavrino {

using namespace send;

namespace {

// Checked only after the text and forbidden-word checks have passed.
constexpr int kMaxNumbers = 10;

} // namespace

TFrmSy1::TFrmSy1(AppContext& context)
    : FunctionWindow(context, QStringLiteral("FrmSy1"), QStringLiteral("商业广告发送[单一]"))
{
    // The control rectangles below assume this fixed size.
    setFixedSize(589, 564);
    buildControls();
}

void TFrmSy1::buildControls()
{
    addFormatHint(this, {QStringLiteral("Label1"), QStringLiteral("Label10"), QStringLiteral("Label11")}, 8);
    const TextCounters counters = addCounters(this, {QStringLiteral("Label3"), QStringLiteral("Label4"),
                                                     QStringLiteral("Label12"), QStringLiteral("Label13"),
                                                     QStringLiteral("Label14")},
                                              573, 8);
    // Only the count and billing labels are kept, for Memo1Change to update.
    m_label3 = counters.count;
    m_label13 = counters.billing;
    QLabel* label9 = addLabel(this, QStringLiteral("Label9"), QStringLiteral("群发语:(不能超过300个字,包括标点符号)"),
                              QRect(16, 236, 300, 20));
    m_memo1 = addMemo(this, QStringLiteral("Memo1"), label9, QRect(16, 76, 557, 154));
    addLabel(this, QStringLiteral("Label6"), QStringLiteral("您当前短信余额是:"), QRect(340, 236, 120, 20));
    m_label7 = addLabel(this, QStringLiteral("Label7"), QString(), QRect(460, 236, 80, 20));
    addLabel(this, QStringLiteral("Label8"), QStringLiteral("条"), QRect(544, 236, 20, 20));
    QLabel* label2 = addLabel(this, QStringLiteral("Label2"),
                              QStringLiteral("手机号码:(一次性不能超过10个号码,一行一个手机号码)"), QRect(16, 266, 400, 20));
    m_edit2 = addMemo(this, QStringLiteral("edit2"), label2, QRect(16, 290, 557, 200));
    m_edit2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QPushButton* button1 = addButton(this, QStringLiteral("Button1"), QStringLiteral("发送"), QRect(130, 510, 84, 30));
    QPushButton* button3 = addButton(this, QStringLiteral("Button3"), QStringLiteral("清除"), QRect(252, 510, 84, 30));
    QPushButton* button2 = addButton(this, QStringLiteral("Button2"), QStringLiteral("取消"), QRect(374, 510, 84, 30));
    QPushButton* button4 = addButton(this, QStringLiteral("Button4"), QStringLiteral("群发语检测"), QRect(470, 236, 84, 24));
    button4->hide();
    connect(button1, &QPushButton::clicked, this, &TFrmSy1::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TFrmSy1::Button2Click);
    connect(button3, &QPushButton::clicked, this, &TFrmSy1::Button3Click);
    connect(button4, &QPushButton::clicked, this, &TFrmSy1::Button4Click);
    connect(m_memo1, &QPlainTextEdit::textChanged, this, &TFrmSy1::Memo1Change);

    setTabOrder(m_memo1, m_edit2);
    setTabOrder(m_edit2, button1);
    setTabOrder(button1, button3);
    setTabOrder(button3, button2);
}

void TFrmSy1::showEvent(QShowEvent* event)
{
    FunctionWindow::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring from minimised. Only the
    // program's own show centres the window and reloads the balance.
    if (event->spontaneous())
        return;
    centreOnScreen(this);
    FormShow();
}

void TFrmSy1::FormShow()
{
    guarded(this, &context().session(), [this] {
        // send later reads the balance back from this label, so its check uses the value from the
        // last show.
        m_label7->setText(readBalance(context().session().ADODs1, context().currentUser()));
    });
}

void TFrmSy1::Button1Click()
{
    guarded(this, &context().session(), [this] { send(); });
}

void TFrmSy1::send()
{
    const QString typed = memoText(m_memo1);
    // The trimmed text is what gets sent and billed; the untrimmed text is what the forbidden-word
    // check sees.
    const QString message = trimBlanks(typed);
    if (message.isEmpty())
        return refuse(this, QStringLiteral("短信内容不能为空"), Dialogs::Stop);
    const QStringList lines = listEntries(m_edit2->toPlainText());
    if (lines.isEmpty())
        return refuse(this, QStringLiteral("手机号码不能为空"), Dialogs::Stop);
    if (!typedValuesPass(this, {typedMessage(message), typedNumbers(lines)}))
        return;
    if (balanceValue(m_label7->text()) <= 0)
        return refuse(this, QStringLiteral("短信发送余额不足,请先充值!"), Dialogs::Information);
    // Billing is computed from the trimmed message, which is the text actually sent.
    const int billing = billingCount(characterCount(message));
    db::DatabaseSession& session = context().session();
    if (!passesForbiddenWords(this, session.adods2, typed))
        return;
    if (lines.size() > kMaxNumbers)
        return refuse(this, QStringLiteral("快速发送不能超过10个号码!"), Dialogs::Information);
    // Taken only once every check has passed, so a refused send uses no batch number.
    const qint64 pid = takeBatchNumber(session.ADODs1);
    // Constructed before the command runs, so it exists whether the command returns or throws.
    const BalanceTouched touched(context());
    try {
        runCommand(session.ADOCmd1, singleSendStatement(context().currentUser(), numberList(lines), message, pid, billing));
    } catch (const OutcomeUnknown&) {
        return tellOutcomeUnknown(this, QStringLiteral("短信"));
    }
    Dialogs::prompt(this, QStringLiteral("短消息已成功发送!"), Dialogs::Question);
    // Only the numbers are cleared; the text stays for the next send.
    m_edit2->clear();
}

void TFrmSy1::Button2Click()
{
    close();
}

void TFrmSy1::Button3Click()
{
    m_edit2->clear();
    m_memo1->clear();
}

void TFrmSy1::Button4Click()
{
    guarded(this, &context().session(),
            [this] { reportForbiddenWords(this, context().session().adods2, memoText(m_memo1)); });
}

void TFrmSy1::Memo1Change()
{
    // No session is passed, since counting needs no database.
    guarded(this, nullptr, [this] { showTextCounts(this, m_memo1, m_label3, m_label13); });
}

} // namespace tavrino
