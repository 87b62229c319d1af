// After a write whose reply was lost (db::OutcomeUnknown): ask the server's tables what
// happened and tell the user the truth, never a success that was not seen.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavrino {

class OutcomeUnknown;

// Runs the check (a read of the server's tables: true when the action happened) when the
// session is connected again, and tells the user "done", "not done" or, when the check
// cannot run, that the outcome is unknown; details follow the verdict on their own line.
// Returns the verdict, nothing when unknown.
std::optional<bool> settleLostReply(QWidget* window, const OutcomeUnknown& lost, const QString& action,
                                    const std::function<bool()>& happened,
                                    const std::function<QString()>& details = {});

// Where nothing tells what happened (a send, a push): the outcome is unknown, and where
// to look.
void tellOutcomeUnknown(QWidget* window, const QString& what);

} // namespace tavrino
