// Little helpers to write and read the fields of TDS messages. Every field is little-endian
// (LE) unless the function name ends in "be". Strings on the wire are UTF-16LE.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <bit>
#include <cstring>

namespace devserver::tds {

static_assert(std::endian::native == std::endian::little, "the codec copies UTF-16 and integers as LE memory");

// Appends fields to a QByteArray it does not own.
class ByteWriter
{
public:
    explicit ByteWriter(QByteArray& out) : m_out(out) {}

    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v) { raw(&v, 2); }
    void u16be(quint16 v)
    {
        const char b[2] = {char(v >> 8), char(v)};
        m_out.append(b, 2);
    }
    void u32(quint32 v) { raw(&v, 4); }
    void u32be(quint32 v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        m_out.append(b, 4);
    }
    void u64(quint64 v) { raw(&v, 8); }
    void i32(qint32 v) { raw(&v, 4); }
    void i64(qint64 v) { raw(&v, 8); }
    void f64(double v) { raw(&v, 8); }
    void bytes(QByteArrayView v) { raw(v.data(), v.size()); }
    void zeros(qsizetype n) { m_out.append(n, '\0'); }
    // UTF-16LE code units, no length prefix.
    void utf16(const QString& s) { raw(s.utf16(), s.size() * 2); }
    // B_VARCHAR: u8 character count, then UTF-16LE (cut at 255 characters).
    void bVarchar(const QString& s)
    {
        const qsizetype n = std::min<qsizetype>(s.size(), 255);
        u8(quint8(n));
        raw(s.utf16(), n * 2);
    }
    // US_VARCHAR: u16 character count, then UTF-16LE (cut at 65535 characters).
    void usVarchar(const QString& s)
    {
        const qsizetype n = std::min<qsizetype>(s.size(), 65535);
        u16(quint16(n));
        raw(s.utf16(), n * 2);
    }
    qsizetype size() const { return m_out.size(); }
    // Overwrites a u16 written earlier (token lengths known only at the end).
    void patchU16(qsizetype at, quint16 v) { std::memcpy(m_out.data() + at, &v, 2); }
    void patchU32(qsizetype at, quint32 v) { std::memcpy(m_out.data() + at, &v, 4); }

private:
    // Grows and copies directly: QByteArray::append of a few bytes goes the long way through
    // insert(), and rows are written a few bytes at a time.
    void raw(const void* p, qsizetype n)
    {
        if (n <= 0)
            return;
        const qsizetype at = m_out.size();
        m_out.resize(at + n);
        std::memcpy(m_out.data() + at, p, size_t(n));
    }
    QByteArray& m_out;
};

// Reads fields from a buffer it does not own. Reading past the end returns zeros and
// makes ok() false for good, so a decoder can read a whole structure and check once.
class ByteReader
{
public:
    ByteReader(const char* data, qsizetype size) : m_data(data), m_size(size) {}
    explicit ByteReader(QByteArrayView v) : m_data(v.data()), m_size(v.size()) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    qsizetype pos() const { return m_pos; }
    qsizetype size() const { return m_size; }
    qsizetype remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    const char* current() const { return m_data + m_pos; }

    bool need(qsizetype n)
    {
        if (!m_ok || n < 0 || remaining() < n) {
            m_ok = false;
            return false;
        }
        return true;
    }
    void skip(qsizetype n)
    {
        if (need(n))
            m_pos += n;
    }
    void seek(qsizetype at)
    {
        if (at < 0 || at > m_size)
            m_ok = false;
        else
            m_pos = at;
    }

    quint8 u8() { return get<quint8>(); }
    quint16 u16() { return get<quint16>(); }
    quint16 u16be()
    {
        const quint16 v = get<quint16>();
        return quint16((v >> 8) | (v << 8));
    }
    quint32 u32() { return get<quint32>(); }
    quint32 u32be()
    {
        const quint32 v = get<quint32>();
        return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
    }
    quint64 u64() { return get<quint64>(); }
    qint32 i32() { return get<qint32>(); }
    qint64 i64() { return get<qint64>(); }
    double f64() { return get<double>(); }
    float f32() { return get<float>(); }

    QByteArrayView view(qsizetype n)
    {
        if (!need(n))
            return {};
        QByteArrayView v(m_data + m_pos, n);
        m_pos += n;
        return v;
    }
    QByteArray bytes(qsizetype n) { return view(n).toByteArray(); }
    QString utf16(qsizetype chars)
    {
        if (chars < 0 || !need(chars * 2))
            return {};
        if (chars == 0)
            return {};
        QString s(chars, Qt::Uninitialized);
        std::memcpy(s.data(), m_data + m_pos, size_t(chars) * 2);
        m_pos += chars * 2;
        return s;
    }
    QString bVarchar() { return utf16(u8()); }
    QString usVarchar() { return utf16(u16()); }

private:
    template<typename T>
    T get()
    {
        T v{};
        if (need(sizeof(T))) {
            std::memcpy(&v, m_data + m_pos, sizeof(T));
            m_pos += sizeof(T);
        }
        return v;
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace devserver::tds
