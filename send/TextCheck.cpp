/*
 * Turns a TextCheckInput into a list of warning messages. Each private check returns an empty
 * string when it has nothing to say. textWarnings calls them in a fixed order and then drops the
 * empties. forbiddenRanges finds where words occur, using the same line-break normalisation as the
 * matching rules. signatureOf and scheduledTime parse the signature and the typed schedule.
 */
#include "TextCheck.h"

#include "Text.h"
#include "TextRules.h"

namespace tavrino::send {

namespace {

// Full-width brackets, each a single UTF-16 unit, which the index arithmetic in signatureOf relies
// on.
const QString kOpen = QStringLiteral("【");
const QString kClose = QStringLiteral("】");

QString lfBreaks(QString text)
{
    // CR LF must be replaced before a lone CR; the reverse order would turn each CR LF into two
    // LFs.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString forbiddenWarning(const QString& text, const QStringList& words)
{
    QStringList found;
    for (const QString& word : words) {
        // A word repeated in the table is named once, in the order of its first appearance.
        if (containsWord(text, word) && !found.contains(word))
            found << word;
    }
    if (found.isEmpty())
        return {};
    return QStringLiteral("含有禁用词: ") + found.join(QStringLiteral("、"));
}

QString signatureWarning(const QString& text, const QString& expected)
{
    const QString found = signatureOf(text);
    // With no signature found, the message differs on whether a particular one is expected.
    if (found.isEmpty())
        return expected.isEmpty() ? QStringLiteral("开头或结尾没有【签名】")
                                  : QStringLiteral("开头或结尾没有签名%1%2%3").arg(kOpen, expected, kClose);
    // An empty expected signature accepts any found signature.
    if (expected.isEmpty() || found == expected)
        return {};
    return QStringLiteral("签名%1%2%3不是设置的%1%4%3").arg(kOpen, found, kClose, expected);
}

QString optOutWarning(const QString& text)
{
    if (text.contains(QStringLiteral("退订")) || text.contains(QStringLiteral("拒收")))
        return {};
    return QStringLiteral("没有退订提示(如 退订回T)");
}

QString sendTimeWarning(const std::optional<QDateTime>& sendTime, const TimeRange& hours)
{
    // Only the time of day is compared with the hours; the date plays no part.
    if (!sendTime)
        return {};
    if (!sendTime->isValid())
        return QStringLiteral("定时时间应写作 YYYY-MM-DD HH:MM:SS");
    if (hours.contains(sendTime->time()))
        return {};
    return QStringLiteral("发送时间 %1 不在允许发送时段 %2-%3 内")
        .arg(sendTime->time().toString(QStringLiteral("HH:mm")), hours.start.toString(QStringLiteral("HH:mm")),
             hours.end.toString(QStringLiteral("HH:mm")));
}

} // namespace

QStringList textWarnings(const TextCheckInput& input)
{
    // A blank text gets no warnings at all, not even for forbidden words.
    if (trimBlanks(input.text).isEmpty())
        return {};
    // Forbidden words are checked whatever advice says; the other three only when advice is set.
    QStringList warnings{forbiddenWarning(input.text, input.forbiddenWords)};
    if (input.advice) {
        warnings << signatureWarning(input.text, input.signature) << optOutWarning(input.text)
                 << sendTimeWarning(input.sendTime, input.sendingHours);
    }
    // Empties are removed after the list is built, so the remaining warnings keep their fixed
    // order.
    warnings.removeAll(QString());
    return warnings;
}

QList<TextRange> forbiddenRanges(const QString& text, const QStringList& words)
{
    // Positions index the LF form. For example, "a\r\nb" becomes "a\nb", with b at 2.
    const QString haystack = lfBreaks(text);
    QList<TextRange> ranges;
    for (const QString& word : words) {
        const QString needle = lfBreaks(word);
        if (needle.isEmpty())
            continue;
        // The search resumes one unit past each hit, so overlaps are reported: "aa" in "aaa" gives
        // starts 0 and 1.
        for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
            ranges.append({int(at), int(needle.size())});
    }
    return ranges;
}

QString signatureOf(const QString& text)
{
    const QString trimmed = trimBlanks(text);
    if (trimmed.startsWith(kOpen)) {
        const qsizetype close = trimmed.indexOf(kClose);
        // close > 1 requires at least one character between the brackets. "【】x" finds nothing here
        // and falls through to the end check.
        if (close > 1)
            return trimmed.mid(1, close - 1);
    }
    if (trimmed.endsWith(kClose)) {
        const qsizetype open = trimmed.lastIndexOf(kOpen);
        // For example, "hi【ab】" has size 6 and open 2. Since 2 < 4, mid(3, 2) gives "ab".
        if (open >= 0 && open < trimmed.size() - 2)
            return trimmed.mid(open + 1, trimmed.size() - open - 2);
    }
    return {};
}

QDateTime scheduledTime(const QString& typed)
{
    // The format must match exactly, so a month without its leading zero gives an invalid time.
    return QDateTime::fromString(trimBlanks(typed), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace tavrino::send
