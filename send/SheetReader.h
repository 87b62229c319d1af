// Spreadsheet number files (.csv and .xlsx) read row by row, so a sheet of a million rows
// never sits in memory whole. A row is the list of its cells' texts.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tavrino::send {

class SheetReader
{
public:
    virtual ~SheetReader() = default;

    // The next row that has at least one non-empty cell; false at the end of the sheet.
    // Throws IoError (a Chinese text naming the fault) on a file that cannot be read.
    virtual bool next(QStringList& cells) = 0;
    // The row last given by next() as a spreadsheet program numbers it: its row in the file,
    // from 1, empty rows counted.
    virtual qint64 rowNumber() const = 0;

    // How far reading has come, in bytes of the sheet's text, for a progress bar.
    virtual qint64 bytesRead() const = 0;
    virtual qint64 bytesTotal() const = 0;
};

enum class ListFileKind { Text, Csv, Xlsx };

// Chosen by the file name's extension alone: .csv, .xlsx, anything else a number text file.
ListFileKind listFileKind(const QString& path);

// Opens a .csv or .xlsx file for reading its first sheet; throws IoError.
std::unique_ptr<SheetReader> openSheet(const QString& path);

} // namespace tavrino::send
