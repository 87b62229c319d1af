/*
 * Runs the database reads behind the number check: forbidden words, numbers that opted out by
 * replying with one of them, and the carrier and province of segments into a SegmentTable. Each
 * read sets the command text, opens the data set and walks it to eof, with a DataSetCloser closing
 * it however the function leaves. setProgress reports progress and abandons the work by throwing
 * CheckStopped once stop is set.
 */
#include "CheckQueries.h"

#include "DatabaseSession.h"
#include "Statements.h"

#include <algorithm>

namespace tavrino::send {

namespace {

void openQuery(db::DataSet& dataSet, const QString& sql)
{
    dataSet.setCommandText(sql);
    dataSet.open();
}

// The rows of a segment query into the table.
void recordSegments(db::DataSet& dataSet, SegmentTable& table)
{
    for (; !dataSet.eof(); dataSet.next()) {
        bool ok = false;
        // Rows whose mobile_no does not parse as an integer are skipped, leaving their segment as
        // it was.
        const int segment = dataSet.asString(QStringLiteral("mobile_no")).toInt(&ok);
        if (ok)
            table.setFound(segment, dataSet.asString(QStringLiteral("type")),
                           dataSet.asString(QStringLiteral("province")));
    }
}

void setProgress(WorkProgress* progress, int permille)
{
    if (!progress)
        return;
    // A stop request is noticed only at these progress points, not between rows.
    if (progress->stop.load(std::memory_order_relaxed))
        throw CheckStopped{};
    progress->permille.store(permille, std::memory_order_relaxed);
}

} // namespace

QStringList forbiddenWordList(db::DataSet& dataSet)
{
    db::DataSetCloser closer(dataSet);
    openQuery(dataSet, forbiddenWordsQuery());
    QStringList words;
    for (; !dataSet.eof(); dataSet.next())
        words << dataSet.asString(QStringLiteral("msg_not"));
    return words;
}

std::vector<quint64> optedOutNumbers(db::DataSet& dataSet, const QString& user, const QStringList& words)
{
    if (words.isEmpty())
        return {};
    QStringList upper;
    for (const QString& word : words)
        upper << word.toUpper();
    db::DataSetCloser closer(dataSet);
    openQuery(dataSet, optOutCallersQuery(user, upper));
    std::vector<quint64> numbers;
    for (; !dataSet.eof(); dataSet.next()) {
        const QString caller = normalisedNumber(dataSet.asString(QStringLiteral("caller")));
        // Only callers that normalise to a mobile number are kept; sorting lets applyOptOuts find
        // them by binary search.
        if (isMobileNumber(caller))
            numbers.push_back(caller.toULongLong());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void lookUpSegments(db::DataSet& dataSet, SegmentTable& table, const std::vector<int>& segments,
                    int wholeTableAbove, WorkProgress* progress, int permilleFrom, int permilleTo)
{
    db::DataSetCloser closer(dataSet);
    // More than wholeTableAbove segments read the whole table once; setComplete then marks every
    // segment not in it as not found.
    if (int(segments.size()) > wholeTableAbove) {
        setProgress(progress, permilleFrom);
        openQuery(dataSet, allSegmentsQuery());
        recordSegments(dataSet, table);
        table.setComplete();
        return setProgress(progress, permilleTo);
    }
    for (size_t first = 0; first < segments.size(); first += kSegmentsPerStatement) {
        // For 2500 segments from 200 to 800 permille the chunks report 200, 440 and 680, then 800
        // after the loop.
        setProgress(progress, permilleFrom + int((permilleTo - permilleFrom) * double(first) / segments.size()));
        const size_t end = std::min(segments.size(), first + kSegmentsPerStatement);
        const QList<int> chunk(segments.begin() + qsizetype(first), segments.begin() + qsizetype(end));
        // Each segment of the chunk is first marked not found, so those the server does not return
        // stay asked; returned rows then overwrite theirs.
        for (const int segment : chunk)
            table.setNotFound(segment);
        openQuery(dataSet, segmentsQuery(chunk));
        recordSegments(dataSet, table);
    }
    setProgress(progress, permilleTo);
}

} // namespace tavrino::send
