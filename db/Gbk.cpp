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

// ASCII always encodes; only the other characters are tried, each on its own.
qsizetype firstUnencodable(const QString& text)
{
    Converter converter;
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
