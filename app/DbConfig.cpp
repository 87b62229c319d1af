#include "DbConfig.h"

#include "DbError.h"
#include "Gbk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tavrino {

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
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = gbk::decode(content).split(lineEnd);
    return lines.size() > 1 ? lines.at(1) : QString();
}

QString readServerAddress(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("dbconfig.ini")));
    if (!file.exists())
        throw IoError(QStringLiteral("File not found"));
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    return serverAddressFromConfig(file.readAll());
}

QString connectionString(const QString& password, const QString& loginName, const QString& serverAddress)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password
        + QStringLiteral(";Persist Security Info=True;User ID=") + loginName
        + QStringLiteral(";Initial Catalog=pushsms0718;Data Source=") + serverAddress;
}

} // namespace tavrino
