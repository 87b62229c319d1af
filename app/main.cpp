// The tavrino executable: the application, the windows, the event loop.
#include "Clock.h"
#include "Program.h"
#include "Unit2.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const tavrino::SystemClock clock;
    tavrino::Program program(QCoreApplication::applicationDirPath(), clock);
    QObject::connect(&program.form2(), &tavrino::TForm2::programEnded, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}
