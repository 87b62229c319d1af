// The number check of 1,000,000 entries against the local server holding the whole segment
// table (mobile_segments.csv.gz from the folder TAVRINO_SHARED_DATA names): the local part alone (normalise, class, repeats), the whole check (opt-outs and the
// split by segment) for a nationwide list (the segment table read once) and a regional one
// (segments asked in statements of a thousand), again with the segments known, and the
// batch window from the click to the counts; beside the floor of sort -u on the same file.
// Prints figures; not a test.
#include "BenchSupport.h"

#include "DatabaseSession.h"
#include "Gbk.h"
#include "NumberCheckTask.h"
#include "Unit1.h"
#include "Unit5.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextStream>

using namespace tavrino;
using namespace tavrino::test;

namespace {

constexpr int kEntries = 1000000;

// 90% valid numbers of the given segments, 7% of them repeated in another form, 3% invalid.
QByteArray listFile(const QStringList& segments)
{
    // The fixed seed 12 makes every run generate the same list, so timings compare across runs.
    QRandomGenerator random(12);
    QList<QByteArray> valid;
    QByteArray content;
    content.reserve(kEntries * 14);
    for (int i = 0; i < kEntries; ++i) {
        // kind runs from 0 to 99. Below 3 (3%) gives an invalid short number. 3 to 9 (7%) gives a
        // repeat of an earlier valid number. Everything else (90%) gives a new valid number. While
        // no valid number exists yet, a draw of 3 to 9 falls through to the valid branch.
        const quint32 kind = random.bounded(100);
        if (kind < 3) {
            content += QByteArray::number(random.bounded(1000000)) + "\r\n";
        } else if (kind < 10 && !valid.isEmpty()) {
            const QByteArray& number = valid.at(random.bounded(qsizetype(valid.size())));
            // The repeat is rewritten with a +86 prefix and dashes, e.g. 13901001234 becomes +86
            // 139-0100-1234, so the check must normalise it before it can see the repeat.
            content += "+86 " + number.left(3) + '-' + number.mid(3, 4) + '-' + number.mid(7) + "\r\n";
        } else {
            // A segment from the table plus four zero-padded digits, e.g. 1390100 and 42 give
            // 13901000042.
            const QByteArray number = segments.at(random.bounded(qsizetype(segments.size()))).toLatin1()
                                    + QByteArray::number(random.bounded(10000)).rightJustified(4, '0');
            valid.append(number);
            content += number + "\r\n";
        }
    }
    return content;
}

QString sqlText(const QByteArray& field)
{
    // Produces an SQL string literal with embedded single quotes doubled, e.g. O'x becomes 'O''x'.
    return QLatin1Char('\'') + QString::fromUtf8(field).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The whole segment table into the server, in statements of 500 rows; false when the file
// cannot be read.
bool loadWholeSegmentTable(SendFixture& fixture)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QDir(qEnvironmentVariable("TAVRINO_SHARED_DATA"))
                                                                   .filePath(QStringLiteral("mobile_segments.csv.gz"))});
    // Waits for gzip to exit before reading, so the whole decompressed file is held in memory at
    // once.
    if (!gzip.waitForFinished(-1) || gzip.exitCode() != 0)
        return false;
    const QList<QByteArray> lines = gzip.readAllStandardOutput().split('\n');
    QStringList rows;
    // Starts at 1 to skip the CSV header. Lines that do not split into exactly four fields, such
    // as the empty one after a final newline, are dropped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        if (fields.size() == 4)
            rows << QLatin1Char('(') + sqlText(fields[0]) + ',' + sqlText(fields[1]) + ',' + sqlText(fields[2]) + ','
                        + sqlText(fields[3]) + ')';
        // Flushes every 500 rows, and once more at the last line so a partial final batch is kept.
        // insert or replace lets a rerun overwrite rows that are already loaded.
        if (rows.size() == 500 || (i + 1 == lines.size() && !rows.isEmpty())) {
            if (!fixture.exec({QStringLiteral("insert or replace into mobileno.t_mobileseg_china "
                                              "(mobile_no, type, province, city) values ")
                               + rows.join(',')}))
                return false;
            rows.clear();
        }
    }
    return true;
}

QStringList segmentsOf(SendFixture& fixture, const QString& where)
{
    QStringList segments;
    // An empty where clause selects every segment; the first column of each row is its mobile_no.
    for (const QVariantList& row : fixture.platform().engine().query(
             QStringLiteral("select mobile_no from mobileno.t_mobileseg_china ") + where))
        segments << row.first().toString();
    return segments;
}

