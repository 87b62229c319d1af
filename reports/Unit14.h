// Monthly statistics: the user's daily send counts of one month, and their export.
// Caption "日发送量统计".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmCount : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmCount(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmCount"), QStringLiteral("日发送量统计"))
    {
    }
};

} // namespace tavrino
