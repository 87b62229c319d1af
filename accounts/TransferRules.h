// The checks of a credit transfer between an administrator and a child, on the texts the
// window shows: the balance read when the child was chosen and the typed amount.
#pragma once

#include "AccountStatements.h"

#include <QString>

#include <optional>

namespace tavrino::accounts {

// A whole number in the signed 32-bit range (leading blanks and a sign allowed);
// anything else throws tavrino::Error "'<text>' is not a valid integer value".
int toInteger(const QString& text);

// Why the transfer may not be sent, or nothing when it may. Checks in this order: an
// empty amount, the balance, an amount below 1; a balance or amount that is not a whole
// number throws (toInteger).
std::optional<QString> transferRefusal(Transfer kind, const QString& balanceText, const QString& amountText);

// The transfer's name: "充值" or "扣帐".
QString transferName(Transfer kind);

// The message after a completed transfer.
QString transferDone(Transfer kind);

} // namespace tavrino::accounts
