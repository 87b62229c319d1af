#include "LinkSecurity.h"

#include "DatabaseSession.h"
#include "OdbcDriver.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>

namespace tavrino::db {

namespace {

// FreeTDS client-library messages are numbered from 20000; 20002 is "Adaptive Server
// connection failed", its report when it gave up during PRELOGIN or the TLS handshake.
constexpr int kConnectionFailed = 20002;

bool fromServer(int native)
{
    return native != 0 && (native < 20000 || native >= 20300);
}

std::mutex& sourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<LinkSecurity()>& source()
{
    static std::function<LinkSecurity()> current;
    return current;
}

// This process's private folder for the driver's files (empty when it cannot be made),
// removed at exit. FreeTDS finds its configuration through FREETDSCONF, which is set at the
// process's first connect, while no other thread is inside the driver; connections that
// name their server directly never read that file.
QString driverFolder()
{
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("tavrino-link-XXXXXX")));
    static std::once_flag pointed;
    std::call_once(pointed, [] {
        if (folder.isValid())
            qputenv("FREETDSCONF", QFile::encodeName(folder.filePath(QStringLiteral("freetds.conf"))));
    });
    return folder.isValid() ? folder.path() : QString();
}

void writeWhole(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Error(QStringLiteral("无法写入临时文件\"%1\"!").arg(QDir::toNativeSeparators(path)));
}

} // namespace

void setLinkSecuritySource(std::function<LinkSecurity()> newSource)
{
    std::lock_guard lock(sourceMutex());
    source() = std::move(newSource);
}

LinkSecurity currentLinkSecurity()
{
    std::function<LinkSecurity()> current;
    {
        std::lock_guard lock(sourceMutex());
        current = source();
    }
    return current ? current() : LinkSecurity{};
}

bool usesFreeTdsSection(const OdbcDriver& driver, const LinkSecurity& security)
{
    return driver.kind == OdbcDriver::Kind::FreeTds && security.encryptionRequired && !security.caFile.isEmpty();
}

QString freeTdsSectionName()
{
    return QStringLiteral("tavrino_link");
}

QString freeTdsSection(const ConnectionSettings& server, const QString& caFileForDriver)
{
    QString text = QStringLiteral("[%1]\n\thost = %2\n").arg(freeTdsSectionName(), server.host);
    if (!server.instance.isEmpty())
        text += QStringLiteral("\tinstance = %1\n").arg(server.instance);
    if (server.port > 0)
        text += QStringLiteral("\tport = %1\n").arg(server.port);
    text += QStringLiteral("\ttds version = 7.4\n\tencryption = require\n\tca file = %1\n\tcheck certificate hostname = yes\n")
                .arg(caFileForDriver);
    return text;
}

void prepareDriverFiles(const ConnectionSettings& server, const OdbcDriver& driver, const LinkSecurity& security)
{
    if (driver.kind != OdbcDriver::Kind::FreeTds)
        return;
    const QString folderPath = driverFolder();
    if (!usesFreeTdsSection(driver, security))
        return;
    QFile ca(security.caFile);
    if (!ca.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取CA证书文件\"%1\"!").arg(QDir::toNativeSeparators(security.caFile)));
    if (folderPath.isEmpty())
        throw Error(QStringLiteral("无法建立临时文件夹,不能使用CA证书文件!"));
    // A copy under a plain name: freetds.conf cannot quote a path with ';', '#' or doubled blanks.
    const QDir folder(folderPath);
    const QString copy = folder.filePath(QStringLiteral("ca.pem"));
    writeWhole(copy, ca.readAll());
    writeWhole(folder.filePath(QStringLiteral("freetds.conf")), freeTdsSection(server, copy).toUtf8());
}

DbError connectFailure(const std::vector<ConnectDiagnostic>& records, const OdbcDriver& driver,
                       const LinkSecurity& security, const QString& fallback)
{
    const ConnectDiagnostic first =
        records.empty() || records.front().text.isEmpty()
            ? ConnectDiagnostic{records.empty() ? QString() : records.front().state, 0, fallback}
            : records.front();
    const auto any = [&](auto test) {
        return std::any_of(records.begin(), records.end(), [&](const ConnectDiagnostic& r) { return test(r.native); });
    };
    const bool gaveUpBeforeLogin = any([](int n) { return n == kConnectionFailed; }) && !any(fromServer);
    if (driver.kind != OdbcDriver::Kind::FreeTds || !security.encryptionRequired || !gaveUpBeforeLogin)
        return DbError(first.text, first.state, first.native);
    const QString why = security.caFile.isEmpty()
                            ? QStringLiteral("服务器不提供加密,或加密握手失败")
                            : QStringLiteral("服务器不提供加密,或它的证书未通过CA证书文件\"%1\"的验证")
                                  .arg(QDir::toNativeSeparators(security.caFile));
    return DbError(QStringLiteral("无法与数据库服务器建立加密连接:%1!").arg(why), first.state, first.native);
}

} // namespace tavrino::db
