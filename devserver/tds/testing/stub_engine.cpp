/*
 * Implements a scripted engine for tests. Each session splits a batch on semicolons outside single
 * quotes, records each statement in the shared StubEngine, and answers it from a fixed set of
 * recognised forms through the ResultSink. A statement that errors or is cancelled stops the rest
 * of the batch. StubEngine's mutex guards the session and statement lists, so they can be read
 * while sessions append to them.
 */
#include "stub_engine.h"

#include <QRegularExpression>

namespace devserver::tds {

namespace {

// Every apostrophe toggles quoted, so a doubled '' inside a string toggles twice and stays quoted.
// For example, "select 'a;b'; select 1" splits into "select 'a;b'" and "select 1".
QStringList splitStatements(const QString& sql)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (QChar c : sql) {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            out.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    out.append(current.trimmed());
    // Drops the empty pieces left by ";;" or a trailing ";".
    out.removeAll(QString());
    return out;
}

} // namespace

class StubSession : public EngineSession
{
public:
    explicit StubSession(StubEngine& engine) : m_engine(engine) {}

    void executeBatch(const QString& sql, ResultSink& sink) override
    {
        for (const QString& statement : splitStatements(sql)) {
            // Recorded before it runs, so a statement that fails is still listed.
            m_engine.record(statement);
            if (!run(statement, sink))
                return;
        }
    }

private:
    // Returns false when the rest of the batch must not run: on an error, an unknown statement or
    // a cancellation.
    bool run(const QString& s, ResultSink& sink)
    {
        // Static, so each regex is compiled once. Every pattern is anchored and must match the
        // whole statement.
        static const QRegularExpression rowsRe(QStringLiteral("^select\\s+rows\\s+(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression intRe(QStringLiteral("^select\\s+(-?\\d+)$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression textRe(QStringLiteral("^select\\s+N?'(.*)'$"),
                                               QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression waitRe(QStringLiteral("^waitfor\\s+delay\\s+'(\\d+):(\\d+):(\\d+)(?:\\.(\\d+))?'$"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression errorRe(QStringLiteral("^error\\s+(\\d+)\\s+(.*)$"),
                                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const QString lower = s.toLower();
        QRegularExpressionMatch m;
        if ((m = rowsRe.match(s)).hasMatch()) {
            const qint64 n = m.captured(1).toLongLong();
            sink.beginResult({{QStringLiteral("id"), SqlType::Int},
                              {QStringLiteral("name"), SqlType::NVarChar},
                              {QStringLiteral("big"), SqlType::BigInt},
                              {QStringLiteral("ratio"), SqlType::Float},
                              {QStringLiteral("at"), SqlType::DateTime}});
            std::vector<SqlValue> row(5);
            // For i = 7, 14, ..., name and ratio are null. big exceeds 32 bits from i = 3 on,
            // since 3 * 1000000007 = 3000000021.
            for (qint64 i = 1; i <= n; ++i) {
                // Cancellation is checked only on multiples of 1024, so up to 1023 more rows can
                // be sent after a cancel. A cancel returns without statementDone.
                if ((i & 1023) == 0 && sink.cancelled())
                    return false;
                const bool nulls = i % 7 == 0;
                row[0] = i;
                row[1] = nulls ? SqlValue() : SqlValue(QStringLiteral("row %1 строка").arg(i));
                row[2] = i * 1000000007LL;
                row[3] = nulls ? SqlValue() : SqlValue(double(i) / 4);
                row[4] = StubEngine::rowTime(i);
                sink.row(row);
            }
            sink.statementDone(n);
        } else if (lower == QLatin1String("select types")) {
            sink.beginResult({{QStringLiteral("i"), SqlType::Int},
                              {QStringLiteral("b"), SqlType::BigInt},
                              {QStringLiteral("f"), SqlType::Float},
                              {QStringLiteral("t"), SqlType::DateTime},
                              {QStringLiteral("s"), SqlType::NVarChar}});
            // -2147483647 - 1 forms the INT minimum without writing an out-of-range literal. This
            // row is followed by one row of all nulls.
            sink.row({qint64(-2147483647 - 1), qint64(9007199254740993LL), 3.25,
                      QDateTime(QDate(2026, 2, 28), QTime(23, 59, 58, 997), Qt::UTC), QStringLiteral("短信 'quoted' ✓")});
            sink.row({SqlValue(), SqlValue(), SqlValue(), SqlValue(), SqlValue()});
            sink.statementDone(2);
        } else if (lower == QLatin1String("select null")) {
            sink.beginResult({{QString(), SqlType::NVarChar}});
            sink.row({SqlValue()});
            sink.statementDone(1);
        } else if ((m = intRe.match(s)).hasMatch()) {
            sink.beginResult({{QString(), SqlType::Int}});
            sink.row({m.captured(1).toLongLong()});
            sink.statementDone(1);
        } else if ((m = textRe.match(s)).hasMatch()) {
            sink.beginResult({{QString(), SqlType::NVarChar}});
            // Doubled quotes collapse to one, so 'it''s' yields it's.
            sink.row({m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"))});
            sink.statementDone(1);
        } else if ((m = waitRe.match(s)).hasMatch()) {
            // The fraction is padded or cut to three digits, so '0:0:1.5' gives 1000 + 500 = 1500
            // ms, and '0:0:0.1234' gives 123 ms.
            const qint64 ms = (m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong()) * 1000
                            + m.captured(4).leftJustified(3, u'0').left(3).toLongLong();
            // false means the wait was cancelled; the batch stops without a done for this
            // statement.
            if (!sink.wait(std::chrono::milliseconds(ms)))
                return false;
            sink.statementDone(-1);
        } else if ((m = errorRe.match(s)).hasMatch()) {
            ServerMessage msg;
            // The severity keeps ServerMessage's default. The message is sent and the batch then
            // stops.
            msg.number = m.captured(1).toInt();
            msg.text = m.captured(2);
            sink.message(msg);
            return false;
        } else if (lower.startsWith(QLatin1String("print "))) {
            ServerMessage msg;
            msg.number = 0;
            msg.severity = 0;
            // mid(6) skips "print " but keeps the original case of the rest.
            msg.text = s.mid(6);
            sink.message(msg);
        } else if (lower.startsWith(QLatin1String("insert")) || lower.startsWith(QLatin1String("update"))
                   || lower.startsWith(QLatin1String("delete"))) {
            // DML statements always report one affected row, whatever they say.
            sink.statementDone(1);
        } else if (lower.startsWith(QLatin1String("set ")) || lower.startsWith(QLatin1String("begin"))
                   || lower.startsWith(QLatin1String("commit")) || lower.startsWith(QLatin1String("rollback"))) {
            sink.statementDone(-1);
        } else if (lower.startsWith(QLatin1String("exec"))) {
            sink.procedureDone(0);
        } else {
            ServerMessage msg;
            msg.number = 102;
            // Quotes the first space-separated word, so "foo bar" gives Incorrect syntax near
            // 'foo'.
            msg.text = QStringLiteral("Incorrect syntax near '%1'.").arg(s.section(u' ', 0, 0));
            sink.message(msg);
            return false;
        }
        return true;
    }

    StubEngine& m_engine;
};

std::unique_ptr<EngineSession> StubEngine::openSession(const QString& loginName, const QString& database)
{
    std::lock_guard lock(m_mutex);
    // Each session is listed as "login@database", in the order sessions were opened.
    m_sessions.append(loginName + u'@' + database);
    return std::make_unique<StubSession>(*this);
}

QStringList StubEngine::sessions() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions;
}

QStringList StubEngine::statements() const
{
    std::lock_guard lock(m_mutex);
    return m_statements;
}

void StubEngine::record(const QString& statement)
{
    std::lock_guard lock(m_mutex);
    // Capped at 100000 entries; statements after that are not recorded.
    if (m_statements.size() < 100000)
        m_statements.append(statement);
}

QDateTime StubEngine::rowTime(qint64 i)
{
    // Rows are 1010 ms apart, so the times also vary in their milliseconds: row 1 is 1.010 s after
    // the base time and row 2 is 2.020 s after it.
    return QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addMSecs(i * 1010);
}

} // namespace devserver::tds
