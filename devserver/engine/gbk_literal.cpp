/*
 * Round-trips non-ASCII text through GBK encoding and decoding, so characters that GBK cannot hold
 * are altered the way GBK alters them.
 */
#include "gbk_literal.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace devserver {

namespace {

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString throughGbk(const QString& text)
{
    if (isAscii(text))
        return text;
    QStringEncoder encoder("GBK");
    QStringDecoder decoder("GBK");
    // Without a GBK codec the text comes back untouched.
    if (!encoder.isValid() || !decoder.isValid())
        return text;
    return decoder.decode(encoder.encode(text));
}

} // namespace devserver
