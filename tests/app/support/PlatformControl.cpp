/*
 * Chooses where a test's platform lives and, for the remote case, turns each PlatformControl call
 * into one test host request over a TestHostLink. makePlatformControl takes the remote path
 * whenever TestHostLink::hostAddress() is non-empty, otherwise the in-process one, which is null
 * in builds without the server. The remote control must be started first: start opens the link and
 * asks for a platform, and every later request goes over that same link. Replies that come as one
 * row per cell or per piece of text are put back together here.
 */
#include "PlatformControl.h"

#include "TestHostLink.h"
#include "TestHostProtocol.h"

namespace tavrino::test {

// Drops the connection numbers and keeps the texts in journal order; it works for either control
// because it goes through the virtual journal().
QStringList PlatformControl::journalTexts()
{
    QStringList texts;
    for (const JournalEntry& entry : journal())
        texts << entry.text;
    return texts;
}

namespace {

// The platform in the test host. A failed request other than exec and resumeListening is
// a broken test run: it stops the test.
class RemotePlatformControl : public PlatformControl
{
public:
    RemotePlatformControl(QString hostAddress, bool demo) : m_host(std::move(hostAddress)), m_demo(demo) {}

    bool start(QString* error) override
    {
        // Opening the link and the start request share one catch, so a failure in either leaves
        // the port at 0 and is reported through error, which the caller must pass.
        try {
            m_link.open(m_host);
            // The demo word is sent only when asked for, and the single port column of the reply
            // becomes this control's port.
            m_port = quint16(m_link.integer(QStringLiteral("start"), QStringLiteral("port"),
                                            m_demo ? QStringList{QStringLiteral("demo")} : QStringList{}));
            return true;
        } catch (const Error& e) {
            *error = QStringLiteral("test host %1: %2").arg(m_host, e.text());
            return false;
        }
    }
    quint16 port() const override { return m_port; }

    bool exec(const QString& sqliteSql, QString* error) override
    {
        // tryRequest hands a failed statement back through error rather than stopping the test, so
        // a test can expect an error from bad SQL.
        return m_link.tryRequest(QStringLiteral("sqlite_exec"), {sqliteSql}, error);
    }

    // Cells arrive one per row, a long text in pieces.
    QList<QVariantList> query(const QString& sqliteSql) override
    {
        db::DataSet& cells = m_link.mustRequest(QStringLiteral("sqlite_query"), {sqliteSql});
        QList<QVariantList> rows;
        for (; !cells.eof(); cells.next()) {
            // Rows grow to fit the highest index seen. For example, a cell at row 2, col 1 on an
            // empty list makes three rows and gives row 2 two columns, with every other slot a
            // null QVariant.
            const qsizetype row = cells.asInteger(QStringLiteral("row"));
            const qsizetype column = cells.asInteger(QStringLiteral("col"));
            rows.resize(std::max(rows.size(), row + 1));
            rows[row].resize(std::max(rows[row].size(), column + 1));
            if (!cells.isNull(QStringLiteral("cell")))
                rows[row][column] = rows[row][column].toString() + cells.asString(QStringLiteral("cell"));
        }
        cells.close();
        // The type prefix is read only after all pieces are joined, because a split text carries
        // its prefix only at its start: "i:17" becomes the integer 17, "d:1.5" the double 1.5, and
        // "s:text" the string "text".
        for (QVariantList& row : rows) {
            for (QVariant& cell : row)
                cell = cell.isNull() ? QVariant() : typed(cell.toString());
        }
        return rows;
    }

    int deliveryStep() override
    {
        return int(m_link.integer(QStringLiteral("delivery_step"), QStringLiteral("changed")));
    }

    std::vector<JournalEntry> journal() override
    {
        db::DataSet& rows = m_link.mustRequest(QStringLiteral("journal"));
        std::vector<JournalEntry> entries;
        for (; !rows.eof(); rows.next()) {
            // A new entry starts when its number equals the count so far, and any other number
            // adds a piece to the last entry, so entries must arrive numbered 0, 1, 2 and so on,
            // in order.
            const size_t entry = size_t(rows.asInteger(QStringLiteral("entry")));
            if (entry == entries.size())
                entries.push_back({int(rows.asInteger(QStringLiteral("connection"))), QString()});
            entries.back().text += rows.asString(QStringLiteral("text"));
        }
        rows.close();
        return entries;
    }

    void clearJournal() override { m_link.mustRequest(QStringLiteral("clear_journal")); }
    void failNext(const QString& pattern, int number, const QString& message, int severity) override
    {
        m_link.mustRequest(QStringLiteral("fail_next"),
                           {pattern, QString::number(number), message, QString::number(severity)});
    }
    void delayStatements(const QString& pattern, std::chrono::milliseconds delay) override
    {
        m_link.mustRequest(QStringLiteral("delay_statements"), {pattern, QString::number(delay.count())});
    }
    void holdResults(const QString& pattern, int rowsFirst) override
    {
        m_link.mustRequest(QStringLiteral("hold_results"), {pattern, QString::number(rowsFirst)});
    }
    void dropAllConnections() override { m_link.mustRequest(QStringLiteral("drop_connections")); }
    void setRefuseLogins(bool refuse) override
    {
        m_link.mustRequest(QStringLiteral("refuse_logins"), {refuse ? QStringLiteral("1") : QStringLiteral("0")});
    }
    void stopListening() override { m_link.mustRequest(QStringLiteral("stop_listening")); }
    bool resumeListening(QString* error) override
    {
        return m_link.tryRequest(QStringLiteral("resume_listening"), {}, error);
    }

private:
    // The first character picks the type and the first two characters are cut off; an empty cell
    // counts as text, and any letter other than the integer or real mark gives text as well.
    static QVariant typed(const QString& cell)
    {
        const QString value = cell.mid(2);
        switch (cell.isEmpty() ? testhost::kText : cell.at(0).toLatin1()) {
        case testhost::kInteger:
            return value.toLongLong();
        case testhost::kReal:
            return value.toDouble();
        default:
            return value;
        }
    }

    QString m_host;
    bool m_demo;
    TestHostLink m_link;
    quint16 m_port = 0;
};

} // namespace

// This is defined by InProcessPlatformControl.cpp or NoInProcessPlatform.cpp, whichever the build
// links.
std::unique_ptr<PlatformControl> makeInProcessPlatformControl(bool demo); // where the build has the server

std::unique_ptr<PlatformControl> makePlatformControl(bool demo)
{
    // A non-empty host address wins even in builds that have the in-process server.
    const QString host = TestHostLink::hostAddress();
    if (!host.isEmpty())
        return std::make_unique<RemotePlatformControl>(host, demo);
    return makeInProcessPlatformControl(demo);
}

} // namespace tavrino::test
