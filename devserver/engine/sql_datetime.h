// Datetime values as the engine stores them: text 'yyyy-MM-dd hh:mm:ss.zzz', which sorts and
// compares like the time itself. Literals in the forms SQL Server reads are normalized to it.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace devserver {

enum class DateTimeParse { Ok, Unreadable, OutOfRange };

struct ParsedDateTime
{
    DateTimeParse status = DateTimeParse::Unreadable;
    QDateTime value; // wall clock, marked Qt::UTC
};

// Reads 'yyyymmdd', 'yyyymmdd hh:mm[:ss[.fff]]', 'yyyy-mm-dd', 'yyyy-mm-dd hh:mm[:ss[.fff]]'
// (also '/' or '.' between the date parts, 'T' before the time), blanks around it allowed;
// an empty or all-blank text is 1900-01-01 00:00:00.
ParsedDateTime parseSqlDateTime(const QString& text);

QString formatSqlDateTime(const QDateTime& value);           // the stored form
std::optional<QDateTime> storedToDateTime(const QString& text); // the stored form back, Qt::UTC
std::optional<QDateTime> storedToDateTime(QByteArrayView utf8);  // the same from SQLite's UTF-8 text

} // namespace devserver
