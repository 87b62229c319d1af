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

    QList<QLineEdit*> m_boxes; // top to bottom: Edit1 ... Edit6, Edit8, Edit7
};

} // namespace tavrino
