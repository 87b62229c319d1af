// Account information: the logged-in user's own record and balance, read-only.
// Caption "帐户信息".
#pragma once

#include "AccountWindow.h"

class QLineEdit;

namespace tavrino {

class TfrmUserInfo : public accounts::AccountWindow
{
    Q_OBJECT

public:
    explicit TfrmUserInfo(AppContext& context);

    void FormShow();
    void Button1Click();

private:
    void windowShown() override { FormShow(); }
    void showRecord();

    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QLineEdit* m_edit3 = nullptr;
    QLineEdit* m_edit4 = nullptr;
    QLineEdit* m_edit5 = nullptr;
    QLineEdit* m_edit6 = nullptr;
    QLineEdit* m_edit7 = nullptr;
    QLineEdit* m_edit8 = nullptr;
};

} // namespace tavrino
