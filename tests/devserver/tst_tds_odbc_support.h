// ODBC helpers for the tests that reach the server through the FreeTDS driver: a
// connection with the client's connection string, statements, diagnostics (wide API).
#pragma once

#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace tdstest {


// QString already stores UTF-16, so the units are copied as they are. size() counts UTF-16 units,
// not characters, which is also the unit the W functions' length arguments use.
inline std::u16string wide(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// One diagnostic record: the five-character SQLSTATE, the native error number and the message
// text.
struct Diagnostic
{
    QString state;
    int native = 0;
    QString text;
};

inline std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<Diagnostic> out;
    // Record numbers start at 1. The loop stops at the first record SQLGetDiagRecW cannot return,
    // which includes SQL_NO_DATA after the last one, so a handle with no records gives an empty
    // vector.
    for (SQLSMALLINT i = 1;; ++i) {
        // Six units hold the five-character SQLSTATE plus its terminator; only the five are kept.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, text, 1024, &len)))
            break;
        out.push_back({QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5), int(native),
                       QString::fromUtf16(reinterpret_cast<const char16_t*>(text), len)});
    }
    return out;
}

// Formats records as "state/native text", joined with "; ", for QVERIFY2 failure messages; an
// empty vector gives an empty string.
inline QString describe(const std::vector<Diagnostic>& ds)
{
    QStringList parts;
    for (const Diagnostic& d : ds)
        parts << QStringLiteral("%1/%2 %3").arg(d.state).arg(d.native).arg(d.text);
    return parts.join(QStringLiteral("; "));
}

// Owns one ODBC environment and one connection handle for its lifetime. Any Statement made from it
// must be destroyed first, which the tests get by declaring the Statement after the connection.
class OdbcConnection
{
public:
    OdbcConnection()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // ODBC 3 requires the environment's version to be set before a connection handle can be
        // allocated from it.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    }
    ~OdbcConnection()
    {
        // Only a connection that actually connected is disconnected; the connection handle is then
        // freed before the environment it was allocated from.
        if (connected)
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // extraKeys: further connection-string keys, such as "Encryption=require;".
    SQLRETURN connect(quint16 port, const QString& password = QStringLiteral("jzz_eikw@gwea588044"),
                      const QString& extraKeys = {})
    {
        // The multi-argument arg() fills %2 and %3 in a single pass, so a '%' inside the password
        // or the extra keys is never read as another placeholder. Extra keys go last, after all
        // the fixed keys.
        const std::u16string cs = wide(QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=%1;DATABASE=pushsms0718;"
                                                      "UID=sms_user;PWD=%2;TDS_Version=7.4;ClientCharset=UTF-8;%3")
                                           .arg(port)
                                           .arg(password, extraKeys));
        // SQL_DRIVER_NOPROMPT with no window handle means the driver never tries to ask for
        // missing values. The length is given in UTF-16 units, so no terminator is needed.
        const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, (SQLWCHAR*)cs.c_str(), SQLSMALLINT(cs.size()), nullptr, 0,
                                               nullptr, SQL_DRIVER_NOPROMPT);
        connected = SQL_SUCCEEDED(rc);
        return rc;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
};

// A statement handle allocated on an OdbcConnection; it is freed in the destructor.
class Statement
{
public:
    explicit Statement(OdbcConnection& c) { SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &h); }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    // The text is passed with an explicit length. The driver's return code comes back unchanged,
    // so SQL_NO_DATA, SQL_ERROR and the success codes are all visible to the test.
    SQLRETURN exec(const QString& sql)
    {
        const std::u16string text = wide(sql);
        return SQLExecDirectW(h, (SQLWCHAR*)text.c_str(), SQLINTEGER(text.size()));
    }
    // Column value as text through SQLGetData(SQL_C_WCHAR); a null QString for NULL.
    QString text(int column)
    {
        // sizeof buffer is in bytes (8192 with 2-byte SQLWCHAR), and so is ind, which is why ind /
        // 2 gives the number of UTF-16 units.
        SQLWCHAR buffer[4096];
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(h, SQLUSMALLINT(column), SQL_C_WCHAR, buffer, sizeof buffer, &ind);
        // A failed call also yields a null QString, so it cannot be told apart from a NULL value
        // here.
        if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA)
            return {};
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), qsizetype(ind / 2));
    }
    std::vector<Diagnostic> diag() { return diagnostics(SQL_HANDLE_STMT, h); }
    SQLHSTMT h = SQL_NULL_HSTMT;
};


// Lists the drivers known to the driver manager, starting with SQL_FETCH_FIRST and then
// SQL_FETCH_NEXT until the call stops succeeding. It looks for the exact name the connection
// string uses in DRIVER={FreeTDS}, on an environment of its own with no connection.
inline bool freeTdsDriverInstalled()
{
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR attrs[256];
    SQLSMALLINT n1, n2;
    bool found = false;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDriversA(env, direction, name, sizeof name, &n1, attrs, sizeof attrs, &n2))) {
        found = found || std::string(reinterpret_cast<char*>(name)) == "FreeTDS";
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

} // namespace tdstest
