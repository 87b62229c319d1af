// Fuzz target for the number-file reader. Besides crashes and sanitizer findings it checks
// that reading in small pieces gives what one read gives, and that an accepted list holds
// LF line breaks only, no control character but the tab, and as many entries as counted.
#include "NumberFile.h"
#include "TextRules.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace tavrino::send;

namespace {

struct Outcome
{
    bool accepted = false;
    QString text; // the list, or the refusal
    qint64 entries = -1;

    bool operator==(const Outcome&) const = default;
};

Outcome outcome(const QByteArray& bytes, const NumberFileLimits& limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        NumberList list = readNumberList(buffer, QStringLiteral("fuzz.txt"), limits);
        return {true, std::move(list.text), list.entries};
    } catch (const NumberFileRefused& refused) {
        return {false, refused.text(), -1};
    }
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Small limits, so that the limits' paths are reached too.
    constexpr qint64 kEntries = 40;
    constexpr qint64 kBytes = qint64(1) << 16;
    const Outcome whole = outcome(bytes, {kEntries, kBytes, qint64(1) << 20});
    const qint64 piece = size == 0 ? 1 : 1 + data[size - 1] % 7;
    check(outcome(bytes, {kEntries, kBytes, piece}) == whole);
    if (!whole.accepted)
        return 0;
    check(whole.entries > 0 && whole.entries <= kEntries);
    check(whole.entries == entryCount(whole.text));
    for (const QChar c : whole.text)
        check(c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t'));
    return 0;
}
