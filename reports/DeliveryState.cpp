/*
 * Maps a message's report state to the text shown for it and to the counter that text adds to, and
 * counts those states over grid blocks. shownState supplies kNoReportState when there is no
 * report, deliveryCounter classifies the shown text, and DeliveryCounts::add and countStates build
 * totals from that classification.
 */
#include "DeliveryState.h"

#include "GridRows.h"

#include <vector>

namespace tavrino::reports {

QString shownState(const std::optional<QString>& reportState)
{
    return reportState.value_or(kNoReportState.toString());
}

DeliveryCounter deliveryCounter(QStringView shownState)
{
    if (shownState == QLatin1String("success"))
        return DeliveryCounter::Success;
    if (shownState == QLatin1String("fail"))
        return DeliveryCounter::Failure;
    if (shownState == kNoReportState)
        return DeliveryCounter::Undetermined;
    // Any other text, for example "Success" with a capital letter, is counted nowhere.
    return DeliveryCounter::None;
}

void DeliveryCounts::add(QStringView shownState, qint64 rows)
{
    switch (deliveryCounter(shownState)) {
    case DeliveryCounter::Success:
        success += rows;
        break;
    case DeliveryCounter::Failure:
        failure += rows;
        break;
    case DeliveryCounter::Undetermined:
        undetermined += rows;
        break;
    case DeliveryCounter::None:
        break;
    }
}

DeliveryCounts& DeliveryCounts::operator+=(const DeliveryCounts& other)
{
    success += other.success;
    failure += other.failure;
    undetermined += other.undetermined;
    return *this;
}

// Rows per code first, then each of the block's few state texts classified once.
DeliveryCounts countStates(const GridBlock& block, int column)
{
    // Codes index rowsPerCode directly, so every code must lie in 0..codeCount-1. A block of a
    // million rows then needs only codeCount text comparisons.
    std::vector<qint64> rowsPerCode(size_t(block.codeCount(column)));
    for (int row = 0; row < block.rowCount(); ++row)
        ++rowsPerCode[size_t(block.code(row, column))];
    DeliveryCounts counts;
    for (int code = 0; code < block.codeCount(column); ++code)
        counts.add(block.codeText(column, code), rowsPerCode[size_t(code)]);
    return counts;
}

} // namespace tavrino::reports
