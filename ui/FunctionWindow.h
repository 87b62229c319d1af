// Base of the function windows the main window opens from its menu: a top-level window
// owned by the main window (so transient for it), hidden until opened; closing it only
// hides it, so its controls keep their contents. Escape closes it as its frame's close
// button does.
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

    // Opens the window modally: a dialog of the main window that blocks it, with a close
    // button but no minimise or maximise button, so it cannot be lost behind the main window.
    void openModal();
    // Shows the window beside the main window, or brings it to the front.
    void openBeside();

protected:
    AppContext& context() const { return m_context; }

    void keyPressEvent(QKeyEvent* event) override;

private:
    AppContext& m_context;
};

} // namespace tavrino
