/*
 * Looks up and changes account balances across the two user tables. findAccount returns the first
 * match, trying T_User before T_User_new; addToBalance applies one change to both tables;
 * logAmount appends one row to t_addamount_log.
 */
#include "accounts.h"

namespace devserver {

std::optional<Account> findAccount(SqliteDb& db, const QString& username)
{
    // T_User is tried first, so when an account is in both tables its T_User balance and father
    // are the ones returned.
    for (const QString& table : {QStringLiteral("T_User"), QStringLiteral("T_User_new")}) {
        const bool hasFather = table == QStringLiteral("T_User");
        // T_User_new has no father_user column, so a literal '' is selected in its place; the
        // table names come from the fixed list, and only the username is bound.
        SqliteStatement select = db.prepare(QStringLiteral("SELECT username, balance, is_admin, %1 FROM %2 "
                                                           "WHERE username = ?1")
                                                .arg(hasFather ? QStringLiteral("father_user") : QStringLiteral("''"),
                                                     table));
        select.bind({username});
        if (select.step())
            return Account{select.textValue(0), select.intValue(1), select.intValue(2) == 1, select.textValue(3)};
    }
    return std::nullopt;
}

bool addToBalance(SqliteDb& db, const QString& username, qint64 delta)
{
    // The && stops after a failed first UPDATE, so T_User_new is then left unchanged. An account
    // missing from one table matches no row there, and that UPDATE changes nothing.
    return db.run(QStringLiteral("UPDATE T_User SET balance = balance + ?1 WHERE username = ?2"), {delta, username})
        && db.run(QStringLiteral("UPDATE T_User_new SET balance = balance + ?1 WHERE username = ?2"), {delta, username});
}

bool logAmount(SqliteDb& db, const QString& operUser, const QString& operedUser, qint64 balanceBefore,
               qint64 amount, int type, const QString& when)
{
    return db.run(QStringLiteral("INSERT INTO t_addamount_log (oper_user, opered_user, opered_balance, amount, "
                                 "oper_type, w_time) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                  {operUser, operedUser, balanceBefore, amount, type, when});
}

} // namespace devserver
