// Statement building: the one way a value becomes an SQL literal.
#pragma once

#include <QString>

namespace tavrino::db {

// The value between single quotes, every single quote inside it doubled.
QString quoted(const QString& value);

} // namespace tavrino::db
