// Demo content: the demo accounts, the bulletin, forbidden words, the batch counter and three
// months of history up to now (sends to numbers of every carrier and province with delivery
// rates that differ between them, reports, replies, daily counts, recharges).
#pragma once

#include "delivery.h"
#include "sqlite_db.h"

#include <QDateTime>

namespace devserver {

bool loadDemoData(SqliteDb& db, Delivery& delivery, const QDateTime& now, quint32 seed, QString* error);

} // namespace devserver
