// Standard output of a window program started from a console. Windows gives a window
// program none: its --version and --help text go to the console it was started from, or
// to where its output was redirected. Elsewhere the program has its output already.
#pragma once

namespace tavrino {

void useParentConsole();

} // namespace tavrino
