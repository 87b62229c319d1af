#include "ParentConsole.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace tavrino {

#ifdef Q_OS_WIN
namespace {
UINT g_consoleCodePage = 0;
}
#endif

void useParentConsole()
{
#ifdef Q_OS_WIN
    // Output redirected to a file or a pipe arrives as a handle of its own: keep it.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE && GetFileType(output) != FILE_TYPE_UNKNOWN)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    // The texts are written in UTF-8; the console gets its own code page back at the end.
    g_consoleCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(g_consoleCodePage); });
#endif
}

} // namespace tavrino
