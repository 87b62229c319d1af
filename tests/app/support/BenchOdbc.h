// What the benchmarks' bare ODBC floors share: the ODBC connection string the program's own
// connections use for an OLE DB-style one (same driver, same keys).
#pragma once

#include "DatabaseSession.h"
#include "LinkSecurity.h"
#include "OdbcApi.h"
#include "OdbcDriver.h"

#include <QString>

#include <optional>

namespace tavrino::bench {

inline QString driverConnectionString(const QString& oleDbConnectionString)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    const std::optional<db::OdbcDriver> driver = db::availableDriver(env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (!driver)
        return {};
    return db::odbcConnectionString(db::parseConnectionString(oleDbConnectionString), *driver, db::currentLinkSecurity());
}

} // namespace tavrino::bench
