// The cost of a batch against the balance, as the batch window shows it before sending:
// recipients times the billing count of the text, and the balance after it.
#pragma once

#include <QString>

#include <optional>

namespace tavrino::send {

struct CostLine
{
    QString text;
    bool overdrawn = false; // the balance after would be negative
};

// "<title>: 1000 个号码 × 计费 2 条 = 2000 条, 发送后余额 8000 条", with "余额不足" added
// when the balance after is negative; an unknown balance (nothing readable) says so.
CostLine costLine(const QString& title, qint64 recipients, int billingEach, std::optional<qint64> balance);

// "<title>: 1000 个号码逐条计费合计 1200 条, 发送后余额 8800 条" for texts billed one by one
// (personal texts), the balance as costLine says it.
CostLine summedCostLine(const QString& title, qint64 recipients, qint64 cost, std::optional<qint64> balance);

// The balance label's text as a number, or nothing when it holds none.
std::optional<qint64> shownBalance(const QString& labelText);

} // namespace tavrino::send
