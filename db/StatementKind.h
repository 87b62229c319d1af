// What the client may do with a statement whose reply was lost on a broken link. Decided
// here, from the statement's text, for every statement the program sends.
#pragma once

#include <QString>

namespace tavrino::db {

enum class StatementKind {
    Read,       // a select: sending it again changes nothing
    Repeatable, // a write that is harmless to send again (see mayRunAgain)
    Write,      // any other insert, update, delete or exec: never sent a second time
};

StatementKind statementKind(const QString& sql);

// A read, and two writes: the batch-number take (a number lost that way only leaves a gap
// in the counter, nothing is staged under it) and a batch's completion update (setting
// is_ok=1 on one batch twice is the same as once).
bool mayRunAgain(const QString& sql);

} // namespace tavrino::db
