/*
 * Answers each batch on a TDS session as one control command; the first word picks the operation
 * and the rest are its arguments. "start" builds and starts a LocalPlatform that the session
 * keeps, and every other operation needs that platform and acts on its engine or server. Results
 * go back through the ResultSink as small result sets, and failures go back as message 50000.
 * openSession creates a new ControlSession each time, so a platform started in one session is not
 * seen by another.
 */
#include "test_host.h"

#include "local_platform.h"
#include "test_host_protocol.h"

#include <QStringList>

namespace devserver {

namespace {

// Prefixes each cell with a testhost type tag and a colon, so the reader can tell integer, real
// and text apart even though all cells travel as NVarChar. Doubles use 17 digits so they
// round-trip; any other type goes through toString.
QString typedCell(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QLatin1Char(testhost::kInteger) + QStringLiteral(":") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QLatin1Char(testhost::kReal) + QStringLiteral(":") + QString::number(value.toDouble(), 'g', 17);
    default:
        return QLatin1Char(testhost::kText) + QStringLiteral(":") + value.toString();
    }
}

// Texts longer than a result's nvarchar(4000) cell go in pieces, one row each, that the
// reader joins; a piece never ends inside a surrogate pair.
QStringList pieces(const QString& text)
{
    // Example: 9000 characters split into pieces of 4000, 4000 and 1000. If a piece would end on a
    // high surrogate, it is shortened by one so the pair moves together into the next piece. The
    // do-while gives empty text one empty piece, so it still yields a row.
    constexpr qsizetype kCell = 4000;
    QStringList parts;
    qsizetype from = 0;
    do {
        qsizetype length = std::min(kCell, text.size() - from);
        if (from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
            --length;
        parts << text.mid(from, length);
        from += length;
    } while (from < text.size());
    return parts;
}

class ControlSession : public EngineSession
{
public:
    void executeBatch(const QString& sql, ResultSink& sink) override
    {
        // Fails on an empty batch, an unknown operation, or an operation returning false. The
        // error text is used when one was set; otherwise a generic text quotes the first 80
        // characters. On success the row count goes to statementDone, and -1 means no result.
        const QStringList words = testhost::words(sql);
        QString error;
        qint64 rows = -1;
        if (words.isEmpty() || !run(words.first(), words.mid(1), sink, &rows, &error))
            fail(sink, error.isEmpty() ? QStringLiteral("bad test host request: %1").arg(sql.left(80)) : error);
        else
            sink.statementDone(rows);
    }

private:
    static void fail(ResultSink& sink, const QString& text)
    {
        ServerMessage message;
        // Every failure uses number 50000.
        message.number = 50000;
        message.text = text;
        sink.message(message);
    }

    // One BigInt column and one row; the returned 1 becomes the statement's row count.
    static qint64 oneValue(ResultSink& sink, const QString& column, qint64 value)
    {
        sink.beginResult({{column, SqlType::BigInt}});
        sink.row({value});
        return 1;
    }

    // Runs one operation; *rows: the rows of its result (-1: it has none).
    bool run(const QString& operation, const QStringList& args, ResultSink& sink, qint64* rows, QString* error)
    {
        // start runs before any platform exists, and it counts as a demo when any argument is
        // "demo". m_platform is replaced only after the new platform has started, so a failed
        // start keeps the old one.
        if (operation == QLatin1String("start"))
            return start(args.contains(QLatin1String("demo")), sink, rows, error);
        if (!m_platform) {
            *error = QStringLiteral("no platform: send start first");
            return false;
        }
        PlatformEngine& engine = m_platform->engine();
        Server& server = m_platform->server();
        // A missing argument reads as an empty string, so toInt gives 0 and word comparisons fail
        // instead of indexing out of range.
        const auto arg = [&](int i) { return i < args.size() ? args.at(i) : QString(); };
        // sqlite_exec and resume_listening return their own result and leave the row count at -1.
        if (operation == QLatin1String("sqlite_exec"))
            return engine.exec(arg(0), error);
        if (operation == QLatin1String("sqlite_query"))
            *rows = query(engine, arg(0), sink);
        else if (operation == QLatin1String("delivery_step"))
            *rows = oneValue(sink, QStringLiteral("changed"), engine.deliveryStep());
        else if (operation == QLatin1String("journal"))
            *rows = journal(server, sink);
        else if (operation == QLatin1String("clear_journal"))
            server.clearJournal();
        else if (operation == QLatin1String("drop_connections"))
            server.dropAllConnections();
        else if (operation == QLatin1String("stop_listening"))
            server.stopListening();
        else if (operation == QLatin1String("resume_listening"))
            return server.resumeListening(error);
        else if (operation == QLatin1String("refuse_logins"))
            server.setRefuseLogins(arg(0) == QLatin1String("1"));
        else if (operation == QLatin1String("fail_next"))
            server.failNext(arg(0), arg(1).toInt(), arg(2), arg(3).toInt());
        else if (operation == QLatin1String("delay_statements"))
            server.delayStatements(arg(0), std::chrono::milliseconds(arg(1).toLongLong()));
        else if (operation == QLatin1String("hold_results"))
            server.holdResults(arg(0), arg(1).toInt());
        else
            return false;
        return true;
    }

    bool start(bool demo, ResultSink& sink, qint64* rows, QString* error)
    {
        LocalPlatformOptions options;
        options.builtInSegments = true;
        options.demo = demo;
        auto platform = std::make_unique<LocalPlatform>(options);
        if (!platform->start(error))
            return false;
        m_platform = std::move(platform);
        *rows = oneValue(sink, QStringLiteral("port"), m_platform->port());
        return true;
    }

    // One row per cell (row, col, cell), so the reader needs no column names; a long text
    // cell takes several rows.
    static qint64 query(PlatformEngine& engine, const QString& sql, ResultSink& sink)
    {
        sink.beginResult({{QStringLiteral("row"), SqlType::Int},
                          {QStringLiteral("col"), SqlType::Int},
                          {QStringLiteral("cell"), SqlType::NVarChar}});
        const QList<QVariantList> rows = engine.query(sql);
        qint64 sent = 0;
        // The row and column indexes are zero-based, and the returned count counts the rows sent,
        // one per piece, not rows of the SQL result.
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
                const QVariant& value = rows.at(r).at(c);
                // A NULL cell becomes one row with a NULL cell, unlike an empty text, which still
                // carries its tag.
                const QStringList parts = value.isNull() ? QStringList{QString()} : pieces(typedCell(value));
                for (const QString& part : parts) {
                    sink.row({qint64(r), qint64(c), value.isNull() ? SqlValue() : SqlValue(part)});
                    ++sent;
                }
            }
        }
        return sent;
    }

    // One row per piece of an entry's text: (entry, connection, text).
    static qint64 journal(Server& server, ResultSink& sink)
    {
        sink.beginResult({{QStringLiteral("entry"), SqlType::Int},
                          {QStringLiteral("connection"), SqlType::Int},
                          {QStringLiteral("text"), SqlType::NVarChar}});
        qint64 sent = 0;
        qint64 index = 0;
        // index counts entries, so every piece of one entry shares the same entry number.
        for (const JournalEntry& entry : server.journal()) {
            for (const QString& part : pieces(entry.text)) {
                sink.row({index, qint64(entry.connection), part});
                ++sent;
            }
            ++index;
        }
        return sent;
    }

    std::unique_ptr<LocalPlatform> m_platform;
};

} // namespace

std::unique_ptr<EngineSession> TestHost::openSession(const QString&, const QString&)
{
    return std::make_unique<ControlSession>();
}

} // namespace devserver
