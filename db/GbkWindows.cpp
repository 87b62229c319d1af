// GBK through the Windows code page 936 functions (Qt without ICU has no GBK converter).
#include "Gbk.h"

#include <windows.h>

#include <algorithm>

namespace tavrino::gbk {

namespace {

constexpr UINT kCodePage = 936;
// The calls take int sizes: long texts go in slices of this many units.
constexpr qsizetype kSlice = 1 << 28;

// A slice end that does not split a surrogate pair.
qsizetype sliceEnd(QStringView text, qsizetype from)
{
    qsizetype end = std::min(text.size(), from + kSlice);
    if (end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    return end;
}

// GBK has no character outside the Basic Multilingual Plane. The conversion would write
// a '?' for each half of a surrogate pair; the pair is one character, so one '?'.
QString pairsAsMarks(QStringView text, bool* hadPairs)
{
    QString marked;
    marked.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        marked += pair ? QChar(u'?') : text.at(i);
        i += pair ? 1 : 0;
        *hadPairs = *hadPairs || pair;
    }
    return marked;
}

// Appends one slice; false when a character had no GBK form (written as '?').
bool encodeSlice(QStringView slice, QByteArray& out)
{
    bool hadPairs = false;
    const bool surrogates = std::any_of(slice.begin(), slice.end(), [](QChar c) { return c.isSurrogate(); });
    const QString marked = surrogates ? pairsAsMarks(slice, &hadPairs) : QString();
    const QStringView text = hadPairs ? QStringView(marked) : slice;
    const auto* units = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = int(text.size());
    BOOL usedDefault = FALSE;
    // No best fit: a character outside GBK is '?' and flagged, never a look-alike.
    const int size = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units, length, nullptr, 0, "?", &usedDefault);
    const qsizetype start = out.size();
    out.resize(start + size);
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units, length, out.data() + start, size, "?", &usedDefault);
    return !usedDefault && !hadPairs;
}

// The characters of bytes that are all valid GBK; false when some are not.
bool decodeStrict(QByteArrayView bytes, QString& out)
{
    const int length = int(bytes.size());
    const int size = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (size <= 0)
        return false;
    const qsizetype start = out.size();
    out.resize(start + size);
    MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length,
                        reinterpret_cast<wchar_t*>(out.data() + start), size);
    return true;
}

bool isTrailByte(uchar byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// Byte by byte, for input with faults: each invalid sequence becomes one U+FFFD. A lead
// byte followed by a byte that cannot trail it is invalid alone; the next byte starts anew.
QString decodeLenient(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar byte = uchar(bytes.at(i));
        const bool lead = IsDBCSLeadByteEx(kCodePage, byte);
        const bool pair = lead && i + 1 < bytes.size() && isTrailByte(uchar(bytes.at(i + 1)));
        const qsizetype width = pair ? 2 : 1;
        if ((lead && !pair) || !decodeStrict(bytes.sliced(i, width), out))
            out += QChar::ReplacementCharacter;
        i += width;
    }
    return out;
}

} // namespace

struct Converter::Impl
{
};

Converter::Converter() = default;
Converter::~Converter() = default;

QByteArray Converter::encode(QStringView text, bool* complete)
{
    QByteArray out;
    out.reserve(text.size());
    bool whole = true;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = sliceEnd(text, from);
        whole = encodeSlice(text.mid(from, end - from), out) && whole;
        from = end;
    }
    if (complete)
        *complete = whole;
    return out;
}

QString Converter::decode(QByteArrayView bytes)
{
    QString out;
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype end = std::min(bytes.size(), from + kSlice);
        // Do not cut a double-byte character: end the slice after a byte below 0x80 (an ASCII
        // character or the second byte of a pair).
        while (end < bytes.size() && end > from && uchar(bytes.at(end - 1)) >= 0x80)
            --end;
        if (end == from)
            end = std::min(bytes.size(), from + kSlice);
        const QByteArrayView slice = bytes.sliced(from, end - from);
        if (!decodeStrict(slice, out))
            out += decodeLenient(slice);
        from = end;
    }
    return out;
}

} // namespace tavrino::gbk
