#include "Gbk.h"

namespace tavrino::gbk {

QByteArray encode(const QString& text)
{
    return Converter().encode(text);
}

QString decode(const QByteArray& bytes)
{
    return Converter().decode(bytes);
}

namespace {

bool hasHalfSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isSurrogate())
            continue;
        if (!text.at(i).isHighSurrogate() || i + 1 == text.size() || !text.at(i + 1).isLowSurrogate())
            return true;
        ++i;
    }
    return false;
}

} // namespace

// A text that encodes whole in one pass has nothing to find. Otherwise ASCII always
// encodes, and only the other characters are tried, each on its own.
qsizetype firstUnencodable(const QString& text)
{
    Converter converter;
    bool complete = false;
    if (!hasHalfSurrogate(text))
        converter.encode(text, &complete);
    if (complete)
        return -1;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i).unicode() < 0x80) {
            ++i;
            continue;
        }
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (text.at(i).isSurrogate() && !pair)
            return i; // half a character
        const qsizetype width = pair ? 2 : 1;
        bool complete = true;
        converter.encode(QStringView(text).mid(i, width), &complete);
        if (!complete)
            return i;
        i += width;
    }
    return -1;
}

QString leftBytes(const QString& text, int n)
{
    Converter converter;
    const QByteArray bytes = converter.encode(text);
    if (bytes.size() <= n)
        return text;
    QString head = converter.decode(QByteArrayView(bytes).first(n));
    // A double-byte character cut in half decodes to U+FFFD: drop it.
    if (head.endsWith(QChar::ReplacementCharacter))
        head.chop(1);
    return head;
}

} // namespace tavrino::gbk
