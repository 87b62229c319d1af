/*
 * Classes the list locally, turns opted-out valid numbers into opt-outs with one query on the
 * task's own connection, then looks up the segments of the remaining valid numbers and splits them
 * by carrier and province. The progress bar runs to 500 for the classing, to 550 for the opt-outs
 * and to 1000 for the segments. runNumberCheck turns a stop into a result with only stopped set,
 * and any std::exception into one with only its error text.
 */
#include "NumberCheckTask.h"

#include "CheckQueries.h"
#include "DatabaseSession.h"
#include "Guard.h"

namespace tavrino::send {

namespace {

// Shares of the progress bar: the local classing, the opt-outs, the segments.
constexpr int kLocalEnd = 500;
constexpr int kOptOutEnd = 550;
constexpr int kStatementTimeout = 180;

NumberCheckResult checked(const NumberCheckRequest& request, WorkProgress& progress)
{
    NumberCheckResult result;
    result.check = ListCheck::of(request.listText, &progress, kLocalEnd);

    db::Connection connection;
    connection.setConnectionString(request.connectionString);
    connection.setConnectionTimeout(30);
    connection.open();
    db::DataSet dataSet(kStatementTimeout);
    dataSet.setConnection(&connection);

    result.check.applyOptOuts(optedOutNumbers(dataSet, request.user, request.optOutWords));
    progress.permille = kOptOutEnd;

    // Taken after applyOptOuts, so opted-out numbers are neither asked about nor counted in the
    // split.
    const std::vector<quint64> valid = result.check.validNumbers();
    // The request's table is shared and const, so the lookups fill a copy (or an empty table);
    // that copy goes back in result.segments.
    auto segments = std::make_shared<SegmentTable>(request.segments ? *request.segments : SegmentTable());
    lookUpSegments(dataSet, *segments, segmentsToAsk(valid, *segments), request.wholeTableAbove, &progress,
                   kOptOutEnd, 1000);
    result.split = splitOf(valid, *segments);
    result.segments = std::move(segments);
    return result;
}

} // namespace

NumberCheckResult runNumberCheck(const NumberCheckRequest& request, WorkProgress& progress)
{
    try {
        return checked(request, progress);
    } catch (const CheckStopped&) {
        NumberCheckResult result;
        result.stopped = true;
        return result;
    } catch (const std::exception& error) {
        NumberCheckResult result;
        result.error = errorText(error);
        return result;
    }
}

} // namespace tavrino::send
