/*
 * Streams one statement's result row by row on a private connection. open() connects, allocates
 * the statement and moves to the first result that has columns. column() marks a column as wanted,
 * and fetch() then reads only the wanted columns into typed slots: integers and date-times as
 * numbers, everything else as UTF-16 text. The accessors convert from those slots on demand.
 * handleMutex guards only the statement handle, so cancel() from another thread cannot run while
 * close() frees it.
 */
#include "RowCursor.h"

#include "CivilTime.h"
#include "DatabaseSession.h"
#include "OdbcCall.h"

#include <sqlext.h>

#include <mutex>
#include <vector>

namespace tavrino::db {

namespace {

// How a column's value is read: integers and date-times as numbers, anything else as text.
enum class Kind { Text, Integer, DateTime };

Kind kindOf(const ResultColumn& column)
{
    if (column.isDateTime())
        return Kind::DateTime;
    // Integer types of every width are read as 64-bit. Decimals and the other numeric types fall
    // through to text.
    switch (column.sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
        return Kind::Integer;
    default:
        return Kind::Text;
    }
}

// One column of the result and the value it holds in the current row.
struct Slot
{
    QString name;
    Kind kind = Kind::Text;
    // Set by column(). fetch refreshes only wanted slots; the others keep the state describe()
    // gave them.
    bool wanted = false;
    bool null = true;
    std::u16string text;
    qint64 number = 0; // the integer, or the date-time's civil seconds
};

} // namespace

struct RowCursor::Impl
{
    Connection connection;
    std::mutex handleMutex; // guards `statement` against cancel() from another thread
    SQLHSTMT statement = SQL_NULL_HSTMT;
    std::vector<Slot> cells;
    std::vector<int> wanted; // indexes of the wanted columns, ascending
    // Bound to this Impl, so helpers that take a StatementCheck throw this statement's
    // diagnostics.
    const StatementCheck checkCall = [this](SQLRETURN rc) { check(rc); };

    ~Impl() { close(); }

    void close()
    {
        {
            std::lock_guard lock(handleMutex);
            // Freed under the lock, so a concurrent cancel() sees either the live handle or
            // SQL_NULL_HSTMT.
            if (statement != SQL_NULL_HSTMT)
                SQLFreeHandle(SQL_HANDLE_STMT, statement);
            statement = SQL_NULL_HSTMT;
        }
        cells.clear();
        wanted.clear();
        // The connection closes only after the statement handle allocated on it is freed.
        connection.close();
    }

    void check(SQLRETURN rc) const
    {
        // Success-with-info and no-data codes pass. Only outright failures throw, carrying the
        // first diagnostic record.
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE)
            throw diagnostics(SQL_HANDLE_STMT, statement, QStringLiteral("The statement failed"));
    }

    // Moves to the first result that has columns; false when the statement returned none.
    bool toRows(SQLRETURN rc)
    {
        for (;;) {
            // SQL_NO_DATA, from the execution or from SQLMoreResults, means no results are left.
            if (rc == SQL_NO_DATA)
                return false;
            check(rc);
            SQLSMALLINT columns = 0;
            check(SQLNumResultCols(statement, &columns));
            // Results without columns, such as the row counts of writes ahead of a select, are
            // skipped with SQLMoreResults.
            if (columns > 0) {
                describe(columns);
                return true;
            }
            rc = SQLMoreResults(statement);
        }
    }

    void describe(SQLSMALLINT columns)
    {
        // Every slot starts null and unwanted for the new result.
        cells.assign(size_t(columns), Slot{});
        for (SQLSMALLINT i = 0; i < columns; ++i) {
            const ResultColumn described = describeColumn(statement, i, checkCall);
            cells[size_t(i)].name = described.name;
            cells[size_t(i)].kind = kindOf(described);
        }
    }

    void read(int index)
    {
        Slot& slot = cells[size_t(index)];
        SQLLEN indicator = 0;
        const auto column = SQLUSMALLINT(index + 1);
        switch (slot.kind) {
        case Kind::Integer: {
            SQLBIGINT value = 0;
            // SQL_C_SBIGINT covers all four integer types, so a tinyint 5 arrives as 5 in the
            // 64-bit slot.
            check(SQLGetData(statement, column, SQL_C_SBIGINT, &value, sizeof value, &indicator));
            slot.number = value;
            break;
        }
        case Kind::DateTime: {
            SQL_TIMESTAMP_STRUCT value{};
            check(SQLGetData(statement, column, SQL_C_TYPE_TIMESTAMP, &value, sizeof value, &indicator));
            // The fraction of a second is dropped; only whole civil seconds are kept.
            slot.number = civilSeconds(value.year, value.month, value.day, value.hour, value.minute, value.second);
            break;
        }
        case Kind::Text:
            slot.text.clear();
            // Text sets its own null flag from appendWideText and returns early, because the
            // indicator below is not filled for it.
            slot.null = !appendWideText(statement, index, slot.text, checkCall);
            return;
        }
        // Integers and date-times take their null flag from the indicator that SQLGetData filled.
        slot.null = indicator == SQL_NULL_DATA;
    }

