#include "GbkTable.h"

#include "Gbk.h"

#include <QString>

#include <array>
#include <memory>

namespace tavrino::gbk {

namespace {

// Per BMP code unit: its bytes, the first in the high byte when there are two; 0 marks a
// unit the table does not encode (a surrogate, or one that takes more than two bytes).
using Table = std::array<quint16, 0x10000>;

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Encodes every code unit at once, each followed by a line feed: GBK's double bytes never
// hold 0x0A, so the line feeds cut the output into the units' own bytes.
std::unique_ptr<Table> makeTable()
{
    auto table = std::make_unique<Table>();
    QString all;
    all.reserve(2 * 0x10000);
    for (int unit = 0; unit < 0x10000; ++unit) {
        if (!isSurrogate(char16_t(unit)))
            all.append(QChar(char16_t(unit))).append(QLatin1Char('\n'));
    }
    const QByteArray bytes = encode(all);
    qsizetype at = 0;
    for (int unit = 0; unit < 0x10000; ++unit) {
        if (isSurrogate(char16_t(unit))) {
            (*table)[size_t(unit)] = 0;
            continue;
        }
        // The line feed itself is one byte, 0x0A, followed by the separator.
        const qsizetype end = unit == '\n' ? at + 1 : bytes.indexOf('\n', at);
        const auto first = quint8(bytes[at]);
        const qsizetype length = end - at;
        (*table)[size_t(unit)] = length == 1 ? first : length == 2 ? quint16(first << 8 | quint8(bytes[at + 1])) : 0;
        at = end + 1;
    }
    return table;
}

const Table& table()
{
    static const std::unique_ptr<Table> made = makeTable();
    return *made;
}

} // namespace

void appendEncoded(QByteArray& out, QStringView text)
{
    const Table& codes = table();
    const qsizetype start = out.size();
    out.resize(start + 2 * text.size());
    char* write = out.data() + start;
    for (QChar c : text) {
        const quint16 code = codes[c.unicode()];
        if (code == 0 && c.unicode() != 0) {
            out.resize(start);
            out += encode(text.toString());
            return;
        }
        if (code > 0xFF)
            *write++ = char(code >> 8);
        *write++ = char(code & 0xFF);
    }
    out.resize(write - out.data());
}

} // namespace tavrino::gbk
