// Spreadsheet number files: CSV text split into rows, and .xlsx workbooks (written here
// with libxlsxwriter, as a spreadsheet program would) read row by row.
#include "CsvParser.h"
#include "DbError.h"
#include "Gbk.h"
#include "NumberFile.h"
#include "SheetImport.h"
#include "XlsxReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

using namespace tavrino;
using namespace tavrino::send;

namespace {

// Rows written as "a|b/c|d": cells joined by '|', rows by '/'.
QString joined(const QList<QStringList>& rows)
{
    // Each row becomes its cells joined by '|', and the rows are then joined by '/', so {a,b} and
    // {c,d} give "a|b/c|d". An empty list gives an empty string, which is what the empty-file
    // cases expect.
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(row.join(QLatin1Char('|')));
    return lines.join(QLatin1Char('/'));
}

// The text goes to the parser in pieces of `chunk` characters, and the last piece may be shorter.
// `chunk` must be above zero, or the loop never ends. finish() comes after the last feed, because
// several cases end without a line break and still expect their last row, as in "a,b\nc,d" giving
// "a|b/c|d".
QList<QStringList> parsed(const QString& text, QChar delimiter, qsizetype chunk)
{
    CsvParser parser(delimiter);
    for (qsizetype at = 0; at < text.size(); at += chunk)
        parser.feed(QStringView(text).mid(at, chunk));
    parser.finish();
    return parser.rows();
}

// The loop pulls rows until next() reports the end. One QStringList is reused for every call, and
// each append stores a copy of its contents at that moment.
QList<QStringList> readAll(SheetReader& sheet)
{
    QList<QStringList> rows;
    QStringList row;
    while (sheet.next(row))
        rows.append(row);
    return rows;
}

} // namespace

// QtTest runs the slots in declaration order, and each _data slot supplies the rows for the slot
// of the same name. m_dir is the one temporary folder for every test. Files in it are named after
// the data tag or test, so cases do not overwrite each other.
class TestSheets : public QObject
{
    Q_OBJECT

private slots:
    void csvRows_data();
    void csvRows();
    void delimiterGuess_data();
    void delimiterGuess();
    void cellReferences_data();
    void cellReferences();
    void numericCells_data();
    void numericCells();
    void xlsxRows_data();
    void xlsxRows();
    void notAWorkbookIsRefused_data();
    void notAWorkbookIsRefused();
    void fileKinds_data();
    void fileKinds();
    void csvFiles_data();
    void csvFiles();
    void guesses_data();
    void guesses();
    void sheetLists_data();
    void sheetLists();
    void sheetListLimitAndStop();

private:
    QTemporaryDir m_dir;
};

// "rows" holds the expected rows in the joined() form. A row of only empty fields such as ",," is
// dropped, but an empty field inside a row is kept, so ",b," still gives "|b|". An unterminated
// quote takes everything up to the end of the text as one cell, line break included.
void TestSheets::csvRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QString>("rows");
    const QChar comma(','), semicolon(';'), tab('\t');
    QTest::newRow("plain, CR LF") << "号码,姓名\r\n13800138000,王先生\r\n" << comma << "号码|姓名/13800138000|王先生";
    QTest::newRow("LF, no final break") << "a,b\nc,d" << comma << "a|b/c|d";
    QTest::newRow("lone CR") << "a,b\rc,d\r" << comma << "a|b/c|d";
    QTest::newRow("quoted delimiter and quote") << "\"a,b\",\"say \"\"hi\"\"\"\n" << comma << "a,b|say \"hi\"";
    QTest::newRow("line break inside quotes") << "\"first\r\nsecond\",x\r\n" << comma << "first\r\nsecond|x";
    QTest::newRow("empty lines and empty rows skipped") << "\n\na,b\n,,\n\nc\n" << comma << "a|b/c";
    QTest::newRow("empty fields kept") << "a,,c\n,b,\n" << comma << "a||c/|b|";
    QTest::newRow("semicolon") << "a;b,c\n" << semicolon << "a|b,c";
    QTest::newRow("tab") << "a\tb\n" << tab << "a|b";
    QTest::newRow("quote inside an unquoted field") << "ab\"c,d\n" << comma << "ab\"c|d";
    QTest::newRow("unterminated quote ends with the text") << "\"abc,d\n" << comma << "abc,d\n";
}

void TestSheets::csvRows()
{
    QFETCH(QString, text);
    QFETCH(QChar, delimiter);
    // Chunk boundaries anywhere, CR LF pairs and doubled quotes split included, change nothing.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(3), text.size()})
        QTEST(joined(parsed(text, delimiter, chunk)), "rows");
}

