/*
 * Builds the SQL texts of the account windows by concatenation. Lookups and the password change
 * are select and update statements. User and credit changes are exec calls to stored procedures,
 * with arguments from quotedList. UserRecord holds the seven form values in procedure order, so
 * fromValues and values() convert between it and the form's list.
 */
#include "AccountStatements.h"

#include "Sql.h"

namespace tavrino::accounts {

namespace {

// Quoted values separated by "," with no blank.
QString quotedList(const QStringList& values)
{
    QStringList quoted;
    for (const QString& value : values)
        quoted << db::quoted(value);
    return quoted.join(QLatin1Char(','));
}

} // namespace

UserRecord UserRecord::fromValues(const QStringList& values)
{
    // QStringList::value gives an empty text for a missing index, so a list shorter than seven
    // leaves the remaining fields empty.
    return {values.value(0), values.value(1), values.value(2), values.value(3),
            values.value(4), values.value(5), values.value(6)};
}

QStringList UserRecord::values() const
{
    return {name, password, holder, company, address, telephone, fax};
}

QString userLookup(const QString& table, const QString& userName)
{
    return QStringLiteral("select * from ") + table + QStringLiteral(" where username=") + db::quoted(userName);
}

QString childrenQuery(const QString& parent)
{
    return QStringLiteral("select * from t_user where father_user=") + db::quoted(parent);
}

QString passwordUpdate(const QString& newPassword, const QString& userName)
{
    return QStringLiteral("update t_user_new set userpsw=") + db::quoted(newPassword)
        + QStringLiteral(" where username=") + db::quoted(userName);
}

QString addNewUserCall(const UserRecord& record, const QString& parent)
{
    // The parent is appended after the seven record values as an eighth argument.
    return QStringLiteral("exec pro_add_new_user ") + quotedList(record.values() << parent);
}

QString modifyUserCall(const UserRecord& record)
{
    return QStringLiteral("exec pro_modify_user ") + quotedList(record.values());
}

QString addAmountCall(const QString& parent, const QString& child, const QString& parentBalance,
                      const QString& childBalance, Transfer kind, int amount)
{
    const QString number = QString::number(amount);
    // With parent a, child b, balances 100 and 5, Recharge and amount 20, this yields the four
    // quoted texts, then 1, then 20 quoted, then 20 bare.
    return QStringLiteral("exec pro_Add_amount ") + quotedList({parent, child, parentBalance, childBalance})
        + QLatin1Char(',') + QString::number(int(kind)) + QLatin1Char(',') + db::quoted(number) + QLatin1Char(',')
        + number;
}

QString amountLogQuery(const QString& userName)
{
    return QStringLiteral("select * from t_addamount_log where opered_user=") + db::quoted(userName);
}

QString transferLogCount(const QString& parent, const QString& child, Transfer kind, int amount)
{
    return QStringLiteral("select count(*) as kk from t_addamount_log where oper_user=") + db::quoted(parent)
        + QStringLiteral(" and opered_user=") + db::quoted(child) + QStringLiteral(" and oper_type=")
        + QString::number(int(kind)) + QStringLiteral(" and amount=") + QString::number(amount);
}

} // namespace tavrino::accounts
