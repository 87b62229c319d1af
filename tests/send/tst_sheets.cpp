// Spreadsheet number files: CSV text split into rows, and .xlsx workbooks (written here
// with libxlsxwriter, as a spreadsheet program would) read row by row.
#include "CsvParser.h"
#include "DbError.h"
#include "XlsxReader.h"

#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

using namespace tavrino;
using namespace tavrino::send;

namespace {

// Rows written as "a|b/c|d": cells joined by '|', rows by '/'.
QString joined(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(row.join(QLatin1Char('|')));
    return lines.join(QLatin1Char('/'));
}

QList<QStringList> parsed(const QString& text, QChar delimiter, qsizetype chunk)
{
    CsvParser parser(delimiter);
    for (qsizetype at = 0; at < text.size(); at += chunk)
        parser.feed(QStringView(text).mid(at, chunk));
    parser.finish();
    return parser.rows();
}

QList<QStringList> readAll(SheetReader& sheet)
{
    QList<QStringList> rows;
    QStringList row;
    while (sheet.next(row))
        rows.append(row);
    return rows;
}

} // namespace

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

private:
    QTemporaryDir m_dir;
};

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

void TestSheets::xlsxRows_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("inline strings") << true;
}

void TestSheets::xlsxRows()
{
    QFETCH(bool, constantMemory);
    const QString path = m_dir.filePath(QStringLiteral("名单-%1.xlsx").arg(constantMemory));
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(path.toUtf8().constData(), &options);
    workbook_add_worksheet(workbook, "客户");
    lxw_worksheet* sheet = workbook_get_worksheet_by_name(workbook, "客户");
    worksheet_write_string(sheet, 0, 0, "手机号", nullptr);
    worksheet_write_string(sheet, 0, 1, "姓名", nullptr);
    worksheet_write_number(sheet, 1, 0, 13800138000.0, nullptr);
    worksheet_write_string(sheet, 1, 1, "王先生", nullptr);
    worksheet_write_string(sheet, 2, 0, "13900139000", nullptr);
    worksheet_write_string(sheet, 2, 2, "跳过一列", nullptr);
    worksheet_write_number(sheet, 4, 1, 1.5, nullptr); // row 4 stays empty
    worksheet_write_string(sheet, 5, 0, "王先生", nullptr); // a repeated shared string
    QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);

    const std::unique_ptr<SheetReader> reader = openXlsx(path);
    QCOMPARE(joined(readAll(*reader)), QStringLiteral("手机号|姓名/13800138000|王先生/13900139000||跳过一列/|1.5/王先生"));
    QVERIFY(reader->bytesTotal() > 0);
    QCOMPARE(reader->bytesRead(), reader->bytesTotal());
}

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
    const QString path = m_dir.filePath(QStringLiteral("%1.xlsx").arg(QTest::currentDataTag()));
    if (content != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    try {
        openXlsx(path);
        QFAIL("the file was read as a workbook");
    } catch (const IoError& error) {
        QVERIFY2(error.text().startsWith(message), qPrintable(error.text()));
    }
}

QTEST_GUILESS_MAIN(TestSheets)
#include "tst_sheets.moc"
