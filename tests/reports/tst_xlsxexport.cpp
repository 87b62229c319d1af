// Excel exports: what a workbook holds, read back from its sheet XML (cell types, date
// cells, the frozen bold header, the widths, sheets that continue a full one), and that a
// stopped or failed export leaves no file behind.
#include "CivilTime.h"
#include "DbError.h"
#include "GridModel.h"
#include "SheetXml.h"
#include "XlsxExport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrino;
using namespace tavrino::reports;
using namespace tavrino::test;

namespace {

const XlsxExportFormat kFormat{"test", "回复",
                               {{"手机号码", XlsxColumn::Text, 14},
                                {"次数", XlsxColumn::Number, 8},
                                {"时间", XlsxColumn::Time, 20},
                                {"日期", XlsxColumn::Date, 12}}};

// Grid rows of four columns: all text (typed = false), or with a number and a time column
// as the listings fill them.
GridRows gridOf(const QList<QStringList>& rows, bool typed = false)
{
    GridModel model(QList<GridModel::Column>{{"a", CellKind::Text},
                                             {"b", typed ? CellKind::Number : CellKind::Text},
                                             {"c", typed ? CellKind::Time : CellKind::Text},
                                             {"d", CellKind::Code}});
    for (const QStringList& row : rows)
        model.appendRow(row);
    return model.rows();
}

} // namespace

class TestXlsxExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cells_data();
    void cells();
    void headerWidthsAndFrozenRow();
    void fullSheetsContinue();
    void stoppedOrFailedLeavesNothing_data();
    void stoppedOrFailedLeavesNothing();
    void fileNames();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXlsxExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestXlsxExport::cells_data()
{
    QTest::addColumn<bool>("typed"); // the grid's column holds numbers or times, not texts
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("styled"); // a date format

    const QString inlineText = "inlineStr";
    const auto row = [](const char* name, bool typed, int column, const QString& text) -> QTestData& {
        return QTest::newRow(name) << typed << column << text;
    };
    row("mobile number stays text", false, 0, "13800138000") << inlineText << "13800138000" << false;
    row("leading zeros kept", false, 0, "00861380013") << inlineText << "00861380013" << false;
    row("number text", false, 1, "1024") << "" << "1024" << false;
    row("number cell", true, 1, "1024") << "" << "1024" << false;
    row("not a number goes as text", false, 1, "12条") << inlineText << "12条" << false;
    row("time text", false, 2, "2026-03-13 09:30:15") << ""
        << serialOf(QDateTime(QDate(2026, 3, 13), QTime(9, 30, 15))) << true;
    row("time cell", true, 2, "2026-03-13 09:30:15") << ""
        << serialOf(QDateTime(QDate(2026, 3, 13), QTime(9, 30, 15))) << true;
    row("fraction of a second dropped", false, 2, "2010-05-01 00:00:00.500") << ""
        << serialOf(QDateTime(QDate(2010, 5, 1), QTime(0, 0))) << true;
    // The spreadsheet counts a 29 February 1900 that never was: 1 January 1900 is day 1.
    row("the first day", true, 2, "1900-01-01 00:00:00") << "" << "1" << true;
    row("date", false, 3, "2010-05-01") << "" << serialOf(QDateTime(QDate(2010, 5, 1), QTime())) << true;
    row("a month is no date", false, 3, "2010-05") << inlineText << "2010-05" << false;
    row("before 1900 as text", false, 2, "1899-01-01 00:00:00") << inlineText << "1899-01-01 00:00:00" << false;
}

// Each cell in row 2 (under the header) as its column's kind makes it.
void TestXlsxExport::cells()
{
    QFETCH(bool, typed);
    QFETCH(int, column);
    QFETCH(QString, text);

    QStringList row(4);
    row[column] = text;
    const QString file = path("t.xlsx");
    QVERIFY(writeXlsxExport(kFormat, gridOf({row}, typed), file));
    const Sheet sheet = readSheet(zipEntry(file, "xl/worksheets/sheet1.xml"));

    const QString reference = QString(QChar('A' + column)) + "2";
    QVERIFY2(sheet.cells.contains(reference), qPrintable(reference));
    const Cell cell = sheet.cells.value(reference);
    QTEST(cell.type, "type");
    QFETCH(QString, value);
    QFETCH(bool, styled);
    QCOMPARE(!cell.style.isEmpty(), styled);
    if (styled) // a day count with the time as a fraction of a day
        QVERIFY2(qAbs(cell.value.toDouble() - value.toDouble()) < 1e-9, qPrintable(cell.value));
    else
        QCOMPARE(cell.value, value);
    QCOMPARE(sheet.cells.size(), 4 + 1); // the header and this cell: empty cells stay blank
}

