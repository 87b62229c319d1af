// One number check from the list to the split, as it runs off the window's thread: the
// entries classed locally, the opt-outs read in one statement and the segments looked up,
// on a connection of its own.
#pragma once

#include "NumberCheck.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tavrino::send {

struct NumberCheckRequest
{
    QString listText;
    QString user;
    QStringList optOutWords;
    QString connectionString; // the session's
    // What the client knows of the segments so far; the task works on a copy.
    std::shared_ptr<const SegmentTable> segments;
    // Above this many segments to ask about, the whole segment table is read at once.
    int wholeTableAbove = 20000;
};

struct NumberCheckResult
{
    ListCheck check;
    NumberSplit split;
    std::shared_ptr<const SegmentTable> segments; // with what this check learnt
    bool stopped = false;
    QString error; // the failure's text; the other fields are then empty
};

// Runs the whole check; never throws.
NumberCheckResult runNumberCheck(const NumberCheckRequest& request, WorkProgress& progress);

} // namespace tavrino::send
