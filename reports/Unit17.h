// Reply query: replies received from the numbers the user sent to, and their export.
// Caption "回复查询".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class Tfrmmo : public FunctionWindow
{
    Q_OBJECT

public:
    explicit Tfrmmo(AppContext& context)
        : FunctionWindow(context, QStringLiteral("frmmo"), QStringLiteral("回复查询"))
    {
    }
};

} // namespace tavrino
