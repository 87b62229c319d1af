/*
 * Finds a login user. findLoginUser tries T_User_new and consults T_User only when the first has
 * no row. readUser copies the found row's name, password and admin flag and records which table it
 * came from. lookUp reuses the caller's data set for both queries.
 */
#include "LoginLookup.h"

#include "DatabaseSession.h"
#include "Sql.h"

namespace tavrino {

namespace {

// Runs the lookup on one table; true when it found a row.
bool lookUp(db::DataSet& dataSet, const QString& table, const QString& userName)
{
    // Closed first so the new command text replaces whatever query the set last held.
    dataSet.close();
    dataSet.setCommandText(userLookupSql(table, userName));
    dataSet.open();
    // On a hit the first row is current, and readUser reads from it.
    return !dataSet.eof();
}

LoginUser readUser(const db::DataSet& dataSet, bool fromUserTable)
{
    LoginUser user;
    user.userName = dataSet.asString(QStringLiteral("username"));
    user.password = dataSet.asString(QStringLiteral("userpsw"));
    user.isAdmin = dataSet.asInteger(QStringLiteral("is_admin"));
    // True only for a row found in T_User.
    user.fromUserTable = fromUserTable;
    return user;
}

} // namespace

QString userLookupSql(const QString& table, const QString& userName)
{
    // The user name goes through db::quoted; the table is joined as given, and the callers in this
    // file pass only fixed names.
    return QStringLiteral("select * from ") + table + QStringLiteral(" where username=") + db::quoted(userName);
}

std::optional<LoginUser> findLoginUser(db::DataSet& dataSet, const QString& userName)
{
    if (lookUp(dataSet, QStringLiteral("T_User_new"), userName))
        return readUser(dataSet, false);
    if (lookUp(dataSet, QStringLiteral("T_User"), userName))
        return readUser(dataSet, true);
    return std::nullopt;
}

} // namespace tavrino
