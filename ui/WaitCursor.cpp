/*
 * Shows cursors through Qt's stack of override cursors. Each helper pushes one cursor when it is
 * allowed to and pops it on destruction only if it pushed, so nested helpers must end in reverse
 * order. NormalCursor pushes an arrow only while the top of the stack is the wait cursor.
 */
#include "WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace tavrino {

namespace {

// Cursors belong to the window thread of a program with windows (a QCoreApplication has none).
bool canSetCursor()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication, or off its thread, every helper does nothing.
    return app && QThread::currentThread() == app->thread();
}

bool pushCursor(bool wanted, Qt::CursorShape shape)
{
    if (!wanted || !canSetCursor())
        return false;
    QGuiApplication::setOverrideCursor(QCursor(shape));
    return true;
}

void popCursor(bool pushed)
{
    if (pushed)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

WaitCursor::WaitCursor(bool shown) : m_shown(pushCursor(shown, Qt::WaitCursor)) {}

WaitCursor::~WaitCursor()
{
    popCursor(m_shown);
}

bool WaitCursor::showing()
{
    // Only the top of the stack is checked, so a NormalCursor pushed above a wait cursor makes
    // this false.
    const QCursor* cursor = canSetCursor() ? QGuiApplication::overrideCursor() : nullptr;
    return cursor && cursor->shape() == Qt::WaitCursor;
}

NormalCursor::NormalCursor() : m_shown(pushCursor(WaitCursor::showing(), Qt::ArrowCursor)) {}

NormalCursor::~NormalCursor()
{
    popCursor(m_shown);
}

} // namespace tavrino
