/*
 * Reads number files into LF text with an entry count and writes them back as GBK. readNumberList
 * checks the size, lets encodingOf choose the encoding, and has decodeAs pass each decoded chunk
 * to a ListBuilder. The builder throws a Refusal at the first binary, undecodable or surplus
 * entry, which readNumberList turns into a NumberFileRefused with text for the user. It also holds
 * helpers for the file dialog's extension and for the list box's paragraph layout.
 */
#include "NumberFile.h"

#include "DbError.h"
#include "Gbk.h"
#include "TextDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace tavrino::send {

namespace {

enum class Fault { Binary, Undecodable, TooManyEntries };

struct Refusal
{
    Fault fault;
};

// Builds the LF text in place, one decoded piece after the other: CR LF and a lone CR
// become LF, entries are counted as they come, and a character no number file holds
// stops the reading.
class ListBuilder
{
public:
    ListBuilder(qint64 capacity, qint64 maxEntries, bool fromGbk)
        : m_text(capacity, Qt::Uninitialized), m_out(m_text.data()), m_maxEntries(maxEntries), m_fromGbk(fromGbk)
    {
    }

    void append(QStringView piece)
    {
        // Each character of a piece writes at most one character, so room for piece.size() more is
        // enough. grow adds at least half of what is used, so a list that outgrows its first guess
        // is reallocated only a few times.
        if (m_out - m_text.constData() + piece.size() > m_text.size())
            grow(piece.size());
        for (const QChar c : piece) {
            const char16_t u = c.unicode();
            if (u == u'\n' || u == u'\r') {
                // m_afterCr outlives the call, so a CR at the end of one piece and an LF at the
                // start of the next still make one break. CR LF and a lone CR each write one LF.
                const bool secondOfPair = u == u'\n' && m_afterCr;
                m_afterCr = u == u'\r';
                if (secondOfPair)
                    continue;
                // Every written break is an entry, empty lines included. With maxEntries 2,
                // "a\nb\n" passes, but a third break throws.
                if (++m_breaks > m_maxEntries)
                    throw Refusal{Fault::TooManyEntries};
                *m_out++ = QLatin1Char('\n');
                m_lineOpen = false;
                continue;
            }
            m_afterCr = false;
            if ((u < 0x20 && u != u'\t') || u == 0x7F)
                throw Refusal{Fault::Binary};
            // GBK bytes that are no character decode to U+FFFD or to the user-defined area.
            if (u == 0xFFFD || (m_fromGbk && u >= 0xE000 && u <= 0xF8FF))
                throw Refusal{Fault::Undecodable};
            // After maxEntries breaks, the first character of a further line would start entry
            // maxEntries + 1. A trailing break alone adds none: "a\nb\n" with a limit of 2 is
            // accepted.
            if (!m_lineOpen && m_breaks == m_maxEntries)
                throw Refusal{Fault::TooManyEntries};
            m_lineOpen = true;
            *m_out++ = c;
        }
    }

    NumberList finish()
    {
        m_text.truncate(m_out - m_text.constData());
        // Only an open last line adds an entry: "a\nb" gives 1 + 1 = 2, and "a\nb\n" gives 2 + 0 =
        // 2.
        const qint64 entries = m_breaks + (m_lineOpen ? 1 : 0);
        return {std::move(m_text), entries};
    }

private:
    void grow(qsizetype needed)
    {
        const qsizetype used = m_out - m_text.constData();
        m_text.resize(used + std::max(needed, used / 2));
        m_out = m_text.data() + used;
    }

