// The tests' hold on the local platform server: its database (SQLite statements), its
// journal of received statements and its faults. The server runs in the test's own process
// or, where it cannot (the Windows build under Wine), in a test host whose address is in
// TAVRINO_TEST_HOST ("127.0.0.1:port"); each control then has a fresh platform of its own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <memory>
#include <vector>

namespace tavrino::test {

struct JournalEntry
{
    int connection = 0; // 1, 2, ... in order of accepted connections
    QString text;
};

class PlatformControl
{
public:
    virtual ~PlatformControl() = default;

    // Starts a fresh platform (in memory, the small built-in segment table; demo: the demo
    // users and history); false with the reason when it cannot.
    virtual bool start(QString* error) = 0;
    virtual quint16 port() const = 0;

    // The server's database.
    virtual bool exec(const QString& sqliteSql, QString* error = nullptr) = 0;
    virtual QList<QVariantList> query(const QString& sqliteSql) = 0;
    virtual int deliveryStep() = 0;

    // The server's journal and faults, as devserver::Server words them.
    virtual std::vector<JournalEntry> journal() = 0;
    QStringList journalTexts();
    virtual void clearJournal() = 0;
    virtual void failNext(const QString& pattern, int number, const QString& message, int severity = 16) = 0;
    virtual void delayStatements(const QString& pattern, std::chrono::milliseconds delay) = 0;
    virtual void holdResults(const QString& pattern, int rowsFirst) = 0;
    virtual void dropAllConnections() = 0;
    virtual void setRefuseLogins(bool refuse) = 0;
    virtual void stopListening() = 0;
    virtual bool resumeListening(QString* error = nullptr) = 0;
};

// The control this test run uses: the test host when TAVRINO_TEST_HOST names one, else a
// server in this process (where the build has one).
std::unique_ptr<PlatformControl> makePlatformControl(bool demo);

} // namespace tavrino::test
