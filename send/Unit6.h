// WAP push to every number of an imported file.
// Caption "WAP PUSH群发".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmPush2 : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmPush2(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmPush2"), QStringLiteral("WAP PUSH群发"))
    {
    }
};

} // namespace tavrino
