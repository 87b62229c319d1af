// Start-up benchmark: the time from entering main until the login window is on screen,
// split into its steps, as the executable starts (QApplication, then the program with
// its seventeen windows reading dbconfig.ini from a scratch program folder).
// Run: bench_startup [runs]   (each run in a fresh process gives the honest figure;
// later runs in one process show the warm cost of creating the windows).
#include "Clock.h"
#include "FileLocations.h"
#include "Program.h"
#include "Unit2.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

namespace {

// Milliseconds since the process started, from the kernel's start time of the process.
double sinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    const double startTicks = fields.value(21).toDouble();
    const double uptimeSeconds = uptime.readAll().split(' ').value(0).toDouble();
    return (uptimeSeconds - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    const double applicationReady = clock.nsecsElapsed() / 1e6;
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 1;

    QTemporaryDir folder;
    QFile config(QDir(folder.path()).filePath(QStringLiteral("dbconfig.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write("Tavrino\r\n127.0.0.1,1433\r\n\r\n");
    config.close();

    const tavrino::SystemClock systemClock;
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer step;
        step.start();
        tavrino::Program program(tavrino::fileLocations(folder.path()), systemClock);
        const double created = step.nsecsElapsed() / 1e6;
        if (!QTest::qWaitForWindowExposed(&program.form2()))
            return 1;
        const double exposed = step.nsecsElapsed() / 1e6;
        if (run == 1) {
            std::printf("QApplication:                 %8.2f ms\n", applicationReady);
            std::printf("main() to login on screen:    %8.2f ms\n", clock.nsecsElapsed() / 1e6);
            std::printf("process start to login shown: %8.2f ms (kernel clock, 10 ms steps)\n", sinceProcessStart());
        }
        std::printf("run %d: windows created %8.2f ms, login on screen %8.2f ms\n", run, created, exposed);
    }
    return 0;
}