// The comma case expects a comma even though its second line holds more semicolons. So the guess
// must not simply count every delimiter over the whole text. A text with no delimiter at all
// expects the comma.
void TestSheets::delimiterGuess_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("delimiter");
    QTest::newRow("comma") << "a,b,c\nd;e;f;g;h" << QChar(',');
    QTest::newRow("semicolon") << "a;b;c,d\n" << QChar(';');
    QTest::newRow("tab") << "a\tb\tc" << QChar('\t');
    QTest::newRow("quoted commas do not count") << "\"a,b,c\";d\n" << QChar(';');
    QTest::newRow("one column") << "13800138000\n" << QChar(',');
}

void TestSheets::delimiterGuess()
{
    QFETCH(QString, text);
    QTEST(guessDelimiter(text), "delimiter");
}

// Letters count in base 26 with A as 1, case ignored, minus one for a zero-based column. AA is
// 1*26+1-1 = 26, and XFD is 24*676+6*26+4-1 = 16383. A reference without letters gives -1.
void TestSheets::cellReferences_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("column");
    QTest::newRow("A1") << "A1" << 0;
    QTest::newRow("Z9") << "Z9" << 25;
    QTest::newRow("AA10") << "AA10" << 26;
    QTest::newRow("lower case") << "ab3" << 27;
    QTest::newRow("XFD1, the last") << "XFD1" << 16383;
    QTest::newRow("no letters") << "12" << -1;
}

void TestSheets::cellReferences()
{
    QFETCH(QString, reference);
    QTEST(columnOfReference(reference), "column");
}

// A cell stored in exponent form must come back as whole digits, so "1.3800138E10" gives
// "13800138000". The 20-digit value has more digits than a double holds exactly, so it must come
// back exactly as stored. Text that is not a number passes through unchanged.
void TestSheets::numericCells_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole number") << "13800138000" << "13800138000";
    QTest::newRow("exponent form") << "1.3800138E10" << "13800138000";
    QTest::newRow("fraction") << "1.5" << "1.5";
    QTest::newRow("long digits kept as stored") << "12345678901234567890" << "12345678901234567890";
    QTest::newRow("not a number") << "abc" << "abc";
}

void TestSheets::numericCells()
{
    QFETCH(QString, stored);
    QTEST(numericCellText(stored), "text");
}

// In libxlsxwriter's constant_memory mode, strings are written inline in the sheet rather than in
// a shared string table. The two rows therefore exercise both ways a workbook can store text.
void TestSheets::xlsxRows_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("inline strings") << true;
}

void TestSheets::xlsxRows()
{
    QFETCH(bool, constantMemory);
    // Each data row writes its own file, so the two workbooks do not replace each other.
    const QString path = m_dir.filePath(QStringLiteral("名单-%1.xlsx").arg(constantMemory));
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    workbook_add_worksheet(workbook, "客户");
    lxw_worksheet* sheet = workbook_get_worksheet_by_name(workbook, "客户");
    // Cells are written in row order. constant_memory mode needs this, because it flushes a row
    // once a later row is started.
    worksheet_write_string(sheet, 0, 0, "手机号", nullptr);
    worksheet_write_string(sheet, 0, 1, "姓名", nullptr);
    // A phone number stored as a number must be read back as "13800138000", with no fraction or
    // exponent.
    worksheet_write_number(sheet, 1, 0, 13800138000.0, nullptr);
    worksheet_write_string(sheet, 1, 1, "王先生", nullptr);
    worksheet_write_string(sheet, 2, 0, "13900139000", nullptr);
    // Column 1 of this row is left empty, so the reader must give an empty cell between the two,
    // as in "13900139000||跳过一列".
    worksheet_write_string(sheet, 2, 2, "跳过一列", nullptr);
    worksheet_write_number(sheet, 4, 1, 1.5, nullptr); // row 4 stays empty
    worksheet_write_string(sheet, 5, 0, "王先生", nullptr); // a repeated shared string
    // The file only exists on disk once workbook_close() has written it, so the close must succeed
    // before any reading.
    QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);

    const std::unique_ptr<SheetReader> reader = openXlsx(path);
    QList<QStringList> rows;
    QList<qint64> rowNumbers;
    for (QStringList row; reader->next(row);) {
        rows.append(row);
        // rowNumber() is the one-based sheet row of the row just returned. Zero-based rows 0, 1,
        // 2, 4 and 5 give 1, 2, 3, 5 and 6, so the empty row shows only as a gap.
        rowNumbers.append(reader->rowNumber());
    }
    QCOMPARE(joined(rows), QStringLiteral("手机号|姓名/13800138000|王先生/13900139000||跳过一列/|1.5/王先生"));
    QCOMPARE(rowNumbers, QList<qint64>({1, 2, 3, 5, 6}));
    // Once the last row has been read, the byte count must have reached the file size, so progress
    // ends at completion.
    QVERIFY(reader->bytesTotal() > 0);
    QCOMPARE(reader->bytesRead(), reader->bytesTotal());
}

