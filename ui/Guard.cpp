/*
 * Turns a caught exception into the text the general error handler shows, and shows it in a stop
 * box. When a guarded handler fails, handlerFailed first closes both data sets of any session it
 * was given. logError turns a failed log write into an IoError that still carries the original
 * text.
 */
#include "Guard.h"

#include "DatabaseSession.h"
#include "DbError.h"
#include "Dialogs.h"

namespace tavrino {

QString errorText(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->text();
    return QString::fromLocal8Bit(error.what());
}

QString generalErrorText(const QString& text)
{
    // For example, "Disk full" ends in 'l', which sorts after '.', so it gets a period; a text
    // ending in '.' or '!' is left as it is.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void showGeneralError(QWidget* parent, const QString& text)
{
    Dialogs::message(parent, generalErrorText(text), applicationTitle(), Dialogs::Stop, Dialogs::Ok);
}

void handlerFailed(QWidget* parent, db::DatabaseSession* session, const std::exception& error)
{
    if (session) {
        session->ADODs1.close();
        session->adods2.close();
    }
    showGeneralError(parent, errorText(error));
}

void logError(const QString& text, const std::function<void(const QString&)>& writeLog)
{
    try {
        writeLog(text);
    } catch (const IoError& logFailure) {
        throw IoError(text + QStringLiteral("\n\n(此错误未能写入错误日志:") + logFailure.text() + QLatin1Char(')'));
    }
}

} // namespace tavrino
