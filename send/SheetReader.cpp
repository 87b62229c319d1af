/*
 * Opens a list file as a SheetReader, choosing the reader by suffix: xlsx goes to openXlsx,
 * everything else to the CSV reader. CsvSheet reads fixed 256 KiB chunks, decodes each with one
 * decoder that keeps state across chunks, and feeds a CsvParser. It then hands out the parsed rows
 * one by one until it needs the next chunk. Byte position and size drive the import's progress.
 */
#include "SheetReader.h"

#include "CsvParser.h"
#include "DbError.h"
#include "TextDecoding.h"
#include "XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace tavrino::send {

namespace {

constexpr qsizetype kChunk = 256 * 1024;

// A CSV file read a chunk at a time: the encoding found first (a BOM, else UTF-8 when the
// whole file is, else GBK), the delimiter from the first line.
class CsvSheet : public SheetReader
{
public:
    explicit CsvSheet(const QString& path) : m_file(path), m_chunk(kChunk, Qt::Uninitialized)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw IoError(m_file.errorString());
        // encodingOf reads from the file, so the file is seeked back to 0 before the real reading.
        m_decoder.emplace(encodingOf(m_file, m_chunk));
        if (!m_file.seek(0))
            throw IoError(m_file.errorString());
    }

    bool next(QStringList& cells) override
    {
        // Chunks are read until a row is waiting or the file is exhausted.
        while (!rowWaiting() && readMore()) {
        }
        if (!rowWaiting())
            return false;
        m_rowNumber = m_parser->rowNumbers().at(m_at);
        // Rows are moved out, not copied; m_at marks the next one to hand out.
        cells = std::move(m_parser->rows()[m_at++]);
        return true;
    }

    qint64 rowNumber() const override { return m_rowNumber; }

    qint64 bytesRead() const override { return m_file.pos(); }
    qint64 bytesTotal() const override { return m_file.size(); }

private:
    bool rowWaiting() { return m_parser && m_at < m_parser->rows().size(); }

    // Parses the next chunk; false once the file has ended and every row is out.
    bool readMore()
    {
        if (m_ended)
            return false;
        if (m_parser) {
            // Rows of the previous chunk have all been handed out by now, so they are dropped
            // before parsing more.
            m_parser->rows().clear();
            m_parser->rowNumbers().clear();
        }
        m_at = 0;
        const qint64 read = m_file.read(m_chunk.data(), m_chunk.size());
        if (read < 0)
            throw IoError(m_file.errorString());
        QString text;
        m_decoder->decode(QByteArrayView(m_chunk.constData(), read), &text);
        if (!m_parser)
            m_parser.emplace(guessDelimiter(text));
        m_parser->feed(text);
        // A read of 0 bytes means end of file. finish() is called exactly once, then m_ended makes
        // the next readMore return false.
        if (read == 0) {
            m_parser->finish();
            m_ended = true;
        }
        return true;
    }

    QFile m_file;
    QByteArray m_chunk;
    std::optional<PieceDecoder> m_decoder;
    std::optional<CsvParser> m_parser;
    qsizetype m_at = 0;
    qint64 m_rowNumber = 0;
    bool m_ended = false;
};

} // namespace

ListFileKind listFileKind(const QString& path)
{
    // The comparison ignores case, and any other suffix, including none, counts as Text.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return ListFileKind::Csv;
    if (suffix == QLatin1String("xlsx"))
        return ListFileKind::Xlsx;
    return ListFileKind::Text;
}

std::unique_ptr<SheetReader> openSheet(const QString& path)
{
    // Only xlsx gets its own reader; text files are read as CSV too.
    if (listFileKind(path) == ListFileKind::Xlsx)
        return openXlsx(path);
    return std::make_unique<CsvSheet>(path);
}

} // namespace tavrino::send
