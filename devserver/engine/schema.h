// The platform's tables in the main database and in the attached databases mobileno and sms.
#pragma once

#include "sqlite_db.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

namespace devserver {

// The databases beside the main one; a T-SQL name db..t or db.dbo.t maps to schema db.
inline constexpr const char* mainDatabaseName = "pushsms0718";
QStringList attachedDatabases(); // mobileno, sms

// Creates every table, index and trigger that is missing.
bool createSchema(SqliteDb& db, QString* error);

// Lower-case names of every datetime column, in all databases.
QSet<QString> datetimeColumns(SqliteDb& db);

// SQL functions the translated statements use: getdate() (from the clock), isnull(a,b),
// len(s), tsql_datetime(s) (a literal to the stored form, or the conversion error).
bool installSqlFunctions(SqliteDb& db, std::function<QDateTime()>* clock);

} // namespace devserver
