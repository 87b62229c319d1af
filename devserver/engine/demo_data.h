// Demo content: the demo accounts, the bulletin, forbidden words, the batch counter and two
// months of history (sends, reports, replies, daily counts, recharges) up to now.
#pragma once

#include "delivery.h"
#include "sqlite_db.h"

#include <QDateTime>

namespace devserver {

bool loadDemoData(SqliteDb& db, Delivery& delivery, const QDateTime& now, quint32 seed, QString* error);

} // namespace devserver
