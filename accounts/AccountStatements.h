// Statement texts of the account windows. Every value placed between single quotes goes
// through db::quoted; numbers are written bare in decimal.
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino::accounts {

// An account's editable record, in the order the user procedures take it.
struct UserRecord
{
    QString name;
    QString password;
    QString holder;
    QString company;
    QString address;
    QString telephone;
    QString fax;

    // From the seven values in the order above.
    static UserRecord fromValues(const QStringList& values);
    QStringList values() const;
};

// Which way a transfer moves credit; the value is the type code the procedure and the
// credit log use.
enum class Transfer { Recharge = 1, Deduct = 2 };

// "select * from <table> where username='<name>'"
QString userLookup(const QString& table, const QString& userName);
// The rows of t_user whose parent is the given account.
QString childrenQuery(const QString& parent);
QString passwordUpdate(const QString& newPassword, const QString& userName);
QString addNewUserCall(const UserRecord& record, const QString& parent);
QString modifyUserCall(const UserRecord& record);
// Balances are passed as the texts the window read; the amount twice, quoted and bare.
QString addAmountCall(const QString& parent, const QString& child, const QString& parentBalance,
                      const QString& childBalance, Transfer kind, int amount);
QString amountLogQuery(const QString& userName);
// How many log rows record this transfer (parent, child, type, amount), column kk: it
// grows when the transfer is done.
QString transferLogCount(const QString& parent, const QString& child, Transfer kind, int amount);

} // namespace tavrino::accounts
