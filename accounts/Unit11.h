// Add child user: a new account whose parent is the administrator's.
// Caption "新增子用户".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmAddUser : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmAddUser(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmAddUser"), QStringLiteral("新增子用户"))
    {
    }
};

} // namespace tavrino
