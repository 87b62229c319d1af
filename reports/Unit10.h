// Number attribution: segment, type, province and area of a mobile number.
// Caption "号码归属地".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TFrmhaoma : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrmhaoma(AppContext& context)
        : FunctionWindow(context, QStringLiteral("Frmhaoma"), QStringLiteral("号码归属地"))
    {
    }
};

} // namespace tavrino
