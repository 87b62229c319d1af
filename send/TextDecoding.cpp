#include "TextDecoding.h"

#include "DbError.h"

#include <QIODevice>

namespace tavrino::send {

namespace {

// Reads the device from its start until its end or its first byte that is not UTF-8.
bool isUtf8(QIODevice& file, QByteArray& chunk)
{
    if (!file.seek(0))
        throw IoError(file.errorString());
    QStringDecoder decoder(QStringConverter::Utf8);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            throw IoError(file.errorString());
        if (read == 0)
            return decoder.decode(QByteArrayView("\n", 1)) == QStringLiteral("\n") && !decoder.hasError();
        // The decoded text is not kept, but it must be made: decoding happens when it is.
        const QString decoded = decoder.decode(QByteArrayView(chunk.constData(), read));
        if (decoder.hasError())
            return false;
    }
}

// The length of the bytes' start made of whole GBK characters: a byte from 0x81 to
// 0xFE leads a pair.
qsizetype wholeGbkCharacters(const QByteArray& bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        const qsizetype width = byte >= 0x81 && byte <= 0xFE ? 2 : 1;
        if (i + width > bytes.size())
            break;
        i += width;
    }
    return i;
}

} // namespace

Encoding encodingOf(QIODevice& file, QByteArray& chunk)
{
    const QByteArray start = file.peek(3);
    if (start.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8;
    if (start.startsWith("\xFF\xFE"))
        return Encoding::Utf16Le;
    if (start.startsWith("\xFE\xFF"))
        return Encoding::Utf16Be;
    return isUtf8(file, chunk) ? Encoding::Utf8 : Encoding::Gbk;
}

PieceDecoder::PieceDecoder(Encoding encoding) : m_encoding(encoding)
{
    if (encoding == Encoding::Utf16Le)
        m_utf = QStringDecoder(QStringConverter::Utf16LE);
    else if (encoding == Encoding::Utf16Be)
        m_utf = QStringDecoder(QStringConverter::Utf16BE);
    else
        m_utf = QStringDecoder(QStringConverter::Utf8); // skips a BOM, as the UTF-16 ones do
}

bool PieceDecoder::decode(QByteArrayView bytes, QString* text)
{
    if (m_encoding != Encoding::Gbk) {
        *text = m_utf.decode(bytes);
        return !m_utf.hasError();
    }
    m_pending.append(bytes);
    const qsizetype whole = wholeGbkCharacters(m_pending);
    *text = m_gbk.decode(QByteArrayView(m_pending).first(whole));
    m_pending.remove(0, whole);
    return true;
}

bool PieceDecoder::finish()
{
    if (m_encoding == Encoding::Gbk)
        return m_pending.isEmpty();
    const QByteArray lineBreak = m_encoding == Encoding::Utf16Le ? QByteArray("\n\0", 2)
        : m_encoding == Encoding::Utf16Be                        ? QByteArray("\0\n", 2)
                                                                 : QByteArrayLiteral("\n");
    return m_utf.decode(lineBreak) == QStringLiteral("\n") && !m_utf.hasError();
}

} // namespace tavrino::send
