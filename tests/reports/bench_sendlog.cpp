// Send-log benchmark: 1,000,000 rows of one account on one day, every message text distinct,
// in a local server database built once and kept between runs (outside the checkout). The
// server runs as a process of its own. In the same run, alternately:
// - the floor: bench_fetch_floor, a bare C program fetching the window's statement through
//   the same ODBC driver, with the same connection string, from the same server;
// - the send-log window of the real program listing the rows: from the click on 查询 until
//   the last row is in the grid's model, with this process's peak memory and the longest
//   stall of the window's event loop (a 5 ms timer's largest gap).
// Then checks the model (every row there; rows picked at random equal to what the server
// gives for them), exports the rows through the window beside iconv -f UTF-8 -t GBK on the
// same text (whose output must equal the export byte for byte), takes the numbers not
// delivered into the batch window with 重发未成功号码 beside awk keeping the first of each
// of those numbers, and reports the server's own peak memory. Run: bench_sendlog [rows] [runs]  (1000000 and 3 by default). Prints
// the figures and the rows of scripts/bench.sh's table; not run by CTest.
#include "BenchOdbc.h"
#include "BenchReport.h"

#include "DatabaseSession.h"
#include "DialogHook.h"
#include "FileLocations.h"
#include "GridModel.h"
#include "Listing.h"
#include "ManualClock.h"
#include "Program.h"
#include "ReportExport.h"
#include "ReportStatements.h"
#include "Sql.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit5.h"
#include "Unit7.h"

#include "devserver/engine/platform_engine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavrino;
using namespace tavrino::bench;

namespace {

const QString kUser = QStringLiteral("bench");
const QDate kDay(2026, 3, 14);
constexpr int kSpotChecks = 20;

// Distinct texts and numbers; a report for two rows of three (success or fail), none for the third.
bool buildDatabase(const QString& file, int rows)
{
    devserver::PlatformEngineOptions options;
    options.dbFile = file;
    devserver::PlatformEngine engine(options);
    QString error;
    const QStringList statements = {
        QStringLiteral("INSERT INTO T_User_new(username, userpsw) VALUES ('%1', 'pw')").arg(kUser),
        QStringLiteral("INSERT INTO t_SysTongzhi(msg) VALUES ('bench')"),
        // (no QString::arg here: the printf formats hold "%0".)
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") + QString::number(rows)
            + QStringLiteral(") INSERT INTO t_hassend_log(username, mobile, seq_id, msg, w_time) SELECT '") + kUser
            + QStringLiteral("', printf('138%08d', i), i, "
                             "printf('【天虹】会员日全场八折起,凭短信到店再享好礼一份,详询门店。编号%07d 退订回T', i), "
                             "printf('2026-03-14 %02d:%02d:%02d.000', (i / 3600) % 23, (i / 60) % 60, i % 60) FROM n"),
        QStringLiteral("INSERT INTO t_0760_report(seq_id, mobile_no, recv_time, sms_stat) "
                       "SELECT seq_id, mobile, printf('2026-03-14 %02d:%02d:%02d.000', "
                       "((seq_id + 7) / 3600) % 23, ((seq_id + 7) / 60) % 60, (seq_id + 7) % 60), "
                       "CASE seq_id % 3 WHEN 1 THEN 'success' ELSE 'fail' END FROM t_hassend_log WHERE seq_id % 3 <> 0")};
    if (!engine.open(&error))
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(file), qPrintable(error));
    for (const QString& statement : statements) {
        if (!engine.exec(statement, &error)) {
            std::fprintf(stderr, "cannot fill %s: %s\n%s\n", qPrintable(file), qPrintable(error), qPrintable(statement));
            return false;
        }
    }
    return true;
}

// The database of that many rows, built (in a child process, so this one's memory stays its
// own) the first time and kept in the user's cache folder.
QString cachedDatabase(int rows)
{
    const QString cache = qEnvironmentVariableIsSet("TAVRINO_BENCH_CACHE")
                              ? qEnvironmentVariable("TAVRINO_BENCH_CACHE")
                              : QDir::home().filePath(QStringLiteral(".cache/tavrino-bench"));
    const QString folder = QDir(cache).filePath(QStringLiteral("sendlog-%1-v1").arg(rows));
    const QString file = QDir(folder).filePath(QStringLiteral("platform.db"));
    if (QFile::exists(file))
        return file;
    const QString building = folder + QStringLiteral(".building");
    QDir(building).removeRecursively();
    QDir().mkpath(building);
    std::printf("building the database of %d rows in %s (once)\n", rows, qPrintable(folder));
    std::fflush(stdout);
    const int rc = QProcess::execute(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--build"), QDir(building).filePath(QStringLiteral("platform.db")),
                                      QString::number(rows)});
    if (rc != 0 || !QDir().rename(building, folder))
        return {};
    return file;
}

