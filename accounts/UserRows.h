// Reading the user tables t_user and t_user_new.
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino::db {
class DataSet;
}

namespace tavrino::accounts {

// The optional contact columns of the current row; a NULL reads as an empty text, as
// accounts created without these details hold them.
struct ContactColumns
{
    QString chineseName;
    QString companyName;
    QString address;
    QString mobileNo;
    QString fax;
};

ContactColumns readContactColumns(const db::DataSet& row);

// The user names of the parent's children, in the order the server returns them; runs
// on the given data set and closes it.
QStringList childNames(db::DataSet& data, const QString& parent);

} // namespace tavrino::accounts
