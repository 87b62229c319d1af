// Change password of the logged-in user's own account.
// Caption "修改密码".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmPwd : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmPwd(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmPwd"), QStringLiteral("修改密码"))
    {
    }
};

} // namespace tavrino
