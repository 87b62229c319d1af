/*
 * Reads spreadsheet rows through a SheetReader for two uses. The first is a short preview, from
 * which the number column and a header row are guessed. The second is a full import that keeps
 * only rows with a number, storing them compactly in SheetRows. SheetRows keeps all cells in one
 * UTF-16 arena, each cell ended by U+001F, with the start offset of every row. readSheetList
 * checks the stop flag on every row, updates progress in steps, and throws once the entry limit is
 * passed.
 */
#include "SheetImport.h"

#include "NumberCheck.h"
#include "NumberFile.h"

#include <algorithm>

namespace tavrino::send {

namespace {

constexpr char16_t kEnd = u'\x1F'; // ends each cell in the arena; no cell of a list holds it

// A cell as one line of the number list: line breaks inside a quoted field become blanks.
QString asListLine(QString cell)
{
    // CR, LF and U+2028 become blanks so that a cell takes exactly one line of the number list.
    for (QChar& c : cell) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(QChar::LineSeparator))
            c = QLatin1Char(' ');
    }
    return cell;
}

} // namespace

void SheetRows::append(const QStringList& cells)
{
    // The row's start is recorded before its cells. Any U+001F inside a cell becomes a blank so it
    // cannot split the cell. For example, "a", "" and "b" are stored as a, U+001F, U+001F, b,
    // U+001F.
    m_rowStarts.push_back(qsizetype(m_arena.size()));
    for (const QString& cell : cells) {
        for (const QChar c : cell)
            m_arena.push_back(c.unicode() == kEnd ? u' ' : c.unicode());
        m_arena.push_back(kEnd);
    }
}

QString SheetRows::cell(qsizetype row, int column) const
{
    // A row ends where the next one starts, or at the arena's end for the last row.
    const size_t end = row + 1 < rowCount() ? size_t(m_rowStarts[size_t(row) + 1]) : m_arena.size();
    size_t at = size_t(m_rowStarts[size_t(row)]);
    for (int skipped = 0; skipped < column; ++skipped) {
        while (at < end && m_arena[at] != kEnd)
            ++at;
        // Running out of terminators means the column lies beyond the row's last cell.
        if (at >= end)
            return QString();
        ++at;
    }
    size_t stop = at;
    while (stop < end && m_arena[stop] != kEnd)
        ++stop;
    return QString::fromUtf16(m_arena.data() + at, qsizetype(stop - at));
}

QList<QStringList> previewRows(SheetReader& sheet, int count)
{
    QList<QStringList> rows;
    QStringList row;
    while (rows.size() < count && sheet.next(row))
        rows.append(row);
    return rows;
}

bool looksLikeMobile(QStringView cell)
{
    return isMobileNumber(normalisedNumber(cell));
}

int guessNumberColumn(const QList<QStringList>& rows)
{
    qsizetype columns = 0;
    for (const QStringList& row : rows)
        columns = std::max(columns, row.size());
    // With two or more rows the first one is left out of the counts, because it may be a header.
    const qsizetype first = rows.size() > 1 ? 1 : 0;
    for (int column = 0; column < columns; ++column) {
        int filled = 0;
        int mobiles = 0;
        for (qsizetype i = first; i < rows.size(); ++i) {
            const QString cell = rows.at(i).value(column).trimmed();
            filled += !cell.isEmpty();
            mobiles += looksLikeMobile(cell);
        }
        // The column needs at least one mobile, and mobiles must be at least half the filled
        // cells. For example, 5 mobiles out of 10 filled cells is enough, but 4 is not.
        if (mobiles > 0 && mobiles * 2 >= filled)
            return column;
    }
    return 0;
}

bool guessHeaderRow(const QList<QStringList>& rows, int numberColumn)
{
    if (rows.size() < 2 || looksLikeMobile(rows.first().value(numberColumn)))
        return false;
    return std::any_of(rows.cbegin() + 1, rows.cend(),
                       [numberColumn](const QStringList& row) { return looksLikeMobile(row.value(numberColumn)); });
}

QString columnLetters(int column)
{
    QString letters;
    // Counting is bijective base 26. Column 0 gives "A" and column 25 gives "Z". Column 26 gives n
    // = 27, whose last letter is 'A'; then n = 1 gives another 'A', so "AA".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

std::optional<SheetList> readSheetList(SheetReader& sheet, const SheetChoice& choice, WorkProgress& progress,
                                       qint64 maxEntries)
{
    SheetList list;
    QStringList row;
    // The header row is consumed only when chosen and the sheet has a row; its cells become the
    // headers.
    if (choice.headerRow && sheet.next(row)) {
        for (const QString& name : std::as_const(row))
            list.headers.append(name.trimmed());
    }
    qint64 entries = 0;
    // The total is at least 1, so the permille division below never divides by zero.
    const qint64 total = std::max<qint64>(sheet.bytesTotal(), 1);
    while (sheet.next(row)) {
        if (progress.stop.load())
            return std::nullopt;
        const QString number = row.value(choice.numberColumn).trimmed();
        if (number.isEmpty()) {
            ++list.skippedRows;
            continue;
        }
        // The count rises before the test, so the entry numbered maxEntries + 1 throws and nothing
        // is returned.
        if (++entries > maxEntries) {
            throw NumberFileRefused(
                QStringLiteral("表格中的号码超过%1个,没有导入。\n一次最多导入%1个号码,请分成几个文件导入。").arg(maxEntries));
        }
        list.listText += asListLine(number);
        list.listText += QLatin1Char('\n');
        list.rows.append(row);
        list.rowNumbers.push_back(sheet.rowNumber());
        // Progress is updated only every 1024 entries and is clamped to 1000.
        if ((entries & 0x3FF) == 0)
            progress.permille = int(std::min<qint64>(1000, sheet.bytesRead() * 1000 / total));
    }
    progress.permille = 1000;
    return list;
}

} // namespace tavrino::send
