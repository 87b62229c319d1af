// GBK through Qt's converter (ICU), where Qt has one.
#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tavrino::gbk {

struct Converter::Impl
{
    QStringEncoder encoder{"GBK"};
};

Converter::Converter() : d(std::make_unique<Impl>()) {}
Converter::~Converter() = default;

QByteArray Converter::encode(QStringView text, bool* complete)
{
    QByteArray bytes = d->encoder.encode(text);
    // The converter writes '?' for each character it cannot encode (its error flag, once
    // set, stays set for later texts, so the marks are counted instead).
    if (complete)
        *complete = bytes.count('?') == text.count(QLatin1Char('?'));
    return bytes;
}

QString Converter::decode(QByteArrayView bytes)
{
    QStringDecoder decoder("GBK");
    QString text = decoder.decode(bytes);
    // A lead byte at the very end waits for its second byte: a line feed, which cannot be
    // one, makes it U+FFFD as on every other platform; the line feed itself is dropped.
    text += decoder.decode(QByteArrayView("\n", 1));
    text.chop(1);
    return text;
}

} // namespace tavrino::gbk
