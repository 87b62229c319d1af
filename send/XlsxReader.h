// The first worksheet of an .xlsx workbook, read as a stream: the zip through minizip,
// the XML through QXmlStreamReader fed in chunks. Shared strings are held in one arena.
#pragma once

#include "SheetReader.h"

namespace tavrino::send {

// Throws IoError when the file is not a workbook that can be read.
std::unique_ptr<SheetReader> openXlsx(const QString& path);

// A cell's text from its stored form: numbers written by spreadsheet programs in
// exponent form ("1.3800138E10") come back as the whole number they hold.
QString numericCellText(const QString& stored);

// The zero-based column of a cell reference such as "C12"; -1 for a reference without letters.
int columnOfReference(QStringView reference);

} // namespace tavrino::send
