/*
 * Wraps the ODBC C API in connection, data set and command objects shaped like the data-access
 * layer the windows use. Connection owns the environment and connection handles in its Impl; it
 * turns the OLE DB style string into ConnectionSettings and an ODBC string on every connect. run
 * executes statements and, when the link breaks, reconnects and resends a statement once only when
 * mayRunAgain allows it. DataSet fetches every row into a Result and walks it with a row index;
 * Command runs a statement without rows and returns the rows affected. DatabaseSession binds both
 * data sets and the command to its single connection.
 */
#include "DatabaseSession.h"

#include "LinkSecurity.h"
#include "OdbcCall.h"
#include "LinkWatch.h"
#include "OdbcDriver.h"
#include "OdbcResult.h"
#include "StatementKind.h"

#include "OdbcApi.h"

namespace tavrino::db {

namespace {

// What a failed connect's handle tells, for connectFailure().
std::vector<ConnectDiagnostic> connectDiagnostics(SQLHDBC dbc)
{
    // Collects every diagnostic record on the connection handle, in order.
    std::vector<ConnectDiagnostic> records;
    for (const DiagnosticRecord& record : diagnosticRecords(SQL_HANDLE_DBC, dbc))
        records.push_back({record.state, record.native, record.text});
    return records;
}

} // namespace

ConnectionSettings parseConnectionString(const QString& oleDbConnectionString)
{
    ConnectionSettings settings;
    // Keys are trimmed and matched without regard to case. A value is everything after the first
    // '=', so a password that contains '=' stays whole, and only Data Source is trimmed.
    const QStringList parts = oleDbConnectionString.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1);
        if (key == QLatin1String("password"))
            settings.password = value;
        else if (key == QLatin1String("user id"))
            settings.user = value;
        else if (key == QLatin1String("initial catalog"))
            settings.database = value;
        else if (key == QLatin1String("data source")) {
            const QString source = value.trimmed();
            const int comma = source.indexOf(QLatin1Char(','));
            const int slash = source.indexOf(QLatin1Char('\\'));
            // "db01,1500" gives host db01 and port 1500; "srv\inst" gives host srv and instance
            // inst. A port that is not a number becomes 0, the driver's default.
            if (comma >= 0) {
                settings.host = source.left(comma).trimmed();
                settings.port = source.mid(comma + 1).trimmed().toInt();
            } else if (slash >= 0) {
                settings.host = source.left(slash).trimmed();
                settings.instance = source.mid(slash + 1).trimmed();
            } else {
                settings.host = source;
            }
        }
    }
    return settings;
}

// ---------------------------------------------------------------------------------------

struct Connection::Impl
{
    QString connectionString;
    int timeout = 30;
    bool wanted = false; // opened and not closed on purpose: a lost link is reopened
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    LinkWatch watch; // ends a statement's wait on a server that stopped answering

    Impl()
    {
        // The environment lives as long as the Connection. ODBC 3 behaviour must be declared
        // before any connection handle is allocated on it.
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Impl()
    {
        // The connection handle is freed before the environment it was allocated from.
        disconnect();
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    void disconnect()
    {
        // Calling this again when already disconnected does nothing.
        if (dbc == SQL_NULL_HDBC)
            return;
        watch.disconnected();
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc = SQL_NULL_HDBC;
    }

    // The driver knows when the link broke even where its error text does not say so.
    bool linkDead() const
    {
        SQLUINTEGER dead = SQL_CD_FALSE;
        // Reads false when there is no handle or the attribute cannot be read.
        return dbc != SQL_NULL_HDBC && SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
               && dead == SQL_CD_TRUE;
    }

    // The link's protection is the one the settings give now.
    void connect()
    {
        // Each connect starts from a fresh connection handle, so no state from a broken link
        // carries over.
        disconnect();
        const std::optional<OdbcDriver> driver = availableDriver(env);
        if (!driver)
            throw DbError(missingDriverMessage(), QStringLiteral("IM002"));
        const ConnectionSettings server = parseConnectionString(connectionString);
        const LinkSecurity security = currentLinkSecurity();
        prepareDriverFiles(server, *driver, security);
        const QString odbc = odbcConnectionString(server, *driver, security);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // ODBC takes the integer inside the pointer argument. The same number of seconds limits
        // both the login and later requests on the connection.
        const auto seconds = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout));
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, seconds, 0);
        SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0);
        watch.connecting(server.port);
        const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, wideText(odbc), SQL_NTS, nullptr, 0,
                                               nullptr, SQL_DRIVER_NOPROMPT);
        // The error is built before disconnect, because its diagnostics are read from the handle
        // that disconnect frees.
        if (!SQL_SUCCEEDED(rc)) {
            DbError error = connectFailure(connectDiagnostics(dbc), *driver, security,
                                           QStringLiteral("Cannot connect to the database server"));
            disconnect();
            throw error;
        }
        watch.connected();
    }
};

struct Connection::Result : OdbcResult
{
};

