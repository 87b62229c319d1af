// Recharge and deduct: moves message credit between the administrator and a child.
// Caption "子用户充值".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmUserChong : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmUserChong(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmUserChong"), QStringLiteral("子用户充值"))
    {
    }
};

} // namespace tavrino
