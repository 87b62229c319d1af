// Text exports of the report grids: a header line, one line per grid row (in the order the
// rows arrived, whatever the view's sort) with each cell followed by a separator, and a
// closing empty line; GBK with CR LF, appended to a file in the log folder beside the
// executable. A long export streams from a worker thread with progress and stop.
#pragma once

#include "GridRows.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QWidget;

namespace tavrino::reports {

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

// The full path of the export file of that name in the log folder, the folder created
// when missing; throws IoError.
QString exportFilePath(const QString& logFolder, const QString& fileName);

// Told the number of grid rows written so far, after each block of rows and at the end.
using ExportProgress = std::function<void(int rowsWritten)>;

// Appends the export of every row (blank rows as empty cells) to the file, created when
// missing, encoding and writing a block of rows at a time, all in one FileTransaction: an
// error or a stop (`stop` turning true) leaves the file as it was before. Returns false
// when stopped; throws IoError.
bool writeExport(const ExportFormat& format, const GridRows& rows, const QString& path,
                 const ExportProgress& progress = {}, const std::atomic<bool>* stop = nullptr);

// writeExport, or another writer of a whole file, on a worker thread: progress and the end
// reach the window through signals; closing the window stops it.
class ExportJob : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Written, Stopped, Failed };

    explicit ExportJob(QWidget* window);
    ~ExportJob() override; // stops and waits for the worker

    void start(const ExportFormat& format, const GridRows& rows, const QString& path);
    // Writes the file at path with `write`, which tells its progress in rows (of rowCount)
    // and returns false when it stopped.
    using Writer = std::function<bool(const ExportProgress& progress, const std::atomic<bool>* stop)>;
    void start(const QString& path, int rowCount, Writer write);
    void stop() { m_stopping = true; }
    bool isRunning() const { return m_running; }
    QString path() const { return m_path; }
    QString errorText() const { return m_error; }

signals:
    void progress(int rowsWritten);
    void finished(Outcome outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void end(Outcome outcome, const QString& error);

    std::atomic<bool> m_stopping{false};
    bool m_running = false;
    QString m_path;
    QString m_error;
    std::thread m_worker;
};

} // namespace tavrino::reports
