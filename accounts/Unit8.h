// Account information: the logged-in user's own record and balance, read-only.
// Caption "帐户信息".
#pragma once

#include "FunctionWindow.h"

namespace tavrino {

class TfrmUserInfo : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TfrmUserInfo(AppContext& context)
        : FunctionWindow(context, QStringLiteral("frmUserInfo"), QStringLiteral("帐户信息"))
    {
    }
};

} // namespace tavrino
