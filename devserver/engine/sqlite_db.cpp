/*
 * Wraps an SQLite connection and its prepared statements. SqliteStatement owns one statement
 * handle and records the last error text rather than throwing; a move hands the handle over.
 * SqliteDb opens the connection and offers one-shot helpers built on statements. SqliteTransaction
 * opens a savepoint named unit when built and rolls it back when destroyed, unless commit ran
 * first.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

namespace devserver {

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // On failure the error text is kept and the handle left null. Finalizing whatever SQLite left
    // in m_stmt is harmless, because sqlite3_finalize on null does nothing.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

// The source keeps a null handle, so its destructor finalizes nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_db(other.m_db), m_error(std::move(other.m_error))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = other.m_db;
        m_error = std::move(other.m_error);
    }
    return *this;
}

void SqliteStatement::bind(const QVariantList& values)
{
    // SQLite numbers parameters from 1, so values[0] binds to ?1.
    int index = 1;
    for (const QVariant& value : values)
        bindAt(index++, value);
}

void SqliteStatement::bindAt(int index, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(m_stmt, index);
        return;
    }
    // Integers and bools bind as 64-bit integers, with true as 1. Every other type binds as its
    // toString text, which SQLITE_TRANSIENT makes SQLite copy.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

bool SqliteStatement::step()
{
    // A false return covers both the end of rows and an error. Only an error sets m_error, so
    // callers check error() to tell the two apart.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

bool SqliteStatement::run()
{
    // Clears the earlier error so a previous failure is not reported again.
    m_error.clear();
    while (step()) {
    }
    return m_error.isEmpty();
}

void SqliteStatement::reset()
{
    // Rewinds the statement for reuse and unbinds it, so every parameter reads NULL until bound
    // again.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_error.clear();
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QVariant SqliteStatement::value(int column) const
{
    // SQLite integer, float and NULL map to qint64, double and an invalid QVariant; text and blobs
    // come back as text decoded from UTF-8.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_NULL:
        return QVariant();
    default:
        return textValue(column);
    }
}

qint64 SqliteStatement::intValue(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqliteStatement::textValue(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

SqliteDb::~SqliteDb()
{
    sqlite3_close_v2(m_db);
}

bool SqliteDb::open(const QString& file, QString* error)
{
    // No mutex of SQLite's own: the engine already serializes every use of the connection,
    // and a per-call lock would be taken for each column of each row read.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, flags, nullptr) == SQLITE_OK)
        return true;
    if (error)
        *error = lastError();
    return false;
}

bool SqliteDb::exec(const QString& sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message);
    sqlite3_free(message);
    return false;
}

bool SqliteDb::run(const QString& sql, const QVariantList& values, QString* error)
{
    // A prepare failure and a step failure both come back through statement.error().
    SqliteStatement statement = prepare(sql);
    if (statement.isValid()) {
        statement.bind(values);
        if (statement.run())
            return true;
    }
    if (error)
        *error = statement.error();
    return false;
}

QVariant SqliteDb::scalar(const QString& sql, const QVariantList& values) const
{
    // An invalid QVariant results alike from a prepare failure, from no rows, and from a NULL
    // first column.
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid())
        return {};
    statement.bind(values);
    return statement.step() ? statement.value(0) : QVariant();
}

qint64 SqliteDb::changes() const
{
    return sqlite3_changes64(m_db);
}

qint64 SqliteDb::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

QString SqliteDb::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db)
{
    // A savepoint works alone or nested inside an outer transaction. If it fails to open, m_open
    // stays false, and both commit and the destructor do nothing.
    m_open = m_db.exec(QStringLiteral("SAVEPOINT unit"));
}

SqliteTransaction::~SqliteTransaction()
{
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE follows to remove
    // it.
    if (m_open)
        m_db.exec(QStringLiteral("ROLLBACK TO unit; RELEASE unit"));
}

bool SqliteTransaction::commit()
{
    if (!m_open)
        return false;
    // m_open is cleared first, so even if RELEASE fails the destructor does not roll back.
    m_open = false;
    return m_db.exec(QStringLiteral("RELEASE unit"));
}

} // namespace devserver
