/*
 * Classifies each entry of a number list as valid, duplicate, invalid or opted out, and tallies
 * valid numbers by carrier and province through a table of segments. ListCheck::of scans the text
 * once, normalising each line into a small buffer, then sorts number-and-index keys so the
 * earliest line of each number is valid and later ones are its duplicates; applyOptOuts then moves
 * matching valid entries to opted out. The per-entry vectors are indexed by line, and
 * rejectedLines splits the text the same way, so it needs the text the check was made on.
 * SegmentTable maps segments to carrier and province pairs that segmentsToAsk, lookUpSegments and
 * splitOf work through.
 */
#include "NumberCheck.h"

#include "DbError.h"

#include <algorithm>

namespace tavrino::send {

namespace {

// Entries are indexed in 28 bits beside the 35 bits of a number when sorted together.
constexpr int kIndexBits = 28;
constexpr quint64 kIndexMask = (quint64(1) << kIndexBits) - 1;
// Progress is reported once every 65536 entries, not per entry.
constexpr qint64 kProgressStep = 1 << 16;
const QString kUnknownSegment = QStringLiteral("号段未知");

// Each entry of a list with its index: lines ended by CR LF, LF or CR; a last empty line
// is no entry.
template <typename F>
void forEachEntry(QStringView text, F&& entry)
{
    // "a\r\nb\n\nc\n" gives entries a, b, an empty one and c, indexed 0 to 3; the trailing break
    // adds no entry. end is the index of the line break, or the text size for an unterminated last
    // line.
    qint64 index = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        entry(index++, text.sliced(start, i - start), i);
        // A CR LF pair ends one line; a lone CR or LF each end one.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        entry(index++, text.sliced(start), size);
}

// These are dropped anywhere in the entry, not only at its ends, as are all control characters and
// the space.
bool isRemoved(char16_t c)
{
    switch (c) {
    case u'-': case u'.': case u'(': case u')': case u'[': case u']': case u'{': case u'}':
    case u'\u00A0': case u'\u2010': case u'\u2011': case u'\u2012': case u'\u2013': case u'\u2014':
    case u'\u2015': case u'\u2212': case u'\u3000': case u'\u3010': case u'\u3011': case u'\u3014':
    case u'\u3015': case u'\uFF08': case u'\uFF09': case u'\uFF0D': case u'\uFF0E': case u'\uFF3B':
    case u'\uFF3D':
        return true;
    default:
        return c <= u' ';
    }
}

// Full-width digits and plus become ASCII; anything else passes unchanged and later fails the
// digit tests.
char16_t narrow(char16_t c)
{
    if (c >= u'\uFF10' && c <= u'\uFF19')
        return char16_t(u'0' + (c - u'\uFF10'));
    return c == u'\uFF0B' ? u'+' : c;
}

bool allDigits(const char16_t* text, qsizetype length)
{
    return std::all_of(text, text + length, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool startsWith(const char16_t* text, qsizetype length, std::u16string_view prefix)
{
    return length >= qsizetype(prefix.size()) && std::u16string_view(text, prefix.size()) == prefix;
}

// Normalises into out (room for capacity characters); the normalised length, or -1 when
// it does not fit. Returns the start of the normalised text within out.
qsizetype normaliseInto(QStringView entry, char16_t* out, qsizetype capacity, qsizetype* start)
{
    // Returns -1 as soon as the kept characters outgrow capacity; *start is then left untouched.
    qsizetype length = 0;
    for (const QChar qc : entry) {
        const char16_t c = qc.unicode();
        if (isRemoved(c))
            continue;
        if (length == capacity)
            return -1;
        out[length++] = narrow(c);
    }
    *start = 0;
    for (std::u16string_view prefix : {std::u16string_view(u"+86"), std::u16string_view(u"0086"),
                                       std::u16string_view(u"86")}) {
        const qsizetype rest = length - qsizetype(prefix.size());
        // A prefix is cut only when exactly 11 digits follow: "+86 138-0013-8000" keeps
        // "+8613800138000", and +86 leaves start 3, length 11; "8612345" stays whole.
        if (rest == 11 && startsWith(out, length, prefix) && allDigits(out + prefix.size(), 11)) {
            *start = qsizetype(prefix.size());
            return 11;
        }
    }
    return length;
}

bool isMobile(const char16_t* text, qsizetype length)
{
    // Eleven ASCII digits, a leading 1 and a second digit from 3 to 9.
    return length == 11 && text[0] == u'1' && text[1] >= u'3' && text[1] <= u'9' && allDigits(text, 11);
}

quint64 numberValue(const char16_t* digits)
{
    // The caller guarantees 11 ASCII digits, so the value is at most 19999999999.
    quint64 value = 0;
    for (int i = 0; i < 11; ++i)
        value = value * 10 + quint64(digits[i] - u'0');
    return value;
}

void report(WorkProgress* progress, int permille)
{
    if (!progress)
        return;
    if (progress->stop.load(std::memory_order_relaxed))
        throw CheckStopped{};
    progress->permille.store(permille, std::memory_order_relaxed);
}

QString numberText(quint64 number)
{
    return QString::number(number);
}

QString reasonText(NumberClass cls, QStringView entry, qint32 repeatOf)
{
    switch (cls) {
    case NumberClass::Duplicate:
        // repeatOf is the 0-based index of the first entry, shown 1-based like the line numbers of
        // rejectedLines.
        return QStringLiteral("重复(同第%1行)").arg(repeatOf + 1);
    case NumberClass::OptedOut:
        return QStringLiteral("退订");
    case NumberClass::Invalid:
        return entry.trimmed().isEmpty() ? QStringLiteral("无效(空行)") : QStringLiteral("无效");
    case NumberClass::Valid:
        break;
    }
    return {};
}

// Most first, then by name; the unknown segments last.
QList<std::pair<QString, qint64>> ranked(const QHash<QString, qint64>& tally)
{
    QList<std::pair<QString, qint64>> list;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        list.append({it.key(), it.value()});
    // Counts A 3, B 5 and 号段未知 9 sort as B 5, A 3, 号段未知 9: the unknown label is last whatever its
    // count, equal counts go by name.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const bool aUnknown = a.first == kUnknownSegment;
        if (aUnknown != (b.first == kUnknownSegment))
            return !aUnknown;
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return list;
}

QString tallyLine(const QString& title, const QList<std::pair<QString, qint64>>& tally)
{
    QStringList parts;
    for (const auto& [name, count] : tally)
        parts << name + QLatin1Char(' ') + QString::number(count);
    return title + parts.join(QStringLiteral(", "));
}

} // namespace

QString normalisedNumber(QStringView entry)
{
    // Capacity is the entry's length and normalising never lengthens, so the -1 result cannot
    // occur here.
    QString out(entry.size(), Qt::Uninitialized);
    qsizetype start = 0;
    const qsizetype length = normaliseInto(entry, reinterpret_cast<char16_t*>(out.data()), out.size(), &start);
    return out.mid(start, length);
}

bool isMobileNumber(QStringView normalised)
{
    return isMobile(reinterpret_cast<const char16_t*>(normalised.utf16()), normalised.size());
}

QString countsText(const NumberCounts& counts)
{
    return QStringLiteral("有效 %1  重复 %2  无效 %3  退订 %4")
        .arg(counts.valid)
        .arg(counts.duplicate)
        .arg(counts.invalid)
        .arg(counts.optedOut);
}

ListCheck ListCheck::of(QStringView listText, WorkProgress* progress, int permilleEnd)
{
    ListCheck check;
    std::vector<quint64> keys; // number << kIndexBits | entry
    QHash<QString, qint32> otherForms;
    // The scan takes the first four fifths of the progress: for permilleEnd 500 it reports up to
    // 400, sorting and counting the rest.
    const int scanEnd = permilleEnd * 4 / 5;
    char16_t buffer[40];
    forEachEntry(listText, [&](qint64 index, QStringView entry, qsizetype end) {
        // The index must fit the 28 low bits of a key; a longer list throws.
        if (index > qint64(kIndexMask))
            throw Error(QStringLiteral("号码太多,无法检查"));
        if (index % kProgressStep == 0)
            report(progress, int(scanEnd * double(end) / double(listText.size())));
        // Each entry starts invalid with number 0 and no earlier line; the steps below overwrite
        // what applies.
        check.m_classes.push_back(quint8(NumberClass::Invalid));
        check.m_numbers.push_back(0);
        check.m_repeatOf.push_back(-1);
        qsizetype start = 0;
        // Entries whose kept characters outgrow the 40-character buffer get -1 here and are
        // normalised again below into a QString.
        qsizetype length = normaliseInto(entry, buffer, qsizetype(std::size(buffer)), &start);
        if (length == 11 && isMobile(buffer + start, 11)) {
            const quint64 number = numberValue(buffer + start);
            check.m_numbers.back() = number;
            // Mobile numbers are left as the placeholder invalid until the sort below settles
            // which line of each number is valid.
            keys.push_back(number << kIndexBits | quint64(index));
            return;
        }
        // Other entries are compared by their normalised form: the first stays invalid, later
        // equal forms become duplicates of it. Empty forms are never duplicates.
        const QString form = length < 0 ? normalisedNumber(entry) : QString(reinterpret_cast<QChar*>(buffer + start), length);
        if (form.isEmpty())
            return;
        const auto earlier = otherForms.constFind(form);
        if (earlier == otherForms.cend()) {
            otherForms.insert(form, qint32(index));
            return;
        }
        check.m_classes.back() = quint8(NumberClass::Duplicate);
        check.m_repeatOf.back() = *earlier;
    });
    report(progress, scanEnd);
    std::sort(keys.begin(), keys.end());
    quint64 previous = 0;
    qint32 first = -1;
    for (const quint64 key : keys) {
        const quint64 number = key >> kIndexBits;
        const auto index = qint32(key & kIndexMask);
        // first < 0 makes the first key valid even when its number equals the initial previous
        // value.
        if (number != previous || first < 0) {
            previous = number;
            first = index;
            check.m_classes[size_t(index)] = quint8(NumberClass::Valid);
            continue;
        }
        check.m_classes[size_t(index)] = quint8(NumberClass::Duplicate);
        check.m_repeatOf[size_t(index)] = first;
    }
    // OptedOut stays zero here; only applyOptOuts moves entries there.
    for (const quint8 cls : check.m_classes) {
        switch (NumberClass(cls)) {
        case NumberClass::Valid: ++check.m_counts.valid; break;
        case NumberClass::Duplicate: ++check.m_counts.duplicate; break;
        case NumberClass::Invalid: ++check.m_counts.invalid; break;
        case NumberClass::OptedOut: ++check.m_counts.optedOut; break;
        }
    }
    report(progress, permilleEnd);
    return check;
}

void ListCheck::applyOptOuts(const std::vector<quint64>& sortedNumbers)
{
    if (sortedNumbers.empty())
        return;
    // Only valid entries move, so duplicates of an opted-out number stay duplicates; the counts
    // shift one per entry.
    for (size_t i = 0; i < m_classes.size(); ++i) {
        if (NumberClass(m_classes[i]) != NumberClass::Valid
            || !std::binary_search(sortedNumbers.cbegin(), sortedNumbers.cend(), m_numbers[i]))
            continue;
        m_classes[i] = quint8(NumberClass::OptedOut);
        --m_counts.valid;
        ++m_counts.optedOut;
    }
}

std::vector<quint64> ListCheck::validNumbers() const
{
    std::vector<quint64> numbers;
    // The numbers come out in list order, one per valid entry.
    numbers.reserve(size_t(m_counts.valid));
    for (size_t i = 0; i < m_classes.size(); ++i) {
        if (NumberClass(m_classes[i]) == NumberClass::Valid)
            numbers.push_back(m_numbers[i]);
    }
    return numbers;
}

QString ListCheck::validListText() const
{
    QString text;
    // Each number is 11 digits plus a line break; the last line ends with a break too.
    text.reserve(m_counts.valid * 12);
    for (const quint64 number : validNumbers()) {
        text += numberText(number);
        text += QLatin1Char('\n');
    }
    return text;
}

QStringList ListCheck::rejectedLines(QStringView listText) const
{
    // A header, then "line|entry|reason" for each entry not valid, with the entry as typed.
    QStringList lines{QStringLiteral("行号|号码|原因")};
    forEachEntry(listText, [&](qint64 index, QStringView entry, qsizetype) {
        // Entries beyond those checked are skipped when the text is longer than the one checked.
        if (size_t(index) >= m_classes.size())
            return;
        const auto cls = NumberClass(m_classes[size_t(index)]);
        if (cls == NumberClass::Valid)
            return;
        QString line = QString::number(index + 1) + QLatin1Char('|');
        line += entry;
        lines << line + QLatin1Char('|') + reasonText(cls, entry, m_repeatOf[size_t(index)]);
    });
    return lines;
}

// ---------------------------------------------------------------------------------------

SegmentTable::SegmentTable() : m_slots(size_t(kLast - kFirst + 1), kNotAsked) {}

quint16 SegmentTable::slot(int segment) const
{
    // Segments outside the table read as not found, so find gives null and splitOf counts them as
    // unknown.
    if (segment < kFirst || segment > kLast)
        return kNotFound;
    return m_slots[size_t(segment - kFirst)];
}

void SegmentTable::setFound(int segment, const QString& carrier, const QString& province)
{
    if (segment < kFirst || segment > kLast)
        return;
    const QString key = carrier + QLatin1Char('\t') + province;
    auto it = m_pairIndex.constFind(key);
    if (it == m_pairIndex.cend()) {
        // Slot values from 2 up hold a pair index plus 2, so the pair count is held below 0xFFFF -
        // 2 to keep that in 16 bits.
        if (m_pairs.size() >= 0xFFFF - 2)
            throw Error(QStringLiteral("号段表的运营商和省份组合太多"));
        it = m_pairIndex.insert(key, int(m_pairs.size()));
        m_pairs.append({carrier, province});
    }
    // Setting a segment again overwrites its pair; pairs are shared through the
    // carrier-tab-province key.
    m_slots[size_t(segment - kFirst)] = quint16(2 + *it);
}

void SegmentTable::setNotFound(int segment)
{
    if (segment >= kFirst && segment <= kLast)
        m_slots[size_t(segment - kFirst)] = kNotFound;
}

void SegmentTable::setComplete()
{
    for (quint16& slot : m_slots) {
        // After the whole table was read, every segment it did not contain becomes not found, so
        // none is asked again.
        if (slot == kNotAsked)
            slot = kNotFound;
    }
    m_complete = true;
}

const std::pair<QString, QString>* SegmentTable::find(int segment) const
{
    const quint16 value = slot(segment);
    // Values below 2 name no pair and give null.
    return value >= 2 ? &m_pairs[value - 2] : nullptr;
}

std::vector<int> segmentsToAsk(const std::vector<quint64>& validNumbers, const SegmentTable& table)
{
    // Each segment is wanted once however many numbers share it, and the index walk below returns
    // them ascending, as lookUpSegments needs.
    std::vector<bool> wanted(size_t(SegmentTable::kLast - SegmentTable::kFirst + 1));
    for (const quint64 number : validNumbers) {
        const int segment = segmentOf(number);
        if (!table.asked(segment))
            wanted[size_t(segment - SegmentTable::kFirst)] = true;
    }
    std::vector<int> segments;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i])
            segments.push_back(SegmentTable::kFirst + int(i));
    }
    return segments;
}

