#include "ReportExport.h"

#include "GridModel.h"
#include "LogFolder.h"

#include <QDir>
#include <QStringEncoder>

namespace tavrino::reports {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
constexpr int kRowsPerBlock = 4096;

QString blanks(int count)
{
    return QString(count, QLatin1Char(' '));
}

QString exportFileName(const QString& user, const QString& kind, const QString& stamp)
{
    return user + kind + stamp + QStringLiteral(".txt");
}

void appendRow(QString& text, const GridModel& grid, int row, const QString& cellEnd)
{
    for (int column = 0; column < grid.columnCount(); ++column) {
        text += grid.cell(row, column);
        text += cellEnd;
    }
    text += kLineEnd;
}

} // namespace

ExportFormat sendLogExportFormat()
{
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

// Encoded a block of rows at a time: the text of a million rows never exists whole.
QByteArray exportBytes(const ExportFormat& format, const GridModel& grid, const ExportProgress& progress)
{
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(format.header + kLineEnd);
    QString block;
    const int rows = grid.rowCount();
    for (int row = 0; row < rows; ++row) {
        appendRow(block, grid, row, format.cellEnd);
        const bool blockDone = (row + 1) % kRowsPerBlock == 0 || row + 1 == rows;
        if (!blockDone)
            continue;
        bytes += encoder.encode(block);
        block.clear();
        if (progress)
            progress(row + 1);
    }
    return bytes + encoder.encode(kLineEnd);
}

QString appendExport(const QString& applicationDir, const QString& fileName, const QByteArray& bytes)
{
    const QString path = QDir(ensureLogFolder(applicationDir)).filePath(fileName);
    appendToFile(path, bytes);
    return QDir::toNativeSeparators(path);
}

} // namespace tavrino::reports
