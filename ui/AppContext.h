// What every window reaches beyond itself: the shared DatabaseSession, the CurrentUser,
// the main window (parent of the function windows), the error log, the clock and where
// the program's files are. The program start implements it; tests may stand in their own.
#pragma once

#include "FileLocations.h"

#include <QString>

class QWidget;

namespace tavrino {

class Clock;

namespace db {
class DatabaseSession;
}

class AppContext
{
public:
    virtual ~AppContext() = default;

    virtual db::DatabaseSession& session() = 0;
    // The logged-in user's name as the user table stores it; empty before the login.
    virtual QString currentUser() const = 0;
    virtual QWidget* mainWindow() = 0;
    // Appends an entry to the daily error log; throws IoError.
    virtual void addErrLog(const QString& text) = 0;
    virtual const Clock& clock() const = 0;
    // The executable's folder, dbconfig.ini and the log folder.
    virtual const FileLocations& locations() const = 0;
    // A send or a transfer may have changed the user's balance: the main window reads it
    // again for its low-balance notice once the event loop runs (never inside the caller).
    virtual void balanceMayHaveChanged() = 0;
};

// Tells the context, when the scope ends on any path, that the balance may have changed:
// made before the first statement that can bill or move credit.
class BalanceTouched
{
public:
    explicit BalanceTouched(AppContext& context) : m_context(context) {}
    ~BalanceTouched() { m_context.balanceMayHaveChanged(); }
    BalanceTouched(const BalanceTouched&) = delete;
    BalanceTouched& operator=(const BalanceTouched&) = delete;

private:
    AppContext& m_context;
};

} // namespace tavrino
