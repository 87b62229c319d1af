// Which installed ODBC driver reaches SQL Server, and the connection-string keys each
// one understands. Microsoft's own drivers come first where they are installed (on
// Windows), then FreeTDS (Linux, and Wine, which hands ODBC to the machine's unixODBC).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrino::db {

struct ConnectionSettings;
struct LinkSecurity;

struct OdbcDriver
{
    enum class Kind {
        Microsoft,       // "ODBC Driver N for SQL Server"
        SqlServerLegacy, // "SQL Server", the driver that comes with Windows
        FreeTds,
    };
    Kind kind = Kind::FreeTds;
    QString name;  // as the driver manager lists it, or the path of the driver's library
    int version = 0; // N of "ODBC Driver N for SQL Server"; 0 for the others
};

// The best of the listed drivers: the newest "ODBC Driver N for SQL Server", then
// "SQL Server", then FreeTDS; nothing when none of them is listed.
std::optional<OdbcDriver> chooseDriver(const QStringList& installed);

// The drivers the driver manager lists (SQLDrivers) on the environment handle.
QStringList installedDrivers(void* environmentHandle);

// The driver to use on this machine: the best listed one or, where the driver manager
// does not list FreeTDS, its library found on disk; nothing when there is none.
std::optional<OdbcDriver> availableDriver(void* environmentHandle);

// What to tell the user when no driver is available: which one to install.
QString missingDriverMessage();

// The driver's connection string for the settings and the link's protection. Values are
// braced, so ';' and '}' inside them keep their meaning.
QString odbcConnectionString(const ConnectionSettings& settings, const OdbcDriver& driver, const LinkSecurity& security);

} // namespace tavrino::db