// The server in its own process; its port, 0 when it does not start.
quint16 startServer(QProcess& server, const QString& file)
{
    server.start(QStringLiteral(TAVRINO_DEVSERVER), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), file});
    if (!server.waitForStarted() || !server.waitForReadyRead(60000))
        return 0;
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"))
                                             .match(QString::fromUtf8(server.readAllStandardOutput()));
    return port.hasMatch() ? quint16(port.captured(1).toUInt()) : 0;
}

struct FloorRun
{
    qint64 rows = -1;
    qint64 bytes = 0;
    double seconds = 0;
};

FloorRun runFloor(const QString& connectionString, const QString& sql)
{
    QProcess floor;
    floor.start(QStringLiteral(TAVRINO_FETCH_FLOOR), {connectionString, sql});
    floor.waitForFinished(-1);
    const QList<QByteArray> words = floor.readAllStandardOutput().simplified().split(' ');
    if (floor.exitCode() != 0 || words.size() != 6) {
        std::fprintf(stderr, "floor failed: %s\n", floor.readAllStandardError().constData());
        return {};
    }
    return {words[1].toLongLong(), words[3].toLongLong(), words[5].toDouble()};
}

double secondsOfProcess(const QString& program, const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(program, arguments);
    return timer.nsecsElapsed() / 1e9;
}

// Waits, with the event loop running, until the object emits `finished`; the seconds taken.
template <typename Object, typename Signal>
double waitFor(Object* object, Signal finished, const QElapsedTimer& since)
{
    double seconds = 0;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(object, finished, &loop, [&] {
        seconds = since.nsecsElapsed() / 1e9;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(connection);
    return seconds;
}

// Rows picked at random, each compared with what the server gives for its number.
int spotCheck(const GridModel& rows, const QString& connectionString, int checks)
{
    db::DatabaseSession session;
    session.connect(connectionString);
    QRandomGenerator pick(2026);
    int equal = 0;
    for (int check = 0; check < checks; ++check) {
        const int row = int(pick.bounded(quint32(rows.rowCount())));
        db::DataSet& data = session.ADODs1;
        data.setCommandText(QStringLiteral("select a.mobile as mobile1,a.msg as msg1,b.recv_time as sendtime1,"
                                           "a.w_time as sendtime2,b.sms_stat as stat from t_hassend_log a left join "
                                           "t_0760_report b on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) "
                                           "where a.username=")
                            + db::quoted(kUser) + QStringLiteral(" and a.mobile=")
                            + db::quoted(rows.text(row, TFrmLog::kMobileColumn)));
        data.open();
        const QStringList server = {
            data.asString(data.isNull(QStringLiteral("sendtime1")) ? QStringLiteral("sendtime2") : QStringLiteral("sendtime1")),
            data.asString(QStringLiteral("msg1")), data.asString(QStringLiteral("mobile1")),
            data.isNull(QStringLiteral("stat")) ? QStringLiteral("0") : data.asString(QStringLiteral("stat"))};
        const QStringList shown = {rows.text(row, 0), rows.text(row, 1), rows.text(row, 2), rows.text(row, 3)};
        if (shown == server && data.recordCount() == 1)
            ++equal;
        else
            std::fprintf(stderr, "row %d differs: %s / server %s\n", row, qPrintable(shown.join(u'|')),
                         qPrintable(server.join(u'|')));
        data.close();
    }
    return equal;
}

// The numbers of the listed rows not delivered, one a line, in the order listed.
void writeUndelivered(const GridModel& rows, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray lines;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.text(row, TFrmLog::kStateColumn) != QLatin1String("success"))
            lines += rows.text(row, TFrmLog::kMobileColumn).toLatin1() + '\n';
    }
    file.write(lines);
}

