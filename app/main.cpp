// The tavrino executable: the application, the windows, the event loop.
#include "Clock.h"
#include "CommandLine.h"
#include "FileLocations.h"
#include "Program.h"
#include "Unit2.h"

#include <QApplication>
#include <QFont>

namespace {

// The windows are laid out in pixels for 12-pixel SimSun. Where SimSun is missing, a CJK
// font of like width keeps texts inside their boxes (Latin fallbacks are wider).
void useWindowFont()
{
    const QString simSun = QStringLiteral("宋体");
    QFont::insertSubstitutions(simSun, {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                                        QStringLiteral("Noto Sans CJK SC")});
    QFont font(simSun);
    font.setPixelSize(12);
    QApplication::setFont(font);
}

} // namespace

int main(int argc, char* argv[])
{
    if (tavrino::asksForInformation(argc, argv))
        return tavrino::printInformation(argc, argv);
    QApplication application(argc, argv);
    useWindowFont();
    const tavrino::SystemClock clock;
    tavrino::Program program(tavrino::fileLocations(QCoreApplication::applicationDirPath()), clock);
    QObject::connect(&program.form2(), &tavrino::TForm2::programEnded, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}
