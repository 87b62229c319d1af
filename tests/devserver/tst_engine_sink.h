// A ResultSink that records what a batch reports and renders its results as text, so the
// tests compare one string per result; runBatch() runs a batch on a fresh session.
#pragma once

#include "engine.h"

#include <QStringList>


namespace devserver::testing {

// One reported result: its columns from beginResult and its rows in arrival order.
struct RecordedResult
{
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<SqlValue>> rows;
    // -2 means no statementDone has come for this result yet.
    qint64 rowCount = -2; // set by statementDone
};

// Any type not handled above, NVarChar included, renders as nvarchar.
inline QString typeName(SqlType type)
{
    switch (type) {
    case SqlType::Int:
        return QStringLiteral("int");
    case SqlType::BigInt:
        return QStringLiteral("bigint");
    case SqlType::Float:
        return QStringLiteral("float");
    case SqlType::DateTime:
        return QStringLiteral("datetime");
    case SqlType::NVarChar:
        break;
    }
    return QStringLiteral("nvarchar");
}

// NULL renders as "NULL" and numbers through QString::number. UTC times render with milliseconds,
// while any other time renders as "non-UTC", so a wrong time spec fails the comparison. Whatever
// is left must hold a QString, or std::get throws.
inline QString valueText(const SqlValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return QStringLiteral("NULL");
    if (const auto* i = std::get_if<qint64>(&value))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&value))
        return QString::number(*d);
    if (const auto* t = std::get_if<QDateTime>(&value))
        return t->timeSpec() == Qt::UTC ? t->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) : QStringLiteral("non-UTC");
    return std::get<QString>(value);
}

class RecordingSink : public ResultSink
{
public:
    void beginResult(const std::vector<ColumnInfo>& columns) override
    {
        // Each result starts with no rows and rowCount -2. row() appends to the latest result, so
        // rows need a result begun before them.
        results.push_back({columns, {}, -2});
        events << QStringLiteral("result");
    }
    void row(const std::vector<SqlValue>& values) override { results.back().rows.push_back(values); }
    void statementDone(qint64 rowCount) override
    {
        // Only the first statementDone after a result sets its count. Later ones, and those with
        // no result begun, are only logged as events.
        if (!results.empty() && results.back().rowCount == -2)
            results.back().rowCount = rowCount;
        events << QStringLiteral("done %1").arg(rowCount);
    }
    void procedureDone(int status) override { events << QStringLiteral("proc %1").arg(status); }
    void message(const ServerMessage& m) override
    {
        messages.push_back(m);
        events << QStringLiteral("error %1").arg(m.number);
    }
    bool wait(std::chrono::milliseconds duration) override
    {
        events << QStringLiteral("wait %1").arg(duration.count());
        // Returns at once without sleeping; false reports the wait as cancelled when cancelOnWait
        // is set.
        return !cancelOnWait;
    }
    bool cancelled() const override { return cancelFlag; }

    // "col:type,col:type" of the first result.
    QString header(size_t result = 0) const
    {
        QStringList parts;
        // results.at throws for a result index that was never reported.
        for (const ColumnInfo& c : results.at(result).columns)
            parts << c.name + u':' + typeName(c.type);
        return parts.join(u',');
    }

    // Rows as "a|b;c|d".
    QString rowsText(size_t result = 0) const
    {
        QStringList lines;
        for (const auto& row : results.at(result).rows) {
            QStringList cells;
            for (const SqlValue& v : row)
                cells << valueText(v);
            lines << cells.join(u'|');
        }
        return lines.join(u';');
    }

    QString firstError() const
    {
        // Formats the first message as "number text", or an empty string when there was none.
        return messages.empty() ? QString() : QStringLiteral("%1 %2").arg(messages.front().number).arg(messages.front().text);
    }

    std::vector<RecordedResult> results;
    std::vector<ServerMessage> messages;
    QStringList events;
    bool cancelOnWait = false;
    bool cancelFlag = false;
};

// Runs one batch on a new session of the engine and returns what it reported.
inline RecordingSink runBatch(Engine& engine, const QString& sql)
{
    RecordingSink sink;
    engine.openSession(QStringLiteral("sms_user"), QStringLiteral("pushsms0718"))->executeBatch(sql, sink);
    return sink;
}

} // namespace devserver::testing
