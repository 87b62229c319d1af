// What the sessions, the procedures and the delivery share: the one SQLite connection, the
// mutex that serializes every statement on it, the clock and the catalogue of datetime columns.
#pragma once

#include "delivery.h"
#include "platform_engine.h"
#include "sqlite_db.h"

#include <QSet>

#include <memory>
#include <mutex>

namespace devserver {

class ProcedureRegistry;

struct EngineContext
{
    PlatformEngineOptions options;
    SqliteDb db;
    std::mutex mutex;
    QSet<QString> datetimeColumns;
    std::unique_ptr<Delivery> delivery;
    std::unique_ptr<ProcedureRegistry> procedures;

    QDateTime now() const { return options.clock(); }
};

} // namespace devserver
