// The folder "log" (FileLocations says where it is): the daily error log and the text
// exports.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tavrino {

// The log folder's path, the folder (and its parents) created when it is missing; throws
// IoError when it cannot be created.
QString ensureLogFolder(const QString& logFolder);

// The day's error log: log/yyyymmdd.log.
QString errorLogPath(const QString& logFolder, const QDate& day);

// One entry: "yyyy-mm-dd hh:mm:ss: text" with the 24-hour clock and CR LF, in GBK.
QByteArray errorLogEntry(const QDateTime& at, const QString& text);

// Appends an entry to the error log of the day of `at`; throws IoError.
void appendErrorLog(const QString& logFolder, const QDateTime& at, const QString& text);

} // namespace tavrino
