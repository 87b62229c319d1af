// The report rules without windows: statement texts, keys, default ranges, delivery
// states, the grid model and the export formats and files.
#include "DbError.h"
#include "DeliveryState.h"
#include "GridModel.h"
#include "ReportExport.h"
#include "ReportStatements.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrino;
using namespace tavrino::reports;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void fillGrid(GridModel& grid, const QList<QStringList>& rows)
{
    grid.resetRows(int(rows.size()));
    for (const QStringList& row : rows)
        grid.fillRow(row);
}

} // namespace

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

    void gridKeepsRowsAndRepeats();
    void gridAnnouncesFilledRowsOnFlush();
    void gridRepeatingColumnWithManyValues();

    void exportMatchesTheExpectedFile_data();
    void exportMatchesTheExpectedFile();
    void exportOfUnfilledRowsWritesEmptyCells();
    void exportReportsProgressByBlocks();
    void fileNames();
    void appendExportAppendsAndCreatesTheFolder();
    void appendExportFailureLeavesTheFileAlone();
};

void TestReportRules::statements_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    const QString sendLog = "select a.mobile as mobile1,a.seq_id as seqid1,a.msg as msg1,b.recv_time as sendtime1,"
                            "a.w_time as sendtime2,b.sms_stat as stat from t_hassend_log a left join t_0760_report b "
                            "on(a.seq_id=b.seq_id and a.mobile=b.mobile_no) where a.username='alice'";
    QTest::newRow("send log, no filter")
        << sendLogStatement({"alice", "2026-03-14 00:00:00", "2026-03-15 00:00:00", "", ""})
        << sendLog + " and a.w_time>='2026-03-14 00:00:00' and a.w_time<='2026-03-15 00:00:00' order by newid()";
    QTest::newRow("send log, both filters")
        << sendLogStatement({"alice", "a", "b", "周末八折", "138"})
        << sendLog + " and a.w_time>='a' and a.w_time<='b' and a.msg='周末八折' and a.mobile='138' order by newid()";
    QTest::newRow("send log, a blank is a filter, quotes doubled")
        << sendLogStatement({"o'neil", " x", "y ", "it's", " "})
        << QString(sendLog).replace("'alice'", "'o''neil'")
               + " and a.w_time>=' x' and a.w_time<='y ' and a.msg='it''s' and a.mobile=' ' order by newid()";

    QTest::newRow("month days")
        << monthDaysStatement("alice", "2026-03")
        << "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
           "where username='alice' and count_date like '%2026-03%'order by count_date";
    QTest::newRow("month days, empty key")
        << monthDaysStatement("alice", "")
        << "select username,count_date,count_zendu,count_suc,count_fail,count_unknown from t_send_count "
           "where username='alice' and count_date like '%%'order by count_date";
    QTest::newRow("month total")
        << monthTotalStatement("a'b", "20'0")
        << "select sum(count_zendu) as kk,sum(count_suc) as kk_suc,sum(count_fail) as kk_fail,"
           "sum(count_unknown) as kk_unknown  from t_send_count where username='a''b' and count_date like '%20''0%'";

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

    QTest::newRow("replies: start day whole, end day whole")
        << repliesStatement("alice", QDate(2026, 3, 13), QDate(2026, 3, 14))
        << "select * from recvsms where caller in(select mobile from t_hassend_log where username='alice') "
           "and rectime>='2026-03-13'and rectime<'2026-03-15' order by id";
    QTest::newRow("replies: end of year")
        << repliesStatement("alice", QDate(2026, 12, 31), QDate(2026, 12, 31))
        << "select * from recvsms where caller in(select mobile from t_hassend_log where username='alice') "
           "and rectime>='2026-12-31'and rectime<'2027-01-01' order by id";

    QTest::newRow("attribution")
        << attributionStatement("138'123")
        << "select * from mobileno..t_mobileseg_china where mobile_no='138''123'";
}

void TestReportRules::statements()
{
    QFETCH(QString, built);
    QTEST(built, "expected");
}

void TestReportRules::firstSevenBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("number") << "13812345678" << "1381234";
    QTest::newRow("segment alone") << "1381234" << "1381234";
    QTest::newRow("shorter whole") << "138" << "138";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("leading blank kept") << " 13812345678" << " 138123";
    QTest::newRow("month entry") << "2010-05月份统计" << "2010-05";
    QTest::newRow("double-byte characters count two") << "统计2010" << "统计201";
    QTest::newRow("a character cut at the seventh byte is dropped") << "2010-0统计" << "2010-0";
    QTest::newRow("a character ending at the seventh byte stays") << "20100统计" << "20100统";
}