    QString m_text;
    QChar* m_out;
    qint64 m_maxEntries;
    bool m_fromGbk;
    qint64 m_breaks = 0;
    bool m_afterCr = false;
    bool m_lineOpen = false;
};

// The characters are looked at in the file's order, so the first fault decides what is
// said, however the file is cut into pieces.
NumberList decodeAs(QIODevice& file, Encoding encoding, QByteArray& chunk, const NumberFileLimits& limits)
{
    const bool utf16 = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
    const qint64 size = file.size();
    // The first size is one character per byte, or per two bytes for UTF-16, plus one. append
    // grows the text if a piece needs more.
    ListBuilder list(utf16 ? size / 2 + 1 : size + 1, limits.maxEntries, encoding == Encoding::Gbk);
    PieceDecoder decoder(encoding);
    // Reading starts from the first byte, whatever position the device was left at when the
    // encoding was chosen.
    if (!file.seek(0))
        throw IoError(file.errorString());
    QString piece;
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            throw IoError(file.errorString());
        if (read == 0)
            break;
        const bool decoded = decoder.decode(QByteArrayView(chunk.constData(), read), &piece);
        // The piece goes in before a decode failure is reported, so a control character earlier in
        // the same chunk decides the refusal, as the file's order requires.
        list.append(piece);
        if (!decoded)
            throw Refusal{Fault::Undecodable};
    }
    // finish reports whether bytes were left over at the end that form no whole character.
    if (!decoder.finish())
        throw Refusal{Fault::Undecodable};
    return list.finish();
}

QString refusalText(Fault fault, const QString& shownName, const NumberFileLimits& limits)
{
    switch (fault) {
    case Fault::Binary:
        return QStringLiteral("这不是文本格式的号码文件(含有二进制内容),没有导入:%1\n"
                              "号码文件应为文本文件,一行一个号码,编码为GBK、UTF-8或带BOM的UTF-16。")
            .arg(shownName);
    case Fault::Undecodable:
        return QStringLiteral("无法识别号码文件的编码,没有导入:%1\n号码文件应为GBK、UTF-8或带BOM的UTF-16编码的文本文件。")
            .arg(shownName);
    case Fault::TooManyEntries:
        // Falls through to the text below, which states the entry limit twice.
        break;
    }
    return QStringLiteral("号码文件中的号码超过%1个,没有导入:%2\n一个号码文件最多%1个号码,请分成几个文件导入。")
        .arg(limits.maxEntries)
        .arg(shownName);
}

} // namespace

NumberList readNumberList(QIODevice& file, const QString& shownName, const NumberFileLimits& limits)
{
    if (file.size() > limits.maxBytes) {
        // The byte limit is shown in whole MB: the default 128 << 20 shows as 128.
        throw NumberFileRefused(QStringLiteral("号码文件太大,没有导入:%1\n一个号码文件最大%2 MB、最多%3个号码,请分成几个文件导入。")
                                    .arg(shownName)
                                    .arg(limits.maxBytes >> 20)
                                    .arg(limits.maxEntries));
    }
    // At least one byte is read at a time, so a chunkBytes of 0 cannot end the reading before the
    // first read.
    QByteArray chunk(qsizetype(std::max<qint64>(limits.chunkBytes, 1)), Qt::Uninitialized);
    NumberList list;
    try {
        list = decodeAs(file, encodingOf(file, chunk), chunk, limits);
    } catch (const Refusal& refusal) {
        throw NumberFileRefused(refusalText(refusal.fault, shownName, limits));
    }
    // Only a list with no break and no character on its last line has no entries.
    if (list.entries == 0)
        throw NumberFileRefused(QStringLiteral("号码文件中没有号码,没有导入:%1").arg(shownName));
    return list;
}

QString listDocumentText(QString text, int linesPerParagraph)
{
    int line = 0;
    for (QChar& c : text) {
        if (c != QLatin1Char('\n'))
            continue;
        // Every linesPerParagraph-th break stays LF and ends a paragraph. With 32, breaks 1 to 31
        // become line separators and break 32 stays LF.
        if (++line % linesPerParagraph != 0)
            c = QChar(QChar::LineSeparator);
    }
    return text;
}

QString withDefaultExtension(const QString& path)
{
    const QFileInfo file(path);
    // "list" naming no file becomes "list.txt"; "list.csv" and an existing "list" stay as they
    // are.
    if (file.exists() || !file.suffix().isEmpty())
        return path;
    return path + QStringLiteral(".txt");
}

NumberList readNumberFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    return readNumberList(file, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void writeNumberFile(const QString& path, const QStringList& entries)
{
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw IoError(file.errorString());
    for (const QString& entry : entries)
        file.write(gbk::encode(entry) + "\r\n");
    if (!file.commit())
        throw IoError(file.errorString());
}

} // namespace tavrino::send
