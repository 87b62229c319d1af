#include "ResendList.h"

#include "DeliveryState.h"

namespace tavrino::reports {

void ResendCollector::add(QStringView state, QStringView mobile, QStringView message)
{
    if (deliveryCounter(state) == DeliveryCounter::Success)
        return;
    const QStringView number = mobile.trimmed();
    if (!number.isEmpty()) {
        const QString text = number.toString();
        if (!m_seen.contains(text)) {
            m_seen.insert(text);
            m_numbers.append(text);
        }
    }
    switch (m_texts) {
    case Texts::None:
        m_texts = Texts::One;
        m_text = message.toString();
        break;
    case Texts::One:
        if (message != m_text)
            m_texts = Texts::Several;
        break;
    case Texts::Several:
        break;
    }
}

ResendList ResendCollector::result() const
{
    return {m_numbers, m_texts == Texts::One ? std::optional<QString>(m_text) : std::nullopt};
}

} // namespace tavrino::reports
