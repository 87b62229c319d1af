/*
 * Converts between calendar date-times and a count of seconds since 1970-01-01 00:00:00, using
 * integer day arithmetic instead of QDateTime. civilSeconds and parseCivil go from fields or text
 * to seconds, while writeCivilText and civilText go back to a fixed 19-character "yyyy-mm-dd
 * hh:mm:ss" form. Both directions share the same March-based day count, so a value parsed and then
 * printed gives the same fields again.
 */
#include "CivilTime.h"

#include <QDate>

namespace tavrino::db {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar (H. Hinnant's method).
qint64 daysFromCivil(qint64 year, int month, int day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end. For 1970-01-01 this gives year 1969, era 4, year of era 369 and
    // day of year 306, so dayOfEra is 135080. Adding 4 × 146097 gives 719468, and the subtraction
    // below returns 0.
    year -= month <= 2;
    // Subtracting 399 first turns truncating division into floor division for negative years, so
    // each era has 400 years starting at a multiple of 400.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Date
{
    qint64 year;
    int month;
    int day;
};

Date civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    // The year within the era, 0 to 399, corrected for the leap days at 4, 100 and 400 years.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shifted = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    // Months 1 and 2 move back into the calendar year that follows the March-based one.
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

// Writes the value right to left, padded with zeros to width; higher digits that do not fit are
// dropped.
void writeDigits(char16_t* out, qint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
}

// The number in text[at, at + width), or -1 when a character there is not a digit.
int digitsAt(QStringView text, qsizetype at, int width)
{
    int value = 0;
    for (qsizetype i = at; i < at + width; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

qint64 civilSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

void writeCivilText(qint64 seconds, char16_t* out)
{
    // Seconds are split with floor semantics, so -1 gives days -1 and inDay 86399, which is
    // 1969-12-31 23:59:59.
    qint64 days = seconds / kSecondsPerDay;
    qint64 inDay = seconds % kSecondsPerDay;
    if (inDay < 0) {
        inDay += kSecondsPerDay;
        --days;
    }
    const Date date = civilFromDays(days);
    writeDigits(out, date.year, 4);
    out[4] = u'-';
    writeDigits(out + 5, date.month, 2);
    out[7] = u'-';
    writeDigits(out + 8, date.day, 2);
    out[10] = u' ';
    writeDigits(out + 11, inDay / 3600, 2);
    out[13] = u':';
    writeDigits(out + 14, inDay / 60 % 60, 2);
    out[16] = u':';
    writeDigits(out + 17, inDay % 60, 2);
}

QString civilText(qint64 seconds)
{
    // All 19 characters are overwritten by writeCivilText, so none stay uninitialised.
    QString text(19, Qt::Uninitialized);
    writeCivilText(seconds, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

std::optional<qint64> parseCivil(QStringView text)
{
    const bool dateOnly = text.size() == 10;
    // Only lengths 10 and 19 or more get past here. After position 19 only the dot is checked, and
    // the fraction is never read.
    if (!dateOnly && (text.size() < 19 || text[10] != u' ' || text[13] != u':' || text[16] != u':'
                      || (text.size() > 19 && text[19] != u'.')))
        return std::nullopt;
    // Both accepted lengths are above 7, so indices 4 and 7 exist.
    if (text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = dateOnly ? 0 : digitsAt(text, 11, 2);
    const int minute = dateOnly ? 0 : digitsAt(text, 14, 2);
    const int second = dateOnly ? 0 : digitsAt(text, 17, 2);
    // A non-digit in an hour, minute or second field gives -1, which these range checks reject.
    if (!QDate::isValid(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59)
        return std::nullopt;
    return civilSeconds(year, month, day, hour, minute, second);
}

} // namespace tavrino::db
