// Send-log benchmark: a million rows of one user on the local platform (run as its own
// process, so the figures are the client's alone). Prints the time to list them in the
// send-log window and the window process's peak memory, beside the time to fetch the
// same rows through the ODBC driver with no window (the floor), and the time to export
// them. Run: bench_sendlog [rows]   (default 1000000). Not run by CTest. The floor runs
// before the window (warming the server's cache) and after it.
#include "DatabaseSession.h"
#include "DialogHook.h"
#include "ManualClock.h"
#include "Program.h"
#include "ReportStatements.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit7.h"

#include "devserver/engine/platform_engine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

using namespace tavrino;

namespace {

const QDateTime kNow(QDate(2026, 3, 14), QTime(23, 0, 0));

// Five message texts, a report for two rows of three (success, fail or "0"), all sent today.
bool fillDatabase(const QString& file, int rows, QString* error)
{
    devserver::PlatformEngineOptions options;
    options.dbFile = file;
    devserver::PlatformEngine engine(options);
    if (!engine.open(error))
        return false;
    const QString sends = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO t_hassend_log(username, mobile, seq_id, msg, w_time) "
        "SELECT 'bench', printf('138%08d', i), i, "
        "'【天虹】会员日全场八折起,凭短信到店再享好礼一份,详询门店。退订回T ' || (i % 5), "
        "printf('2026-03-14 %02d:%02d:%02d.000', (i / 3600) % 23, (i / 60) % 60, i % 60) FROM n").arg(rows);
    const QString bulletin = QStringLiteral("INSERT INTO t_SysTongzhi(msg) VALUES ('bench')");
    const QString reports = QStringLiteral(
        "INSERT INTO t_0760_report(seq_id, mobile_no, recv_time, sms_stat) "
        "SELECT seq_id, mobile, w_time, CASE seq_id % 3 WHEN 1 THEN 'success' ELSE 'fail' END "
        "FROM t_hassend_log WHERE seq_id % 3 <> 0");
    return engine.exec(QStringLiteral("INSERT INTO T_User_new(username, userpsw) VALUES ('bench', 'pw')"), error)
           && engine.exec(bulletin, error) && engine.exec(sends, error) && engine.exec(reports, error);
}

// The server in its own process; returns its port, 0 when it does not start.
quint16 startServer(QProcess& server, const QString& file)
{
    server.start(QStringLiteral(TAVRINO_DEVSERVER), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), file});
    if (!server.waitForStarted() || !server.waitForReadyRead(60000))
        return 0;
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"))
                                             .match(QString::fromUtf8(server.readAllStandardOutput()));
    return port.hasMatch() ? quint16(port.captured(1).toUInt()) : 0;
}

qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return peak.hasMatch() ? peak.captured(1).toLongLong() : -1;
}

double seconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The floor: the window's statement fetched through the driver, nothing else done.
int fetchOnly(const QString& connectionString)
{
    db::DatabaseSession session;
    session.connect(connectionString);
    session.ADODs1.setCommandText(reports::sendLogStatement(
        {QStringLiteral("bench"), QStringLiteral("2026-03-14 00:00:00"), QStringLiteral("2026-03-15 00:00:00"), {}, {}}));
    QElapsedTimer step;
    step.start();
    session.ADODs1.open();
    std::printf("floor: %d rows fetched through ODBC with no window in %.2f s; peak memory %.0f MB\n",
                session.ADODs1.recordCount(), seconds(step), peakMemoryKb() / 1024.0);
    return 0;
}

// CPU seconds (user and system) a process has used so far.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
    return (fields.value(12).toDouble() + fields.value(13).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The floor runs in a process of its own, so that the window's peak memory is its own.
// Also tells how much of it the server spent producing the rows.
void runFloor(const QString& connectionString, const QProcess& server)
{
    const double serverBefore = cpuSeconds(server.processId());
    QProcess floor;
    floor.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    floor.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor"), connectionString});
    floor.waitForFinished(-1);
    std::printf("       the server used %.2f s of CPU meanwhile\n", cpuSeconds(server.processId()) - serverBefore);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--floor")
        return fetchOnly(QString::fromLocal8Bit(argv[2]));
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir folder;
    const QString dbFile = folder.filePath(QStringLiteral("platform.db"));

    QElapsedTimer step;
    step.start();
    QString error;
    if (!fillDatabase(dbFile, rows, &error)) {
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("fixture: %d send-log rows written in %.2f s\n", rows, seconds(step));

    QProcess server;
    const quint16 port = startServer(server, dbFile);
    if (port == 0) {
        std::fprintf(stderr, "server did not start: %s\n", server.readAllStandardError().constData());
        return 1;
    }
    QFile config(folder.filePath(QStringLiteral("dbconfig.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(QStringLiteral("bench\r\n127.0.0.1,%1\r\n\r\n").arg(port).toLatin1());
    config.close();

    test::ManualClock clock(kNow);
    DialogHook dialogs;
    {
        Program program(fileLocations(folder.path()), clock);
        program.form2().findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("bench"));
        program.form2().findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("pw"));
        program.form2().findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        program.form1().findChild<QAction*>(QStringLiteral("N9"))->trigger();
        TFrmLog* window = program.window<TFrmLog>();
        std::fflush(stdout);
        runFloor(program.form2().connectionString(), server); // also warms the server's cache
        const qint64 before = peakMemoryKb();

        step.restart();
        window->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        const double listed = seconds(step);
        const qint64 peak = peakMemoryKb();
        std::printf("window: %s rows listed in %.2f s (goal < 5 s); peak memory %.0f MB (goal < 800 MB), "
                    "%.0f MB before the query\n",
                    qPrintable(window->findChild<QLineEdit*>(QStringLiteral("Edit3"))->text()), listed, peak / 1024.0,
                    before / 1024.0);

        step.restart();
        window->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        const double exported = seconds(step);
        const QFileInfoList files = QDir(folder.filePath(QStringLiteral("log"))).entryInfoList(QDir::Files);
        std::printf("export: %.2f s (goal < 1.5 s), %.0f MB written\n", exported,
                    files.isEmpty() ? 0.0 : files.first().size() / 1048576.0);
        std::fflush(stdout);
        runFloor(program.form2().connectionString(), server);

    }
    server.terminate();
    server.waitForFinished();
    for (const ShownMessage& shown : dialogs.messages()) {
        if (shown.icon == Dialogs::Stop)
            std::fprintf(stderr, "error shown: %s\n", qPrintable(shown.text));
    }
    return 0;
}
