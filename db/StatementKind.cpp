#include "StatementKind.h"

#include <QRegularExpression>

namespace tavrino::db {

namespace {

#ifdef Q_OS_WIN
// Qt keeps a JIT stack for regular expressions per thread in a thread-local object; when a
// thread that matched one ends, the mingw runtime runs its destructor from its thread-key
// table, and with the worker threads that run statements that table's lock is left held: the
// program then hangs as it exits (seen under Wine). The patterns here are short, so Qt's
// interpreter serves them, unless QT_ENABLE_REGEXP_JIT asks otherwise. This runs before
// main(), before any pattern is matched.
[[maybe_unused]] const bool regexpJitSwitchedOff = [] {
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    return true;
}();
#endif

// The words of the statement outside string literals and quoted names, lower case.
QStringList keywords(const QString& sql)
{
    QStringList words;
    QString word;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote || (quote == QLatin1Char('[') && c == QLatin1Char(']')))
                quote = QChar();
            continue;
        }
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            word += c.toLower();
            continue;
        }
        if (!word.isEmpty())
            words.append(std::exchange(word, QString()));
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('['))
            quote = c;
        else if (c == QLatin1Char(';'))
            words.append(QStringLiteral(";"));
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

bool isRepeatableWrite(const QString& sql)
{
    static const QRegularExpression take(QStringLiteral(R"(^\s*update\s+t_pid\s+set\s+pid\s*=\s*pid\s*\+\s*1\s+)"
                                                        R"(output\s+deleted\.pid\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression completion(
        QStringLiteral(R"(^\s*update\s+t_importtemp(_datesend)?\s+set\s+is_ok\s*=\s*1\s+where\s+username\s*=\s*'(''|[^'])*')"
                       R"(\s+and\s+pid\s*=\s*-?\d+\s+and\s+msg\s*=\s*'(''|[^'])*'\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return take.match(sql).hasMatch() || completion.match(sql).hasMatch();
}

} // namespace

StatementKind statementKind(const QString& sql)
{
    if (isRepeatableWrite(sql))
        return StatementKind::Repeatable;
    static const QStringList writing = {
        QStringLiteral("insert"), QStringLiteral("update"),   QStringLiteral("delete"), QStringLiteral("exec"),
        QStringLiteral("execute"), QStringLiteral("merge"),   QStringLiteral("into"),   QStringLiteral("create"),
        QStringLiteral("alter"),  QStringLiteral("drop"),     QStringLiteral("truncate"), QStringLiteral(";"),
    };
    const QStringList words = keywords(sql);
    if (words.isEmpty() || words.first() != QLatin1String("select"))
        return StatementKind::Write;
    for (const QString& word : words) {
        if (writing.contains(word))
            return StatementKind::Write;
    }
    return StatementKind::Read;
}

bool mayRunAgain(const QString& sql)
{
    return statementKind(sql) != StatementKind::Write;
}

} // namespace tavrino::db
