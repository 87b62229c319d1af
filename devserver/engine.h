// The seam between the TDS front (tds/) and whatever executes the statements (engine/).
// The front decodes requests, calls an EngineSession, and turns what the session reports
// through a ResultSink into TDS tokens. Neither side knows the other's internals.
#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace devserver {

// Column types as the client sees them in COLMETADATA.
enum class SqlType { Int, BigInt, Float, DateTime, NVarChar };

struct ColumnInfo
{
    QString name;
    SqlType type = SqlType::NVarChar;
};

// A value of one result cell. std::monostate is SQL NULL; a DateTime is a wall-clock
// time carried in a QDateTime marked Qt::UTC (no time-zone conversion anywhere).
using SqlValue = std::variant<std::monostate, qint64, double, QString, QDateTime>;

// An ERROR (severity >= 11) or INFO (severity <= 10) message, worded as SQL Server words it.
struct ServerMessage
{
    int number = 0;
    int state = 1;
    int severity = 16;
    QString text;
    QString procedure;
    int line = 1;
};

// Receives what one batch produces, in order. Implemented by the TDS front.
class ResultSink
{
public:
    virtual ~ResultSink() = default;

    // Starts a result set; rows follow.
    virtual void beginResult(const std::vector<ColumnInfo>& columns) = 0;
    virtual void row(const std::vector<SqlValue>& values) = 0;
    // Ends one statement. rowCount < 0: the statement has no count (SET, transaction
    // statements, WAITFOR); otherwise the rows selected or affected.
    virtual void statementDone(qint64 rowCount) = 0;
    // Ends a stored-procedure call (EXEC) with its return status.
    virtual void procedureDone(int returnStatus) = 0;
    // An error or info message. After an error of severity >= 11 the engine stops the batch.
    virtual void message(const ServerMessage& msg) = 0;
    // Waits (WAITFOR DELAY); returns false at once when the client cancels (ATTENTION).
    virtual bool wait(std::chrono::milliseconds duration) = 0;
    // True once the client has cancelled the running request; long loops check it.
    virtual bool cancelled() const = 0;
};

// One client connection's view of the engine. Calls on one session never overlap.
class EngineSession
{
public:
    virtual ~EngineSession() = default;
    // Runs one batch of T-SQL text (one or more statements) and reports through sink.
    virtual void executeBatch(const QString& sql, ResultSink& sink) = 0;
};

// Shared by every connection; must be safe to call from several threads.
class Engine
{
public:
    virtual ~Engine() = default;
    virtual std::unique_ptr<EngineSession> openSession(const QString& loginName, const QString& database) = 0;
};

} // namespace devserver
