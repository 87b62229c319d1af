// GBK (code page 936) text: the encoding of the configuration file, number files,
// exports and of every byte-wise text rule.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavrino::gbk {

QByteArray encode(const QString& text);   // characters outside GBK become '?'
QString decode(const QByteArray& bytes);
// Index of the first character GBK cannot encode, or -1 when it encodes whole.
qsizetype firstUnencodable(const QString& text);
// The text made of the first n bytes of its GBK form (a cut double-byte character is dropped).
QString leftBytes(const QString& text, int n);

} // namespace tavrino::gbk
