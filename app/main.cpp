// The tavrino executable: the application, the windows, the event loop.
#include "Clock.h"
#include "CommandLine.h"
#include "FileLocations.h"
#include "ParentConsole.h"
#include "Program.h"
#include "QtTranslation.h"
#include "Unit2.h"
#include "WindowFont.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The information request is answered before a QApplication exists, so it prints to the parent
    // console and exits without opening a window.
    if (tavrino::asksForInformation(argc, argv)) {
        tavrino::useParentConsole();
        return tavrino::printInformation(argc, argv);
    }
    QApplication application(argc, argv);
    tavrino::useWindowFont();
    const tavrino::FileLocations locations = tavrino::fileLocations(QCoreApplication::applicationDirPath());
    tavrino::installQtChinese(tavrino::qtTranslationFolders(locations.executableDir));
    const tavrino::SystemClock clock;
    tavrino::Program program(locations, clock);
    // programEnded is emitted from within TForm2's closeEvent. Queuing the connection makes quit
    // run only after that handler has returned to the event loop.
    QObject::connect(&program.form2(), &tavrino::TForm2::programEnded, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}
