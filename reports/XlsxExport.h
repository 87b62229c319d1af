// Excel exports of the report listings, beside their text exports in the log folder: one
// new workbook per export (XlsxWriter), named like the text export with the time of day.
#pragma once

#include "GridRows.h"
#include "ReportExport.h"
#include "XlsxWriter.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>

namespace tavrino::reports {

struct XlsxExportFormat
{
    QString kind;      // in the file name: "SendLog", "count", "mo"
    QString sheetName;
    QList<XlsxColumn> columns;
};

// Send time, text, mobile number, state.
XlsxExportFormat sendLogXlsxFormat();
// Account, day, sent, successful, failed, undetermined.
XlsxExportFormat monthlyXlsxFormat();
// Mobile number, text, reply time.
XlsxExportFormat repliesXlsxFormat();

// user-<kind>-yyyymmdd-hhmmss.xlsx in the log folder (created when missing; throws IoError),
// the user's name made safe; a name already taken gets "-2", "-3", ... before ".xlsx".
QString xlsxExportPath(const QString& logFolder, const QString& user, const QString& kind, const QDateTime& now);

// Writes every row (in arrival order; blank rows stay blank) to a new workbook at path,
// each cell as its grid kind and its column make it, told after each block of rows and at
// the end (ExportProgress). Returns false when `stop` turned true; nothing is left then,
// nor on an IoError.
bool writeXlsxExport(const XlsxExportFormat& format, const GridRows& rows, const QString& path,
                     const ExportProgress& progress = {}, const std::atomic<bool>* stop = nullptr);

} // namespace tavrino::reports
