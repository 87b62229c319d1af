// Recharge log: the credit operations on the logged-in user's account.
// Caption "充值记录查询".
#pragma once

#include "AccountWindow.h"

class QPushButton;
class QTableWidget;

namespace tavrino {

class TFrmAddAmountLog : public accounts::AccountWindow
{
    Q_OBJECT

public:
    explicit TFrmAddAmountLog(AppContext& context);

    void FormShow();
    void Button1Click();
    void Button2Click();

private:
    void place() override;
    void windowShown() override { FormShow(); }
    void listLog();
    void writeRow(int row, const QStringList& texts);

    QPushButton* m_button1 = nullptr;
    QTableWidget* m_stringGrid1 = nullptr;
};

} // namespace tavrino