Connection::Connection() : d(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

void Connection::setConnectionString(const QString& oleDbConnectionString)
{
    d->connectionString = oleDbConnectionString;
}

QString Connection::connectionString() const
{
    return d->connectionString;
}

void Connection::setConnectionTimeout(int seconds)
{
    d->timeout = seconds;
}

int Connection::connectionTimeout() const
{
    return d->timeout;
}

void Connection::open()
{
    // Opening an open connection keeps the link. If connect throws, wanted is left as it was.
    if (!isOpen())
        d->connect();
    d->wanted = true;
}

void Connection::close()
{
    // Clearing wanted first stops run from reconnecting after a deliberate close.
    d->wanted = false;
    d->disconnect();
}

bool Connection::isOpen() const
{
    return d->dbc != SQL_NULL_HDBC;
}

void* Connection::odbcHandle() const
{
    return d->dbc;
}

namespace {

// One statement handle for the duration of one statement.
class Statement
{
public:
    explicit Statement(SQLHDBC dbc)
    {
        // No statement handle exists yet, so the failure is described from the connection handle.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_handle)))
            throw diagnostics(SQL_HANDLE_DBC, dbc, QStringLiteral("Cannot allocate a statement"));
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return m_handle; }

    void check(SQLRETURN rc) const
    {
        // SQL_SUCCESS_WITH_INFO and SQL_NO_DATA pass; only hard failures throw.
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE)
            throw diagnostics(SQL_HANDLE_STMT, m_handle, QStringLiteral("The statement failed"));
    }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

void execute(SQLHDBC dbc, LinkWatch& watch, const QString& sql, int timeoutSeconds, bool fetchRows,
             OdbcResult& result)
{
    Statement statement(dbc);
    // The link watch covers the statement for as long as this scope lasts.
    LinkWatch::Statement watched(watch, std::chrono::seconds(timeoutSeconds));
    SQLSetStmtAttr(statement.handle(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
    SQLRETURN rc = SQLExecDirectW(statement.handle(), wideText(sql), SQL_NTS);
    // The statement ran but produced no result, so the result stays empty and rowsAffected keeps
    // its starting value.
    if (rc == SQL_NO_DATA)
        return;
    statement.check(rc);
    // The first result with columns is the data; later results are read to the end so
    // that an error raised after the rows still reaches the caller.
    bool haveRows = false;
    for (;;) {
        SQLSMALLINT columns = 0;
        statement.check(SQLNumResultCols(statement.handle(), &columns));
        // Only the first rowset is fetched; later rowsets, and every rowset when fetchRows is
        // false, are skipped by SQLMoreResults.
        if (columns > 0 && !haveRows && fetchRows) {
            result.fetchAll(statement.handle(), columns, [&](SQLRETURN r) { statement.check(r); });
            haveRows = true;
        } else if (columns == 0) {
            SQLLEN count = -1;
            if (SQL_SUCCEEDED(SQLRowCount(statement.handle(), &count)) && count >= 0)
                result.rowsAffected = result.rowsAffected < 0 ? count : result.rowsAffected + count;
        }
        rc = SQLMoreResults(statement.handle());
        if (rc == SQL_NO_DATA)
            break;
        statement.check(rc);
    }
}

} // namespace

std::unique_ptr<Connection::Result> Connection::run(const QString& sql, int timeoutSeconds, bool fetchRows)
{
    if (!isOpen()) {
        // A session that lost its server comes back at the next statement.
        if (!d->wanted)
            throw DbError(QStringLiteral("Operation is not allowed when the object is closed"), QStringLiteral("08003"));
        d->connect();
    }
    auto result = std::make_unique<Result>();
    try {
        execute(d->dbc, d->watch, sql, timeoutSeconds, fetchRows, *result);
        return result;
    } catch (const DbError& error) {
        // timedOut never returns; it rethrows or throws OutcomeUnknown.
        if (error.isTimeout())
            timedOut(error, sql);
        // Any other error is rethrown unless it or the driver shows that the link is gone.
        if (!error.isConnectionLost() && !d->linkDead())
            throw;
        // recoverLink returns only when it has reconnected and the statement may run again; in
        // every other case it throws.
        recoverLink(error, sql);
    }
    // The link broke before the reply came and the statement may be sent again: once.
    result = std::make_unique<Result>();
    execute(d->dbc, d->watch, sql, timeoutSeconds, fetchRows, *result);
    return result;
}

// A statement that timed out: a server that did not even acknowledge the cancel within the
// link watch's grace left the link dead, and it is closed without waiting for a reconnect
// (the next statement reconnects). A write may have run before the cancel.
void Connection::timedOut(const DbError& error, const QString& sql)
{
    // The link's state is read before the outcome is decided, so OutcomeUnknown can say whether
    // the link survived.
    const bool linkAlive = !d->linkDead();
    if (!linkAlive)
        d->disconnect();
    if (mayRunAgain(sql))
        throw error;
    throw OutcomeUnknown(error, linkAlive);
}

// The server went away (restart, dropped link): reconnect, unless the statement is a
// write whose outcome is now unknown and may not be sent again.
void Connection::recoverLink(const DbError& error, const QString& sql)
{
    // A failed reconnect throws the connect error for a statement that may run again, and
    // OutcomeUnknown without a live link for any other.
    const bool again = mayRunAgain(sql);
    try {
        d->connect();
    } catch (const DbError&) {
        if (!again)
            throw OutcomeUnknown(error, false);
        throw;
    }
    if (!again)
        throw OutcomeUnknown(error, true);
}

// ---------------------------------------------------------------------------------------

struct DataSet::Impl
{
    Connection* connection = nullptr;
    QString sql;
    int timeout = 30;
    std::unique_ptr<Connection::Result> result;
    int row = 0;

    const OdbcResult& rows() const
    {
        // A closed data set reads as an empty result: recordCount is 0 and eof is true.
        static const OdbcResult none;
        return result ? *result : none;
    }
    // The column's index, or a "not found" error as the data-access layer words it.
    int column(const QString& name) const
    {
        const int index = rows().columnIndex(name);
        if (index < 0)
            throw Error(QStringLiteral("Field '%1' not found").arg(name));
        return index;
    }
    bool nullAt(const QString& name) const
    {
        const int index = column(name);
        // Being past the last row counts as null, so the as... readers throw the null conversion
        // error at eof.
        return row >= rows().rowCount() || rows().isNull(row, index);
    }
};

DataSet::DataSet(int commandTimeoutSeconds) : d(std::make_unique<Impl>())
{
    d->timeout = commandTimeoutSeconds;
}

DataSet::~DataSet() = default;

void DataSet::setConnection(Connection* connection)
{
    d->connection = connection;
}

void DataSet::setCommandText(const QString& sql)
{
    d->sql = sql;
}

QString DataSet::commandText() const
{
    return d->sql;
}

void DataSet::setCommandTimeout(int seconds)
{
    d->timeout = seconds;
}

int DataSet::commandTimeout() const
{
    return d->timeout;
}

void DataSet::open()
{
    // The previous result is released first, so a failed open leaves the data set inactive.
    close();
    if (!d->connection)
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed"));
    d->result = d->connection->run(d->sql, d->timeout, true);
    d->row = 0;
}

void DataSet::close()
{
    d->result.reset();
    d->row = 0;
}

bool DataSet::isActive() const
{
    return d->result != nullptr;
}

int DataSet::recordCount() const
{
    return d->rows().rowCount();
}

bool DataSet::eof() const
{
    return d->row >= recordCount();
}

void DataSet::first()
{
    d->row = 0;
}

void DataSet::next()
{
    // The row never moves past recordCount, so eof stays true once it is reached.
    if (!eof())
        ++d->row;
}

bool DataSet::isNull(const QString& column) const
{
    return d->nullAt(column);
}

QString DataSet::asString(const QString& column) const
{
    if (d->nullAt(column))
        throw nullConversionError("String");
    return d->rows().text(d->row, d->column(column));
}

qint64 DataSet::asInteger(const QString& column) const
{
    if (d->nullAt(column))
        throw nullConversionError("Integer");
    // Only surrounding blanks are removed; "12.5" or "12a" fails the conversion.
    const QString text = d->rows().text(d->row, d->column(column)).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

QDateTime DataSet::asDateTime(const QString& column) const
{
    if (d->nullAt(column))
        throw nullConversionError("Date");
    const QString text = d->rows().text(d->row, d->column(column));
    QDateTime value = OdbcResult::parseDateTime(text);
    if (!value.isValid())
        throw Error(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

// ---------------------------------------------------------------------------------------

Command::Command(int commandTimeoutSeconds) : m_timeout(commandTimeoutSeconds) {}

Command::~Command() = default;

void Command::setConnection(Connection* connection)
{
    m_connection = connection;
}

void Command::setCommandText(const QString& sql)
{
    m_sql = sql;
}

void Command::setCommandTimeout(int seconds)
{
    m_timeout = seconds;
}

qint64 Command::execute()
{
    if (!m_connection)
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed"));
    // Rows are not fetched; only the summed count of affected rows comes back.
    return m_connection->run(m_sql, m_timeout, false)->rowsAffected;
}

// ---------------------------------------------------------------------------------------

DatabaseSession::DatabaseSession()
{
    // A 30-second limit for connecting. The data sets and the command carry their own statement
    // time-outs.
    ADOCn1.setConnectionTimeout(30);
}

void DatabaseSession::connect(const QString& oleDbConnectionString)
{
    // The data sets are closed before the connection, so no result from the old link survives the
    // reconnect.
    ADODs1.close();
    adods2.close();
    ADOCn1.close();
    ADOCn1.setConnectionString(oleDbConnectionString);
    // If open throws, the lines below do not run, so on a first connect the data sets and the
    // command stay without a connection.
    ADOCn1.open();
    ADODs1.setConnection(&ADOCn1);
    adods2.setConnection(&ADOCn1);
    ADOCmd1.setConnection(&ADOCn1);
}

} // namespace tavrino::db
