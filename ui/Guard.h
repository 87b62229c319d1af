// The general error handler and the guard every UI handler runs in. Handlers let errors
// propagate; the guard catches them before they reach Qt's event loop.
#pragma once

#include "WaitCursor.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace tavrino {

namespace db {
class DatabaseSession;
}

// The text of an error: ours carry it, others give what().
QString errorText(const std::exception& error);

// The text the general error handler shows: a "." is added when the last character
// sorts after ".".
QString generalErrorText(const QString& text);

// The general error handler: the error's text, the application title, a stop icon, OK.
void showGeneralError(QWidget* parent, const QString& text);

// What the guard does with an error: closes the session's data sets (when a session is
// given) so the next handler finds them closed, then shows the error.
void handlerFailed(QWidget* parent, db::DatabaseSession* session, const std::exception& error);

// Writes an error to the error log through writeLog. When the log cannot be written the
// error is not lost: throws IoError with the error's text and the reason it was not logged.
void logError(const QString& text, const std::function<void(const QString&)>& writeLog);

// Runs one UI handler. An error it raises ends the handler (what it had done stays
// done), is shown by the general error handler, and the program goes on. A handler given
// the session works on the server: the wait cursor shows while it runs.
// Returns whether the handler ran to its end.
template <typename F>
bool guarded(QWidget* parent, db::DatabaseSession* session, F&& handler)
{
    try {
        const WaitCursor wait(session != nullptr);
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception& error) {
        handlerFailed(parent, session, error);
        return false;
    }
}

} // namespace tavrino
