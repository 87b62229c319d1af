// Start-up benchmark: the time from starting the process until the login window is on
// screen, beside the floor of an empty Qt Widgets program (a QApplication and one empty
// window) started the same way in the same run. Each start is a fresh process: this program
// starts itself as either, alternately, handing it the moment of its start; the child tells
// how long it took until its window was exposed and ends at once.
//   bench_startup [runs]   (7 of each by default; the medians are compared)
// Prints figures and the rows of scripts/bench.sh's table; not run by CTest.
#include "BenchReport.h"

#include "Clock.h"
#include "FileLocations.h"
#include "Program.h"
#include "QtTranslation.h"
#include "Unit2.h"
#include "WindowFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <ctime>

#include <unistd.h>

using namespace tavrino::bench;

namespace {

// CLOCK_MONOTONIC is the same clock in every process of the machine.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Prints the milliseconds since the parent started this process and ends without tearing down.
[[noreturn]] void reportAndEnd(qint64 startedNs)
{
    std::printf("%.3f\n", double(monotonicNs() - startedNs) / 1e6);
    std::fflush(stdout);
    _exit(0);
}

// The child: as the tavrino executable starts (window font, Qt's Chinese, the program with
// its windows reading dbconfig.ini), from the program folder given.
int startProgram(int argc, char* argv[], qint64 startedNs, const QString& folder)
{
    QApplication application(argc, argv);
    tavrino::useWindowFont();
    const tavrino::FileLocations locations = tavrino::fileLocations(folder);
    tavrino::installQtChinese(tavrino::qtTranslationFolders(locations.executableDir));
    const tavrino::SystemClock clock;
    tavrino::Program program(locations, clock);
    if (!QTest::qWaitForWindowExposed(&program.form2()))
        return 1;
    reportAndEnd(startedNs);
}

// The floor's child: an empty Qt Widgets program.
int startEmpty(int argc, char* argv[], qint64 startedNs)
{
    QApplication application(argc, argv);
    QWidget window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    reportAndEnd(startedNs);
}

// Starts this program as a child of the given kind; the milliseconds it reported, -1 on failure.
double timedStart(const QString& kind, const QString& folder)
{
    QProcess child;
    const qint64 started = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {kind, QString::number(started), folder});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--program")
        return startProgram(argc, argv, QByteArray(argv[2]).toLongLong(), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && QByteArray(argv[1]) == "--empty")
        return startEmpty(argc, argv, QByteArray(argv[2]).toLongLong());

    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 7;
    QTemporaryDir folder;
    QFile config(QDir(folder.path()).filePath(QStringLiteral("dbconfig.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write("Tavrino\r\n127.0.0.1,1433\r\n\r\n");
    config.close();

    std::vector<double> programs, empties;
    for (int run = 1; run <= runs; ++run) {
        empties.push_back(timedStart(QStringLiteral("--empty"), folder.path()));
        programs.push_back(timedStart(QStringLiteral("--program"), folder.path()));
        std::printf("run %d: empty Qt Widgets program %.1f ms, tavrino to login window %.1f ms\n", run, empties.back(),
                    programs.back());
        if (empties.back() < 0 || programs.back() < 0) {
            std::fprintf(stderr, "a child did not start\n");
            return 1;
        }
    }
    std::printf("medians: empty %.1f ms, tavrino %.1f ms (platform plugin: %s)\n", percentile(empties, 0.5),
                percentile(programs, 0.5), qgetenv("QT_QPA_PLATFORM").constData());
    ratioRow(QStringLiteral("start to login window (median of %1)").arg(runs), percentile(programs, 0.5),
             percentile(empties, 0.5), QStringLiteral("ms"), 1, 1.5);
    return 0;
}