// The "-" content marks the case where no file is written at all. The "no such file" message is
// checked only as a prefix, because more text follows it.
void TestSheets::notAWorkbookIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString notAWorkbook = QStringLiteral("文件不是有效的Excel工作簿(.xlsx),无法读取号码");
    QTest::newRow("a text file named .xlsx") << QByteArray("13800138000\r\n") << notAWorkbook;
    QTest::newRow("an empty file") << QByteArray() << notAWorkbook;
    // A zip holding no workbook: the end-of-archive record of an empty archive.
    QTest::newRow("a zip without a workbook") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << notAWorkbook;
    QTest::newRow("no such file") << QByteArray("-") << QStringLiteral("无法打开文件:");
}

void TestSheets::notAWorkbookIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The QFile is scoped inside the if block, so it is closed and its bytes are on disk before
    // openXlsx() opens the path.
    const QString path = m_dir.filePath(QStringLiteral("%1.xlsx").arg(QTest::currentDataTag()));
    if (content != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // openXlsx() must throw IoError. Returning normally reaches QFAIL.
    try {
        openXlsx(path);
        QFAIL("the file was read as a workbook");
    } catch (const IoError& error) {
        QVERIFY2(error.text().startsWith(message), qPrintable(error.text()));
    }
}

// The extension is matched without regard to case. Only the suffix counts: "/a/csv" has no
// extension and is Text, and .xls falls to Text as well.
void TestSheets::fileKinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("csv") << "/a/名单.csv" << int(ListFileKind::Csv);
    QTest::newRow("CSV in capitals") << "C:/a/B.CSV" << int(ListFileKind::Csv);
    QTest::newRow("xlsx") << "b.xlsx" << int(ListFileKind::Xlsx);
    QTest::newRow("xls is no workbook we read") << "b.xls" << int(ListFileKind::Text);
    QTest::newRow("txt") << "b.txt" << int(ListFileKind::Text);
    QTest::newRow("no extension") << "/a/csv" << int(ListFileKind::Text);
}

void TestSheets::fileKinds()
{
    QFETCH(QString, path);
    QTEST(int(listFileKind(path)), "kind");
}

// CSV files as spreadsheet programs save them, read through openSheet.
void TestSheets::csvFiles_data()
{
    // Every case except the empty file expects the same two rows. So the BOM, GBK without any
    // marker, semicolons, tabs and quotes must all be recognised by openSheet itself.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("rows");
    const QString rows = QStringLiteral("号码|姓名/13800138000|王先生");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("号码,姓名\r\n13800138000,王先生\r\n").toUtf8()
                                    << rows;
    QTest::newRow("UTF-8") << QStringLiteral("号码,姓名\n13800138000,王先生").toUtf8() << rows;
    QTest::newRow("GBK, semicolons") << gbk::encode(QStringLiteral("号码;姓名\r\n13800138000;王先生\r\n")) << rows;
    QTest::newRow("tabs, quoted") << QStringLiteral("\"号码\"\t\"姓名\"\n13800138000\t\"王先生\"\n").toUtf8() << rows;
    QTest::newRow("empty file") << QByteArray() << QString();
}

void TestSheets::csvFiles()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("%1.csv").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // close() flushes the written bytes before openSheet() reads the same path.
    file.close();
    const std::unique_ptr<SheetReader> reader = openSheet(path);
    QTEST(joined(readAll(*reader)), "rows");
    // This also holds for the empty file, where both counts are 0.
    QCOMPARE(reader->bytesRead(), reader->bytesTotal());
}

// Each sheet is written in the joined() form. "column" is the expected number column, and "header"
// says whether the first row is expected to be a header. A sheet with no mobile numbers expects
// column 0 and no header. The landline case expects a header over column 0, even though most of
// that column is not mobile numbers.
void TestSheets::guesses_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("header");
    QTest::newRow("numbers only") << "13800138000/13900139000" << 0 << false;
    QTest::newRow("names first, a header") << "姓名|手机/王先生|13800138000/李女士|139-0013-9000" << 1 << true;
    QTest::newRow("a number-like id column before the mobiles")
        << "编号|电话/1001|+86 13800138000/1002|13900139000" << 1 << true;
    QTest::newRow("a few bad cells still win the column")
        << "a|13800138000/b|无/c|13900139000" << 1 << false;
    QTest::newRow("no mobile anywhere: first column, no header") << "姓名|积分/王|100" << 0 << false;
    QTest::newRow("one row") << "13800138000|王" << 0 << false;
    QTest::newRow("a header over a column of landlines") << "号码/0760-88886666/13800138000/020-1234" << 0 << true;
}

