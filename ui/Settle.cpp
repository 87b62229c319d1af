/*
 * Tells the user what happened to a write whose reply was lost. settleLostReply runs the caller's
 * check of the server's tables only while the session is connected, and any exception from the
 * check or the details turns the verdict back to unknown. The wording and the icon follow the
 * three verdicts: done, not done or unknown.
 */
#include "Settle.h"

#include "DbError.h"
#include "Dialogs.h"

namespace tavrino {

std::optional<bool> settleLostReply(QWidget* window, const OutcomeUnknown& lost, const QString& action,
                                    const std::function<bool()>& happened, const std::function<QString()>& details)
{
    std::optional<bool> verdict;
    QString detail;
    // Without a connection the check is not tried, and the verdict stays unknown.
    if (lost.connected()) {
        try {
            verdict = happened();
            // The details are gathered only after a check that returned, and they are kept only if
            // they return too, so a detail never shows without a verdict.
            if (details)
                detail = details();
        } catch (const std::exception&) {
            verdict.reset(); // the tables cannot be read either: it stays unknown
        }
    }
    QString text;
    if (!verdict)
        text = QStringLiteral("与服务器的连接中断,无法确定%1是否已完成。请稍后核对,不要重复操作。").arg(action);
    else if (*verdict)
        text = QStringLiteral("与服务器的连接曾中断,经核对服务器记录: %1已完成。").arg(action);
    else
        text = QStringLiteral("与服务器的连接曾中断,经核对服务器记录: %1未完成,如需要请重新操作。").arg(action);
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    // A known verdict, done or not done, gets the information icon, and an unknown one gets the
    // warning.
    Dialogs::prompt(window, text, verdict ? Dialogs::Information : Dialogs::Warning);
    return verdict;
}

void tellOutcomeUnknown(QWidget* window, const QString& what)
{
    Dialogs::prompt(window,
                    QStringLiteral("与服务器的连接中断,%1已交给服务器,但没有收到答复,无法确定是否已发送。\n"
                                   "请稍后在“日志导出”的发送日志中查看结果,不要重复发送。")
                        .arg(what),
                    Dialogs::Warning);
}

} // namespace tavrino
