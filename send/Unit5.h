// Batch submission: one marketing text to the numbers of an imported file, now or scheduled.
// Caption "商业广告群发".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmsy2 : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmsy2(AppContext& context)
        : FunctionWindow(context, QStringLiteral("Frmsy2"), QStringLiteral("商业广告群发"))
    {
    }
};

} // namespace tavrino
