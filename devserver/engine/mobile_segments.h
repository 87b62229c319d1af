// mobileno..t_mobileseg_china: the number segments, loaded from the gzip CSV
// "mobile_no,type,province,city" when it is given, else a small table of our own.
#pragma once

#include "sqlite_db.h"

#include <QString>

namespace devserver {

// Loads the CSV in one transaction; false (and the table unchanged) when it cannot be read.
bool loadMobileSegments(SqliteDb& db, const QString& gzipCsvFile, QString* error = nullptr);
void loadBuiltinSegments(SqliteDb& db);

} // namespace devserver
