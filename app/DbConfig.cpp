#include "DbConfig.h"

#include "Gbk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tavrino {

namespace {

const QString kServerAddressExpected =
    QStringLiteral("数据库服务器地址: 主机、主机,端口 或 主机\\实例名 (例如 sqlserver.example.com,1433)");

QString shownPath(const QString& file)
{
    return QDir::toNativeSeparators(file);
}

} // namespace

QString builtInLoginName()
{
    return QStringLiteral("sms_user");
}

QString builtInPassword()
{
    return QStringLiteral("jzz_eikw@gwea588044");
}

QString serverAddressFromConfig(const QByteArray& content)
{
    // CR LF is tried first, so "a\r\nb" splits into "a" and "b" rather than leaving an empty line
    // between.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = gbk::decode(content).split(lineEnd);
    // A one-line file gives an empty address, which serverAddressProblem reports as an empty line.
    return lines.size() > 1 ? lines.at(1) : QString();
}

DbConfig readDbConfig(const QStringList& files)
{
    for (const QString& path : files) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly))
            throw ConfigError(QStringLiteral("无法读取配置文件 %1: %2").arg(shownPath(path), file.errorString()));
        return {path, serverAddressFromConfig(file.readAll())};
    }
    QStringList shown;
    for (const QString& path : files)
        shown << shownPath(path);
    throw ConfigError(QStringLiteral("找不到配置文件 dbconfig.ini。依次查找了:\n%1\n"
                                     "(请在其中一处放一个 dbconfig.ini, 第 2 行为数据库服务器地址)")
                          .arg(shown.join(QLatin1Char('\n'))));
}

// The address is read as the driver reads it: blanks around it and its parts do not count;
// a comma separates the port, else a backslash the instance.
std::optional<QString> serverAddressProblem(const QString& address)
{
    const QString source = address.trimmed();
    if (source.isEmpty())
        return QStringLiteral("该行是空的");
    // Connection-string keys here would override the built-in login or add settings.
    for (const QChar mark : {QLatin1Char(';'), QLatin1Char('=')}) {
        if (source.contains(mark))
            return QStringLiteral("含有连接字符串的符号 \"%1\", 该行不能改变登录或增加连接设置").arg(mark);
    }
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    const qsizetype slash = source.indexOf(QLatin1Char('\\'));
    // The host is the text before the comma, or before the backslash when there is no comma: "
    // ,1433" trims to ",1433", cut is 0, and the host is missing.
    const qsizetype cut = comma >= 0 ? comma : slash;
    if (cut >= 0 && source.left(cut).trimmed().isEmpty())
        return QStringLiteral("缺少主机名");
    if (comma >= 0) {
        const QString port = source.mid(comma + 1).trimmed();
        bool isNumber = false;
        // The port is trimmed before conversion: "1433" passes; "0", "70000" and an empty port
        // fail.
        const int value = port.toInt(&isNumber);
        if (!isNumber || value < 1 || value > 65535)
            return QStringLiteral("端口 \"%1\" 不是 1 到 65535 之间的整数").arg(port);
    } else if (slash >= 0 && source.mid(slash + 1).trimmed().isEmpty()) {
        return QStringLiteral("反斜杠后缺少实例名");
    }
    return std::nullopt;
}

QString configLineError(const QString& file, int line, const QString& problem, const QString& expected)
{
    return QStringLiteral("配置文件 %1 第 %2 行有误: %3。\n该行应为%4")
        .arg(shownPath(file), QString::number(line), problem, expected);
}

std::optional<QString> serverAddressError(const DbConfig& config)
{
    if (const std::optional<QString> problem = serverAddressProblem(config.serverAddress))
        return configLineError(config.file, 2, *problem, kServerAddressExpected);
    return std::nullopt;
}

QString connectionString(const QString& password, const QString& loginName, const QString& serverAddress)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password
        + QStringLiteral(";Persist Security Info=True;User ID=") + loginName
        + QStringLiteral(";Initial Catalog=pushsms0718;Data Source=") + serverAddress;
}

} // namespace tavrino
