// GBK (code page 936) text: the encoding of the configuration file, number files,
// exports and of every byte-wise text rule. The same rules on every platform: a character
// outside GBK becomes '?' and is reported, never replaced by a look-alike; a byte sequence
// that is not GBK becomes U+FFFD.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

namespace tavrino::gbk {

QByteArray encode(const QString& text);   // characters outside GBK become '?'
QString decode(const QByteArray& bytes);
// Index of the first character GBK cannot encode, or -1 when it encodes whole.
qsizetype firstUnencodable(const QString& text);
// The text made of the first n bytes of its GBK form (a cut double-byte character is dropped).
QString leftBytes(const QString& text, int n);

// The platform's GBK converter, kept for many texts in a row (an export, a long list).
class Converter
{
public:
    Converter();
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Characters outside GBK become '?'; *complete (when given) tells whether there was none.
    QByteArray encode(QStringView text, bool* complete = nullptr);
    QString decode(QByteArrayView bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrino::gbk
