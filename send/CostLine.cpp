/*
 * Builds the cost line and its overdrawn flag; costLine and summedCostLine both append the balance
 * after through withBalance, and shownBalance turns the balance label into that optional value.
 */
#include "CostLine.h"

#include "BatchPlan.h"
#include "DbError.h"

namespace tavrino::send {

namespace {

// The cost's text followed by the balance after it.
CostLine withBalance(QString text, qint64 cost, std::optional<qint64> balance)
{
    if (!balance)
        return {text + QStringLiteral("余额未知"), false};
    // A balance of 10000 and a cost of 2000 shows 8000; exactly zero after is not overdrawn.
    const qint64 after = *balance - cost;
    text += QStringLiteral("发送后余额 %1 条").arg(after);
    if (after >= 0)
        return {text, false};
    return {text + QStringLiteral(" 余额不足"), true};
}

} // namespace

CostLine costLine(const QString& title, qint64 recipients, int billingEach, std::optional<qint64> balance)
{
    const qint64 cost = recipients * billingEach;
    return withBalance(
        QStringLiteral("%1: %2 个号码 × 计费 %3 条 = %4 条, ").arg(title).arg(recipients).arg(billingEach).arg(cost), cost,
        balance);
}

CostLine summedCostLine(const QString& title, qint64 recipients, qint64 cost, std::optional<qint64> balance)
{
    return withBalance(QStringLiteral("%1: %2 个号码逐条计费合计 %3 条, ").arg(title).arg(recipients).arg(cost), cost,
                       balance);
}

std::optional<qint64> shownBalance(const QString& labelText)
{
    // Any text balanceValue rejects, an empty label included, becomes nullopt, which the line
    // shows as 余额未知.
    try {
        return balanceValue(labelText);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace tavrino::send
