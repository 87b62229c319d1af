// The one connection to the platform's database and the data-access objects every window
// shares: the connection ADOCn1, the data sets ADODs1 and adods2, the command ADOCmd1.
// Built on the ODBC C API (unixODBC + FreeTDS, or the Windows driver manager with the driver
// OdbcDriver picks); every failure throws tavrino::DbError.
#pragma once

#include "DbError.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace tavrino::db {

// Settings taken from the OLE DB style connection string the program builds.
struct ConnectionSettings
{
    QString host;     // from Data Source: host, "host,port" or "host\instance"
    int port = 0;     // 0: the driver's default (1433), or the instance's port
    QString instance; // named instance, resolved by the driver
    QString database;
    QString user;
    QString password;
};

ConnectionSettings parseConnectionString(const QString& oleDbConnectionString);

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const QString& oleDbConnectionString);
    QString connectionString() const;
    void setConnectionTimeout(int seconds);
    int connectionTimeout() const;

    void open(); // throws DbError; the connect waits at most the connection time-out
    void close();
    bool isOpen() const;

    // Runs a statement; used by DataSet and Command. A connection whose link was lost is
    // reopened first. When the link breaks before the reply arrives, the connection is
    // reopened and a statement that may run again (mayRunAgain) is sent once more; any
    // other write throws OutcomeUnknown, as does a write that timed out.
    struct Result;
    std::unique_ptr<Result> run(const QString& sql, int timeoutSeconds, bool fetchRows);

    // The ODBC connection handle while open, null when closed (RowCursor runs its
    // statement on it).
    void* odbcHandle() const;

private:
    [[noreturn]] void timedOut(const DbError& error, const QString& sql);
    void recoverLink(const DbError& error, const QString& sql);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// A client-side result: opening runs the statement and fetches every row, so the row
// count is known and both data sets can be open at once on the one connection.
class DataSet
{
public:
    explicit DataSet(int commandTimeoutSeconds);
    ~DataSet();

    void setConnection(Connection* connection);
    void setCommandText(const QString& sql);
    QString commandText() const;
    void setCommandTimeout(int seconds);
    int commandTimeout() const;

    void open(); // throws DbError
    void close(); // always safe
    bool isActive() const;

    int recordCount() const;
    bool eof() const; // past the last row (or no rows)
    void first();
    void next();

    // Reads a column of the current row by name. Null or missing rows throw the
    // conversion error "Could not convert variant of type (Null) into type (String)".
    bool isNull(const QString& column) const;
    QString asString(const QString& column) const;
    qint64 asInteger(const QString& column) const;
    QDateTime asDateTime(const QString& column) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A statement without rows (procedure calls, updates).
class Command
{
public:
    explicit Command(int commandTimeoutSeconds);
    ~Command();

    void setConnection(Connection* connection);
    void setCommandText(const QString& sql);
    void setCommandTimeout(int seconds);
    qint64 execute(); // throws DbError; returns the rows affected (-1 when unknown)

private:
    Connection* m_connection = nullptr;
    QString m_sql;
    int m_timeout;
};

// Data sets and command are released before the connection they point to.
class DatabaseSession
{
public:
    DatabaseSession();

    Connection ADOCn1;
    DataSet ADODs1{180};
    DataSet adods2{30};
    Command ADOCmd1{30};

    // Close if open, set the connection string, open, bind the data sets and the command.
    void connect(const QString& oleDbConnectionString);
};

// Closes a data set when the scope ends, on every path.
class DataSetCloser
{
public:
    explicit DataSetCloser(DataSet& dataSet) : m_dataSet(dataSet) {}
    ~DataSetCloser() { m_dataSet.close(); }
    DataSetCloser(const DataSetCloser&) = delete;
    DataSetCloser& operator=(const DataSetCloser&) = delete;

private:
    DataSet& m_dataSet;
};

} // namespace tavrino::db
