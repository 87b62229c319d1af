#include "NumberFile.h"

#include "DbError.h"
#include "Gbk.h"

#include <QFile>
#include <QFileInfo>

namespace tavrino::send {

QString numberText(const QByteArray& gbkBytes)
{
    QString text = gbk::decode(gbkBytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString withDefaultExtension(const QString& path)
{
    const QFileInfo file(path);
    if (file.exists() || !file.suffix().isEmpty())
        return path;
    return path + QStringLiteral(".txt");
}

QString readNumberFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(file.errorString());
    return numberText(bytes);
}

} // namespace tavrino::send
