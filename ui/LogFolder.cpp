#include "LogFolder.h"

#include "DbError.h"
#include "Gbk.h"

#include <QDir>
#include <QFile>

namespace tavrino {

QString ensureLogFolder(const QString& logFolder)
{
    if (!QDir().mkpath(logFolder))
        throw IoError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(logFolder)));
    return logFolder;
}

void appendToFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw IoError(QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw IoError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString errorLogPath(const QString& logFolder, const QDate& day)
{
    return QDir(logFolder).filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
}

QByteArray errorLogEntry(const QDateTime& at, const QString& text)
{
    return gbk::encode(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(": ") + text
                       + QStringLiteral("\r\n"));
}

void appendErrorLog(const QString& logFolder, const QDateTime& at, const QString& text)
{
    ensureLogFolder(logFolder);
    appendToFile(errorLogPath(logFolder, at.date()), errorLogEntry(at, text));
}

} // namespace tavrino
