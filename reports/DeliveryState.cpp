#include "DeliveryState.h"

namespace tavrino::reports {

QString shownState(const std::optional<QString>& reportState)
{
    return reportState.value_or(QStringLiteral("0"));
}

DeliveryCounter deliveryCounter(QStringView shownState)
{
    if (shownState == QLatin1String("success"))
        return DeliveryCounter::Success;
    if (shownState == QLatin1String("fail"))
        return DeliveryCounter::Failure;
    if (shownState == QLatin1String("0"))
        return DeliveryCounter::Undetermined;
    return DeliveryCounter::None;
}

void DeliveryCounts::add(const QString& shownState)
{
    switch (deliveryCounter(shownState)) {
    case DeliveryCounter::Success:
        ++success;
        break;
    case DeliveryCounter::Failure:
        ++failure;
        break;
    case DeliveryCounter::Undetermined:
        ++undetermined;
        break;
    case DeliveryCounter::None:
        break;
    }
}

} // namespace tavrino::reports
