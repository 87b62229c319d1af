// The reads of the batch window's checks. Each closes the data set it opened on every path.
#pragma once

#include "NumberCheck.h"

#include <QStringList>

#include <vector>

namespace tavrino::db {
class DataSet;
}

namespace tavrino::send {

// The forbidden words of msg_NotSend in table order.
QStringList forbiddenWordList(db::DataSet& dataSet);

// The normalised numbers (sorted) this user sent to that replied with one of the words,
// trimmed and in any case. One statement; none without words.
std::vector<quint64> optedOutNumbers(db::DataSet& dataSet, const QString& user, const QStringList& words);

// A thousand segments at most in one statement.
inline constexpr int kSegmentsPerStatement = 1000;

// Asks the server about the segments (ascending) and records what it says in the table:
// in statements of at most a thousand segments, or, above wholeTableAbove segments, by
// reading the whole segment table once. progress runs from permilleFrom to permilleTo.
void lookUpSegments(db::DataSet& dataSet, SegmentTable& table, const std::vector<int>& segments,
                    int wholeTableAbove, WorkProgress* progress, int permilleFrom, int permilleTo);

} // namespace tavrino::send
