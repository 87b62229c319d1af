/*
 * Runs T-SQL batches for one connection against the shared SQLite connection. A batch is lexed and
 * split into statements, and each statement is translated and dispatched by kind. Results reach
 * the ResultSink as ColumnInfo lists and SqlValue rows, typed by the column's declared type or
 * else by the first row's value. Plain SQL, UPDATE with OUTPUT and EXEC hold the context mutex
 * while they touch the database; WAITFOR does not. A batch stops at the first translation error,
 * failed statement or cancel.
 */
#include "engine_session.h"

#include "engine_context.h"
#include "procedures.h"
#include "sql_datetime.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace devserver {

namespace {

// The cancel check in runSql runs at the 256th, 512th and later rows.
const int rowsBetweenCancelChecks = 256;

// Only these exact names are matched, ignoring case. "integer" gives Int, while "VARCHAR(20)" or
// "NUMERIC" fall through to NVarChar.
SqlType declaredType(const char* declared)
{
    const QByteArray type = QByteArray(declared).toUpper();
    if (type == "INT" || type == "INTEGER" || type == "SMALLINT" || type == "TINYINT")
        return SqlType::Int;
    if (type == "BIGINT")
        return SqlType::BigInt;
    if (type == "DATETIME")
        return SqlType::DateTime;
    if (type == "FLOAT" || type == "REAL")
        return SqlType::Float;
    return SqlType::NVarChar;
}

// An expression has no declared type: its first value decides (counts and sums are integers).
SqlType valueType(sqlite3_stmt* stmt, int column, bool hasRow)
{
    // With no row there is no value to inspect.
    if (!hasRow)
        return SqlType::NVarChar;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(stmt, column);
        // For example, 3000000000 does not fit in 32 bits and becomes BigInt.
        const bool fitsInt = v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
        return fitsInt ? SqlType::Int : SqlType::BigInt;
    }
    case SQLITE_FLOAT:
        return SqlType::Float;
    case SQLITE_NULL:
        // A NULL first value types the column as Int.
        return SqlType::Int;
    default:
        return SqlType::NVarChar;
    }
}

// SQLite names an expression without alias by its text; SQL Server leaves it unnamed.
QString columnName(sqlite3_stmt* stmt, int column)
{
    const QString name = QString::fromUtf8(sqlite3_column_name(stmt, column));
    // For example, "count(*)" holds parentheses and becomes an empty name, while "total_1" is
    // kept.
    const bool isName = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c == u'@';
    });
    return isName ? name : QString();
}

std::vector<ColumnInfo> columnsOf(sqlite3_stmt* stmt, bool hasRow)
{
    std::vector<ColumnInfo> columns;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const char* declared = sqlite3_column_decltype(stmt, i);
        columns.push_back({columnName(stmt, i),
                           declared ? declaredType(declared) : valueType(stmt, i, hasRow)});
    }
    return columns;
}

// The view points into SQLite's own buffer and holds only until the next step; textOf copies it
// into a QString.
QByteArrayView utf8Of(sqlite3_stmt* stmt, int column)
{
    return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
}

QString textOf(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(utf8Of(stmt, column));
}

SqlValue cellOf(sqlite3_stmt* stmt, int column, SqlType type)
{
    const int stored = sqlite3_column_type(stmt, column);
    if (stored == SQLITE_NULL)
        return std::monostate();
    switch (type) {
    case SqlType::Int:
    case SqlType::BigInt:
        // A float in an integer column is rounded half away from zero, so 2.5 gives 3.
        if (stored == SQLITE_FLOAT)
            return qint64(std::llround(sqlite3_column_double(stmt, column)));
        return qint64(sqlite3_column_int64(stmt, column));
    case SqlType::Float:
        return sqlite3_column_double(stmt, column);
    case SqlType::DateTime: {
        // Datetime text that does not parse is reported as NULL.
        const std::optional<QDateTime> value = storedToDateTime(utf8Of(stmt, column));
        return value ? SqlValue(*value) : SqlValue(std::monostate());
    }
    case SqlType::NVarChar:
        break;
    }
    return textOf(stmt, column);
}

// Fills values in place, so a long result reuses one row's storage.
void readRow(sqlite3_stmt* stmt, const std::vector<ColumnInfo>& columns, std::vector<SqlValue>& values)
{
    values.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        values[i] = cellOf(stmt, int(i), columns[i].type);
}

std::vector<SqlValue> rowOf(sqlite3_stmt* stmt, const std::vector<ColumnInfo>& columns)
{
    std::vector<SqlValue> values;
    readRow(stmt, columns, values);
    return values;
}

// While it lives, a cancel of the request interrupts SQLite inside a long step too (the
// sort of a large result happens before its first row), not only between rows.
class CancelWatch
{
public:
    // SQLite calls interrupt every 100000 virtual machine instructions, and a nonzero return
    // aborts the running step. The destructor removes the handler. The const_cast only fits the
    // void* parameter; interrupt calls nothing but the const cancelled().
    CancelWatch(sqlite3* db, const ResultSink& sink) : m_db(db)
    {
        sqlite3_progress_handler(m_db, kInstructionsBetweenChecks, &CancelWatch::interrupt,
                                 const_cast<ResultSink*>(&sink));
    }
    ~CancelWatch() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    static constexpr int kInstructionsBetweenChecks = 100000;
    static int interrupt(void* sink) { return static_cast<const ResultSink*>(sink)->cancelled() ? 1 : 0; }

    sqlite3* m_db;
};

} // namespace

PlatformSession::PlatformSession(EngineContext& context) : m_context(context) {}

