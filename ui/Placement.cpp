/*
 * Centres a window's frame on its screen's available area or on its parent's frame. Without a
 * screen or a parent, the window stays where it is.
 */
#include "Placement.h"

#include <QScreen>
#include <QWidget>

namespace tavrino {

namespace {

void centreIn(QWidget* window, const QRect& area)
{
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

} // namespace

void centreOnScreen(QWidget* window)
{
    if (const QScreen* screen = window->screen())
        centreIn(window, screen->availableGeometry());
}

void centreOnParent(QWidget* window)
{
    if (const QWidget* parent = window->parentWidget())
        centreIn(window, parent->frameGeometry());
}

} // namespace tavrino
