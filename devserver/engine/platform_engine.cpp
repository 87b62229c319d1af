/*
 * Owns the shared EngineContext and sets it up. open opens the SQLite file or memory database,
 * attaches the side databases, installs SQL functions and the schema, builds delivery and the
 * procedure registry, then seeds missing data. Every session gets a reference to that same
 * context, and the public entry points here take the context mutex first, so open must succeed
 * before deliveryStep or refundAbandonedBatches use delivery.
 */
#include "platform_engine.h"

#include "demo_data.h"
#include "engine_context.h"
#include "engine_session.h"
#include "mobile_segments.h"
#include "procedures.h"
#include "schema.h"

#include <QFileInfo>

namespace devserver {

namespace {

QDateTime localWallClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The local date and time are relabelled as UTC without conversion: 14:00 local at UTC+8
    // becomes 14:00 UTC.
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

// The databases beside the main one live in files next to it ("x.db" -> "x.mobileno.db"),
// or in memory with it.
QString attachedFile(const QString& mainFile, const QString& database)
{
    if (mainFile.isEmpty())
        return QStringLiteral(":memory:");
    const QFileInfo info(mainFile);
    // completeBaseName drops only the last suffix, so "/data/x.db" with mobileno gives
    // "/data/x.mobileno.db".
    return info.path() + u'/' + info.completeBaseName() + u'.' + database + QStringLiteral(".db");
}

bool attachDatabases(SqliteDb& db, const QString& mainFile, QString* error)
{
    for (const QString& database : attachedDatabases()) {
        // The file name is bound as a parameter, while the alias is placed into the SQL text. The
        // first failed attach stops the loop.
        if (!db.run(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(database), {attachedFile(mainFile, database)}, error))
            return false;
    }
    return true;
}

bool isEmpty(SqliteDb& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong() == 0;
}

} // namespace

struct PlatformEngine::Impl
{
    EngineContext context;

    bool loadData(QString* error)
    {
        SqliteDb& db = context.db;
        // Each seed step runs only when its table is empty, so reopening an existing file keeps
        // its rows.
        if (isEmpty(db, QStringLiteral("t_pid")) && !db.run(QStringLiteral("INSERT INTO t_pid (pid) VALUES (1)"), {}, error))
            return false;
        if (isEmpty(db, QStringLiteral("mobileno.t_mobileseg_china")))
            loadSegments();
        if (context.options.demo && isEmpty(db, QStringLiteral("T_User")))
            return loadDemoData(db, *context.delivery, context.now(), context.options.seed, error);
        return true;
    }

    void loadSegments()
    {
        const QString& file = context.options.segmentsFile;
        // Any failure to use the configured CSV falls back to the built-in table, and the load
        // error is discarded.
        if (file.isEmpty() || !QFileInfo::exists(file) || !loadMobileSegments(context.db, file))
            loadBuiltinSegments(context.db);
    }
};

PlatformEngine::PlatformEngine(PlatformEngineOptions options) : d(std::make_unique<Impl>())
{
    if (!options.clock)
        options.clock = localWallClock;
    // The clock is stored here before open, which hands installSqlFunctions a pointer to it inside
    // the context.
    d->context.options = std::move(options);
}

PlatformEngine::~PlatformEngine() = default;

bool PlatformEngine::open(QString* error)
{
    EngineContext& c = d->context;
    std::lock_guard lock(c.mutex);
    const QString file = c.options.dbFile.isEmpty() ? QStringLiteral(":memory:") : c.options.dbFile;
    // Attached files are derived from the raw dbFile, so an empty dbFile puts them in memory too.
    if (!c.db.open(file, error) || !attachDatabases(c.db, c.options.dbFile, error))
        return false;
    if (!c.options.dbFile.isEmpty())
        c.db.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL"));
    if (!installSqlFunctions(c.db, &c.options.clock) || !createSchema(c.db, error))
        return false;
    c.datetimeColumns = datetimeColumns(c.db);
    // Delivery must exist before loadData, since the demo data is loaded through it.
    c.delivery = std::make_unique<Delivery>(c.db, c.options.seed);
    c.procedures = std::make_unique<ProcedureRegistry>(c);
    return d->loadData(error);
}

std::unique_ptr<EngineSession> PlatformEngine::openSession(const QString&, const QString&)
{
    return std::make_unique<PlatformSession>(d->context);
}

int PlatformEngine::deliveryStep()
{
    std::lock_guard lock(d->context.mutex);
    return d->context.delivery->step(d->context.now());
}

int PlatformEngine::refundAbandonedBatches()
{
    std::lock_guard lock(d->context.mutex);
    return d->context.delivery->refundAbandonedBatches(d->context.now());
}

QList<QVariantList> PlatformEngine::query(const QString& sqliteSql) const
{
    std::lock_guard lock(d->context.mutex);
    QList<QVariantList> rows;
    SqliteStatement statement = d->context.db.prepare(sqliteSql);
    while (statement.isValid() && statement.step()) {
        QVariantList row;
        for (int i = 0; i < statement.columnCount(); ++i)
            row << statement.value(i);
        rows << row;
    }
    return rows;
}

bool PlatformEngine::exec(const QString& sqliteSql, QString* error)
{
    std::lock_guard lock(d->context.mutex);
    return d->context.db.exec(sqliteSql, error);
}

} // namespace devserver
