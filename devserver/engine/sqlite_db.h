// A thin RAII layer over the SQLite C API: one connection, prepared statements, bound values.
#pragma once

#include <QString>
#include <QVariant>


struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    QString error() const { return m_error; }
    sqlite3_stmt* handle() const { return m_stmt; }

    // Binds the values to ?1, ?2 ...: qint64/int, double, QString; a null QVariant is NULL.
    void bind(const QVariantList& values);
    void bindAt(int index, const QVariant& value);
    bool step();   // true while a row is ready
    bool run();    // steps to the end; false on an error (see error())
    void reset();

    int columnCount() const;
    QVariant value(int column) const;
    qint64 intValue(int column) const;
    QString textValue(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
    QString m_error;
};

class SqliteDb
{
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    bool open(const QString& file, QString* error);
    sqlite3* handle() const { return m_db; }

    bool exec(const QString& sql, QString* error = nullptr);
    SqliteStatement prepare(const QString& sql) const { return SqliteStatement(m_db, sql); }
    // Runs a statement with the values bound; false on error.
    bool run(const QString& sql, const QVariantList& values, QString* error = nullptr);
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;
    qint64 changes() const;
    qint64 lastInsertId() const;
    QString lastError() const;

private:
    sqlite3* m_db = nullptr;
};

// A savepoint (so units nest): rolled back unless commit() was called.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    bool commit();

private:
    SqliteDb& m_db;
    bool m_open = false;
};

} // namespace devserver
