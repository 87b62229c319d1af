#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tavrino::gbk {

namespace {
constexpr const char* kCodec = "GBK";
}

QByteArray encode(const QString& text)
{
    QStringEncoder encoder(kCodec);
    return encoder.encode(text);
}

QString decode(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodec);
    return decoder.decode(bytes);
}

// ASCII always encodes; only the other characters are tried, each on its own.
qsizetype firstUnencodable(const QString& text)
{
    QStringEncoder encoder(kCodec);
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
        encoder.resetState();
        const QByteArray bytes = encoder.encode(QStringView(text).mid(i, width));
        if (encoder.hasError() || bytes == "?")
            return i;
        i += width;
    }
    return -1;
}

QString leftBytes(const QString& text, int n)
{
    const QByteArray bytes = encode(text);
    if (bytes.size() <= n)
        return text;
    QString head = decode(bytes.left(n));
    // A double-byte character cut in half decodes to U+FFFD: drop it.
    if (head.endsWith(QChar::ReplacementCharacter))
        head.chop(1);
    return head;
}

} // namespace tavrino::gbk
