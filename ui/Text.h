// Small text rules shared by the windows.
#pragma once

#include <QString>

namespace tavrino {

// The text without leading and trailing blanks and control characters (every character
// up to U+0020); other white space, such as the ideographic space, stays.
QString trimBlanks(const QString& text);

} // namespace tavrino
