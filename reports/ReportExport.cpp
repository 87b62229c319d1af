/*
 * Writes report grids to GBK-encoded text export files, and runs such a write on a worker thread
 * for a window. writeExport streams the cells of each block, each followed by the format's cell
 * end, into a buffer that goes to a FileTransaction about once per megabyte; it commits the file
 * only after the last write. ExportJob starts the writer thread, passes throttled progress and the
 * outcome back to its own thread through queued calls, and asks the writer to stop when the
 * program hides the window.
 */
#include "ReportExport.h"

#include "CivilTime.h"
#include "DbError.h"
#include "FileTransaction.h"
#include "GbkTable.h"
#include "Guard.h"
#include "LogFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <array>

namespace tavrino::reports {

namespace {

// Bytes gathered before they are written; progress is told once per write.
constexpr qsizetype kWriteBytes = 1 << 20;
// Progress reaches the window at most this often (milliseconds).
constexpr qint64 kProgressInterval = 30;

QString blanks(int count)
{
    return QString(count, QLatin1Char(' '));
}

QString exportFileName(const QString& user, const QString& kind, const QString& stamp)
{
    return safeFileNamePart(user) + kind + stamp + QStringLiteral(".txt");
}

QByteArray encoded(const QString& text)
{
    QByteArray bytes;
    gbk::appendEncoded(bytes, text);
    return bytes;
}

void appendCell(QByteArray& out, const GridBlock& block, int row, int column)
{
    switch (block.kind(column)) {
    case CellKind::Text:
    case CellKind::Code:
        gbk::appendEncoded(out, block.view(row, column));
        return;
    case CellKind::Time:
        // A null time or number writes nothing, leaving an empty cell before the cell end.
        if (const std::optional<qint64> seconds = block.value(row, column)) {
            std::array<char16_t, 19> text;
            // Each of the 19 characters of the time text is narrowed to a single byte instead of
            // going through the GBK encoder.
            db::writeCivilText(*seconds, text.data());
            for (char16_t c : text)
                out += char(c);
        }
        return;
    case CellKind::Number:
        if (const std::optional<qint64> number = block.value(row, column))
            out += QByteArray::number(*number);
        return;
    }
}

} // namespace

ExportFormat sendLogExportFormat()
{
    // The header titles are padded with spaces, and every cell is followed by five spaces.
    return {QStringLiteral("发 送 时 间") + blanks(9) + QStringLiteral("短 信 内 容") + blanks(12) + QStringLiteral("手 机 号 码")
                + blanks(7) + QStringLiteral("发 送 状 态"),
            blanks(5)};
}

ExportFormat monthlyExportFormat()
{
    return {QStringLiteral("帐 户 名") + blanks(3) + QStringLiteral("发 送 日 期") + blanks(4) + QStringLiteral("发 送 总 数 "),
            blanks(5)};
}

ExportFormat repliesExportFormat()
{
    // Reply cells end with "|", as the header columns are separated.
    return {QStringLiteral("手机号码|回复内容|回复时间"), QStringLiteral("|")};
}

QString sendLogFileName(const QString& user, const QDateTime& now)
{
    return exportFileName(user, QStringLiteral("-SendLog-"), now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString monthlyFileName(const QString& user, const QDate& today)
{
    return exportFileName(user, QStringLiteral("-count-"), today.toString(QStringLiteral("yyyyMMdd")));
}

QString repliesFileName(const QString& user, const QDate& today)
{
    return exportFileName(user, QStringLiteral("-mo-"), today.toString(QStringLiteral("yyyyMMdd")));
}

QString exportFilePath(const QString& logFolder, const QString& fileName)
{
    return QDir(ensureLogFolder(logFolder)).filePath(fileName);
}

bool writeExport(const ExportFormat& format, const GridRows& rows, const QString& path, const ExportProgress& progress,
                 const std::atomic<bool>* stop)
{
    FileTransaction file(path);
    const QByteArray cellEnd = encoded(format.cellEnd);
    QByteArray out = encoded(format.header) + "\r\n";
    // Room for one batch plus 64 KiB for the row that crosses the threshold.
    out.reserve(kWriteBytes + (1 << 16));
    int written = 0;
    // Writes what was gathered; false when asked to stop.
    auto flush = [&] {
        file.write(out);
        out.resize(0);
        if (progress)
            progress(written);
        // Checked after each write, so a stop takes effect within about one batch of output.
        return !(stop && *stop);
    };
    for (const auto& block : rows.blocks()) {
        for (int row = 0; row < block->rowCount(); ++row, ++written) {
            for (int column = 0; column < block->columnCount(); ++column) {
                appendCell(out, *block, row, column);
                out += cellEnd;
            }
            out += "\r\n";
            if (out.size() >= kWriteBytes && !flush())
                return false;
        }
    }
    // A blank row holds only the cell ends, one per column, so it lines up with the filled rows.
    const QByteArray blankRow = cellEnd.repeated(rows.columnCount()) + "\r\n";
    for (int blank = 0; blank < rows.blankRows(); ++blank, ++written) {
        out += blankRow;
        if (out.size() >= kWriteBytes && !flush())
            return false;
    }
    // A final empty line ends the file; this last flush also reports the final row count.
    out += "\r\n";
    if (!flush())
        return false;
    // The only commit: every earlier return leaves the transaction uncommitted.
    file.commit();
    return true;
}

// ---------------------------------------------------------------------------------------

ExportJob::ExportJob(QWidget* window) : QObject(window)
{
    // Watching the window lets a hide event stop the export.
    window->installEventFilter(this);
}

ExportJob::~ExportJob()
{
    // The destructor stops the writer and joins it, so the thread cannot outlive the job whose
    // members it uses.
    stop();
    if (m_worker.joinable())
        m_worker.join();
}

void ExportJob::start(const ExportFormat& format, const GridRows& rows, const QString& path)
{
    // Captures format, rows and path by value, so the thread keeps its own copies of the caller's
    // arguments.
    start(path, rows.rowCount(), [format, rows, path](const ExportProgress& progress, const std::atomic<bool>* stop) {
        return writeExport(format, rows, path, progress, stop);
    });
}

void ExportJob::start(const QString& path, int rowCount, Writer write)
{
    // One write at a time; m_stopping is reset before the new thread starts reading it.
    Q_ASSERT(!m_running);
    m_running = true;
    m_stopping = false;
    m_path = path;
    m_error.clear();
    m_worker = std::thread([this, rowCount, write = std::move(write)] {
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        auto tell = [&](int rowsWritten) {
            // Progress goes out at most every 30 ms, except that the final count always goes out:
            // with rowCount 1000, the call with 1000 rows written is never skipped.
            if (!sinceProgress.hasExpired(kProgressInterval) && rowsWritten < rowCount)
                return;
            sinceProgress.restart();
            // The signal is emitted on the object's thread through a queued call, not on the
            // worker.
            QMetaObject::invokeMethod(this, [this, rowsWritten] { emit progress(rowsWritten); }, Qt::QueuedConnection);
        };
        // Failed remains only when the writer throws; the error text is then passed on to m_error.
        Outcome outcome = Outcome::Failed;
        QString error;
        try {
            outcome = write(tell, &m_stopping) ? Outcome::Written : Outcome::Stopped;
        } catch (const std::exception& failure) {
            error = tavrino::errorText(failure);
        }
        // end runs on the object's thread. It joins the worker, which has just reached the end of
        // this lambda.
        QMetaObject::invokeMethod(this, [this, outcome, error] { end(outcome, error); }, Qt::QueuedConnection);
    });
}

bool ExportJob::eventFilter(QObject* watched, QEvent* event)
{
    // Only hides sent by the program stop the export; spontaneous hides, such as those from the
    // window system, are ignored.
    if (event->type() == QEvent::Hide && !event->spontaneous())
        stop();
    return QObject::eventFilter(watched, event);
}

void ExportJob::end(Outcome outcome, const QString& error)
{
    // The queued call to end is the worker's last act, so this join waits at most for the thread
    // to return.
    m_worker.join();
    m_running = false;
    m_error = error;
    emit finished(outcome);
}

} // namespace tavrino::reports
