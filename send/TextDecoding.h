// Text files as users' programs save them: the encoding told by a BOM or found from the
// bytes, and a decoder fed piece by piece, so a file of any size is decoded as it is read.
#pragma once

#include "Gbk.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

class QIODevice;

namespace tavrino::send {

enum class Encoding { Utf8, Gbk, Utf16Le, Utf16Be };

// A BOM names the encoding; without one the file is UTF-8 when the whole of it is, else
// GBK. Reads the device from its start with the chunk as buffer; throws IoError.
Encoding encodingOf(QIODevice& file, QByteArray& chunk);

// Decodes the stream piece by piece. The UTF decoders keep a character cut between
// pieces; GBK goes through the platform's converter, which takes whole characters, so a
// lead byte that ends a piece waits for the next.
class PieceDecoder
{
public:
    explicit PieceDecoder(Encoding encoding);

    // False when a byte sequence is no character of the encoding.
    bool decode(QByteArrayView bytes, QString* text);

    // Whether the stream ended on a whole character: a line break after the last byte
    // decodes alone then.
    bool finish();

private:
    Encoding m_encoding;
    QStringDecoder m_utf;
    gbk::Converter m_gbk;
    QByteArray m_pending;
};

} // namespace tavrino::send
