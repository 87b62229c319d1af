// The report rules without windows: statement texts, keys, default ranges, delivery
// states and their counts, and the exports: formats, streaming, stop and files.
#include "CivilTime.h"
#include "DbError.h"
#include "DeliveryState.h"
#include "GridRows.h"
#include "ReportExport.h"
#include "ReportStatements.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrino;
using namespace tavrino::reports;

namespace {

// Returns the file's bytes. If the file cannot be opened it returns the marker "<missing>"
// instead, so a file that is absent compares as that marker rather than as empty content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A block of rows given as texts, each cell written as its column's kind.
std::shared_ptr<GridBlock> blockOf(const std::vector<CellKind>& kinds, const QList<QStringList>& rows)
{
    // Each row sets its cells column by column and then closes with endRow. A row must not have
    // more cells than kinds has entries, because each column index is looked up in kinds.
    auto block = std::make_shared<GridBlock>(kinds);
    for (const QStringList& row : rows) {
        for (int column = 0; column < int(row.size()); ++column) {
            switch (kinds[size_t(column)]) {
            case CellKind::Text:
                block->setText(column, row[column]);
                break;
            case CellKind::Code:
                block->setCode(column, row[column]);
                break;
            case CellKind::Time:
                // Time text is parsed with db::parseCivil, so the rows below give times in the
                // same form as "2026-03-14 08:00:05".
                block->setTime(column, db::parseCivil(row[column]));
                break;
            case CellKind::Number:
                // An empty text becomes a null number rather than zero. Any other text goes
                // through toLongLong, which gives 0 for text that is not a number.
                block->setNumber(column, row[column].isEmpty() ? std::nullopt : std::optional<qint64>(row[column].toLongLong()));
                break;
            }
        }
        // endRow runs once for every row given, even a row with no cells.
        block->endRow();
    }
    return block;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table of rows
// for the slot of the same name without it, and that slot is then run once per row.
class TestReportRules : public QObject
{
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void firstSevenBytes_data();
    void firstSevenBytes();
    void defaultSendLogRange();
    void monthEntries_data();
    void monthEntries();

    void deliveryStates_data();
    void deliveryStates();

    void statesOfABlockCounted();

    void exportMatchesTheExpectedFile_data();
    void exportMatchesTheExpectedFile();
    void exportOfBlankRowsWritesEmptyCells();
    void exportStreamsWithProgress();
    void stoppedExportLeavesTheFileAsItWas();
    void fileNames();
    void exportAppendsAndCreatesTheFolder();
    void exportFailureLeavesTheFileAlone();
};

void TestReportRules::statements_data()
{
    // Each row pairs the text a builder returned with the exact text expected. The check is
    // character by character, so the places where no space stands, as in "%'order by" or "'and
    // rectime", are part of what is checked.
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // This is the head shared by every send-log statement. The cases append the time range, any
    // filters and the ordering to it.
    const QString sendLog = "select a.mobile as mobile1,a.seq_id as seqid1,a.msg as msg1,b.recv_time as sendtime1,"
                            "a.w_time as sendtime2,b.sms_stat as stat from t_hassend_log a left join t_0760_report b "
                            "on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) where a.username='alice'";
    // The fields are user, start, end, message and mobile. Here the message and mobile are empty,
    // so they add no condition, while the start and end conditions are always added.
    QTest::newRow("send log, no filter")
        << sendLogStatement({"alice", "2026-03-14 00:00:00", "2026-03-15 00:00:00", "", ""})
        << sendLog + " and a.w_time>='2026-03-14 00:00:00' and a.w_time<='2026-03-15 00:00:00' order by newid()";
    QTest::newRow("send log, both filters")
        << sendLogStatement({"alice", "a", "b", "周末八折", "138"})
        << sendLog + " and a.w_time>='a' and a.w_time<='b' and a.msg='周末八折' and a.mobile='138' order by newid()";
    // Only an empty text skips a filter: a single space still adds a.mobile=' ', and the spaces
    // around start and end are kept. Every single quote is doubled, including the one in the user
    // name inside the shared head.
    QTest::newRow("send log, a blank is a filter, quotes doubled")
        << sendLogStatement({"o'neil", " x", "y ", "it's", " "})
        << QString(sendLog).replace("'alice'", "'o''neil'")
               + " and a.w_time>=' x' and a.w_time<='y ' and a.msg='it''s' and a.mobile=' ' order by newid()";

    // The month key is placed between two % signs of a LIKE pattern, so "2026-03" matches any
    // count_date that contains it.
    QTest::newRow("month days")
        << monthDaysStatement("alice", "2026-03")
        << "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
           "where username='alice' and count_date like '%2026-03%'order by count_date";
    // An empty key gives like '%%'. In SQL that matches every non-null count_date of the user.
    QTest::newRow("month days, empty key")
        << monthDaysStatement("alice", "")
        << "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
           "where username='alice' and count_date like '%%'order by count_date";
    // Both the user name and the month key have their quotes doubled, for example a'b becomes
    // a''b.
    QTest::newRow("month total")
        << monthTotalStatement("a'b", "20'0")
        << "select sum(count_zendu) as kk,sum(count_suc) as kk_suc,sum(count_fail) as kk_fail,"
           "sum(count_unknown) as kk_unknown  from t_send_count where username='a''b' and count_date like '%20''0%'";

    // A fixed day makes the builders write it as 20260314 00:00:00. The today statements compare
    // w_time with a strict '>' against that text.
    const QDate today(2026, 3, 14);
    QTest::newRow("today's messages")
        << todayMessagesStatement("alice", today)
        << "select distinct msg from t_hassend_log where w_time>'20260314 00:00:00' and username='alice'";
    QTest::newRow("today's count of a message")
        << todayMessageCountStatement("alice", "it's", today)
        << "select count(*) as kk from t_hassend_log where msg='it''s' and username='alice' and w_time>'20260314 00:00:00'";
    QTest::newRow("today's states of a message")
        << todayMessageStatesStatement("alice", "A", today)
        << "select b.sms_stat as stat from t_hassend_log a left join t_0760_report b on(a.seq_id=b.seq_id and "
           "a.mobile=b.mobile_no) where a.msg='A' and a.username='alice' and a.w_time>'20260314 00:00:00'";

    // The end date is made exclusive by adding one day, so an end of 2026-03-14 becomes
    // rectime<'2026-03-15' and the whole end day is covered.
    QTest::newRow("replies: start day whole, end day whole")
        << repliesStatement("alice", QDate(2026, 3, 13), QDate(2026, 3, 14))
        << "select * from recvsms where caller in(select mobile from t_hassend_log where username='alice') "
           "and rectime>='2026-03-13'and rectime<'2026-03-15' order by id";
    // The day after 2026-12-31 rolls over into the next year, giving rectime<'2027-01-01'.
    QTest::newRow("replies: end of year")
        << repliesStatement("alice", QDate(2026, 12, 31), QDate(2026, 12, 31))
        << "select * from recvsms where caller in(select mobile from t_hassend_log where username='alice') "
           "and rectime>='2026-12-31'and rectime<'2027-01-01' order by id";

    // The mobile number is quoted as text with its quote doubled, so 138'123 becomes '138''123'.
    QTest::newRow("attribution")
        << attributionStatement("138'123")
        << "select * from mobileno..t_mobileseg_china where mobile_no='138''123'";
}

void TestReportRules::statements()
{
    QFETCH(QString, built);
    // QTEST compares the value with the "expected" column of the current row.
    QTEST(built, "expected");
}

void TestReportRules::firstSevenBytes_data()
{
    // The key is the text cut to seven bytes, where each Chinese character counts as two bytes and
    // each ASCII character as one. A text of seven bytes or fewer comes back whole, and an empty
    // text gives an empty key.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("number") << "13812345678" << "1381234";
    QTest::newRow("segment alone") << "1381234" << "1381234";
    QTest::newRow("shorter whole") << "138" << "138";
    QTest::newRow("empty") << "" << "";
    // The leading space counts as a byte, so only six digits fit: " 138123".
    QTest::newRow("leading blank kept") << " 13812345678" << " 138123";
    QTest::newRow("month entry") << "2010-05月份统计" << "2010-05";
    // For "统计2010" the two characters take 4 bytes and "201" the remaining 3, which makes 7.
    QTest::newRow("double-byte characters count two") << "统计2010" << "统计201";
    // "2010-0" uses 6 bytes. The next character would need bytes 7 and 8, so it is dropped whole
    // and never split.
    QTest::newRow("a character cut at the seventh byte is dropped") << "2010-0统计" << "2010-0";
    // "20100" uses 5 bytes and the next character fills bytes 6 and 7, so it is kept.
    QTest::newRow("a character ending at the seventh byte stays") << "20100统计" << "20100统";
}

void TestReportRules::firstSevenBytes()
{
    QFETCH(QString, text);
    QTEST(reports::firstSevenBytes(text), "key");
}

void TestReportRules::defaultSendLogRange()
{
    // The range runs from midnight of the given day to midnight of the next day, both written as
    // text with seconds.
    const TextRange range = reports::defaultSendLogRange(QDate(2010, 5, 1));
    QCOMPARE(range.start, QString("2010-05-01 00:00:00"));
    QCOMPARE(range.end, QString("2010-05-02 00:00:00"));
    // The next day is computed as a date, so 2026-12-31 ends at 2027-01-01 00:00:00.
    QCOMPARE(reports::defaultSendLogRange(QDate(2026, 12, 31)).end, QString("2027-01-01 00:00:00"));
}

void TestReportRules::monthEntries_data()
{
    // Each row gives the entry for the month of now, followed by one earlier entry. For 1 May 2010
    // the rows expect March as that earlier entry.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("mid March") << QDateTime(QDate(2026, 3, 14), QTime(9, 30))
                               << QStringList{"2026-03月份统计", "2026-02月份统计"};
    QTest::newRow("1 May goes back to March") << QDateTime(QDate(2010, 5, 1), QTime(0, 0))
                                              << QStringList{"2010-05月份统计", "2010-03月份统计"};
    QTest::newRow("January") << QDateTime(QDate(2026, 1, 31), QTime(23, 59))
                             << QStringList{"2026-01月份统计", "2025-12月份统计"};
}

void TestReportRules::monthEntries()
{
    QFETCH(QDateTime, now);
    QTEST(reports::monthEntries(now), "entries");
}

void TestReportRules::deliveryStates_data()
{
    // A missing report is shown as "0". Only the exact texts "success", "fail" and "0" map to a
    // counter, so other letter case, padding, other codes and an empty text all give None.
    QTest::addColumn<bool>("hasReport");
    QTest::addColumn<QString>("reportState");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("counter");
    QTest::newRow("no report") << false << "" << "0" << int(DeliveryCounter::Undetermined);
    QTest::newRow("success") << true << "success" << "success" << int(DeliveryCounter::Success);
    QTest::newRow("fail") << true << "fail" << "fail" << int(DeliveryCounter::Failure);
    QTest::newRow("zero") << true << "0" << "0" << int(DeliveryCounter::Undetermined);
    QTest::newRow("other case") << true << "Success" << "Success" << int(DeliveryCounter::None);
    QTest::newRow("padded") << true << "fail " << "fail " << int(DeliveryCounter::None);
    QTest::newRow("other text") << true << "DELIVRD" << "DELIVRD" << int(DeliveryCounter::None);
    QTest::newRow("empty text") << true << "" << "" << int(DeliveryCounter::None);
}

void TestReportRules::deliveryStates()
{
    QFETCH(bool, hasReport);
    QFETCH(QString, reportState);
    QFETCH(int, counter);
    // A row without a report passes nullopt. Otherwise the report text is passed as it stands.
    const QString shown = shownState(hasReport ? std::optional<QString>(reportState) : std::nullopt);
    QTEST(shown, "shown");
    QCOMPARE(int(deliveryCounter(shown)), counter);

    // The counts take the shown state and then a fixed "success". The total is therefore 2 when
    // the shown state was counted and 1 when it maps to None, and success goes up by one more when
    // the shown state was itself a success.
    DeliveryCounts counts;
    counts.add(shown);
    counts.add(QStringLiteral("success"));
    QCOMPARE(counts.total(), counter == int(DeliveryCounter::None) ? 1 : 2);
    QCOMPARE(counts.success, 1 + (counter == int(DeliveryCounter::Success)));
    QCOMPARE(counts.failure, qint64(counter == int(DeliveryCounter::Failure)));
    QCOMPARE(counts.undetermined, qint64(counter == int(DeliveryCounter::Undetermined)));
}

// The states of a block counted per code, as the send log adds up each block that arrives.
void TestReportRules::statesOfABlockCounted()
{
    GridBlock block({CellKind::Code});
    // There are eight rows, but "DELIVRD" and "Success" are not counted: 3 successes, 1 failure
    // and 2 "0" rows give a total of 6.
    const QStringList states = {"success", "0", "fail", "success", "DELIVRD", "0", "success", "Success"};
    for (const QString& state : states) {
        block.setCode(0, state);
        block.endRow();
    }
    const DeliveryCounts counts = countStates(block, 0);
    QCOMPARE(counts.success, 3);
    QCOMPARE(counts.failure, 1);
    QCOMPARE(counts.undetermined, 2);
    QCOMPARE(counts.total(), 6);
    DeliveryCounts sum = counts;
    // += adds each counter field by field, so adding the counts to themselves doubles the total to
    // 12.
    sum += counts;
    QCOMPARE(sum.total(), 12);
}

void TestReportRules::exportMatchesTheExpectedFile_data()
{
    // format indexes the formats array built in the test: 0 is send log, 1 is monthly and 2 is
    // replies. The kinds are given as ints and turned back into CellKind before use.
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("expectedFile");
    const int text = int(CellKind::Text), code = int(CellKind::Code), time = int(CellKind::Time),
              number = int(CellKind::Number);
    // The expected files are read from resources through the ":/" prefix. The second row checks
    // empty text cells and a "0" code.
    QTest::newRow("send log") << 0 << QList<int>{time, text, text, code}
                              << QList<QStringList>{{"2026-03-14 08:00:05", "您好,周末八折【天虹】", "13800000001", "success"},
                                                    {"2026-03-14 00:00:00", "", "", "0"}}
                              << "data/sendlog_two_rows.txt";
    // The total row is ordinary text and numbers whose sums match the rows above: 10+5=15, 8+5=13,
    // 1 and 1.
    QTest::newRow("monthly") << 1 << QList<int>{text, text, number, number, number, number}
                             << QList<QStringList>{{"alice", "2026-03-01", "10", "8", "1", "1"},
                                                   {"alice", "2026-03-05", "5", "5", "0", "0"},
                                                   {"总计数:", "", "15", "13", "1", "1"}}
                             << "data/monthly_march.txt";
    QTest::newRow("replies") << 2 << QList<int>{text, text, time}
                             << QList<QStringList>{{"13800000001", "早", "2026-03-13 00:00:00"},
                                                   {"13800000002", "收到,谢谢", "2026-03-14 09:00:00"},
                                                   {"13800000002", "", "2026-03-13 12:00:00"}}
                             << "data/replies.txt";
}

// Each kind of cell exports as the grid shows it, in GBK with CR LF.
void TestReportRules::exportMatchesTheExpectedFile()
{
    QFETCH(int, format);
    QFETCH(QList<int>, kinds);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, expectedFile);
    const ExportFormat formats[] = {sendLogExportFormat(), monthlyExportFormat(), repliesExportFormat()};
    std::vector<CellKind> cellKinds;
    for (int kind : kinds)
        cellKinds.push_back(CellKind(kind));
    // The grid uses the same kinds as the block it receives, and the whole table arrives as a
    // single block.
    GridRows grid(cellKinds);
    grid.add(blockOf(cellKinds, rows));
    QTemporaryDir folder;
    QVERIFY(writeExport(formats[format], grid, folder.filePath("out.txt")));
    // The bytes are compared exactly, so the text encoding, the separators and the line endings
    // all have to match the expected file.
    QCOMPARE(readFile(folder.filePath("out.txt")), readFile(QStringLiteral(":/") + expectedFile));
}

// Blank rows (the monthly grid of a month without days) export as empty cells; no row at
// all leaves the header and the closing line.
void TestReportRules::exportOfBlankRowsWritesEmptyCells()
{
    QTemporaryDir folder;
    GridRows grid({CellKind::Text, CellKind::Time, CellKind::Number});
    // addBlank(1) adds one row with no values. The replies format writes its header, then three
    // empty cells each followed by "|", which gives "|||", and then an empty line closes the file.
    grid.addBlank(1);
    QVERIFY(writeExport(repliesExportFormat(), grid, folder.filePath("a.txt")));
    QCOMPARE(readFile(folder.filePath("a.txt")), QByteArray("\xca\xd6\xbb\xfa\xba\xc5\xc2\xeb|\xbb\xd8\xb8\xb4\xc4\xda\xc8\xdd|"
                                                           "\xbb\xd8\xb8\xb4\xca\xb1\xbc\xe4\r\n|||\r\n\r\n"));
    // Read from the output, the format is header then separator. With no rows only "h", its CR LF
    // and the closing CR LF remain.
    QVERIFY(writeExport({"h", "  "}, GridRows({CellKind::Text}), folder.filePath("b.txt")));
    QCOMPARE(readFile(folder.filePath("b.txt")), QByteArray("h\r\n\r\n"));
}

// Rows are written a block at a time, in arrival order across the grid's blocks, with
// progress after each write.
void TestReportRules::exportStreamsWithProgress()
{
    // There are 30000 rows of 100 characters, split into two blocks of 15000 so that the export
    // has to cross from one block to the next in order.
    const QString line = QString(100, QLatin1Char('r'));
    GridRows grid({CellKind::Text, CellKind::Number});
    QList<QStringList> first, second;
    for (int row = 0; row < 15000; ++row)
        first.append({line, QString::number(row)});
    for (int row = 15000; row < 30000; ++row)
        second.append({line, QString::number(row)});
    grid.add(blockOf(grid.kinds(), first));
    grid.add(blockOf(grid.kinds(), second));
    QTemporaryDir folder;
    QList<int> reported;
    // The callback receives the number of rows written so far.
    QVERIFY(writeExport({"h", ";"}, grid, folder.filePath("x.txt"), [&](int rows) { reported.append(rows); }));
    // Two blocks alone would give two reports, so requiring at least three means progress comes
    // more often than once per block.
    QVERIFY2(reported.size() >= 3, qPrintable(QString::number(reported.size())));
    QCOMPARE(reported.last(), 30000);
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QByteArray expected("h\r\n");
    for (int row = 0; row < 30000; ++row)
        expected += line.toLatin1() + ";" + QByteArray::number(row) + ";\r\n";
    QCOMPARE(readFile(folder.filePath("x.txt")), expected + "\r\n");
}

// A stop leaves the target as it was: an existing file keeps its bytes, a new one is not left behind.
void TestReportRules::stoppedExportLeavesTheFileAsItWas()
{
    GridRows grid({CellKind::Text});
    QList<QStringList> rows(30000, QStringList{QString(100, QLatin1Char('s'))});
    grid.add(blockOf(grid.kinds(), rows));
    QTemporaryDir folder;
    const QString existing = folder.filePath("old.txt");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("earlier export\r\n");
    file.close();
    // The stop flag is atomic and passed by pointer, so writeExport can read it while the callback
    // sets it.
    std::atomic<bool> stop = false;
    int writes = 0;
    // This sets stop to true on the first call only.
    auto stopAfterFirstWrite = [&](int) { stop = ++writes == 1; };
    // A stopped export returns false rather than throwing, after exactly one progress call.
    QVERIFY(!writeExport({"h", ";"}, grid, existing, stopAfterFirstWrite, &stop));
    QCOMPARE(writes, 1);
    QCOMPARE(readFile(existing), QByteArray("earlier export\r\n"));

    writes = 0;
    stop = false;
    QVERIFY(!writeExport({"h", ";"}, grid, folder.filePath("new.txt"), stopAfterFirstWrite, &stop));
    // Listing hidden files as well shows that the stopped export left no new file of any kind in
    // the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
}

void TestReportRules::fileNames()
{
    // The names take the form user-SendLog-yyyyMMdd-hhmmss.txt with fields padded by zeros, so
    // midnight gives 000000. In the user part, '.' and '/' become '_', so "../x/y" becomes
    // "___x_y".
    QCOMPARE(sendLogFileName("abc", QDateTime(QDate(2010, 5, 1), QTime(14, 3, 9))),
             QString("abc-SendLog-20100501-140309.txt"));
    QCOMPARE(sendLogFileName("abc", QDateTime(QDate(2010, 5, 1), QTime(0, 0, 0))),
             QString("abc-SendLog-20100501-000000.txt"));
    // The monthly and replies names use only the date.
    QCOMPARE(monthlyFileName("abc", QDate(2010, 5, 1)), QString("abc-count-20100501.txt"));
    QCOMPARE(repliesFileName("abc", QDate(2010, 5, 1)), QString("abc-mo-20100501.txt"));
    // A name from the server is never a path.
    QCOMPARE(sendLogFileName("../x/y", QDateTime(QDate(2010, 5, 1), QTime(14, 3, 9))),
             QString("___x_y-SendLog-20100501-140309.txt"));
}

void TestReportRules::exportAppendsAndCreatesTheFolder()
{
    QTemporaryDir folder;
    // exportFilePath joins the folder and the name, and it creates the "log" folder that does not
    // yet exist.
    const QString path = exportFilePath(folder.filePath("log"), "u-mo-20260314.txt");
    QCOMPARE(path, folder.filePath("log/u-mo-20260314.txt"));
    QVERIFY(writeExport({"first", ""}, GridRows({CellKind::Text}), path));
    QVERIFY(writeExport({"second", ""}, GridRows({CellKind::Text}), exportFilePath(folder.filePath("log"), "u-mo-20260314.txt")));
    // A second export to the same path appends after the first, and each export with no rows adds
    // its header and a closing empty line.
    QCOMPARE(readFile(path), QByteArray("first\r\n\r\nsecond\r\n\r\n"));
}

// A file that cannot be written reports an IoError and keeps what it held.
void TestReportRules::exportFailureLeavesTheFileAlone()
{
    const GridRows empty({CellKind::Text});
    QTemporaryDir folder;
    QFile blocker(folder.filePath("log"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    // A plain file that sits where the folder should be makes exportFilePath throw IoError, and
    // the file's content stays as it was.
    QVERIFY_THROWS_EXCEPTION(IoError, exportFilePath(folder.filePath("log"), "u.txt"));
    QCOMPARE(readFile(folder.filePath("log")), QByteArray("not a folder"));

    QTemporaryDir other;
    // Here the path step succeeds because "log" is a real folder, and it is writeExport that
    // throws when the target is a folder.
    QVERIFY(QDir(other.path()).mkpath("log/u.txt")); // a folder where the file should be
    QVERIFY_THROWS_EXCEPTION(IoError, writeExport({"x", ""}, empty, exportFilePath(other.filePath("log"), "u.txt")));

    QTemporaryDir full; // a file that opens but takes no byte
    QVERIFY(QDir(full.path()).mkpath("log"));
    // The link points at the Linux device /dev/full, where opening succeeds but every write fails
    // for lack of space. The IoError therefore has to come from writing or flushing, not from
    // opening.
    QVERIFY(QFile::link("/dev/full", full.filePath("log/u.txt")));
    QVERIFY_THROWS_EXCEPTION(IoError, writeExport({"x", ""}, empty, exportFilePath(full.filePath("log"), "u.txt")));
}

QTEST_GUILESS_MAIN(TestReportRules)
#include "tst_reportrules.moc"