void TestReportRules::firstSevenBytes()
{
    QFETCH(QString, text);
    QTEST(reports::firstSevenBytes(text), "key");
}

void TestReportRules::defaultSendLogRange()
{
    const TextRange range = reports::defaultSendLogRange(QDate(2010, 5, 1));
    QCOMPARE(range.start, QString("2010-05-01 00:00:00"));
    QCOMPARE(range.end, QString("2010-05-02 00:00:00"));
    QCOMPARE(reports::defaultSendLogRange(QDate(2026, 12, 31)).end, QString("2027-01-01 00:00:00"));
}

void TestReportRules::monthEntries_data()
{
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
    const QString shown = shownState(hasReport ? std::optional<QString>(reportState) : std::nullopt);
    QTEST(shown, "shown");
    QCOMPARE(int(deliveryCounter(shown)), counter);

    DeliveryCounts counts;
    counts.add(shown);
    counts.add(QStringLiteral("success"));
    QCOMPARE(counts.total(), counter == int(DeliveryCounter::None) ? 1 : 2);
    QCOMPARE(counts.success, 1 + (counter == int(DeliveryCounter::Success)));
    QCOMPARE(counts.failure, qint64(counter == int(DeliveryCounter::Failure)));
    QCOMPARE(counts.undetermined, qint64(counter == int(DeliveryCounter::Undetermined)));
}

void TestReportRules::gridKeepsRowsAndRepeats()
{
    GridModel grid({"a", "b", "c"}, {1});
    fillGrid(grid, {{"x1", "same", "1"}, {"x2", "other", ""}, {"x3", "same"}, {"", "", "z"}});
    const QList<QStringList> expected = {{"x1", "same", "1"}, {"x2", "other", ""}, {"x3", "same", ""}, {"", "", "z"}};
    QCOMPARE(grid.rowCount(), 4);
    QCOMPARE(grid.columnCount(), 3);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(grid.cell(row, column).toString(), expected[row][column]);
            QCOMPARE(grid.index(row, column).data().toString(), expected[row][column]);
        }
    }
    QCOMPARE(grid.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("b"));

    grid.resetRows(2);
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.filledRows(), 0);
    QCOMPARE(grid.cell(0, 1).toString(), QString());
    grid.fillRow({"y", "new"});
    QCOMPARE(grid.cell(0, 1).toString(), QString("new"));
    QCOMPARE(grid.cell(1, 0).toString(), QString());
}

void TestReportRules::gridAnnouncesFilledRowsOnFlush()
{
    GridModel grid({"a"});
    grid.resetRows(3);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    grid.fillRow({"1"});
    grid.fillRow({"2"});
    QCOMPARE(changed.size(), 0);
    grid.flush();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 0);
    QCOMPARE(changed[0][1].toModelIndex().row(), 1);
    grid.flush();
    QCOMPARE(changed.size(), 1);
    grid.fillRow({"3"});
    grid.flush();
    QCOMPARE(changed[1][0].toModelIndex().row(), 2);
}

// More distinct values than the few compared first, in an order that revisits old ones.
void TestReportRules::gridRepeatingColumnWithManyValues()
{
    GridModel grid({"v", "w"}, {0, 1});
    QStringList expected;
    grid.resetRows(400);
    for (int row = 0; row < 400; ++row) {
        const QString value = QString("value %1").arg((row * 7919) % 23);
        expected.append(value);
        grid.fillRow({value, QString::number(row % 3)});
    }
    for (int row = 0; row < 400; ++row) {
        QCOMPARE(grid.cell(row, 0).toString(), expected[row]);
        QCOMPARE(grid.cell(row, 1).toString(), QString::number(row % 3));
    }
}

void TestReportRules::exportMatchesTheExpectedFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("send log") << 0
                              << QList<QStringList>{{"2026-03-14 08:00:05", "您好,周末八折【天虹】", "13800000001", "success"},
                                                    {"2026-03-14 00:00:00", "", "", "0"}}
                              << "data/sendlog_two_rows.txt";
    QTest::newRow("monthly") << 1
                             << QList<QStringList>{{"alice", "2026-03-01", "10", "8", "1", "1"},
                                                   {"alice", "2026-03-05", "5", "5", "0", "0"},
                                                   {"总计数:", "", "15", "13", "1", "1"}}
                             << "data/monthly_march.txt";
    QTest::newRow("replies") << 2
                             << QList<QStringList>{{"13800000001", "早", "2026-03-13 00:00:00"},
                                                   {"13800000002", "收到,谢谢", "2026-03-14 09:00:00"},
                                                   {"13800000002", "", "2026-03-13 12:00:00"}}
                             << "data/replies.txt";
}

