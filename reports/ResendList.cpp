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

QString resendNotice(const ResendList& list)
{
    const QString taken = QStringLiteral("已取出 %1 个未成功的号码,放入批量提交的号码列表。").arg(list.numbers.size());
    if (list.sharedText)
        return taken + QStringLiteral("短信内容已填入,请核对后按“确定”发送。");
    return taken + QStringLiteral("这些号码收到的短信内容不止一种,请填写短信内容后按“确定”发送。");
}

ResendList ResendCollector::result() const
{
    return {m_numbers, m_texts == Texts::One ? std::optional<QString>(m_text) : std::nullopt};
}

} // namespace tavrino::reports
