/*
 * Writes .xlsx files through libxlsxwriter one row at a time. The constructor refuses an existing
 * target, then opens the workbook on the FileTransaction's part path in constant-memory mode. It
 * creates the bold, date-time and date formats and starts the first sheet. The set* calls write
 * into row m_sheetRow, and endRow moves to the next row. roomForRow opens a further sheet with the
 * same header once m_rowsPerSheet is reached. Every library error becomes an IoError through
 * check(). commit() closes the workbook before committing the file, and the destructor only frees
 * a workbook that was never closed.
 */
#include "XlsxWriter.h"

#include "CivilTime.h"
#include "DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <xlsxwriter.h>

#include <cmath>
#include <optional>

namespace tavrino::reports {

namespace {

// The longest text a cell holds.
constexpr qsizetype kMaxCellCharacters = 32767;

QByteArray utf8(QStringView text)
{
    // The text is cut to the cell limit before conversion; left counts UTF-16 code units, not
    // characters as a spreadsheet shows them.
    return text.left(kMaxCellCharacters).toUtf8();
}

// The target, refused when a file of that name is there: a workbook is never appended to.
QString newTarget(const QString& path)
{
    if (QFileInfo::exists(path))
        throw IoError(QStringLiteral("文件已存在,没有覆盖:%1").arg(QDir::toNativeSeparators(path)));
    return path;
}

std::optional<double> numberOf(QStringView text)
{
    bool ok = false;
    // The C locale makes "1.5" parse the same on every system. Infinities and NaN are rejected, so
    // such texts go in as text.
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

// m_file is declared after m_target, so newTarget's existence check runs before the
// FileTransaction is created; a name already taken throws before anything is opened.
XlsxWriter::XlsxWriter(const QString& targetPath, const QString& sheetName, const QList<XlsxColumn>& columns,
                       int rowsPerSheet)
    : m_target(targetPath), m_sheetName(sheetName), m_columns(columns), m_rowsPerSheet(rowsPerSheet),
      m_file(newTarget(targetPath))
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The library keeps this pointer, so the encoded path lives in m_tmpdir for the writer's
    // lifetime rather than in a temporary.
    m_tmpdir = QFile::encodeName(QDir::tempPath());
    options.tmpdir = m_tmpdir.data();
    m_workbook = workbook_new_opt(QFile::encodeName(m_file.partPath()).constData(), &options);
    // On failure m_workbook stays null, so the destructor has nothing to free.
    if (!m_workbook)
        throw IoError(QStringLiteral("无法创建Excel文件:%1").arg(QDir::toNativeSeparators(m_target)));
    m_header = workbook_add_format(m_workbook);
    format_set_bold(m_header);
    m_time = workbook_add_format(m_workbook);
    format_set_num_format(m_time, "yyyy-mm-dd hh:mm:ss");
    m_date = workbook_add_format(m_workbook);
    format_set_num_format(m_date, "yyyy-mm-dd");
    startSheet();
}

XlsxWriter::~XlsxWriter()
{
    if (m_workbook)
        lxw_workbook_free(m_workbook); // nothing is written; the transaction removes the file
}

void XlsxWriter::check(int error, const char* what)
{
    if (error == LXW_NO_ERROR)
        return;
    throw IoError(QStringLiteral("写入Excel文件失败(%1):%2\n%3")
                      .arg(QString::fromUtf8(what), QDir::toNativeSeparators(m_target),
                           QString::fromUtf8(lxw_strerror(lxw_error(error)))));
}

// The first sheet carries the given name, the next ones "(2)", "(3)" after it.
void XlsxWriter::startSheet()
{
    ++m_sheets;
    // For a sheet name N, the sheets are named N, N(2), N(3) and so on.
    const QString name = m_sheets == 1 ? m_sheetName : QStringLiteral("%1(%2)").arg(m_sheetName).arg(m_sheets);
    m_sheet = workbook_add_worksheet(m_workbook, utf8(name).constData());
    if (!m_sheet)
        check(LXW_ERROR_MEMORY_MALLOC_FAILED, "工作表");
    // Freezes the header row so it stays in view while scrolling.
    worksheet_freeze_panes(m_sheet, 1, 0);
    for (int column = 0; column < m_columns.size(); ++column) {
        const XlsxColumn& col = m_columns.at(column);
        check(worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), col.width, nullptr), "列宽");
        check(worksheet_write_string(m_sheet, 0, lxw_col_t(column), utf8(col.title).constData(), m_header), "标题");
    }
    // Data starts on row 1, under the header row 0.
    m_sheetRow = 1;
}