// The column is guessed first, because guessHeaderRow() judges the first row only in that chosen
// column.
void TestSheets::guesses()
{
    QFETCH(QString, rows);
    QList<QStringList> sheet;
    for (const QString& row : rows.split(QLatin1Char('/')))
        sheet.append(row.split(QLatin1Char('|')));
    const int column = guessNumberColumn(sheet);
    QTEST(column, "column");
    QTEST(guessHeaderRow(sheet, column), "header");
}

// The whole sheet read with a choice: the list holds the chosen column one per line, the
// rows keep every cell, rows without a number are left out and counted.
void TestSheets::sheetLists_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("headers");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("lastRow");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("rowNumbers"); // of the rows kept, in the file
    // " 13800138000 " appears trimmed in the list but untrimmed in the last row. "李,,5" has no
    // number, so it is left out and skipped is 1. The kept rows are file rows 2 and 4 because the
    // header is row 1. lastRow reads four cells, and the fourth lies past the three in the row, so
    // it comes back empty.
    QTest::newRow("header, second column")
        << "姓名,手机,积分\n王, 13800138000 ,100\n李,,5\n赵,13900139000,7\n" << 1 << true << "姓名|手机|积分"
        << "13800138000\n13900139000\n" << "赵|13900139000|7|" << 1 << "2,4";
    QTest::newRow("no header") << "13800138000\n13900139000,x\n" << 0 << false << ""
                               << "13800138000\n13900139000\n" << "13900139000|x||" << 0 << "1,2";
    QTest::newRow("line break inside a quoted number cell")
        << "\"138001\n38000\",a\n" << 0 << false << "" << "138001 38000\n" << "138001\n38000|a||" << 0 << "1";
    QTest::newRow("unit separator in a cell kept as a blank") << "13800138000,a\x1F" "b\n" << 0 << false << ""
                                                              << "13800138000\n" << "13800138000|a b||" << 0 << "1";
    // Empty lines and the ",," row advance the row number but do not count as skipped. The quoted
    // line break does not start a new row, so the two numbers sit on rows 5 and 6.
    QTest::newRow("empty lines and a quoted line break counted as a spreadsheet shows them")
        << "\r\n手机,备注\r\n\r\n,,\r\n13800138000,\"a\r\nb\"\r\n13900139000,c" << 0 << true << "手机|备注"
        << "13800138000\n13900139000\n" << "13900139000|c||" << 0 << "5,6";
}

void TestSheets::sheetLists()
{
    QFETCH(QString, csv);
    QFETCH(int, column);
    QFETCH(bool, header);
    QFETCH(int, skipped);
    const QString path = m_dir.filePath(QStringLiteral("list-%1.csv").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(csv.toUtf8());
    file.close();
    WorkProgress progress;
    // The limit of 100 is far above these lists, so none of them can be refused for size.
    const std::optional<SheetList> list = readSheetList(*openSheet(path), {column, header}, progress, 100);
    QVERIFY(list);
    QTEST(list->headers.join(QLatin1Char('|')), "headers");
    QTEST(list->listText, "list");
    // Each kept row adds exactly one line to listText, so the row count equals the number of '\n'.
    QCOMPARE(list->rows.rowCount(), list->listText.count(QLatin1Char('\n')));
    const qsizetype last = list->rows.rowCount() - 1;
    QStringList cells;
    for (int i = 0; i < 4; ++i)
        cells.append(list->rows.cell(last, i));
    QTEST(cells.join(QLatin1Char('|')), "lastRow");
    QCOMPARE(list->skippedRows, skipped);
    QStringList rowNumbers;
    for (const qint64 number : list->rowNumbers)
        rowNumbers.append(QString::number(number));
    QTEST(rowNumbers.join(QLatin1Char(',')), "rowNumbers");
    // After a full read, progress stands at 1000 permille.
    QCOMPARE(progress.permille.load(), 1000);
}

// The five numbers are 13800138000 to 13800138004, one per line.
void TestSheets::sheetListLimitAndStop()
{
    const QString path = m_dir.filePath(QStringLiteral("limit.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5; ++i)
        file.write(QByteArray::number(13800138000LL + i) + "\n");
    file.close();
    WorkProgress progress;
    // Each read opens the file again, because a reader is used up once it has been read to the
    // end.
    QVERIFY(readSheetList(*openSheet(path), {}, progress, 5));
    try {
        // With a limit of 4, the five-number list must throw NumberFileRefused instead of
        // returning.
        readSheetList(*openSheet(path), {}, progress, 4);
        QFAIL("a list over the limit was read");
    } catch (const NumberFileRefused& refused) {
        QVERIFY2(refused.text().contains(QStringLiteral("超过4个")), qPrintable(refused.text()));
    }
    // With stop set before the read, readSheetList() returns an empty optional rather than a list
    // or an exception.
    progress.stop = true;
    QVERIFY(!readSheetList(*openSheet(path), {}, progress, 5));
}

QTEST_GUILESS_MAIN(TestSheets)
#include "tst_sheets.moc"
