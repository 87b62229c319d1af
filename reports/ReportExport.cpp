#include "ReportExport.h"

#include "FileTransaction.h"
#include "Gbk.h"
#include "GridModel.h"
#include "LogFolder.h"

#include <QDir>

#include <algorithm>
#include <deque>

namespace tavrino::reports {

namespace {

constexpr int kRowsPerBlock = 4096;

QString blanks(int count)
{
    return QString(count, QLatin1Char(' '));
}

QString exportFileName(const QString& user, const QString& kind, const QString& stamp)
{
    return safeFileNamePart(user) + kind + stamp + QStringLiteral(".txt");
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// GBK bytes of the cells, appended to the export. ASCII text is copied as it is; other
// text goes through the codec, and the texts encoded last are kept, since a column of
// message texts mostly repeats a few of them.
class CellEncoder
{
public:
    void append(QByteArray& out, QStringView text)
    {
        if (isAscii(text)) {
            const qsizetype start = out.size();
            out.resize(start + text.size());
            std::transform(text.begin(), text.end(), out.begin() + start, [](QChar c) { return char(c.unicode()); });
            return;
        }
        out += encoded(text);
    }

private:
    struct Entry
    {
        QString text;
        QByteArray bytes;
    };

    const QByteArray& encoded(QStringView text)
    {
        auto found = std::find_if(m_recent.begin(), m_recent.end(), [&](const Entry& entry) { return entry.text == text; });
        if (found == m_recent.end()) {
            if (m_recent.size() == kRecentTexts)
                m_recent.pop_back();
            m_recent.push_front({text.toString(), m_encoder.encode(text)});
            return m_recent.front().bytes;
        }
        std::rotate(m_recent.begin(), found, found + 1);
        return m_recent.front().bytes;
    }

    static constexpr size_t kRecentTexts = 16;
    gbk::Converter m_encoder;
    std::deque<Entry> m_recent;
};

void appendRow(QByteArray& out, CellEncoder& encoder, const GridModel& grid, int row, const QString& cellEnd)
{
    for (int column = 0; column < grid.columnCount(); ++column) {
        encoder.append(out, grid.cell(row, column));
        encoder.append(out, cellEnd);
    }
    out += "\r\n";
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

QByteArray exportBytes(const ExportFormat& format, const GridModel& grid, const ExportProgress& progress)
{
    CellEncoder encoder;
    QByteArray bytes;
    encoder.append(bytes, format.header);
    bytes += "\r\n";
    const int rows = grid.rowCount();
    for (int row = 0; row < rows; ++row) {
        appendRow(bytes, encoder, grid, row, format.cellEnd);
        if (progress && ((row + 1) % kRowsPerBlock == 0 || row + 1 == rows))
            progress(row + 1);
    }
    bytes += "\r\n";
    return bytes;
}

QString appendExport(const QString& logFolder, const QString& fileName, const QByteArray& bytes)
{
    const QString path = QDir(ensureLogFolder(logFolder)).filePath(fileName);
    appendToFile(path, bytes);
    return QDir::toNativeSeparators(path);
}

} // namespace tavrino::reports