// awk keeping the first of each line and counting them: the seconds, and the count it printed.
std::pair<double, QString> runAwkFirsts(const QString& path)
{
    QProcess awk;
    QElapsedTimer timer;
    timer.start();
    awk.start(QStringLiteral("awk"), {QStringLiteral("!seen[$0]++ { n++ } END { print n }"), path});
    awk.waitForFinished(-1);
    return {timer.nsecsElapsed() / 1e9, QString::fromLatin1(awk.readAllStandardOutput()).trimmed()};
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--build") {
        QCoreApplication application(argc, argv);
        return buildDatabase(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt()) ? 0 : 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;

    const QString database = cachedDatabase(rows);
    QProcess server;
    const quint16 port = database.isEmpty() ? 0 : startServer(server, database);
    if (port == 0) {
        std::fprintf(stderr, "no server: %s\n", server.readAllStandardError().constData());
        return 1;
    }
    QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("dbconfig.ini")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(QStringLiteral("bench\r\n127.0.0.1,%1\r\n\r\n").arg(port).toLatin1());
    config.close();

    test::ManualClock clock(QDateTime(kDay, QTime(23, 0, 0)));
    DialogHook dialogs;
    Program program(fileLocations(folder.path()), clock);
    program.form2().findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(kUser);
    program.form2().findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("pw"));
    program.form2().findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    program.form1().findChild<QAction*>(QStringLiteral("N9"))->trigger();
    TFrmLog* window = program.window<TFrmLog>();
    auto* listing = window->findChild<Listing*>();
    auto* exporting = window->findChild<reports::ExportJob*>();
    const GridModel& model = window->rows();
    const QString sql = reports::sendLogStatement(
        {kUser, QStringLiteral("2026-03-14 00:00:00"), QStringLiteral("2026-03-15 00:00:00"), {}, {}});
    const QString floorConnection = driverConnectionString(program.form2().connectionString());
    std::printf("server on port %u, database %s\n", port, qPrintable(database));

    // Floor and window in turn, so both meet the server and machine in the same state.
    std::vector<double> floors, listings, stalls, firstRows;
    FloorRun floor;
    StallMeter stall;
    for (int run = 1; run <= runs; ++run) {
        floor = runFloor(floorConnection, sql);
        floors.push_back(floor.seconds);
        QElapsedTimer since;
        double firstRow = -1;
        const auto first = QObject::connect(listing, &Listing::arrived, [&] {
            if (firstRow < 0)
                firstRow = since.nsecsElapsed() / 1e9;
        });
        stall.start();
        since.start();
        window->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        listings.push_back(waitFor(listing, &Listing::finished, since));
        stalls.push_back(stall.stop());
        QObject::disconnect(first);
        firstRows.push_back(firstRow);
        std::printf("run %d: floor %lld rows in %.3f s; window %d rows in %.3f s (first rows shown after %.3f s), "
                    "longest stall %.1f ms\n",
                    run, floor.rows, floor.seconds, model.rowCount(), listings.back(), firstRow, stalls.back());
        std::fflush(stdout);
    }
    const double listingPeak = peakMegabytes();
    const int equal = spotCheck(model, program.form2().connectionString(), kSpotChecks);
    const bool everyRow = model.rowCount() == rows && floor.rows == rows;

    // Exports: each to a file of its own second; the last one is compared with iconv's.
    std::vector<double> exports, exportStalls;
    QString exported;
    for (int run = 1; run <= runs; ++run) {
        clock.setNow(clock.now().addSecs(1));
        if (!exported.isEmpty())
            QFile::remove(exported);
        QElapsedTimer since;
        stall.start();
        since.start();
        window->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        exports.push_back(waitFor(exporting, &reports::ExportJob::finished, since));
        exportStalls.push_back(stall.stop());
        exported = exporting->path();
        std::printf("export %d: %.1f MB in %.3f s, longest stall %.1f ms\n", run, QFileInfo(exported).size() / 1e6,
                    exports.back(), exportStalls.back());
    }
    // 重发未成功号码: from the click until the batch window holds the numbers (its handler runs
    // before this one), awk on the same numbers in turn.
    const QString undelivered = folder.filePath(QStringLiteral("undelivered.txt"));
    writeUndelivered(model, undelivered);
    QLabel* takenCount = program.window<TFrmsy2>()->findChild<QLabel*>(QStringLiteral("Label6"));
    std::vector<double> resends, resendStalls, awks;
    QString awkCount;
    for (int run = 1; run <= runs; ++run) {
        const auto [awkSeconds, count] = runAwkFirsts(undelivered);
        awks.push_back(awkSeconds);
        awkCount = count;
        takenCount->clear();
        QElapsedTimer since;
        stall.start();
        since.start();
        window->findChild<QPushButton*>(QStringLiteral("ButtonResend"))->click();
        resends.push_back(waitFor(window, &TFrmLog::resendAsked, since));
        resendStalls.push_back(stall.stop());
        std::printf("resend %d: %s numbers in the batch window in %.3f s (awk %s in %.3f s), longest stall %.1f ms\n",
                    run, qPrintable(takenCount->text()), resends.back(), qPrintable(awkCount), awkSeconds,
                    resendStalls.back());
    }
    const bool sameCount = !awkCount.isEmpty() && takenCount->text() == awkCount;

    const QString utf8 = folder.filePath(QStringLiteral("export-utf8.txt"));
    const QString iconvOut = folder.filePath(QStringLiteral("export-iconv.txt"));
    QProcess::execute(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("GBK"), QStringLiteral("-t"),
                                                QStringLiteral("UTF-8"), exported, QStringLiteral("-o"), utf8});
    std::vector<double> iconvs;
    for (int run = 1; run <= runs; ++run)
        iconvs.push_back(secondsOfProcess(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                                     QStringLiteral("-t"), QStringLiteral("GBK"), utf8,
                                                                     QStringLiteral("-o"), iconvOut}));
    const bool sameBytes = QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), exported, iconvOut}) == 0;
    const double serverPeak = peakMegabytes(server.processId());

    std::printf("checks: %d rows in the model, the floor fetched %lld (%.0f MB of values); %d of %d rows picked at random "
                "equal the server's; the export %s iconv's output byte for byte\n",
                model.rowCount(), floor.rows, floor.bytes / 1e6, equal, kSpotChecks, sameBytes ? "equals" : "DIFFERS FROM");
    std::printf("server: peak memory %.0f MB\n", serverPeak);
    std::fflush(stdout);

    const QString million = QString::number(rows);
    ratioRow(QStringLiteral("send log: list %1 rows (best of %2)").arg(million).arg(runs), best(listings), best(floors),
             QStringLiteral("s"), 2, 1.3);
    limitRow(QStringLiteral("send log: client peak memory"), listingPeak, QStringLiteral("MB"), 0, 300);
    limitRow(QStringLiteral("send log: longest stall while listing"), worst(stalls), QStringLiteral("ms"), 0, 100);
    checkRow(QStringLiteral("send log: rows in the model, spot checks"),
             QStringLiteral("%1 rows, %2 of %3").arg(model.rowCount()).arg(equal).arg(kSpotChecks),
             QStringLiteral("%1 rows fetched").arg(floor.rows), QStringLiteral("%1 rows, all equal").arg(million),
             everyRow && equal == kSpotChecks);
    ratioRow(QStringLiteral("send log: export (best of %1)").arg(runs), best(exports), best(iconvs), QStringLiteral("s"), 2,
             1.2);
    checkRow(QStringLiteral("send log: export bytes"), sameBytes ? QStringLiteral("same") : QStringLiteral("differ"),
             QStringLiteral("iconv's output"), QStringLiteral("byte for byte"), sameBytes);
    limitRow(QStringLiteral("send log: longest stall while exporting"), worst(exportStalls), QStringLiteral("ms"), 0, 100);
    ratioRow(QStringLiteral("send log: 重发未成功号码 into the batch window (best of %1)").arg(runs), best(resends),
             best(awks), QStringLiteral("s"), 2, 2);
    checkRow(QStringLiteral("send log: numbers taken for resending"), takenCount->text(),
             QStringLiteral("awk: %1").arg(awkCount), QStringLiteral("equal"), sameCount);
    limitRow(QStringLiteral("send log: longest stall while taking them"), worst(resendStalls), QStringLiteral("ms"), 0, 100);
    tableRow(QStringLiteral("send log: server peak memory"), number(serverPeak, 0) + QStringLiteral(" MB"),
             number(floor.bytes / 1e6, 0) + QStringLiteral(" MB of values"), number(serverPeak / (floor.bytes / 1e6), 2) + u'x',
             QStringLiteral("< 1 copy of the result"), serverPeak < floor.bytes / 1e6);

    server.terminate();
    server.waitForFinished();
    for (const ShownMessage& shown : dialogs.messages()) {
        if (shown.icon == Dialogs::Stop)
            std::fprintf(stderr, "error shown: %s\n", qPrintable(shown.text));
    }
    return 0;
}
