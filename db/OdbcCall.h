// What the ODBC calls of the database client share: the driver's diagnostics as one
// DbError, statement texts handed to the wide API, and reading result columns.
#pragma once

#include "DbError.h"

#include <QString>

#include "OdbcApi.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrino::db {

// SQLWCHAR is 16 bits with unixODBC, the same layout as QChar.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

inline SQLWCHAR* wideText(const QString& text)
{
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(text.utf16()));
}

struct DiagnosticRecord
{
    QString state;
    int native = 0;
    QString text; // as the driver words it
};

std::vector<DiagnosticRecord> diagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle);

// The first diagnostic record of a handle as one DbError: its text, state and native
// number; `fallback` when the driver says nothing.
DbError diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const QString& fallback);

// Raises the statement's error for a failed call.
using StatementCheck = std::function<void(SQLRETURN)>;

struct ResultColumn
{
    QString name;
    SQLSMALLINT sqlType = 0;

    bool isDateTime() const;
};

ResultColumn describeColumn(SQLHSTMT statement, int index, const StatementCheck& check);

// Appends the current row's value of the column as UTF-16, read in pieces of any length;
// false for a NULL.
bool appendWideText(SQLHSTMT statement, int index, std::u16string& out, const StatementCheck& check);

} // namespace tavrino::db
