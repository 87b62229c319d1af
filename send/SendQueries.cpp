/*
 * Runs the send windows' database reads and statements on caller-owned data sets and commands.
 * Each read sets the SQL text, opens the set, and then reads one column of the first row or walks
 * every row, with a DataSetCloser made before the open. recentSends turns rows into the same keys
 * that sentKey builds, so other code can test a number, or a number and message, against that set.
 */
#include "SendQueries.h"

#include "DatabaseSession.h"
#include "NumberCheck.h"
#include "Statements.h"
#include "Text.h"
#include "TextRules.h"

namespace tavrino::send {

namespace {

// The command text must be set before open(), because open runs whatever text the set holds at
// that moment.
void openQuery(db::DataSet& dataSet, const QString& sql)
{
    dataSet.setCommandText(sql);
    dataSet.open();
}

} // namespace

QString readBalance(db::DataSet& dataSet, const QString& user)
{
    db::DataSetCloser closer(dataSet);
    openQuery(dataSet, balanceQuery(user));
    return dataSet.asString(QStringLiteral("balance"));
}

QStringList forbiddenWordsIn(db::DataSet& dataSet, const QString& text, WordSearch search)
{
    db::DataSetCloser closer(dataSet);
    openQuery(dataSet, forbiddenWordsQuery());
    QStringList found;
    // Rows are tested in the order the query returns them. With WordSearch::First, that order
    // decides which single word is reported.
    for (; !dataSet.eof(); dataSet.next()) {
        const QString word = dataSet.asString(QStringLiteral("msg_not"));
        if (!containsWord(text, word))
            continue;
        found.append(word);
        if (search == WordSearch::First)
            break;
    }
    return found;
}

qint64 takeBatchNumber(db::DataSet& dataSet)
{
    db::DataSetCloser closer(dataSet);
    openQuery(dataSet, takeBatchNumberStatement());
    return dataSet.asInteger(QStringLiteral("pid"));
}

qint64 countOf(db::DataSet& dataSet, const QString& sql)
{
    db::DataSetCloser closer(dataSet);
    openQuery(dataSet, sql);
    return dataSet.asInteger(QStringLiteral("kk"));
}

// A null message leaves the plain normalised number. Any non-null message adds U+001F and the
// text, so even an empty message gives "number" plus U+001F, a different key. For example, with
// "hi" the key is the normalised number, then U+001F, then "hi".
QString sentKey(QStringView number, const QString& message)
{
    QString key = normalisedNumber(number);
    if (!message.isNull())
        key += QChar(u'\x1F') + message;
    return key;
}

QSet<QString> recentSends(db::DataSet& dataSet, const QString& sql, bool withMessage)
{
    db::DataSetCloser closer(dataSet);
    openQuery(dataSet, sql);
    QSet<QString> sent;
    for (; !dataSet.eof(); dataSet.next()) {
        const QString mobile = dataSet.asString(QStringLiteral("mobile"));
        // The msg column is passed through trimBlanks before keying, so a caller's message only
        // matches if it is keyed the same way.
        sent.insert(withMessage ? sentKey(mobile, trimBlanks(dataSet.asString(QStringLiteral("msg")))) : sentKey(mobile));
    }
    return sent;
}

void runCommand(db::Command& command, const QString& sql)
{
    command.setCommandText(sql);
    command.execute();
}

} // namespace tavrino::send
