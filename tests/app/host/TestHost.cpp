/*
 * Runs a test host's control channel as a database session: each batch's text is split into words,
 * the first word picks an operation and the rest are its arguments. "start" brings up a local
 * platform and "relay_start" a link relay in front of a server port; until then, platform or relay
 * operations are refused with "send … first". Platform operations act on its engine and server,
 * and relay operations act on the relay. Results go back as result sets of integers or of typed
 * text cells and journal entries cut into pieces, and failures become a server message.
 */
#include "TestHost.h"

#include "LinkRelay.h"
#include "TestHostProtocol.h"

#include "devserver/local_platform.h"

#include <QStringList>

namespace tavrino::test {

namespace {

using namespace devserver;

// Prefixes the value with its type tag and a colon, so the reader can tell an integer from a real
// from text; for example, Int 5 becomes the integer tag followed by ":5". Reals use 17 significant
// digits, so a double survives the round trip.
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

// A long text in pieces that fit a cell; a piece never ends inside a surrogate pair.
QStringList pieces(const QString& text)
{
    QStringList parts;
    qsizetype from = 0;
    do {
        // Each piece holds at most kCellCharacters characters; because of the do-while, an empty
        // text still gives one empty piece.
        qsizetype length = std::min(testhost::kCellCharacters, text.size() - from);
        // When the piece would end on a high surrogate and more text follows, it is shortened by
        // one character, so the pair starts the next piece.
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
    // Each batch ends with exactly one report to the sink: either a message numbered 50000,
    // carrying the operation's error or a default that quotes up to 80 characters of the request,
    // or statementDone with the row count (-1 when there is no result).
    void executeBatch(const QString& sql, ResultSink& sink) override
    {
        const QStringList words = testhost::words(sql);
        QString error;
        qint64 rows = -1;
        if (words.isEmpty() || !run(words.first(), words.mid(1), sink, &rows, &error)) {
            ServerMessage message;
            message.number = 50000;
            message.text = error.isEmpty() ? QStringLiteral("bad test host request: %1").arg(sql.left(80)) : error;
            sink.message(message);
        } else {
            sink.statementDone(rows);
        }
    }

private:
    // Runs one operation; *rows: the rows of its result (-1: it has none).
    bool run(const QString& operation, const QStringList& args, ResultSink& sink, qint64* rows, QString* error)
    {
        // A missing argument reads as an empty string, so its toInt or toUInt value is 0.
        const auto arg = [&](int i) { return i < args.size() ? args.at(i) : QString(); };
        if (operation == QLatin1String("start"))
            return start(args.contains(QLatin1String("demo")), sink, rows, error);
        if (operation == QLatin1String("relay_start"))
            return startRelay(quint16(arg(0).toUInt()), sink, rows, error);
        // Relay operations are checked before the platform check, so they work in a session that
        // has a relay but no platform.
        if (operation.startsWith(QLatin1String("relay_")))
            return m_relay ? relay(operation, args, sink, rows) : refuse(error, QStringLiteral("relay_start"));
        if (!m_platform)
            return refuse(error, QStringLiteral("start"));
        PlatformEngine& engine = m_platform->engine();
        Server& server = m_platform->server();
        if (operation == QLatin1String("sqlite_exec"))
            return engine.exec(arg(0), error);
        if (operation == QLatin1String("sqlite_query"))
            *rows = query(engine, arg(0), sink);
        else if (operation == QLatin1String("delivery_step"))
            *rows = values(sink, {QStringLiteral("changed")}, {engine.deliveryStep()});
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
        // Operations without a result set leave rows at -1.
        return true;
    }

    static bool refuse(QString* error, const QString& first)
    {
        *error = QStringLiteral("send %1 first").arg(first);
        return false;
    }

    // One row of integers.
    static qint64 values(ResultSink& sink, const QStringList& columns, const std::vector<qint64>& row)
    {
        std::vector<ColumnInfo> infos;
        for (const QString& column : columns)
            infos.push_back({column, SqlType::BigInt});
        sink.beginResult(infos);
        sink.row(std::vector<SqlValue>(row.begin(), row.end()));
        return 1;
    }

    bool start(bool demo, ResultSink& sink, qint64* rows, QString* error)
    {
        LocalPlatformOptions options;
        options.builtInSegments = true;
        options.demo = demo;
        // The new platform replaces m_platform only once it has started; if it fails, any earlier
        // platform stays in place.
        auto platform = std::make_unique<LocalPlatform>(options);
        if (!platform->start(error))
            return false;
        m_platform = std::move(platform);
        *rows = values(sink, {QStringLiteral("port")}, {m_platform->port()});
        return true;
    }

    bool startRelay(quint16 serverPort, ResultSink& sink, qint64* rows, QString* error)
    {
        // As with the platform, the relay is stored only once it has started, and it stands in
        // front of the given server port.
        auto relay = std::make_unique<LinkRelay>(serverPort);
        if (!relay->start(error))
            return false;
        m_relay = std::move(relay);
        *rows = values(sink, {QStringLiteral("port")}, {m_relay->port()});
        return true;
    }

    bool relay(const QString& operation, const QStringList& args, ResultSink& sink, qint64* rows)
    {
        const auto arg = [&](int i) { return i < args.size() ? args.at(i) : QString(); };
        if (operation == QLatin1String("relay_lose_reply"))
            m_relay->loseReplyTo(arg(0), arg(1).toInt());
        else if (operation == QLatin1String("relay_cut_before"))
            m_relay->cutBefore(arg(0), arg(1).toInt());
        else if (operation == QLatin1String("relay_hold"))
            m_relay->holdRepliesTo(arg(0));
        else if (operation == QLatin1String("relay_release"))
            m_relay->releaseHeld();
        else if (operation == QLatin1String("relay_close_links"))
            m_relay->closeLinks();
        else if (operation == QLatin1String("relay_counts"))
            *rows = values(sink, {QStringLiteral("lost"), QStringLiteral("accepted")},
                           {m_relay->lostReplies(), m_relay->acceptedLinks()});
        else
            return false;
        return true;
    }

    // One row per cell (row, col, cell), so the reader needs no column names.
    static qint64 query(PlatformEngine& engine, const QString& sql, ResultSink& sink)
    {
        // Sends one row per piece of each cell, numbered by source row and column. A NULL cell is
        // sent as a single NULL row, so the reader can tell it from empty text; for example, two
        // rows of three short values give six rows.
        sink.beginResult({{QStringLiteral("row"), SqlType::Int},
                          {QStringLiteral("col"), SqlType::Int},
                          {QStringLiteral("cell"), SqlType::NVarChar}});
        const QList<QVariantList> rows = engine.query(sql);
        // sent counts the rows sent, one per piece, not the rows of the query.
        qint64 sent = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
                const QVariant& value = rows.at(r).at(c);
                const QStringList parts = value.isNull() ? QStringList{QString()} : pieces(typedCell(value));
                for (const QString& part : parts) {
                    sink.row({qint64(r), qint64(c), value.isNull() ? SqlValue() : SqlValue(part)});
                    ++sent;
                }
            }
        }
        return sent;
    }

    static qint64 journal(Server& server, ResultSink& sink)
    {
        // The entry number grows once per journal entry rather than once per piece, so the reader
        // joins pieces that share a number back into one statement text.
        sink.beginResult({{QStringLiteral("entry"), SqlType::Int},
                          {QStringLiteral("connection"), SqlType::Int},
                          {QStringLiteral("text"), SqlType::NVarChar}});
        qint64 sent = 0;
        qint64 index = 0;
        for (const JournalEntry& entry : server.journal()) {
            for (const QString& part : pieces(entry.text)) {
                sink.row({index, qint64(entry.connection), part});
                ++sent;
            }
            ++index;
        }
        return sent;
    }

    // The platform belongs to this session and lasts until the session ends or a later "start"
    // replaces it.
    std::unique_ptr<LocalPlatform> m_platform;
    std::unique_ptr<LinkRelay> m_relay; // ends before a platform it stands in front of
};

} // namespace

// Both login arguments are ignored; every session starts with no platform and no relay.
std::unique_ptr<devserver::EngineSession> TestHost::openSession(const QString&, const QString&)
{
    return std::make_unique<ControlSession>();
}

} // namespace tavrino::test
