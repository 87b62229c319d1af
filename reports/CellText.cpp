/*
 * Reads one text column of a data set row: optionalText gives nullopt for NULL, and textOrEmpty
 * turns that into an empty string.
 */
#include "CellText.h"

#include "DatabaseSession.h"

namespace tavrino::reports {

QString textOrEmpty(const db::DataSet& rows, const QString& column)
{
    return optionalText(rows, column).value_or(QString());
}

std::optional<QString> optionalText(const db::DataSet& rows, const QString& column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return rows.asString(column);
}

} // namespace tavrino::reports
