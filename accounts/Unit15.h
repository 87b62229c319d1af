// Recharge log: the credit operations on the logged-in user's account.
// Caption "充值记录查询".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmAddAmountLog : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmAddAmountLog(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmAddAmountLog"), QStringLiteral("充值记录查询"))
    {
    }
};

} // namespace tavrino
