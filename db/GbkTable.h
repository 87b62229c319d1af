// GBK bytes of long texts at table speed: each UTF-16 code unit looks up its one or two
// bytes in a table made once from gbk::encode, so a table-encoded text has exactly the
// bytes gbk::encode gives it. Texts with surrogate pairs go through gbk::encode itself.
// Thread-safe (the table is read-only once made).
#pragma once

#include <QByteArray>
#include <QStringView>

namespace tavrino::gbk {

// Appends the GBK form of the text to out.
void appendEncoded(QByteArray& out, QStringView text);

} // namespace tavrino::gbk
