#include "FunctionWindow.h"

namespace tavrino {

FunctionWindow::FunctionWindow(AppContext& context, const QString& objectName, const QString& caption)
    : QWidget(context.mainWindow(), Qt::Window), m_context(context)
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

} // namespace tavrino
