// A statement's result read row by row as it arrives, on a connection of its own: opened
// with the shared session's settings for one listing and closed after it, so the shared
// session stays free. Meant for a worker thread; cancel() may be called from any thread.
// Columns are resolved to indexes once per result; each fetch reads only the columns asked
// for, straight into typed slots (text as UTF-16, integers, date-times as civil seconds).
#pragma once

#include "DbError.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace tavrino::db {

class RowCursor
{
public:
    RowCursor();
    ~RowCursor(); // ends the statement and closes the connection
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;

    // Connects (waiting at most connectTimeout seconds) and runs the statement; throws DbError.
    void open(const QString& oleDbConnectionString, int connectTimeout, const QString& sql, int timeoutSeconds);

    // The index of a result column by name (case-insensitive); the column is read by every
    // fetch from now on. Throws Error "Field 'name' not found".
    int column(const QString& name);

    // Steps to the next row; false after the last one. Throws DbError (a cancelled
    // statement included).
    bool fetch();

    // The current row's cells. A null reads as an empty text / nullopt.
    bool isNull(int column) const;
    QStringView text(int column) const;  // valid until the next fetch
    std::optional<qint64> integer(int column) const; // throws Error for a text that is no integer
    std::optional<qint64> dateTime(int column) const; // civil seconds; throws Error for a text that is none

    // Asks the server to stop the running statement (SQLCancel); the fetch under way then
    // fails. Safe from any thread at any time.
    void cancel();
    // Ends the statement and closes the connection (the destructor does too); cancel()
    // stays safe to call.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrino::db
