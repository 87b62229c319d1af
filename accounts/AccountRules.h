// Rules of the account windows that need no widget.
#pragma once

#include "TypedValues.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrino::accounts {

// A password that begins or ends with a blank or control character: the login trims
// what is typed, so such an account could never log in.
bool hasEdgeBlank(const QString& password);
inline const QString kEdgeBlankPassword = QStringLiteral("密码不能以空格开头或结尾!");
// Likewise a user name: the login trims the name typed.
inline const QString kEdgeBlankName = QStringLiteral("用户名不能以空格开头或结尾!");
inline const QString kEmptyPassword = QStringLiteral("对不起,密码不能为空!");

// The seven values of an account's form, in the form's order (user name, password,
// holder, company, address, telephone, fax), named as the form labels them.
QList<TypedValue> typedAccountValues(const QStringList& values);

// The text of the credit log's type column; an unknown type reads "其他", a NULL nothing.
QString operationTypeText(std::optional<qint64> type);

// The entry a typed text completes to: the first that begins with it, letter case aside;
// -1 for an empty text or when none does.
int completionIndex(const QStringList& entries, const QString& typed);

} // namespace tavrino::accounts
