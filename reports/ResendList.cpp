#include "ResendList.h"

#include "DeliveryState.h"

#include <QSet>

#include <vector>

namespace tavrino::reports {

QString resendNotice(const ResendList& list)
{
    const QString taken = QStringLiteral("已取出 %1 个未成功的号码,放入批量提交的号码列表。").arg(list.numbers.size());
    if (list.sharedText)
        return taken + QStringLiteral("短信内容已填入,请核对后按“确定”发送。");
    return taken + QStringLiteral("这些号码收到的短信内容不止一种,请填写短信内容后按“确定”发送。");
}

namespace {

// Takes the rows not delivered one by one. The views it is given must stay valid while it
// lives (the grid's blocks do): numbers are told apart by their views, not by copies.
class ResendCollector
{
public:
    // A row without a number is not sent to, so its text does not count either.
    void add(QStringView mobile, QStringView message)
    {
        const QStringView number = mobile.trimmed();
        if (number.isEmpty())
            return;
        const qsizetype known = m_seen.size();
        m_seen.insert(number);
        if (m_seen.size() != known)
            m_numbers.append(number.toString());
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

    ResendList result() const
    {
        return {m_numbers, m_numbers.join(u'\n'),
                m_texts == Texts::One ? std::optional<QString>(m_text) : std::nullopt};
    }

private:
    enum class Texts { None, One, Several };

    QStringList m_numbers;
    QSet<QStringView> m_seen;
    Texts m_texts = Texts::None;
    QString m_text;
};

} // namespace

ResendList collectResend(const GridRows& rows, const ResendColumns& columns)
{
    ResendCollector collector;
    for (const std::shared_ptr<const GridBlock>& block : rows.blocks()) {
        // A block's states are a short list: each is classified once per block, not per row.
        std::vector<bool> delivered(size_t(block->codeCount(columns.state)));
        for (int code = 0; code < int(delivered.size()); ++code)
            delivered[size_t(code)] = deliveryCounter(block->codeText(columns.state, code)) == DeliveryCounter::Success;
        for (int row = 0; row < block->rowCount(); ++row) {
            if (!delivered[size_t(block->code(row, columns.state))])
                collector.add(block->view(row, columns.mobile), block->view(row, columns.message));
        }
    }
    return collector.result();
}

ResendJob::ResendJob(QObject* parent) : QObject(parent) {}

ResendJob::~ResendJob()
{
    if (m_worker.joinable())
        m_worker.join();
}

void ResendJob::start(const GridRows& rows, const ResendColumns& columns)
{
    Q_ASSERT(!isRunning());
    m_worker = std::thread([this, rows, columns] {
        m_result = collectResend(rows, columns);
        QMetaObject::invokeMethod(this, [this] { end(); }, Qt::QueuedConnection);
    });
}

void ResendJob::end()
{
    m_worker.join();
    emit finished();
}

} // namespace tavrino::reports
