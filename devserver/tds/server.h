// TDS listener: accepts clients on 127.0.0.1, logs them in and hands their requests to an
// Engine. One accept thread plus one thread per connection; statements of one connection
// run in order. Also the support hooks: statement journal and fault injection.
#pragma once

#include "engine.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace devserver {

struct ServerOptions
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0; // 0 picks a free port
    QString login = QStringLiteral("sms_user");
    QString password = QStringLiteral("jzz_eikw@gwea588044");
    QString database = QStringLiteral("pushsms0718");
    QString journalFile; // every statement appended here too, when set
};

struct JournalEntry
{
    int connection = 0; // 1, 2, ... in order of accepted connections
    QString text;       // the statement text as the client sent it
};

class Server
{
public:
    Server(Engine& engine, ServerOptions options = {});
    ~Server();

    bool start(QString* error = nullptr); // binds and starts accepting
    void stop();                          // stops listening and closes every connection
    quint16 port() const;

    // Journal of every statement received, per connection, in order.
    std::vector<JournalEntry> journal() const;
    QStringList journalTexts() const; // texts only, all connections, in arrival order
    void clearJournal();

    // Fault injection. Patterns are QRegularExpression patterns matched against the statement text.
    void failNext(const QString& pattern, int number, const QString& message, int severity = 16);
    void delayStatements(const QString& pattern, std::chrono::milliseconds delay); // zero delay removes
    void dropAllConnections();
    void setRefuseLogins(bool refuse);
    void stopListening();  // connections stay, new ones are refused
    bool resumeListening(QString* error = nullptr); // same port again

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace devserver
