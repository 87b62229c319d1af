// Text exports of the report grids: a header line, one line per grid row with each cell
// followed by a separator, and a closing empty line; GBK with CR LF, appended to a file
// in the log folder beside the executable.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace tavrino::reports {

class GridModel;

struct ExportFormat
{
    QString header;  // the first line, without its line end
    QString cellEnd; // written after every cell
};

ExportFormat sendLogExportFormat();
ExportFormat monthlyExportFormat();
ExportFormat repliesExportFormat();

// The user's name made safe for a file name (safeFileNamePart), then the kind and the stamp.
QString sendLogFileName(const QString& user, const QDateTime& now); // user-SendLog-yyyymmdd-hhmmss.txt
QString monthlyFileName(const QString& user, const QDate& today);   // user-count-yyyymmdd.txt
QString repliesFileName(const QString& user, const QDate& today);   // user-mo-yyyymmdd.txt

// Called after each block of rows with the number of grid rows written so far.
using ExportProgress = std::function<void(int rowsWritten)>;

// The export of every grid row (unfilled rows as empty cells) in GBK.
QByteArray exportBytes(const ExportFormat& format, const GridModel& grid, const ExportProgress& progress = {});

// Appends the bytes to the file of that name in the log folder (created when missing) and
// returns the file's full path; throws IoError. An existing file is never truncated.
QString appendExport(const QString& logFolder, const QString& fileName, const QByteArray& bytes);

} // namespace tavrino::reports
