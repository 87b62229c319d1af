/*
 * Reads the literal date and time forms SQL Server accepts, and writes values in the engine's
 * stored text form. parseSqlDateTime does the full regex-based parse. storedToDateTime first tries
 * a fixed-position read of the 23-character stored form and falls back to the full parse only if
 * that read fails.
 */
#include "sql_datetime.h"

#include <QRegularExpression>

namespace devserver {

namespace {

const QRegularExpression& literalPattern()
{
    // Groups 1-3 hold the compact yyyymmdd date and groups 4-6 the separated one; only one set
    // matches. Groups 7-10 are hour, minute, second and fraction, all optional, and an absent
    // group reads as 0.
    static const QRegularExpression pattern(QStringLiteral(
        R"re(^\s*(?:(\d{4})(\d{2})(\d{2})|(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})))re"
        R"re((?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)re"));
    return pattern;
}

int capturedInt(const QRegularExpressionMatch& m, int plain, int dashed)
{
    const QString a = m.captured(plain);
    return (a.isEmpty() ? m.captured(dashed) : a).toInt();
}

// The fraction is read as milliseconds by padding it on the right to three digits: '5' gives 500
// and '12' gives 120.
int millisecondsOf(const QString& fraction)
{
    if (fraction.isEmpty())
        return 0;
    return QString(fraction + QStringLiteral("00")).left(3).toInt();
}

int codeOf(QChar c)
{
    return c.unicode();
}

int codeOf(char c)
{
    return static_cast<unsigned char>(c);
}

// Returns -1 at the first non-digit, which makes the QDate or QTime built from it invalid. The
// codeOf overloads let this read both QStringView and UTF-8 bytes.
template <typename Text>
int digitsAt(Text text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const int digit = codeOf(text[i]) - '0';
        if (digit < 0 || digit > 9)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

// The stored form read by position, without the regular expression of the literal forms;
// a result set can hold millions of these.
template <typename Text>
std::optional<QDateTime> fromStoredForm(Text text)
{
    if (text.size() != 23)
        return std::nullopt;
    // Reads only digit positions: year 0-3, month 5-6, day 8-9, hour 11-12, minute 14-15, second
    // 17-18, milliseconds 20-22.
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2), digitsAt(text, 20, 3));
    if (date.isValid() && time.isValid())
        return QDateTime(date, time, Qt::UTC);
    return std::nullopt;
}

} // namespace

ParsedDateTime parseSqlDateTime(const QString& text)
{
    // An empty (or all-blank) string is the base date, as SQL Server converts it.
    if (text.trimmed().isEmpty())
        return {DateTimeParse::Ok, QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)};
    const QRegularExpressionMatch m = literalPattern().match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(capturedInt(m, 1, 4), capturedInt(m, 2, 5), capturedInt(m, 3, 6));
    const QTime time(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).toInt(),
                     millisecondsOf(m.captured(10)));
    // A bad time such as 25:00 is Unreadable, while an invalid date such as February 30, or any
    // year before 1753, is OutOfRange.
    if (!time.isValid())
        return {};
    if (!date.isValid() || date.year() < 1753)
        return {DateTimeParse::OutOfRange, {}};
    return {DateTimeParse::Ok, QDateTime(date, time, Qt::UTC)};
}

QString formatSqlDateTime(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

std::optional<QDateTime> storedToDateTime(const QString& text)
{
    if (const std::optional<QDateTime> stored = fromStoredForm(QStringView(text)))
        return stored;
    const ParsedDateTime parsed = parseSqlDateTime(text);
    if (parsed.status == DateTimeParse::Ok)
        return parsed.value;
    return std::nullopt;
}

std::optional<QDateTime> storedToDateTime(QByteArrayView utf8)
{
    if (const std::optional<QDateTime> stored = fromStoredForm(utf8))
        return stored;
    return storedToDateTime(QString::fromUtf8(utf8));
}

} // namespace devserver
