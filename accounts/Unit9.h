// Change password of the logged-in user's own account (its t_user_new row).
// Caption "修改密码".
#pragma once

#include "AccountWindow.h"

#include <optional>

class QLineEdit;

namespace tavrino {

class TFrmPwd : public accounts::AccountWindow
{
    Q_OBJECT

public:
    explicit TFrmPwd(AppContext& context);

    void Button1Click();
    void Button2Click();

private:
    void changePassword();
    std::optional<QString> storedPassword();
    void refuse(const QString& text);

    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QLineEdit* m_edit3 = nullptr;
};

} // namespace tavrino
