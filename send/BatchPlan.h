// How a batch is handed to the server: groups of at most 400 entries under one batch
// number, and the balance the batch needs.
#pragma once

#include <QList>
#include <QString>

namespace tavrino::send {

inline constexpr int kGroupSize = 400;

struct Group
{
    int first = 0; // index of the group's first entry
    int count = 0;
    int end() const { return first + count; } // entries handed over once the group is in
};

// Full groups in order, then the rest; no empty group (none at all for no entries).
QList<Group> groupsOf(int entries, int groupSize = kGroupSize);

// A batch of at least one full group shows the status line and holds the exit button.
bool isLargeBatch(int entries);

// How far a batch got when its hand-over stopped: the first `staged` entries are staged,
// the next `unknown` ones went in a group whose reply was lost and could not be settled,
// the rest were not sent. `allStaged` with the completion not done: every group is in but
// the batch is not marked complete.
struct HandOverStop
{
    int total = 0;
    int staged = 0;
    int unknown = 0;
    bool completionFailed = false;

    int notSent() const { return total - staged - unknown; }
};

// What the user is told when a run over a number list stops: the reason, then the three
// ranges; `verb` names what happened to the numbers ("提交", "发送").
QString stoppedRunReport(const HandOverStop& stop, const QString& reason, const QString& verb);

// A balance label's text as a whole number of messages; throws tavrino::Error
// "'<text>' is not a valid integer value" for anything else, an empty text included.
qint64 balanceValue(const QString& text);

// The balance covers entries x billing messages (exactly equal passes).
bool balanceCovers(qint64 balance, int entries, int billing);

} // namespace tavrino::send
