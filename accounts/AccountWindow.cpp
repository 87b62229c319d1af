/*
 * Places the window and runs its show handler whenever the program shows it; spontaneous show
 * events from the window system are skipped.
 */
#include "AccountWindow.h"

#include "Placement.h"

#include <QShowEvent>

namespace tavrino::accounts {

void AccountWindow::showEvent(QShowEvent* event)
{
    FunctionWindow::showEvent(event);
    if (event->spontaneous())
        return;
    place();
    windowShown();
}

void AccountWindow::place()
{
    centreOnParent(this);
}

} // namespace tavrino::accounts
