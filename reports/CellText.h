// Reading the cells of a listed row: a NULL in a text column shows as an empty cell
// instead of stopping the listing.
#pragma once

#include <QString>

#include <optional>

namespace tavrino::db {
class DataSet;
}

namespace tavrino::reports {

QString textOrEmpty(const db::DataSet& rows, const QString& column);
std::optional<QString> optionalText(const db::DataSet& rows, const QString& column);

} // namespace tavrino::reports
