// Errors worded and numbered as SQL Server words and numbers them.
#pragma once

#include "engine.h"

#include <QHash>
#include <QString>

namespace devserver {

namespace errors {

ServerMessage invalidObject(const QString& name);     // 208
ServerMessage invalidColumn(const QString& name);     // 207
ServerMessage syntaxNear(const QString& token);       // 102
ServerMessage unclosedQuote(const QString& rest);     // 105
ServerMessage unknownProcedure(const QString& name);  // 2812
ServerMessage dateConversion();                       // 241
ServerMessage dateOutOfRange();                       // 242
ServerMessage conversionToInt(const QString& value);  // 245
ServerMessage argumentConversion(const QString& to);  // 8114
ServerMessage tooManyArguments(const QString& procedure);                       // 8144
ServerMessage missingArgument(const QString& procedure, const QString& parameter); // 201
ServerMessage raised(const QString& procedure, const QString& text);           // 50000
ServerMessage undeclaredVariable(const QString& name);                         // 137
ServerMessage waitforTime(const QString& text);                                // 148

} // namespace errors

// Names the statement used, as the client wrote them, keyed by the SQLite name (lower case).
using NameMap = QHash<QString, QString>;

// An SQLite error text turned into the SQL Server error the client would have seen.
ServerMessage fromSqliteError(const QString& sqliteMessage, const NameMap& names, const QString& lastToken);

} // namespace devserver
