/*
 * Parses the balance and amount texts strictly through toInteger and turns a transfer request into
 * either a refusal text or none, with messages built from transferName.
 */
#include "TransferRules.h"

#include "DbError.h"

#include <algorithm>
#include <limits>

namespace tavrino::accounts {

int toInteger(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    const QString number = text.mid(start);
    const qsizetype digitsFrom = number.startsWith(u'+') || number.startsWith(u'-') ? 1 : 0;
    // A lone sign or an empty text fails here; trailing blanks fail too, since only leading spaces
    // are skipped.
    bool ok = number.size() > digitsFrom
        && std::all_of(number.begin() + digitsFrom, number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const qint64 value = ok ? number.toLongLong(&ok) : 0;
    // toLongLong fails beyond 64 bits; 3000000000 parses but exceeds int, so it throws.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(value);
}

std::optional<QString> transferRefusal(Transfer kind, const QString& balanceText, const QString& amountText)
{
    if (amountText.isEmpty())
        return QStringLiteral("请输入充值条数!!");
    const int balance = toInteger(balanceText);
    const int amount = toInteger(amountText);
    if (balance < amount)
        return transferName(kind) + QStringLiteral("条数不能大于可用余额!");
    // Balance 5 with amount 0 or -3 passes the balance test and is refused here.
    if (amount < 1)
        return transferName(kind) + QStringLiteral("条数不能小于或为0!");
    return std::nullopt;
}

QString transferName(Transfer kind)
{
    return kind == Transfer::Recharge ? QStringLiteral("充值") : QStringLiteral("扣帐");
}

QString transferDone(Transfer kind)
{
    return transferName(kind) + QStringLiteral("成功!");
}

} // namespace tavrino::accounts
