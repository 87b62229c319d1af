/*
 * Builds text forms for settings. Each form pairs a formatter that turns a value into text with a
 * parser that gives back either the value or the reason it was refused. The parsers trim blanks,
 * accept full-width Chinese punctuation as well as ASCII, and report only the first problem they
 * find.
 */
#include "SettingRules.h"

#include "Gbk.h"
#include "Text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tavrino {

namespace {

template <typename T>
Parsed<T> refused(const QString& reason)
{
    return {std::nullopt, reason};
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

Parsed<QStringList> parseWords(const QString& text, int maxLength)
{
    // Commas, enumeration commas, semicolons (ASCII or full-width) and whitespace all separate
    // words, and a run of them counts as one, so "a,, b" gives two words.
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\s]+"));
    QStringList words;
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString word = trimBlanks(piece);
        // Every word is measured, repeats included, and the first one that is too long refuses the
        // whole list.
        if (word.size() > maxLength)
            return refused<QStringList>(QStringLiteral("“%1”太长,每个词最多%2个字").arg(word).arg(maxLength));
        // Repeats are dropped without regard to case and the first spelling is kept: "SMS, sms"
        // gives "SMS".
        if (!word.isEmpty() && !words.contains(word, Qt::CaseInsensitive))
            words.append(word);
    }
    if (words.isEmpty())
        return refused<QStringList>(QStringLiteral("至少要有一个词"));
    return {words, {}};
}

Parsed<TimeRange> parseTimeRange(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d{1,2})[:：](\\d{2})\\s*(?:-|－|~|～|至)\\s*(\\d{1,2})[:：](\\d{2})\\s*$"));
    const QRegularExpressionMatch match = shape.match(text);
    const QString format = QStringLiteral("应写作 开始-结束,例如 08:00-21:00");
    if (!match.hasMatch())
        return refused<TimeRange>(format);
    const TimeRange range{QTime(match.captured(1).toInt(), match.captured(2).toInt()),
                          QTime(match.captured(3).toInt(), match.captured(4).toInt())};
    // The pattern lets through 24:00 or 9:75; QTime finds them invalid, and they get the format
    // message.
    if (!range.start.isValid() || !range.end.isValid())
        return refused<TimeRange>(format);
    // Equal times are refused too, and no range wraps past midnight: 22:00-06:00 is refused.
    if (range.start >= range.end)
        return refused<TimeRange>(QStringLiteral("开始时间要早于结束时间"));
    return {range, {}};
}

Parsed<QString> parseSignature(const QString& text, int maxLength)
{
    QString name = trimBlanks(text);
    // A signature typed with its brackets, "【Shop】", is unwrapped to "Shop" and trimmed again; any
    // bracket still left is then refused.
    if (name.startsWith(QStringLiteral("【")) && name.endsWith(QStringLiteral("】")) && name.size() >= 2)
        name = trimBlanks(name.mid(1, name.size() - 2));
    if (name.contains(QStringLiteral("【")) || name.contains(QStringLiteral("】")))
        return refused<QString>(QStringLiteral("只写签名本身,不能含有【或】"));
    if (hasControlCharacter(name))
        return refused<QString>(QStringLiteral("不能含有控制字符"));
    const qsizetype unencodable = gbk::firstUnencodable(name);
    if (unencodable >= 0)
        return refused<QString>(QStringLiteral("短信无法发送字符“%1”").arg(name.mid(unencodable, name.at(unencodable).isHighSurrogate() ? 2 : 1)));
    // The length is counted after unwrapping, in UTF-16 units.
    if (name.size() > maxLength)
        return refused<QString>(QStringLiteral("最多%1个字").arg(maxLength));
    return {name, {}};
}

Parsed<int> parseWholeNumber(const QString& text, int min, int max)
{
    bool ok = false;
    // For a range of 1 to 60, " 5 " gives 5, while "5.0" and "61" are refused with the range in
    // the message.
    const int value = trimBlanks(text).toInt(&ok);
    if (!ok || value < min || value > max)
        return refused<int>(QStringLiteral("应为%1到%2之间的整数").arg(min).arg(max));
    return {value, {}};
}

Parsed<QString> parseCertificateFile(const QString& text)
{
    const QString path = trimBlanks(text);
    // An empty path is accepted without opening anything, so the setting can stay blank.
    if (path.isEmpty())
        return {path, {}};
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return refused<QString>(QStringLiteral("找不到文件或无法读取"));
    // A certificate file is small; the marker is near its start.
    if (!file.read(1024 * 1024).contains("-----BEGIN CERTIFICATE-----"))
        return refused<QString>(QStringLiteral("不是PEM格式的证书文件(应含有 -----BEGIN CERTIFICATE-----)"));
    return {path, {}};
}

} // namespace

TextForm<QStringList> wordListForm(int maxLength)
{
    return {[](const QStringList& words) { return words.join(QStringLiteral(", ")); },
            [maxLength](const QString& text) { return parseWords(text, maxLength); }};
}

TextForm<TimeRange> timeRangeForm()
{
    // Hours are written with two digits, so 8:00 shows as "08:00".
    return {[](const TimeRange& range) {
                return range.start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-')
                     + range.end.toString(QStringLiteral("HH:mm"));
            },
            parseTimeRange};
}

TextForm<QString> signatureForm(int maxLength)
{
    return {[](const QString& name) { return name; },
            [maxLength](const QString& text) { return parseSignature(text, maxLength); }};
}

TextForm<int> wholeNumberForm(int min, int max)
{
    return {[](int value) { return QString::number(value); },
            [min, max](const QString& text) { return parseWholeNumber(text, min, max); }};
}

TextForm<QString> certificateFileForm()
{
    return {[](const QString& path) { return path; }, parseCertificateFile};
}

} // namespace tavrino