void TestXlsxExport::headerWidthsAndFrozenRow()
{
    const QString file = path("t.xlsx");
    QVERIFY(writeXlsxExport(kFormat,
                            gridOf({{"13800138000", "1", "2026-03-13 09:30:15", "2026-03-13"},
                                    {"13800138001", "2", "2026-03-13 09:30:16", "2026-03-14"}}),
                            file));
    const Sheet sheet = readSheet(zipEntry(file, "xl/worksheets/sheet1.xml"));
    QCOMPARE(sheet.cells.value("A1").value, QString("手机号码"));
    QCOMPARE(sheet.cells.value("D1").value, QString("日期"));
    QCOMPARE(sheet.cells.value("A3").value, QString("13800138001"));
    QVERIFY(!sheet.cells.contains("A4"));
    QVERIFY(sheet.elements.value("pane").contains("ySplit=1;"));
    QVERIFY(sheet.elements.value("pane").contains("state=frozen;"));

    QStringList widths;
    for (const QString& col : sheet.elements.values("col"))
        widths << col.section("width=", 1).section('.', 0, 0) + "@" + col.section("min=", 1).section(';', 0, 0);
    widths.sort();
    QCOMPARE(widths, (QStringList{"12@4", "14@1", "20@3", "8@2"}));

    // The header cells carry a bold format, the time cells a format of their own.
    const QByteArray styles = zipEntry(file, "xl/styles.xml");
    QVERIFY(styles.contains("<b/>"));
    QVERIFY(styles.contains("yyyy-mm-dd hh:mm:ss"));
    QVERIFY(!sheet.cells.value("A1").style.isEmpty());
    QVERIFY(sheet.cells.value("A1").style != sheet.cells.value("C2").style);
}

// Five rows on sheets of three (header and two rows): three sheets, each with the header.
void TestXlsxExport::fullSheetsContinue()
{
    const QString file = path("t.xlsx");
    {
        XlsxWriter workbook(file, "回复", kFormat.columns, 3);
        for (int row = 1; row <= 5; ++row) {
            workbook.setCell(0, QString::number(row));
            workbook.endRow();
        }
        QCOMPARE(workbook.rowsWritten(), 5);
        workbook.commit();
    }
    QVERIFY(zipEntry(file, "xl/workbook.xml").contains("name=\"回复(3)\""));
    QVERIFY(zipEntry(file, "xl/worksheets/sheet4.xml").isEmpty());
    QStringList sheets;
    for (const char* entry : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"}) {
        const Sheet sheet = readSheet(zipEntry(file, entry));
        QStringList column;
        for (const char* reference : {"A1", "A2", "A3"})
            column << sheet.cells.value(reference).value;
        sheets << column.join(',');
    }
    QCOMPARE(sheets, (QStringList{"手机号码,1,2", "手机号码,3,4", "手机号码,5,"}));
}

void TestXlsxExport::stoppedOrFailedLeavesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stopped") << "stop";
    QTest::newRow("abandoned") << "abandon";
    QTest::newRow("folder removed before the end") << "folder";
}

// 10,000 rows: progress after each block; a stop, a writer dropped unfinished, or a folder
// that vanished leave neither the file nor its temporary file.
void TestXlsxExport::stoppedOrFailedLeavesNothing()
{
    QFETCH(QString, how);
    const QString folder = m_dir->filePath("log");
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath("t.xlsx");
    std::atomic<bool> stop{false};
    QList<int> progress;
    QList<QStringList> many;
    for (int row = 0; row < 10000; ++row)
        many.append({QString::number(row)});
    const GridRows rows = gridOf(many);
    const auto told = [&](int rows) {
        progress << rows;
        if (how == "stop" && rows >= 8192)
            stop = true;
        if (how == "folder" && rows >= 8192)
            QDir(folder).removeRecursively();
    };
    if (how == "abandon") {
        XlsxWriter workbook(file, "回复", kFormat.columns);
        workbook.setCell(0, QString("1"));
        workbook.endRow();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1); // the temporary file
    } else if (how == "stop") {
        QVERIFY(!writeXlsxExport(kFormat, rows, file, told, &stop));
        QCOMPARE(progress, (QList<int>{4096, 8192}));
    } else {
        QVERIFY_THROWS_EXCEPTION(IoError, writeXlsxExport(kFormat, rows, file, told, &stop));
        QCOMPARE(progress, (QList<int>{4096, 8192, 10000}));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Named like the text exports with the time of day; a taken name gets a number, an existing
// file is never written to.
void TestXlsxExport::fileNames()
{
    const QString folder = m_dir->filePath("log");
    const QDateTime now(QDate(2010, 5, 1), QTime(14, 3, 9));
    const QString first = xlsxExportPath(folder, "a/b", "count", now);
    QCOMPARE(QFileInfo(first).fileName(), QString("a_b-count-20100501-140309.xlsx"));
    QVERIFY(QFileInfo(folder).isDir());
    QFile taken(first);
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("kept");
    taken.close();
    QCOMPARE(QFileInfo(xlsxExportPath(folder, "a/b", "count", now)).fileName(),
             QString("a_b-count-20100501-140309-2.xlsx"));
    QVERIFY_THROWS_EXCEPTION(IoError, XlsxWriter(first, "x", kFormat.columns));
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("kept"));
}

QTEST_GUILESS_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
