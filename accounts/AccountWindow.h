// Base of the account windows: placed (centred on the main window unless the window says
// otherwise) at every showing, after which the window's own show handler runs.
#pragma once

#include "FunctionWindow.h"

namespace tavrino::accounts {

class AccountWindow : public FunctionWindow
{
    Q_OBJECT

public:
    using FunctionWindow::FunctionWindow;

protected:
    virtual void place();
    // The window's show handler; runs each time the window is shown.
    virtual void windowShown() {}

    void showEvent(QShowEvent* event) override;
};

} // namespace tavrino::accounts
