/*
 * Checks typed values before they reach the server. firstControl finds the first control
 * character, letting line breaks through only in fields of several lines, and the GBK check then
 * runs only on the text before it. typedValueFault turns the first fault into a sentence naming
 * the field, the line, the character and its code, and typedValuesPass shows the first such
 * sentence in a box.
 */
#include "TypedValues.h"

#include "Dialogs.h"
#include "Gbk.h"

namespace tavrino {

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// C0 controls (NUL included), DEL and the C1 controls.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    // The range 0x7F–0x9F covers DEL and the C1 controls.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// The first control character, or line break where the field has one line; -1 if none.
qsizetype firstControl(const TypedValue& value)
{
    const QString& text = value.text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isControl(c) && !(value.severalLines && isLineBreak(c)))
            return i;
    }
    return -1;
}

QString codeOf(const QString& text, qsizetype at)
{
    // A surrogate pair is read as one character above U+FFFF: the pair D83D DE00 shows as
    // "U+1F600". A lone surrogate shows its own code.
    const char32_t code = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()
        ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
        : text.at(at).unicode();
    // The code is padded to at least four hex digits, so a tab shows as "U+0009".
    return QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
}

QString characterAt(const QString& text, qsizetype at)
{
    const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
    return text.mid(at, pair ? 2 : 1);
}

// "“field”" and, for a field of several lines, the line of the character (CR LF is one break).
QString whereIn(const TypedValue& value, qsizetype at)
{
    QString where = QStringLiteral("“%1”").arg(value.field);
    // A value without breaks in a field of several lines names only the field, with no line
    // number.
    const bool oneLine = !value.text.contains(QLatin1Char('\n')) && !value.text.contains(QLatin1Char('\r'));
    if (!value.severalLines || oneLine)
        return where;
    int line = 1;
    for (qsizetype i = 0; i < at; ++i) {
        const QChar c = value.text.at(i);
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && (i + 1 >= at || value.text.at(i + 1) != QLatin1Char('\n'))))
            ++line;
    }
    return where + QStringLiteral("第%1行").arg(line);
}

} // namespace

QString typedValueFault(const TypedValue& value)
{
    const QString& text = value.text;
    const qsizetype control = firstControl(value);
    // Searching only before the control character makes the earlier of the two faults the one
    // reported.
    const qsizetype unencodable = gbk::firstUnencodable(control < 0 ? text : text.left(control));
    if (unencodable >= 0) {
        return QStringLiteral("%1中有无法保存的字符“%2”(%3),请删除或改用其他字符。")
            .arg(whereIn(value, unencodable), characterAt(text, unencodable), codeOf(text, unencodable));
    }
    if (control < 0)
        return {};
    // The character can be a line break only in a field of one line, since firstControl skips
    // breaks in other fields.
    if (isLineBreak(text.at(control)))
        return QStringLiteral("%1只能填一行,请删除其中的换行。").arg(whereIn(value, control));
    return QStringLiteral("%1中有控制字符(%2),请删除后再试。").arg(whereIn(value, control), codeOf(text, control));
}

bool typedValuesPass(QWidget* window, const QList<TypedValue>& values, Dialogs::Icon icon)
{
    // The loop stops at the first fault, so at most one box is shown.
    for (const TypedValue& value : values) {
        const QString fault = typedValueFault(value);
        if (!fault.isEmpty()) {
            Dialogs::prompt(window, fault, icon);
            return false;
        }
    }
    return true;
}

} // namespace tavrino
