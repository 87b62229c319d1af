// A tiny scripted engine for protocol tests and the benchmark. Statements, separated by ';':
//   select rows N             N rows of (id int, name nvarchar, big bigint, ratio float, at datetime),
//                             NULL name and ratio on every 7th row
//   select types              one row of every type, then one row of NULLs
//   select 42 | select N'x'   one value (int or nvarchar); select null gives an nvarchar NULL
//   waitfor delay 'hh:mm:ss[.fff]'
//   error NUMBER TEXT         an error of severity 16; the batch stops
//   print TEXT                an INFO message
//   insert/update/delete ...  one row affected
//   set/begin/commit/rollback ...   no row count
//   exec NAME ...             a procedure with return status 0
// Anything else is error 102, worded as SQL Server words it.
#pragma once

#include "engine.h"

#include <QStringList>

#include <mutex>

namespace devserver::tds {

class StubEngine : public Engine
{
public:
    std::unique_ptr<EngineSession> openSession(const QString& loginName, const QString& database) override;

    // What the sessions saw, in order (thread-safe copies).
    QStringList sessions() const;   // "login@database"
    QStringList statements() const; // each statement as split

    static QDateTime rowTime(qint64 i); // the `at` column of row i

private:
    friend class StubSession;
    void record(const QString& statement);

    mutable std::mutex m_mutex;
    QStringList m_sessions;
    QStringList m_statements;
};

} // namespace devserver::tds