double sortFloor(const QString& path)
{
    QProcess sort;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C makes sort compare plain bytes instead of locale collation.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    sort.setProcessEnvironment(environment);
    // Only the process's start and wait are timed; building the environment happens outside the
    // timer.
    return secondsOf([&] {
        sort.start(QStringLiteral("sort"), {QStringLiteral("-u"), path, QStringLiteral("-o"), QStringLiteral("/dev/null")});
        sort.waitForFinished(-1);
    });
}

struct CheckRun
{
    double seconds = 0;
    send::NumberCheckResult result;
    qsizetype segmentStatements = 0;
};

CheckRun check(SendFixture& fixture, const QString& text, std::shared_ptr<const send::SegmentTable> segments)
{
    // The opt-out replies are TD, T, N and 退订. The connection string comes from the logged-in
    // program's session, so u1 must already be logged in.
    const send::NumberCheckRequest request{
        text, kUser, {QStringLiteral("TD"), QStringLiteral("T"), QStringLiteral("N"), QStringLiteral("退订")},
        fixture.platform().program().form1().session().ADOCn1.connectionString(), std::move(segments)};
    WorkProgress progress;
    CheckRun run;
    // The journal is cleared just before the timed run, so the filter below counts only this
    // check's statements that name t_mobileseg_china.
    fixture.server().clearJournal();
    run.seconds = secondsOf([&] { run.result = send::runNumberCheck(request, progress); });
    run.segmentStatements = fixture.journal().filter(QStringLiteral("t_mobileseg_china")).size();
    return run;
}

void report(QTextStream& out, const char* what, const CheckRun& run)
{
    // When the check reports an error, the error is printed in place of the counts.
    out << what << ": " << run.seconds << " s, " << run.segmentStatements << " segment statements; "
        << (run.result.error.isEmpty() ? send::countsText(run.result.check.counts()) : run.result.error) << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    SendFixture fixture;
    if (!startLoggedIn(fixture, 0, out))
        return 1;
    // A missing segment file only prints a note. The run continues with whatever segment table the
    // server already holds.
    if (!loadWholeSegmentTable(fixture))
        out << "no segment file: set TAVRINO_SHARED_DATA to the folder of mobile_segments.csv.gz" << Qt::endl;
    const QStringList nationwide = segmentsOf(fixture, QString());
    // The regional list is drawn from at most the first 5000 Guangdong segments.
    const QStringList regional = segmentsOf(fixture, QStringLiteral("where province = '广东'")).mid(0, 5000);
    out << "segment table: " << nationwide.size() << " rows" << Qt::endl;
    // Seeds the opt-out data: 20000 sent-log rows whose numbers are a segment followed by 0000,
    // and TD replies from 2000 of them, so the opt-out query finds matches.
    fixture.exec({QStringLiteral("insert into t_hassend_log(username, mobile, seq_id, msg, w_time) "
                                 "select 'u1', mobile_no || '0000', 1, 'a', '2026-01-01' from mobileno.t_mobileseg_china "
                                 "limit 20000"),
                  QStringLiteral("insert into recvsms(caller, cont, rectime) select mobile, 'TD', '2026-01-02' "
                                 "from t_hassend_log limit 2000")});

    const QByteArray file = listFile(nationwide);
    const QString path = fixture.writeFile(QStringLiteral("million.txt"), file);
    const QString text = gbk::decode(file);
    const double floor = sortFloor(path);

    send::ListCheck local;
    const double localSeconds = secondsOf([&] { local = send::ListCheck::of(text); });
    out << "local part of " << kEntries << " entries: " << localSeconds << " s ("
        << send::countsText(local.counts()) << "); floor (sort -u, LC_ALL=C, process included): " << floor << " s"
        << Qt::endl;

    // A null segment table makes the check ask the server. The second run passes in the table the
    // first one returned, so its segment statement count shows what knowing the segments saves.
    const CheckRun fresh = check(fixture, text, nullptr);
    report(out, "whole check, nationwide, segments unknown", fresh);
    report(out, "whole check, nationwide, segments known", check(fixture, text, fresh.result.segments));
    out << "regional list: " << regional.size() << " segments of one province" << Qt::endl;
    report(out, "whole check, regional, segments unknown", check(fixture, gbk::decode(listFile(regional)), nullptr));

    // The window is opened only after the direct checks. Its import click reads the same
    // million-line file through the queued file name.
    auto& window = fixture.open<TFrmsy2>(QStringLiteral("N11"));
    fixture.dialogs().queueFileName(path);
    window.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    QApplication::processEvents();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("ButtonCheck"));
    const double inWindow = secondsOf([&] {
        button->click();
        // Waits in 10 ms slices until the button caption returns to 号码检查, which this loop takes as
        // the end of the check.
        while (button->text() != QStringLiteral("号码检查"))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    });
    out << "in the window, click to counts: " << inWindow << " s; "
        << window.findChild<QLabel*>(QStringLiteral("LabelCounts"))->text() << Qt::endl;
    return 0;
}
