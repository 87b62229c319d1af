// Modify child user: password and contact data of one of the administrator's children.
// Caption "子用户信息修改".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmChilduser : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmChilduser(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmChilduser"), QStringLiteral("子用户信息修改"))
    {
    }
};

} // namespace tavrino
