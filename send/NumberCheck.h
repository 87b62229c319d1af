// The number check of a batch list: each entry normalised and classed as valid, repeated,
// invalid or opted out; the valid numbers split by carrier and province through the number
// segments; the list of valid numbers and the file of rejected entries.
#pragma once

#include "BackgroundWork.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace tavrino::send {

enum class NumberClass : quint8 { Valid, Duplicate, Invalid, OptedOut };

// Blanks, dashes, dots and brackets (either width) removed, wide digits and plus made
// narrow, then a leading +86, 86 or 0086 removed when 11 digits follow.
QString normalisedNumber(QStringView entry);
// A mainland mobile number: 11 digits, 1 then 3 to 9.
bool isMobileNumber(QStringView normalised);

struct NumberCounts
{
    qint64 valid = 0;
    qint64 duplicate = 0;
    qint64 invalid = 0;
    qint64 optedOut = 0;
};
// "有效 3  重复 2  无效 4  退订 1".
QString countsText(const NumberCounts& counts);

// Thrown when a check's WorkProgress::stop is set.
struct CheckStopped
{
};

// The classes of a list's entries, one per entry as a batch counts them (lines; a last
// empty line is none). An entry is repeated when an earlier one has the same normalised
// form, whatever the earlier one's class; an empty entry is invalid.
class ListCheck
{
public:
    // progress (optional) runs from 0 to permilleEnd.
    static ListCheck of(QStringView listText, WorkProgress* progress = nullptr, int permilleEnd = 1000);

    const NumberCounts& counts() const { return m_counts; }
    qint64 entries() const { return qint64(m_classes.size()); }
    NumberClass classOf(qint64 entry) const { return NumberClass(m_classes[size_t(entry)]); }

    // The first occurrences of these numbers (sorted) that are valid become opted out.
    void applyOptOuts(const std::vector<quint64>& sortedNumbers);

    // The valid numbers in list order (numbers opted out left out).
    std::vector<quint64> validNumbers() const;
    // The valid numbers, one per line (LF).
    QString validListText() const;
    // A heading, then every rejected entry as listed with its reason: "行号|号码|原因".
    QStringList rejectedLines(QStringView listText) const;

private:
    std::vector<quint8> m_classes;
    std::vector<quint64> m_numbers; // per entry: the number of a mobile number's entry, else 0
    std::vector<qint32> m_repeatOf; // per entry: the earlier entry it repeats, else -1
    NumberCounts m_counts;
};

// A segment is the first seven digits of a mobile number.
inline int segmentOf(quint64 number)
{
    return int(number / 10000);
}

// The carrier and province of the number segments the client has asked the server about.
class SegmentTable
{
public:
    static constexpr int kFirst = 1300000;
    static constexpr int kLast = 1999999;

    SegmentTable();

    // Asked about, found or not.
    bool asked(int segment) const { return slot(segment) != kNotAsked; }
    void setFound(int segment, const QString& carrier, const QString& province);
    void setNotFound(int segment);
    // Every segment of the table is known (read whole): the others are unknown.
    void setComplete();
    bool complete() const { return m_complete; }

    // Carrier and province, or nothing for a segment the table does not hold.
    const std::pair<QString, QString>* find(int segment) const;

private:
    static constexpr quint16 kNotAsked = 0;
    static constexpr quint16 kNotFound = 1;
    quint16 slot(int segment) const;

    std::vector<quint16> m_slots; // per segment from kFirst: kNotAsked, kNotFound, or 2 + index of a pair
    QList<std::pair<QString, QString>> m_pairs;
    QHash<QString, int> m_pairIndex; // "carrier\tprovince" -> index
    bool m_complete = false;
};

// The distinct segments of the valid numbers that the table has not been asked about, in
// ascending order.
std::vector<int> segmentsToAsk(const std::vector<quint64>& validNumbers, const SegmentTable& table);

// Valid numbers per carrier and per province, most first; the segments the table does not
// know under "号段未知", last.
struct NumberSplit
{
    QList<std::pair<QString, qint64>> carriers;
    QList<std::pair<QString, qint64>> provinces;
};
NumberSplit splitOf(const std::vector<quint64>& validNumbers, const SegmentTable& table);
// "运营商: 中国移动 5, 号段未知 1" and "省份: 北京 3, 广东 2, 号段未知 1" on two lines.
QString splitText(const NumberSplit& split);

} // namespace tavrino::send
