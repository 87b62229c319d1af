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

// A balance label's text as a whole number of messages; throws tavrino::Error
// "'<text>' is not a valid integer value" for anything else, an empty text included.
qint64 balanceValue(const QString& text);

// The balance covers entries x billing messages (exactly equal passes).
bool balanceCovers(qint64 balance, int entries, int billing);

} // namespace tavrino::send