void TestReportRules::exportMatchesTheExpectedFile()
{
    QFETCH(int, format);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, expectedFile);
    const ExportFormat formats[] = {sendLogExportFormat(), monthlyExportFormat(), repliesExportFormat()};
    GridModel grid(QStringList(rows[0].size(), QString("t")));
    fillGrid(grid, rows);
    QCOMPARE(exportBytes(formats[format], grid), readFile(QFINDTESTDATA(expectedFile)));
}

// A grid sized but not filled (the monthly grid of a month without days) exports empty cells.
void TestReportRules::exportOfUnfilledRowsWritesEmptyCells()
{
    GridModel grid({"a", "b", "c"});
    grid.resetRows(1);
    QCOMPARE(exportBytes(repliesExportFormat(), grid), QByteArray("\xca\xd6\xbb\xfa\xba\xc5\xc2\xeb|\xbb\xd8\xb8\xb4\xc4\xda\xc8\xdd|"
                                                                    "\xbb\xd8\xb8\xb4\xca\xb1\xbc\xe4\r\n|||\r\n\r\n"));
    grid.resetRows(0);
    QCOMPARE(exportBytes({"h", "  "}, grid), QByteArray("h\r\n\r\n"));
}

void TestReportRules::exportReportsProgressByBlocks()
{
    GridModel grid({"a"});
    fillGrid(grid, QList<QStringList>(10000, QStringList{"r"}));
    QList<int> reported;
    const QByteArray bytes = exportBytes({"h", ";"}, grid, [&](int rows) { reported.append(rows); });
    QCOMPARE(reported.size() >= 2, true);
    QCOMPARE(reported.last(), 10000);
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QCOMPARE(bytes, QByteArray("h\r\n") + QByteArray("r;\r\n").repeated(10000) + QByteArray("\r\n"));
}

void TestReportRules::fileNames()
{
    QCOMPARE(sendLogFileName("abc", QDateTime(QDate(2010, 5, 1), QTime(14, 3, 9))),
             QString("abc-SendLog-20100501-140309.txt"));
    QCOMPARE(sendLogFileName("abc", QDateTime(QDate(2010, 5, 1), QTime(0, 0, 0))),
             QString("abc-SendLog-20100501-000000.txt"));
    QCOMPARE(monthlyFileName("abc", QDate(2010, 5, 1)), QString("abc-count-20100501.txt"));
    QCOMPARE(repliesFileName("abc", QDate(2010, 5, 1)), QString("abc-mo-20100501.txt"));
    // A name from the server is never a path.
    QCOMPARE(sendLogFileName("../x/y", QDateTime(QDate(2010, 5, 1), QTime(14, 3, 9))),
             QString("___x_y-SendLog-20100501-140309.txt"));
}

void TestReportRules::appendExportAppendsAndCreatesTheFolder()
{
    QTemporaryDir folder;
    const QString path = appendExport(folder.filePath("log"), "u-mo-20260314.txt", "first\r\n");
    QCOMPARE(path, QDir::toNativeSeparators(folder.filePath("log/u-mo-20260314.txt")));
    appendExport(folder.filePath("log"), "u-mo-20260314.txt", "second\r\n");
    QCOMPARE(readFile(path), QByteArray("first\r\nsecond\r\n"));
}

// A file that cannot be written reports an IoError and keeps what it held.
void TestReportRules::appendExportFailureLeavesTheFileAlone()
{
    QTemporaryDir folder;
    QFile blocker(folder.filePath("log"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    QVERIFY_THROWS_EXCEPTION(IoError, appendExport(folder.filePath("log"), "u.txt", "x"));
    QCOMPARE(readFile(folder.filePath("log")), QByteArray("not a folder"));

    QTemporaryDir other;
    QVERIFY(QDir(other.path()).mkpath("log/u.txt")); // a folder where the file should be
    QVERIFY_THROWS_EXCEPTION(IoError, appendExport(other.filePath("log"), "u.txt", "x"));

    QTemporaryDir full; // a file that opens but takes no byte
    QVERIFY(QDir(full.path()).mkpath("log"));
    QVERIFY(QFile::link("/dev/full", full.filePath("log/u.txt")));
    QVERIFY_THROWS_EXCEPTION(IoError, appendExport(full.filePath("log"), "u.txt", "x"));
}

QTEST_GUILESS_MAIN(TestReportRules)
#include "tst_reportrules.moc"
