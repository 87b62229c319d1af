// Delivery states of sent messages as the send log shows and counts them: no report
// shows "0"; "success", "fail" and "0" (exact, case-sensitive) are counted, any other
// text is shown but counted nowhere.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tavrino {
class GridBlock;
}

namespace tavrino::reports {

enum class DeliveryCounter { Success, Failure, Undetermined, None };

// The state shown when a message has no delivery report.
inline constexpr QStringView kNoReportState = u"0";

// The state shown for a report's sms_stat; no report (nullopt) shows "0".
QString shownState(const std::optional<QString>& reportState);

DeliveryCounter deliveryCounter(QStringView shownState);

struct DeliveryCounts
{
    qint64 success = 0;
    qint64 failure = 0;
    qint64 undetermined = 0;

    void add(QStringView shownState, qint64 rows = 1);
    DeliveryCounts& operator+=(const DeliveryCounts& other);
    // The states counted; rows whose state falls in no counter are not in it.
    qint64 total() const { return success + failure + undetermined; }
};

// The states of a block of grid rows, counted; `column` holds the shown states as codes.
DeliveryCounts countStates(const GridBlock& block, int column);

} // namespace tavrino::reports
