// Single send: one marketing text to up to ten typed mobile numbers.
// Caption "商业广告发送[单一]".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmSy1 : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmSy1(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmSy1"), QStringLiteral("商业广告发送[单一]"))
    {
    }
};

} // namespace tavrino