NumberSplit splitOf(const std::vector<quint64>& validNumbers, const SegmentTable& table)
{
    std::vector<quint32> perSegment(size_t(SegmentTable::kLast - SegmentTable::kFirst + 1));
    for (const quint64 number : validNumbers)
        ++perSegment[size_t(segmentOf(number) - SegmentTable::kFirst)];
    QHash<QString, qint64> carriers;
    QHash<QString, qint64> provinces;
    for (size_t i = 0; i < perSegment.size(); ++i) {
        if (perSegment[i] == 0)
            continue;
        const auto* found = table.find(SegmentTable::kFirst + int(i));
        // A segment without a pair is counted under 号段未知 for the carrier and the province alike.
        carriers[found ? found->first : kUnknownSegment] += perSegment[i];
        provinces[found ? found->second : kUnknownSegment] += perSegment[i];
    }
    return {ranked(carriers), ranked(provinces)};
}

QString splitText(const NumberSplit& split)
{
    // With no valid numbers both tallies are empty and the text is empty.
    if (split.carriers.isEmpty())
        return {};
    return tallyLine(QStringLiteral("运营商: "), split.carriers) + QLatin1Char('\n')
         + tallyLine(QStringLiteral("省份: "), split.provinces);
}

} // namespace tavrino::send
