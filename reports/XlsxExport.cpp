/*
 * Turns a report grid into a new Excel workbook. Three fixed column layouts are provided: the send
 * log, the daily counts and the replies. A free file name is picked in the log folder, and the
 * grid is copied into an XlsxWriter row by row. writeXlsxExport walks the grid's blocks in arrival
 * order, writes each cell by its grid kind, ends each row and then adds the grid's blank rows. It
 * reports progress every 4096 rows and once at the end, and calls commit() only after that last
 * report, so a stop returns before the workbook is given its name.
 */
#include "XlsxExport.h"

#include "FileTransaction.h"
#include "LogFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tavrino::reports {

namespace {

// Progress is reported, and the stop flag read, once per this many rows rather than on every row.
constexpr int kRowsPerBlock = 4096;

// Text and code cells go through setCell, which may still turn them into numbers or dates by the
// column's kind. Time and number cells already carry an integer and are written directly. When
// such a cell has no value, the cell stays blank.
void writeCell(XlsxWriter& workbook, const GridBlock& block, int row, int column)
{
    switch (block.kind(column)) {
    case CellKind::Text:
    case CellKind::Code:
        workbook.setCell(column, block.view(row, column));
        return;
    case CellKind::Time:
        if (const std::optional<qint64> seconds = block.value(row, column))
            workbook.setTime(column, *seconds);
        return;
    case CellKind::Number:
        if (const std::optional<qint64> number = block.value(row, column))
            workbook.setNumber(column, double(*number));
        return;
    }
}

} // namespace

// Column i of the grid lands in column i of this list, so the order here must follow the grid's
// columns: time, text, mobile, state.
XlsxExportFormat sendLogXlsxFormat()
{
    return {QStringLiteral("SendLog"), QStringLiteral("发送日志"),
            {{QStringLiteral("接收时间"), XlsxColumn::Time, 20},
             {QStringLiteral("短信内容"), XlsxColumn::Text, 60},
             {QStringLiteral("手机号码"), XlsxColumn::Text, 14},
             {QStringLiteral("发送状态"), XlsxColumn::Text, 10}}};
}

XlsxExportFormat monthlyXlsxFormat()
{
    return {QStringLiteral("count"), QStringLiteral("日发送量统计"),
            {{QStringLiteral("帐户名"), XlsxColumn::Text, 14},
             {QStringLiteral("发送日期"), XlsxColumn::Date, 12},
             {QStringLiteral("发送条数"), XlsxColumn::Number, 10},
             {QStringLiteral("成功条数"), XlsxColumn::Number, 10},
             {QStringLiteral("失败条数"), XlsxColumn::Number, 10},
             {QStringLiteral("未知条数"), XlsxColumn::Number, 10}}};
}

XlsxExportFormat repliesXlsxFormat()
{
    return {QStringLiteral("mo"), QStringLiteral("回复"),
            {{QStringLiteral("手机号码"), XlsxColumn::Text, 14},
             {QStringLiteral("短信内容"), XlsxColumn::Text, 50},
             {QStringLiteral("回复时间"), XlsxColumn::Time, 20}}};
}

QString xlsxExportPath(const QString& logFolder, const QString& user, const QString& kind, const QDateTime& now)
{
    const QDir folder(ensureLogFolder(logFolder));
    const QString stem = safeFileNamePart(user) + QLatin1Char('-') + kind + QLatin1Char('-')
                       + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = folder.filePath(stem + QStringLiteral(".xlsx"));
    // With a stem s, s.xlsx is tried first, then s-2.xlsx, s-3.xlsx and so on, until no file of
    // that name exists.
    for (int taken = 2; QFileInfo::exists(path); ++taken)
        path = folder.filePath(QStringLiteral("%1-%2.xlsx").arg(stem).arg(taken));
    return path;
}

bool writeXlsxExport(const XlsxExportFormat& format, const GridRows& rows, const QString& path,
                     const ExportProgress& progress, const std::atomic<bool>* stop)
{
    XlsxWriter workbook(path, format.sheetName, format.columns);
    int written = 0;
    // After each block of rows: false when asked to stop.
    const auto tell = [&] {
        if (progress)
            progress(written);
        return !(stop && *stop);
    };
    // Grid columns beyond the format's are dropped, and format columns beyond the grid stay blank.
    // For example, a five-column grid under the four-column send log writes four cells a row.
    const int columns = std::min(rows.columnCount(), int(format.columns.size()));
    for (const auto& block : rows.blocks()) {
        for (int row = 0; row < block->rowCount(); ++row) {
            for (int column = 0; column < columns; ++column)
                writeCell(workbook, *block, row, column);
            workbook.endRow();
            // written counts every row, blank ones included. With 10000 rows, tell runs at 4096
            // and at 8192, then once more after the loops.
            if (++written % kRowsPerBlock == 0 && !tell())
                return false;
        }
    }
    // Blank rows get no cells, only their place, so the sheet keeps the grid's row count.
    for (int blank = 0; blank < rows.blankRows(); ++blank) {
        workbook.endRow();
        if (++written % kRowsPerBlock == 0 && !tell())
            return false;
    }
    // The final report covers a last partial block, and lets a stop asked for during it still
    // cancel before the workbook is committed.
    if (!tell())
        return false;
    workbook.commit();
    return true;
}

} // namespace tavrino::reports
