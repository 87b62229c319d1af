/*
 * Each window starts hidden as a top-level child of the main window. openModal makes it an
 * application-modal dialog and then shows it as openBeside does, and an Escape that no control
 * takes closes it.
 */
#include "FunctionWindow.h"

#include <QKeyEvent>

namespace tavrino {

FunctionWindow::FunctionWindow(AppContext& context, const QString& objectName, const QString& caption)
    : QWidget(context.mainWindow(), Qt::Window), m_context(context)
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

void FunctionWindow::openModal()
{
    const Qt::WindowFlags dialog = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // setWindowFlags hides the window, so it is called only when the flags differ, as on the first
    // modal opening; openBeside shows it again.
    if (windowFlags() != dialog)
        setWindowFlags(dialog);
    setWindowModality(Qt::ApplicationModal);
    openBeside();
}

void FunctionWindow::openBeside()
{
    show();
    raise();
    activateWindow();
}

// Reaches the window when the control with the focus leaves Escape alone.
void FunctionWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tavrino
