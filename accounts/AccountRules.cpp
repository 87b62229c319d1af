/*
 * Pure helpers for the account windows: a blank-edge test built on trimBlanks, labels for the
 * seven form values, the names of credit log types and prefix completion over a list of names.
 */
#include "AccountRules.h"

#include "Text.h"

namespace tavrino::accounts {

bool hasEdgeBlank(const QString& password)
{
    // True exactly when trimBlanks shortens the text; an empty password gives false.
    return trimBlanks(password).size() != password.size();
}

QList<TypedValue> typedAccountValues(const QStringList& values)
{
    static const QStringList fields{QStringLiteral("用户名"), QStringLiteral("密码"),     QStringLiteral("姓名"),
                                    QStringLiteral("公司名"), QStringLiteral("公司地址"), QStringLiteral("电话"),
                                    QStringLiteral("传真")};
    QList<TypedValue> typed;
    // Stops at the shorter list: eight values yield seven pairs, three values yield three.
    for (int i = 0; i < fields.size() && i < values.size(); ++i)
        typed.append({fields.at(i), values.at(i)});
    return typed;
}

QString operationTypeText(std::optional<qint64> type)
{
    if (!type)
        return {};
    switch (*type) {
    // Codes 1 and 2 give the same names that transferName gives for Transfer's codes.
    case 1:
        return QStringLiteral("充值");
    case 2:
        return QStringLiteral("扣帐");
    case 3:
        return QStringLiteral("返还失败条数");
    // Any other code, including 0 and negatives, falls here.
    default:
        return QStringLiteral("其他");
    }
}

int completionIndex(const QStringList& entries, const QString& typed)
{
    if (typed.isEmpty())
        return -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).startsWith(typed, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace tavrino::accounts