void XlsxWriter::setCell(int column, QStringView text)
{
    // An empty text leaves the cell blank, whatever the column's kind.
    if (text.isEmpty())
        return;
    switch (m_columns.at(column).kind) {
    case XlsxColumn::Text:
        break;
    case XlsxColumn::Number:
        if (const std::optional<double> number = numberOf(text))
            return setNumber(column, *number);
        break;
    case XlsxColumn::Time:
    case XlsxColumn::Date:
        if (const std::optional<qint64> seconds = db::parseCivil(text))
            return setTime(column, *seconds);
        break;
    }
    // Any kind that produced no number or time falls through to here and goes in as text.
    setText(column, text);
}

// The first row of a new sheet when this one is full.
void XlsxWriter::roomForRow()
{
    // With the default 1048576, a sheet holds the header plus 1048575 data rows. The next write or
    // endRow then opens sheet 2 and continues on its row 1.
    if (m_sheetRow >= m_rowsPerSheet)
        startSheet();
}

void XlsxWriter::setText(int column, QStringView text)
{
    roomForRow();
    check(worksheet_write_string(m_sheet, lxw_row_t(m_sheetRow), lxw_col_t(column), utf8(text).constData(), nullptr),
          "文字");
}

void XlsxWriter::setNumber(int column, double value)
{
    roomForRow();
    check(worksheet_write_number(m_sheet, lxw_row_t(m_sheetRow), lxw_col_t(column), value, nullptr), "数字");
}

// A spreadsheet date counts days from 1899-12-30, and counts 1900-02-29, a day that never
// was: days before 1900-03-01 are one less.
void XlsxWriter::setTime(int column, qint64 civilSeconds)
{
    // The bounds are computed once, on the first call.
    static const qint64 first = db::civilSeconds(1900, 1, 1, 0, 0, 0);
    static const qint64 leapDay = db::civilSeconds(1900, 3, 1, 0, 0, 0);
    static const qint64 last = db::civilSeconds(10000, 1, 1, 0, 0, 0);
    const bool dateOnly = m_columns.at(column).kind == XlsxColumn::Date;
    if (civilSeconds < first || civilSeconds >= last) {
        const QString text = db::civilText(civilSeconds);
        // A value outside the spreadsheet's range goes in as its civil text; a date column keeps
        // only its first ten characters.
        return setText(column, dateOnly ? text.left(10) : text);
    }
    constexpr double kSecondsPerDay = 86400;
    constexpr double kDaysTo1970 = 25569; // 1899-12-30 to 1970-01-01
    // Traced: 0 seconds gives 25569.0, and 43200 gives 25569.5. 1900-01-01, which is 25567 days
    // before 1970, gives 25569 − 25567 − 1 = 1. 1900-03-01, 25508 days before, gives 61.
    const double serial = kDaysTo1970 + double(civilSeconds) / kSecondsPerDay - (civilSeconds < leapDay ? 1 : 0);
    roomForRow();
    check(worksheet_write_number(m_sheet, lxw_row_t(m_sheetRow), lxw_col_t(column), serial,
                                 dateOnly ? m_date : m_time),
          "时间");
}

void XlsxWriter::endRow()
{
    // roomForRow runs first, so a row on a full sheet moves to the next sheet even when it has no
    // cells.
    roomForRow(); // a row without cells still takes its place
    ++m_sheetRow;
    // m_rows counts data rows across all sheets; header rows never pass through here.
    ++m_rows;
}

void XlsxWriter::commit()
{
    lxw_workbook* workbook = m_workbook;
    // The pointer is cleared before closing, so the destructor never frees it a second time, even
    // when close fails and check throws.
    m_workbook = nullptr; // closing frees it, whatever the outcome
    check(workbook_close(workbook), "保存");
    // The part file is renamed to the target only after the close succeeded.
    m_file.commit();
}

} // namespace tavrino::reports
