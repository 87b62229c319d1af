/*
 * Reads user rows. readContactColumns copies the five optional contact columns of the data set's
 * current row, with NULL read as empty text. childNames runs the children query and collects the
 * username of every row.
 */
#include "UserRows.h"

#include "AccountStatements.h"
#include "DatabaseSession.h"

namespace tavrino::accounts {

namespace {

QString optionalText(const db::DataSet& row, const QString& column)
{
    return row.isNull(column) ? QString() : row.asString(column);
}

} // namespace

ContactColumns readContactColumns(const db::DataSet& row)
{
    return {optionalText(row, QStringLiteral("chinese_name")), optionalText(row, QStringLiteral("company_name")),
            optionalText(row, QStringLiteral("address")), optionalText(row, QStringLiteral("mobile_no")),
            optionalText(row, QStringLiteral("fax"))};
}

QStringList childNames(db::DataSet& data, const QString& parent)
{
    // Closes the data set on return or on a throw during the loop.
    db::DataSetCloser closer(data);
    data.setCommandText(childrenQuery(parent));
    data.open();
    QStringList names;
    // Stops at eof; a parent with no children gives an empty list.
    for (; !data.eof(); data.next())
        names << data.asString(QStringLiteral("username"));
    return names;
}

} // namespace tavrino::accounts
