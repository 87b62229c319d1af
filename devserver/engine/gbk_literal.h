// A string literal without the N prefix is varchar in the server's code page (GBK): characters
// that GBK cannot hold arrive as '?'.
#pragma once

#include <QString>

namespace devserver {

QString throughGbk(const QString& text);

} // namespace devserver
