// How the login finds a user: the name in T_User_new first, then in T_User.
#pragma once

#include <QString>

#include <optional>

namespace tavrino {

namespace db {
class DataSet;
}

struct LoginUser
{
    QString userName; // as the row stores it
    QString password; // as stored, not trimmed
    qint64 isAdmin = 0;
    bool fromUserTable = false; // found in T_User (T_User_new had no row)
};

// The statement that looks a user name up in one user table.
QString userLookupSql(const QString& table, const QString& userName);

// Reads the first row for the name from T_User_new, or else from T_User; nullopt when
// neither holds it. A null or non-integer column throws. The data set stays open.
std::optional<LoginUser> findLoginUser(db::DataSet& dataSet, const QString& userName);

} // namespace tavrino
