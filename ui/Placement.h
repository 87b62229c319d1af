// Where a window appears when it is first shown.
#pragma once

class QWidget;

namespace tavrino {

// Moves a top-level window to the centre of the screen it is on.
void centreOnScreen(QWidget* window);
// Moves a window to the centre of the window it belongs to (the main window).
void centreOnParent(QWidget* window);

} // namespace tavrino
