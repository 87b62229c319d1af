// Reading a 1,000,000-row .xlsx list as the import dialog's 确定 does (the zip through
// minizip, the sheet through QXmlStreamReader, the rows into compact storage, the number
// column into the list), beside the floor of the same sheet: unzip -p piped into a plain
// QXmlStreamReader pass over every token; best of two each, and peak memory. Then a
// personal text rendered for every row as 确定 does on its worker (built, checked and
// grouped with equal texts), beside the floor of the same texts concatenated from the
// cells. Prints figures and the rows of scripts/bench.sh's table; not a test.
#include "BenchReport.h"
#include "BenchSupport.h"

#include "NumberFile.h"
#include "PersonalTexts.h"
#include "SheetImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

using namespace tavrino;
using namespace tavrino::bench;
using namespace tavrino::send;
using namespace tavrino::test;

namespace {

constexpr int kRows = 1000000;

// A header, then a number, a name and points per row, as a spreadsheet program writes them
// (the numbers as numbers); written with inline strings to keep the writer's memory small.
bool writeWorkbook(const QString& path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_string(sheet, 0, 0, "手机", nullptr);
    worksheet_write_string(sheet, 0, 1, "姓名", nullptr);
    worksheet_write_string(sheet, 0, 2, "积分", nullptr);
    for (int row = 1; row <= kRows; ++row) {
        worksheet_write_number(sheet, lxw_row_t(row), 0, 13000000000.0 + row, nullptr);
        worksheet_write_string(sheet, lxw_row_t(row), 1, QStringLiteral("客户%1").arg(row).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(row), 2, row % 1000, nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// unzip -p of the sheet into a reader that looks at every token and keeps nothing.
qint64 floorPass(const QString& path)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    QXmlStreamReader xml;
    qint64 elements = 0;
    while (unzip.waitForReadyRead(-1) || unzip.bytesAvailable() > 0) {
        xml.addData(unzip.readAll());
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++elements;
        }
    }
    unzip.waitForFinished(-1);
    return elements;
}

// Every row's text built from its cells by plain concatenation: characters built.
qint64 concatenated(const SheetRows& rows)
{
    qint64 characters = 0;
    for (qsizetype row = 0; row < rows.rowCount(); ++row) {
        const QString text = QStringLiteral("【云帆】") + rows.cell(row, 1) + QStringLiteral("您好,您的积分")
                           + rows.cell(row, 2) + QStringLiteral("即将到期");
        characters += text.size();
    }
    return characters;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("million.xlsx"));
    if (!writeWorkbook(path)) {
        out << "the workbook could not be written" << Qt::endl;
        return 1;
    }
    const double before = peakMegabytes();

    std::vector<double> floors;
    qint64 elements = 0;
    for (int run = 0; run < 2; ++run)
        floors.push_back(secondsOf([&] { elements = floorPass(path); }));
    std::vector<double> imports;
    std::optional<SheetList> list;
    for (int run = 0; run < 2; ++run) {
        list.reset();
        imports.push_back(secondsOf([&] {
            WorkProgress progress;
            list = readSheetList(*openSheet(path), {0, true}, progress, kMaxNumberFileEntries);
        }));
    }
    const double peak = peakMegabytes();
    const qsizetype rows = list ? list->rows.rowCount() : 0;
    const bool rightRows = list && rows == kRows && list->rows.cell(kRows - 1, 1) == QStringLiteral("客户%1").arg(kRows)
                        && list->listText.startsWith(QStringLiteral("13000000001\n"));

    out << "xlsx import of " << kRows << " rows: " << best(imports) << " s (best of 2); floor (unzip -p piped into "
        << "a QXmlStreamReader pass, " << elements << " elements, best of 2): " << best(floors) << " s" << Qt::endl;
    out << "peak memory: " << peak << " MB (before the imports " << before << " MB); rows read: " << rows << Qt::endl;
    ratioRow(QStringLiteral("xlsx import: 1000000 rows"), best(imports), best(floors), QStringLiteral("s"), 2, 3);
    limitRow(QStringLiteral("xlsx import: peak memory"), peak, QStringLiteral("MB"), 0, 250);
    checkRow(QStringLiteral("xlsx import: rows read"), QString::number(rows), QStringLiteral("%1 rows written").arg(kRows),
             QStringLiteral("every row, cells as written"), rightRows);
    if (!list)
        return 1;

    const PersonalText text(QStringLiteral("【云帆】{姓名}您好,您的积分{积分}即将到期"), list->headers);
    const QStringList words = {QStringLiteral("发票"), QStringLiteral("代开"), QStringLiteral("贷款")};
    std::vector<double> concatenations;
    std::vector<double> plans;
    qint64 characters = 0;
    PersonalPlan plan;
    for (int run = 0; run < 2; ++run)
        concatenations.push_back(secondsOf([&] { characters = concatenated(list->rows); }));
    for (int run = 0; run < 2; ++run) {
        plan = {};
        plans.push_back(secondsOf([&] { plan = planPersonalTexts(text, list->rows, rows, words); }));
    }
    out << "personal texts of " << rows << " rows (" << plan.batches.size() << " distinct, cost " << plan.cost
        << "): " << best(plans) << " s (best of 2); floor (the same texts concatenated from the cells, " << characters
        << " characters, best of 2): " << best(concatenations) << " s; peak memory " << peakMegabytes() << " MB"
        << Qt::endl;
    ratioRow(QStringLiteral("personal texts: 1000000 rows"), best(plans), best(concatenations), QStringLiteral("s"), 2,
             10);
    return 0;
}
