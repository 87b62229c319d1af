// Account balances. An account lives in T_User, in T_User_new, or in both; its balance is
// read from T_User when the account is there (the client reads it there), else from
// T_User_new, and every change is applied to each row the account has, so both agree.
#pragma once

#include "sqlite_db.h"

#include <QString>

#include <optional>

namespace devserver {

struct Account
{
    QString username; // as stored
    qint64 balance = 0;
    bool isAdmin = false;
    QString father;   // T_User.father_user; empty when the account is only in T_User_new
};

std::optional<Account> findAccount(SqliteDb& db, const QString& username);
bool addToBalance(SqliteDb& db, const QString& username, qint64 delta);

// One row of t_addamount_log; balanceBefore is the operated account's balance before.
bool logAmount(SqliteDb& db, const QString& operUser, const QString& operedUser, qint64 balanceBefore,
               qint64 amount, int type, const QString& when);

} // namespace devserver
