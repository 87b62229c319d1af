/*
 * Wraps the wide-character ODBC calls the client shares. It gathers a handle's diagnostic records
 * and turns the first one into a DbError, describes a result column's name and SQL type, and reads
 * a column value of any length as UTF-16. Column calls report failure through the caller's
 * StatementCheck rather than returning a code.
 */
#include "OdbcCall.h"

#include <array>

namespace tavrino::db {

std::vector<DiagnosticRecord> diagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<DiagnosticRecord> records;
    // Record numbers start at 1. The loop stops at the first number SQLGetDiagRecW does not
    // return, which is SQL_NO_DATA once all records are read.
    for (SQLSMALLINT record = 1;; ++record) {
        // Five SQLSTATE characters plus the terminator the driver writes.
        std::array<SQLWCHAR, 6> sqlState{};
        std::array<SQLWCHAR, 1024> message{};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, sqlState.data(), &nativeError, message.data(),
                                            SQLSMALLINT(message.size()), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        // The state is always taken as five characters. The message length is clamped to the
        // buffer less its terminator, because a longer message comes back cut short while `length`
        // reports its full size.
        records.push_back({QString::fromUtf16(reinterpret_cast<const char16_t*>(sqlState.data()), 5), int(nativeError),
                           QString::fromUtf16(reinterpret_cast<const char16_t*>(message.data()),
                                              qMin<int>(length, message.size() - 1))});
    }
    return records;
}

DbError diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const QString& fallback)
{
    const std::vector<DiagnosticRecord> records = diagnosticRecords(handleType, handle);
    // A handle with no records yields an error built from the fallback text alone.
    if (records.empty())
        return DbError(fallback);
    const DiagnosticRecord& first = records.front();
    // An empty driver message still keeps its state and native number, with the fallback as its
    // text.
    return DbError(first.text.isEmpty() ? fallback : first.text, first.state, first.native);
}

bool ResultColumn::isDateTime() const
{
    return sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_DATETIME || sqlType == SQL_TYPE_DATE;
}

ResultColumn describeColumn(SQLHSTMT statement, int index, const StatementCheck& check)
{
    std::array<SQLWCHAR, 256> name{};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // ODBC numbers columns from 1, hence index + 1. A name longer than 255 characters is cut to
    // what fits the buffer.
    check(SQLDescribeColW(statement, SQLUSMALLINT(index + 1), name.data(), SQLSMALLINT(name.size()), &nameLength, &type,
                          &size, &digits, &nullable));
    return {QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()), qMin<int>(nameLength, name.size() - 1)),
            type};
}

bool appendWideText(SQLHSTMT statement, int index, std::u16string& out, const StatementCheck& check)
{
    std::array<char16_t, 2048> buffer;
    // The buffer size in bytes (4096), as SQLGetData expects for SQL_C_WCHAR.
    constexpr auto bytes = SQLLEN(sizeof buffer);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, SQLUSMALLINT(index + 1), SQL_C_WCHAR, buffer.data(), bytes, &indicator);
        // SQL_NO_DATA here means an earlier call already returned the last piece.
        if (rc == SQL_NO_DATA)
            return true;
        check(rc);
        if (indicator == SQL_NULL_DATA)
            return false;
        // Whole value when it fits; otherwise a full buffer less its terminator, and more follows.
        const bool complete = indicator != SQL_NO_TOTAL && indicator < bytes;
        // Example: a 3000-character value first reports 6000 bytes, so 2047 characters are
        // appended. The next call reports the remaining 1906 bytes, which is complete, and appends
        // 953.
        out.append(buffer.data(), complete ? size_t(indicator) / sizeof(char16_t) : buffer.size() - 1);
        if (complete)
            return true;
    }
}

} // namespace tavrino::db
