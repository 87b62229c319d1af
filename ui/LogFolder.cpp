/*
 * Creates the log folder when it is missing and appends GBK-encoded, timestamped entries to an
 * error log named after the entry's day. appendErrorLog checks the folder before every append, so
 * a folder removed while the program runs is made again.
 */
#include "LogFolder.h"

#include "DbError.h"
#include "FileTransaction.h"
#include "Gbk.h"

#include <QDir>
#include <QFileInfo>

namespace tavrino {

QString ensureLogFolder(const QString& logFolder)
{
    const QFileInfo folder(logFolder);
    // This is checked before mkpath, so a file standing in the folder's place is named as the
    // cause rather than given the general message.
    if (folder.exists() && !folder.isDir())
        throw IoError(QStringLiteral("%1 是一个文件,不是文件夹,无法在其中写入").arg(QDir::toNativeSeparators(logFolder)));
    if (!QDir().mkpath(logFolder))
        throw IoError(QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(logFolder)));
    return logFolder;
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
