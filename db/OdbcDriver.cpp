#include "OdbcDriver.h"

#include "DatabaseSession.h"
#include "LinkSecurity.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "OdbcApi.h"

#include <array>

namespace tavrino::db {

namespace {

const QRegularExpression& microsoftDriverName()
{
    static const QRegularExpression pattern(QStringLiteral("^ODBC Driver (\\d+) for SQL Server$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Larger is better.
int rank(const OdbcDriver& driver)
{
    switch (driver.kind) {
    case OdbcDriver::Kind::Microsoft:
        return 1000 + driver.version;
    case OdbcDriver::Kind::SqlServerLegacy:
        return 2;
    case OdbcDriver::Kind::FreeTds:
        return 1;
    }
    return 0;
}

std::optional<OdbcDriver> recognised(const QString& name)
{
    if (const QRegularExpressionMatch match = microsoftDriverName().match(name); match.hasMatch())
        return OdbcDriver{OdbcDriver::Kind::Microsoft, name, match.captured(1).toInt()};
    if (name.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0)
        return OdbcDriver{OdbcDriver::Kind::SqlServerLegacy, name, 0};
    if (name.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0)
        return OdbcDriver{OdbcDriver::Kind::FreeTds, name, 0};
    return std::nullopt;
}

// The FreeTDS driver's library where unixODBC has not registered it.
std::optional<OdbcDriver> freeTdsLibrary()
{
#ifdef Q_OS_WIN
    return std::nullopt;
#else
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
        const QString path = QDir(QString::fromLatin1(dir)).filePath(QStringLiteral("libtdsodbc.so"));
        if (QFile::exists(path))
            return OdbcDriver{OdbcDriver::Kind::FreeTds, path, 0};
    }
    return std::nullopt;
#endif
}

QString braced(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

// A registered driver by its name in braces; a library by its path.
QString driverKey(const OdbcDriver& driver)
{
    return driver.name.contains(QLatin1Char('/')) ? driver.name : braced(driver.name);
}

// "host", "host,port" or "host\instance": the SERVER value of Microsoft's drivers.
QString serverWithPort(const ConnectionSettings& settings)
{
    if (!settings.instance.isEmpty())
        return settings.host + QLatin1Char('\\') + settings.instance;
    if (settings.port > 0)
        return settings.host + QLatin1Char(',') + QString::number(settings.port);
    return settings.host;
}

// The keys about encryption, per driver: the one place that chooses them. Unless the
// settings require encryption, it is asked for (the login encrypted wherever the server has
// a certificate; the whole session where the server forces it): FreeTDS "request", and
// Microsoft's "Encrypt=no", which driver 18 must be told (it otherwise requires encryption
// with a certificate the system trusts). Required: FreeTDS "require" (the CA file comes
// through its freetds.conf section), Microsoft's drivers "Encrypt=yes" with the system's
// certificate store.
QString encryptionKeys(const OdbcDriver& driver, const LinkSecurity& security)
{
    if (driver.kind == OdbcDriver::Kind::FreeTds)
        return security.encryptionRequired ? QStringLiteral("Encryption=require;") : QStringLiteral("Encryption=request;");
    if (security.encryptionRequired)
        return QStringLiteral("Encrypt=yes;");
    if (driver.kind == OdbcDriver::Kind::Microsoft && driver.version >= 18)
        return QStringLiteral("Encrypt=no;");
    return {};
}

} // namespace

std::optional<OdbcDriver> chooseDriver(const QStringList& installed)
{
    std::optional<OdbcDriver> best;
    for (const QString& name : installed) {
        const std::optional<OdbcDriver> driver = recognised(name);
        if (driver && (!best || rank(*driver) > rank(*best)))
            best = driver;
    }
    return best;
}

QStringList installedDrivers(void* environmentHandle)
{
    QStringList names;
    std::array<SQLWCHAR, 256> name{};
    std::array<SQLWCHAR, 2048> attributes{};
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc =
            SQLDriversW(SQLHENV(environmentHandle), direction, name.data(), SQLSMALLINT(name.size()), &nameLength,
                        attributes.data(), SQLSMALLINT(attributes.size()), &attributesLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        names << QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()),
                                    qMin<qsizetype>(nameLength, name.size() - 1));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

std::optional<OdbcDriver> availableDriver(void* environmentHandle)
{
    if (std::optional<OdbcDriver> driver = chooseDriver(installedDrivers(environmentHandle)))
        return driver;
    return freeTdsLibrary();
}

QString missingDriverMessage()
{
#ifdef Q_OS_WIN
    return QStringLiteral("找不到连接 SQL Server 数据库所需的 ODBC 驱动程序。"
                          "请从微软网站下载并安装 \"ODBC Driver 18 for SQL Server\"，然后重新登录。");
#else
    return QStringLiteral("找不到连接 SQL Server 数据库所需的 ODBC 驱动程序。"
                          "请安装 FreeTDS 的 ODBC 驱动（Debian/Ubuntu 软件包 tdsodbc），然后重新登录。");
#endif
}

QString odbcConnectionString(const ConnectionSettings& settings, const OdbcDriver& driver, const LinkSecurity& security)
{
    QString text = QStringLiteral("DRIVER=%1;").arg(driverKey(driver));
    if (usesFreeTdsSection(driver, security)) {
        text += QStringLiteral("SERVERNAME=%1;").arg(freeTdsSectionName());
    } else if (driver.kind == OdbcDriver::Kind::FreeTds) {
        QString server = settings.host;
        if (!settings.instance.isEmpty())
            server += QLatin1Char('\\') + settings.instance;
        text += QStringLiteral("SERVER=%1;").arg(braced(server));
        if (settings.port > 0)
            text += QStringLiteral("PORT=%1;").arg(settings.port);
    } else {
        text += QStringLiteral("SERVER=%1;").arg(braced(serverWithPort(settings)));
    }
    text += QStringLiteral("DATABASE=%1;UID=%2;PWD=%3;")
                .arg(braced(settings.database), braced(settings.user), braced(settings.password));
    text += encryptionKeys(driver, security);
    if (driver.kind == OdbcDriver::Kind::FreeTds)
        text += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    return text;
}

} // namespace tavrino::db