    // Reads the results after the rows, so that an error the server raised after them reaches the caller.
    void drain()
    {
        // Each remaining result is checked, so an error that follows the rows throws from the
        // fetch that reached the end.
        for (SQLRETURN rc = SQLMoreResults(statement); rc != SQL_NO_DATA; rc = SQLMoreResults(statement))
            check(rc);
    }
};

RowCursor::RowCursor() : d(std::make_unique<Impl>()) {}

RowCursor::~RowCursor() = default;

void RowCursor::open(const QString& oleDbConnectionString, int connectTimeout, const QString& sql, int timeoutSeconds)
{
    d->connection.setConnectionString(oleDbConnectionString);
    d->connection.setConnectionTimeout(connectTimeout);
    d->connection.open();
    const auto dbc = static_cast<SQLHDBC>(d->connection.odbcHandle());
    {
        // Allocated under the lock, so a cancel() running meanwhile never sees a half-written
        // handle.
        std::lock_guard lock(d->handleMutex);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &d->statement)))
            throw diagnostics(SQL_HANDLE_DBC, dbc, QStringLiteral("Cannot allocate a statement"));
    }
    // The time-out in seconds is passed as the pointer value itself, as ODBC does for integer
    // attributes.
    SQLSetStmtAttr(d->statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)),
                   0);
    // A statement with no column-bearing result leaves `cells` empty, so fetch() returns false at
    // once.
    d->toRows(SQLExecDirectW(d->statement, wideText(sql), SQL_NTS));
}

int RowCursor::column(const QString& name)
{
    // The first column with the name wins. Example: two columns both called id resolve to index 0.
    for (size_t i = 0; i < d->cells.size(); ++i) {
        Slot& slot = d->cells[i];
        if (slot.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!slot.wanted) {
            slot.wanted = true;
            // Kept sorted so fetch reads columns in ascending order, since drivers may require
            // SQLGetData calls in increasing column order.
            d->wanted.insert(std::upper_bound(d->wanted.begin(), d->wanted.end(), int(i)), int(i));
        }
        return int(i);
    }
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

bool RowCursor::fetch()
{
    // No result columns means there is nothing to fetch.
    if (d->cells.empty())
        return false;
    const SQLRETURN rc = SQLFetch(d->statement);
    if (rc == SQL_NO_DATA) {
        d->drain();
        return false;
    }
    d->check(rc);
    // Unwanted columns are never read, so their slots keep the state describe() gave them.
    for (int index : d->wanted)
        d->read(index);
    return true;
}

bool RowCursor::isNull(int column) const
{
    return d->cells[size_t(column)].null;
}

QStringView RowCursor::text(int column) const
{
    Slot& slot = d->cells[size_t(column)];
    if (slot.null)
        return {};
    // The shown form is rebuilt into the slot's own buffer on each call, so the returned view
    // lasts until the next fetch or text() call on that column.
    if (slot.kind != Kind::Text) {
        // Integers and date-times read as text show in their usual form.
        const QString shown = slot.kind == Kind::Integer ? QString::number(slot.number) : civilText(slot.number);
        slot.text.assign(reinterpret_cast<const char16_t*>(shown.utf16()), size_t(shown.size()));
    }
    return QStringView(slot.text);
}

std::optional<qint64> RowCursor::integer(int column) const
{
    const Slot& slot = d->cells[size_t(column)];
    if (slot.null)
        return std::nullopt;
    if (slot.kind != Kind::Text)
        return slot.number;
    bool ok = false;
    // Text columns are parsed after trimming. Example: " 42 " yields 42, while "4.2" throws.
    const qint64 value = QStringView(slot.text).trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(QStringView(slot.text).trimmed()));
    return value;
}

std::optional<qint64> RowCursor::dateTime(int column) const
{
    const Slot& slot = d->cells[size_t(column)];
    if (slot.null)
        return std::nullopt;
    if (slot.kind != Kind::Text)
        return slot.number;
    // Text columns go through parseCivil; a text it rejects throws with the raw value.
    const std::optional<qint64> value = parseCivil(QStringView(slot.text));
    if (!value)
        throw Error(QStringLiteral("'%1' is not a valid date and time").arg(QStringView(slot.text)));
    return value;
}

void RowCursor::close()
{
    d->close();
}

void RowCursor::cancel()
{
    // The lock keeps close() from freeing the handle during SQLCancel. On a cursor not yet opened,
    // or already closed, this does nothing.
    std::lock_guard lock(d->handleMutex);
    if (d->statement != SQL_NULL_HSTMT)
        SQLCancel(d->statement);
}

} // namespace tavrino::db
