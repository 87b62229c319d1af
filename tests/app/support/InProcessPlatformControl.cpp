// The local platform server in the test's own process (builds that have the server).
#include "PlatformControl.h"

#include "devserver/local_platform.h"

namespace tavrino::test {

namespace {

// Passes every PlatformControl call straight to a LocalPlatform it owns by value: SQL and delivery
// steps go to the platform's engine, and the journal and fault settings go to its server.
class InProcessPlatformControl : public PlatformControl
{
public:
    // The demo flag goes only into the platform's options, and the platform is built with the
    // control.
    explicit InProcessPlatformControl(bool demo) : m_platform(options(demo)) {}

    bool start(QString* error) override { return m_platform.start(error); }
    quint16 port() const override { return m_platform.port(); }

    bool exec(const QString& sqliteSql, QString* error) override { return m_platform.engine().exec(sqliteSql, error); }
    QList<QVariantList> query(const QString& sqliteSql) override { return m_platform.engine().query(sqliteSql); }
    int deliveryStep() override { return m_platform.engine().deliveryStep(); }

    // Copies the server's journal into the test-side JournalEntry type, keeping each entry's
    // connection and text in the server's order.
    std::vector<JournalEntry> journal() override
    {
        std::vector<JournalEntry> entries;
        for (const devserver::JournalEntry& entry : m_platform.server().journal())
            entries.push_back({entry.connection, entry.text});
        return entries;
    }
    void clearJournal() override { m_platform.server().clearJournal(); }
    void failNext(const QString& pattern, int number, const QString& message, int severity) override
    {
        m_platform.server().failNext(pattern, number, message, severity);
    }
    void delayStatements(const QString& pattern, std::chrono::milliseconds delay) override
    {
        m_platform.server().delayStatements(pattern, delay);
    }
    void holdResults(const QString& pattern, int rowsFirst) override
    {
        m_platform.server().holdResults(pattern, rowsFirst);
    }
    void dropAllConnections() override { m_platform.server().dropAllConnections(); }
    void setRefuseLogins(bool refuse) override { m_platform.server().setRefuseLogins(refuse); }
    void stopListening() override { m_platform.server().stopListening(); }
    // Unlike the remote control's requests, every call here returns or reports whatever the server
    // gives, and nothing stops the test.
    bool resumeListening(QString* error) override { return m_platform.server().resumeListening(error); }

private:
    // In memory, with the small built-in segment table: quick to start, nothing left behind.
    static devserver::LocalPlatformOptions options(bool demo)
    {
        devserver::LocalPlatformOptions options;
        options.builtInSegments = true;
        options.demo = demo;
        return options;
    }

    // Owned for the control's whole life, so destroying the control destroys the platform and
    // everything it holds in memory.
    devserver::LocalPlatform m_platform;
};

} // namespace

// Linked only in builds that have the local server; makePlatformControl uses it only when no test
// host address is set.
std::unique_ptr<PlatformControl> makeInProcessPlatformControl(bool demo)
{
    return std::make_unique<InProcessPlatformControl>(demo);
}

} // namespace tavrino::test
