// A spreadsheet list as the batch window imports it: the first rows for the preview, the
// guesses of the number column and of a header row, and the whole sheet read as a stream
// into compact rows, the chosen column becoming the number list.
#pragma once

#include "BackgroundWork.h"
#include "SheetReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tavrino::send {

// Rows of cells kept compact: every cell of every row in one arena.
class SheetRows
{
public:
    void append(const QStringList& cells);
    qsizetype rowCount() const { return qsizetype(m_rowStarts.size()); }
    // Empty beyond the row's last cell.
    QString cell(qsizetype row, int column) const;

private:
    std::u16string m_arena;            // cells each followed by kEnd, rows after each other
    std::vector<qsizetype> m_rowStarts;
};

// The first rows of a sheet, as the import dialog shows them.
QList<QStringList> previewRows(SheetReader& sheet, int count = 10);

// A cell that holds a mainland mobile number (blanks, dashes and +86 allowed).
bool looksLikeMobile(QStringView cell);
// The first column in which most filled cells of the rows (but the first, which may be a
// header) look like mobile numbers; 0 when none does.
int guessNumberColumn(const QList<QStringList>& rows);
// The first row is a header when its cell in the number column is no mobile number while
// a later row's is.
bool guessHeaderRow(const QList<QStringList>& rows, int numberColumn);

// "A", "B", ... "Z", "AA": a column's name in a spreadsheet program.
QString columnLetters(int column);

struct SheetChoice
{
    int numberColumn = 0;
    bool headerRow = false;
};

// An imported sheet: the column names (the header row's cells; none without a header), the
// rows that hold a number with each one's row number in the file (as a spreadsheet program
// numbers it, from 1), the number list one per line (LF) in their order, and how many rows
// were left out for an empty number cell.
struct SheetList
{
    QStringList headers;
    SheetRows rows;
    std::vector<qint64> rowNumbers;
    QString listText;
    qint64 skippedRows = 0;
};

// Reads the whole sheet; nullopt when stopped. Throws IoError on a file that cannot be
// read and NumberFileRefused over the number files' limit of entries.
std::optional<SheetList> readSheetList(SheetReader& sheet, const SheetChoice& choice, WorkProgress& progress,
                                       qint64 maxEntries);

} // namespace tavrino::send
