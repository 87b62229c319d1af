// Base of the function windows the main window opens from its menu: a top-level window
// owned by the main window, hidden until opened; closing it only hides it, so its
// controls keep their contents.
#pragma once

#include "AppContext.h"

#include <QWidget>

namespace tavrino {

class FunctionWindow : public QWidget
{
    Q_OBJECT

public:
    // objectName is the window object's name; caption the window's title.
    FunctionWindow(AppContext& context, const QString& objectName, const QString& caption);

protected:
    AppContext& context() const { return m_context; }

private:
    AppContext& m_context;
};

} // namespace tavrino
