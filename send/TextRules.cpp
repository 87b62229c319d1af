/*
 * Counts message characters and billed messages, cuts a text to the length limit, matches
 * forbidden words, and splits number lists into entries. withLfBreaks and unitWeight are shared,
 * so counting, cutting and matching all see a line break as one LF worth two characters.
 */
#include "TextRules.h"

#include "Gbk.h"


namespace tavrino::send {

namespace {

// Line breaks of any kind become one LF, so each can be counted as CR LF.
QString withLfBreaks(const QString& text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized;
}

int unitWeight(QChar c)
{
    // An LF weighs 2 because it is sent as CR LF.
    return c == QLatin1Char('\n') ? 2 : 1;
}

} // namespace

int characterCount(const QString& text)
{
    // Counts the text as it comes back from a GBK round trip, so characters that GBK changes are
    // counted in their changed form.
    return encodableCharacterCount(gbk::decode(gbk::encode(text)));
}

int encodableCharacterCount(const QString& text)
{
    int count = 0;
    for (const QChar c : withLfBreaks(text))
        count += unitWeight(c);
    return count;
}

int billingCount(int characters)
{
    if (characters <= 0)
        return 0;
    if (characters <= 70)
        return 1;
    // 70 characters cost 1 message; 71 cost 71/67+1 = 2; 134 cost 3; 300 cost 5.
    return characters / 67 + 1;
}

QString cutToLimit(const QString& text, int limit)
{
    const QString normalized = withLfBreaks(text);
    int count = 0;
    qsizetype end = 0;
    while (end < normalized.size()) {
        const QChar c = normalized.at(end);
        // A surrogate pair is one character on screen: keep or drop it whole.
        const qsizetype width = c.isHighSurrogate() && end + 1 < normalized.size() ? 2 : 1;
        // A break stops the cut when its weight of 2 no longer fits. With limit 300 and count 299,
        // the text ends before that LF at 299.
        if (count + unitWeight(c) > limit)
            break;
        count += unitWeight(c);
        end += width;
    }
    return normalized.left(end);
}

bool containsWord(const QString& text, const QString& word)
{
    return !word.isEmpty() && withLfBreaks(text).contains(withLfBreaks(word), Qt::CaseSensitive);
}

QStringList listEntries(const QString& listText)
{
    QStringList lines = withLfBreaks(listText).split(QLatin1Char('\n'));
    // "a\nb\n" gives {"a","b"}. An empty text splits to {""}, which becomes an empty list.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int entryCount(const QString& listText)
{
    int breaks = 0;
    for (qsizetype i = 0; i < listText.size(); ++i) {
        const QChar c = listText.at(i);
        // A CR LF pair is counted once, at its LF; a lone CR counts on its own.
        const bool crlf = c == QLatin1Char('\r') && i + 1 < listText.size() && listText.at(i + 1) == QLatin1Char('\n');
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !crlf))
            ++breaks;
    }
    const bool endsWithBreak = listText.endsWith(QLatin1Char('\n')) || listText.endsWith(QLatin1Char('\r'));
    // "a\r\nb" has 1 break, giving 2 entries; "a\n" gives 1.
    return listText.isEmpty() ? 0 : breaks + (endsWithBreak ? 0 : 1);
}

} // namespace tavrino::send