void PlatformSession::executeBatch(const QString& sql, ResultSink& sink)
{
    // An unclosed quote stops the whole batch before any statement runs.
    const LexResult lexed = lexTsql(sql);
    if (!lexed.ok()) {
        sink.message(errors::unclosedQuote(lexed.unclosedString));
        return;
    }
    for (const TokenRange& tokens : splitStatements(lexed.tokens)) {
        // A translation error stops the batch; statements before it have already run and reported.
        const TranslatedStatement statement = translateStatement(tokens, m_context.datetimeColumns);
        if (statement.error) {
            sink.message(*statement.error);
            return;
        }
        if (!runStatement(statement, sink) || sink.cancelled())
            return;
    }
}

bool PlatformSession::runStatement(const TranslatedStatement& statement, ResultSink& sink)
{
    switch (statement.kind) {
    case TranslatedStatement::Sql:
        return runSql(statement, sink);
    case TranslatedStatement::UpdateOutput:
        return runUpdateOutput(statement, sink);
    case TranslatedStatement::Exec:
        return runExec(statement, sink);
    case TranslatedStatement::WaitFor:
        return runWaitFor(statement, sink);
    case TranslatedStatement::Accepted:
        // Accepted statements do nothing and report no count.
        sink.statementDone(-1);
        return true;
    }
    return false;
}

// Rows go to the sink as SQLite produces them; the column types need the first row, so it
// is read before the result starts.
bool PlatformSession::runSql(const TranslatedStatement& statement, ResultSink& sink)
{
    // The lock is held until return, including while the sink receives each row.
    std::lock_guard lock(m_context.mutex);
    const CancelWatch watch(m_context.db.handle(), sink);
    SqliteStatement stmt = m_context.db.prepare(statement.sqlite);
    if (!stmt.isValid()) {
        sink.message(fromSqliteError(stmt.error(), statement.names, statement.lastToken));
        return false;
    }
    // The first step runs before columnsOf because valueType reads that row.
    bool hasRow = stmt.step();
    // A statement with columns but no rows still sends an empty result set.
    const bool returnsRows = stmt.columnCount() > 0;
    qint64 rows = 0;
    // When the first step failed, no result is started.
    if (returnsRows && stmt.error().isEmpty()) {
        const std::vector<ColumnInfo> columns = columnsOf(stmt.handle(), hasRow);
        sink.beginResult(columns);
        std::vector<SqlValue> values;
        for (; hasRow; hasRow = stmt.step()) {
            readRow(stmt.handle(), columns, values);
            sink.row(values);
            // A cancel returns false without statementDone.
            if (++rows % rowsBetweenCancelChecks == 0 && sink.cancelled())
                return false;
        }
    }
    if (!stmt.error().isEmpty()) {
        sink.message(fromSqliteError(stmt.error(), statement.names, statement.lastToken));
        return false;
    }
    // Statements without a result report the rows changed, taken from changes().
    sink.statementDone(returnsRows ? rows : m_context.db.changes());
    return true;
}

// The old values are read and the rows updated under one lock and one transaction, so no
// other connection sees or takes the same values.
bool PlatformSession::runUpdateOutput(const TranslatedStatement& statement, ResultSink& sink)
{
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<SqlValue>> rows;
    qint64 changed = 0;
    {
        std::lock_guard lock(m_context.mutex);
        SqliteTransaction transaction(m_context.db);
        SqliteStatement read = m_context.db.prepare(statement.outputQuery);
        // If the read does not prepare, hasRow is false and columns stay empty.
        bool hasRow = read.isValid() && read.step();
        if (read.isValid() && read.error().isEmpty()) {
            columns = columnsOf(read.handle(), hasRow);
            for (; hasRow; hasRow = read.step())
                rows.push_back(rowOf(read.handle(), columns));
        }
        SqliteStatement update = m_context.db.prepare(statement.sqlite);
        // The read's error is reported first, then a failed prepare or run of the update; on any
        // error the function returns before commit.
        const QString error = !read.error().isEmpty() ? read.error() : !update.isValid() || !update.run() ? update.error() : QString();
        if (!error.isEmpty()) {
            sink.message(fromSqliteError(error, statement.names, statement.lastToken));
            return false;
        }
        // The count is read right after the update, before commit.
        changed = m_context.db.changes();
        transaction.commit();
    }
    // The rows are sent after the lock is released, and a result set is sent even when columns is
    // empty.
    sink.beginResult(columns);
    for (const std::vector<SqlValue>& row : rows)
        sink.row(row);
    sink.statementDone(changed);
    return true;
}

bool PlatformSession::runExec(const TranslatedStatement& statement, ResultSink& sink)
{
    std::optional<ServerMessage> error;
    {
        std::lock_guard lock(m_context.mutex);
        // The lookup and the call both happen under the lock, since procedures work on the shared
        // connection.
        if (!m_context.procedures->contains(statement.procedureKey))
            error = errors::unknownProcedure(statement.procedureName);
        else
            error = m_context.procedures->call(statement.procedureKey, statement.arguments);
    }
    if (error) {
        sink.message(*error);
        return false;
    }
    // A successful call always reports return status 0.
    sink.procedureDone(0);
    return true;
}

// The engine's lock is not held while waiting, so other connections go on.
bool PlatformSession::runWaitFor(const TranslatedStatement& statement, ResultSink& sink)
{
    // On cancel this returns false without statementDone.
    if (!sink.wait(statement.delay))
        return false;
    sink.statementDone(-1);
    return true;
}

} // namespace devserver
