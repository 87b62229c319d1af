/*
 * Builds SQL Server style error messages. Each errors:: function fills a number, state, severity
 * and the server's wording through one helper. fromSqliteError turns an SQLite error text into one
 * of these messages. In a missing-table error, the object name is turned back into the client's
 * spelling through the NameMap the caller supplies. SQLite errors it does not recognize come back
 * as error 50000 carrying SQLite's own text.
 */
#include "server_errors.h"

#include <QRegularExpression>

namespace devserver {

namespace errors {

namespace {

// Gives severity 16, with state 1 unless another is given. The syntax, quote and variable errors
// lower the severity to 15 after the call.
ServerMessage error(int number, const QString& text, int state = 1)
{
    ServerMessage m;
    m.number = number;
    m.state = state;
    m.severity = 16;
    m.text = text;
    return m;
}

} // namespace

ServerMessage invalidObject(const QString& name)
{
    return error(208, QStringLiteral("Invalid object name '%1'.").arg(name));
}

ServerMessage invalidColumn(const QString& name)
{
    return error(207, QStringLiteral("Invalid column name '%1'.").arg(name));
}

ServerMessage syntaxNear(const QString& token)
{
    ServerMessage m = error(102, QStringLiteral("Incorrect syntax near '%1'.").arg(token));
    m.severity = 15;
    return m;
}

ServerMessage unclosedQuote(const QString& rest)
{
    ServerMessage m = error(105, QStringLiteral("Unclosed quotation mark after the character string '%1'.").arg(rest));
    m.severity = 15;
    return m;
}

ServerMessage unknownProcedure(const QString& name)
{
    return error(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(name), 62);
}

ServerMessage dateConversion()
{
    return error(241, QStringLiteral("Conversion failed when converting date and/or time from character string."));
}

ServerMessage dateOutOfRange()
{
    return error(242, QStringLiteral("The conversion of a varchar data type to a datetime data type resulted in an "
                                     "out-of-range value."));
}

ServerMessage conversionToInt(const QString& value)
{
    return error(245, QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.")
                          .arg(value));
}

ServerMessage argumentConversion(const QString& to)
{
    return error(8114, QStringLiteral("Error converting data type varchar to %1.").arg(to), 5);
}

// procedure is set on this and the other procedure errors so the message names the procedure it
// came from.
ServerMessage tooManyArguments(const QString& procedure)
{
    ServerMessage m = error(8144, QStringLiteral("Procedure or function %1 has too many arguments specified.")
                                      .arg(procedure), 2);
    m.procedure = procedure;
    return m;
}

ServerMessage missingArgument(const QString& procedure, const QString& parameter)
{
    ServerMessage m = error(201, QStringLiteral("Procedure or function '%1' expects parameter '%2', which was not "
                                                "supplied.").arg(procedure, parameter), 4);
    m.procedure = procedure;
    return m;
}

ServerMessage raised(const QString& procedure, const QString& text)
{
    ServerMessage m = error(50000, text);
    m.procedure = procedure;
    return m;
}

ServerMessage undeclaredVariable(const QString& name)
{
    ServerMessage m = error(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), 2);
    m.severity = 15;
    return m;
}

ServerMessage waitforTime(const QString& text)
{
    return error(148, QStringLiteral("Incorrect time syntax in time string '%1' used with WAITFOR.").arg(text));
}

} // namespace errors

namespace {

// Tries the full lowered SQLite name, then its last dotted part; failing both, it returns that
// last part as SQLite spelled it. 'sms.t_push_log' with only 't_push_log' mapped gives the mapped
// spelling, and an unmapped 'main.Foo' gives 'Foo'.
QString originalName(const QString& sqliteName, const NameMap& names)
{
    const QString key = sqliteName.toLower();
    if (names.contains(key))
        return names.value(key);
    const QString unqualified = key.section(u'.', -1);
    return names.value(unqualified, sqliteName.section(u'.', -1));
}

QString afterPrefix(const QString& message, QStringView prefix)
{
    // Cuts the prefix and surrounding blanks: 'no such table: T_x' gives 'T_x'.
    return message.mid(prefix.size()).trimmed();
}

} // namespace

ServerMessage fromSqliteError(const QString& sqliteMessage, const NameMap& names, const QString& lastToken)
{
    static const QRegularExpression nearToken(QStringLiteral(R"re(^near "(.*)": syntax error$)re"));
    static const QString noTable = QStringLiteral("no such table:");
    static const QString noColumn = QStringLiteral("no such column:");
    // Checks run in a fixed order: missing table, then missing column, then the datetime
    // conversion text from tsql_datetime, then syntax errors.
    if (sqliteMessage.startsWith(noTable))
        return errors::invalidObject(originalName(afterPrefix(sqliteMessage, noTable), names));
    if (sqliteMessage.startsWith(noColumn))
        return errors::invalidColumn(afterPrefix(sqliteMessage, noColumn).section(u'.', -1));
    if (sqliteMessage.startsWith(QStringLiteral("Conversion failed when converting date")))
        return errors::dateConversion();
    const QRegularExpressionMatch near = nearToken.match(sqliteMessage);
    // SQLite's 'near "X": syntax error' names the token itself. Other syntax errors and
    // 'incomplete input' carry no token, so the caller's lastToken is reported.
    if (near.hasMatch())
        return errors::syntaxNear(near.captured(1));
    if (sqliteMessage.contains(QStringLiteral("syntax error")) || sqliteMessage.contains(QStringLiteral("incomplete input")))
        return errors::syntaxNear(lastToken);
    // Anything else becomes error 50000 with SQLite's text and an empty procedure name.
    return errors::raised(QString(), sqliteMessage);
}

} // namespace devserver
