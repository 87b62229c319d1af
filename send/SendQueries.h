// The send windows' reads and counter step on the shared data sets. Each closes the data
// set it opened on every path.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace tavrino::db {
class Command;
class DataSet;
}

namespace tavrino::send {

// The user's balance as the server gives it, as text.
QString readBalance(db::DataSet& dataSet, const QString& user);

enum class WordSearch { First, All };

// The forbidden words of msg_NotSend that occur in the text, in table order; with
// WordSearch::First the reading stops at the first match.
QStringList forbiddenWordsIn(db::DataSet& dataSet, const QString& text, WordSearch search);

// Takes the next batch number: the counter's value before the increase.
qint64 takeBatchNumber(db::DataSet& dataSet);

// The value of column kk of the first row of a counting query.
qint64 countOf(db::DataSet& dataSet, const QString& sql);

// The rows of a recentSendsQuery as keys: each mobile normalised, followed by its msg after
// sentKey's separator when the query reads msg.
QSet<QString> recentSends(db::DataSet& dataSet, const QString& sql, bool withMessage);
// The key of a number sent a message; without a message, of the number alone.
QString sentKey(QStringView number, const QString& message = QString());

// Executes a statement without rows (procedure calls, updates).
void runCommand(db::Command& command, const QString& sql);

} // namespace tavrino::send
