// Send log: the messages sent in a time range with their delivery states, and their export.
// Caption "群发日志导出".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmLog : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmLog(AppContext& context)
        : FunctionWindow(context, QStringLiteral("FrmLog"), QStringLiteral("群发日志导出"))
    {
    }
};

} // namespace tavrino
