// The platform's database on SQLite: the server's tables and stored procedures, T-SQL
// translated to SQLite, and the simulated delivery of staged messages.
#pragma once

#include "engine.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace devserver {

struct PlatformEngineOptions
{
    QString dbFile;       // empty: in memory
    bool demo = false;    // load the demo users, bulletin, forbidden words and history
    QString segmentsFile; // mobile segments CSV (gz); empty or missing: the built-in small table
    quint32 seed = 2026;  // drives the deterministic delivery outcome and replies
    std::function<QDateTime()> clock; // wall clock (marked Qt::UTC); empty: the local time now
};

class PlatformEngine : public Engine
{
public:
    explicit PlatformEngine(PlatformEngineOptions options = {});
    ~PlatformEngine() override;

    bool open(QString* error = nullptr); // creates the schema, loads data
    std::unique_ptr<EngineSession> openSession(const QString& loginName, const QString& database) override;

    // Simulated delivery, one step: sends every completed batch whose time has come,
    // then writes delivery reports, refunds, daily counts and replies that are due.
    // Returns the number of messages that changed state. Tests call it directly.
    int deliveryStep();
    // Refunds the batches left incomplete for 24 hours (deliveryStep does it too).
    int refundAbandonedBatches();

    // Direct SQLite access for tests and support (no T-SQL translation).
    QList<QVariantList> query(const QString& sqliteSql) const;
    bool exec(const QString& sqliteSql, QString* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace devserver
