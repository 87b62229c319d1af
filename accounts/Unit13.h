// Recharge and deduct: moves message credit between the administrator and a child.
// Caption "子用户充值".
#pragma once

#include "AccountStatements.h"
#include "AccountWindow.h"

class QLineEdit;
class QRadioButton;

namespace tavrino {

namespace accounts {
class ChildComboBox;
}

class TFrmUserChong : public accounts::AccountWindow
{
    Q_OBJECT

public:
    explicit TFrmUserChong(AppContext& context);

    void FormShow();
    void ComboBox1Click();
    void ComboBox1Change();
    void rb1Click();
    void rb2Click();
    void Button1Click();
    void Button2Click();

private:
    void windowShown() override { FormShow(); }
    QRadioButton* addOption(const QString& name, const QString& caption, const QRect& geometry,
                            void (TFrmUserChong::*handler)());
    void chooseChild(const QString& name);
    QString balanceOf(const QString& userName);
    void send();
    void transfer(accounts::Transfer kind, const QString& balanceText, const QLineEdit* amountEdit);
    void clearAfterTransfer();
    qint64 countOf(const QString& sql);
    void deselectOptions();
    void clearBoxes();
    void tell(const QString& text);

    accounts::ChildComboBox* m_comboBox1 = nullptr;
    QRadioButton* m_rb1 = nullptr;
    QRadioButton* m_rb2 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QLineEdit* m_edit3 = nullptr;
    QLineEdit* m_edit4 = nullptr;

    // Read from t_user when a child is chosen; sent with the operation as they were read.
    QString m_parentBalance;
    QString m_childBalance;
    // The child whose balances were read; an operation names no other.
    QString m_chosenChild;
};

} // namespace tavrino
