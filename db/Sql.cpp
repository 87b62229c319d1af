/*
 * Doubles each single quote and wraps the value: O'Brien becomes 'O''Brien'.
 */
#include "Sql.h"

namespace tavrino::db {

QString quoted(const QString& value)
{
    QString text = value;
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace tavrino::db
