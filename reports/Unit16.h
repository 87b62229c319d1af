// Daily statistics: the texts sent today with their message counts.
// Caption "当日短信发送情况".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmcount2 : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmcount2(AppContext& context)
        : FunctionWindow(context, QStringLiteral("Frmcount2"), QStringLiteral("当日短信发送情况"))
    {
    }
};

} // namespace tavrino
