/*
 * Reads the first worksheet of an .xlsx workbook row by row as a SheetReader. ZipArchive opens the
 * zip through QFile callbacks and lets one entry be open at a time; EntryXml streams an entry's
 * XML, inflating 64 KiB chunks only when the parser runs short. XlsxSheet finds the sheet through
 * workbook.xml and its relationships, then loads all shared strings, and only then opens the sheet
 * entry, since locating or opening any other entry closes the open one. Each call of next returns
 * one row that has text, each cell at its column. Unreadable input throws IoError.
 */
#include "XlsxReader.h"

#include "DbError.h"

#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrino::send {

namespace {

const QString kNotAWorkbook = QStringLiteral("文件不是有效的Excel工作簿(.xlsx),无法读取号码");
constexpr int kChunk = 64 * 1024;
constexpr int kMaxColumns = 16384; // the widest sheet a spreadsheet program writes

[[noreturn]] void notAWorkbook()
{
    throw IoError(kNotAWorkbook);
}

// minizip reads the archive through QFile, so paths with any characters open on every system.
voidpf ZCALLBACK fileOpen(voidpf, const void* path, int)
{
    auto* file = new QFile(*static_cast<const QString*>(path));
    if (file->open(QIODevice::ReadOnly))
        return file;
    delete file;
    return nullptr;
}

uLong ZCALLBACK fileRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    const qint64 got = static_cast<QFile*>(stream)->read(static_cast<char*>(buffer), qint64(size));
    return got < 0 ? 0 : uLong(got);
}

uLong ZCALLBACK fileWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK fileTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QFile*>(stream)->pos());
}

long ZCALLBACK fileSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* file = static_cast<QFile*>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = file->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = file->size();
    return file->seek(base + qint64(offset)) ? 0 : -1;
}

int ZCALLBACK fileClose(voidpf, voidpf stream)
{
    delete static_cast<QFile*>(stream);
    return 0;
}

int ZCALLBACK fileError(voidpf, voidpf stream)
{
    return static_cast<QFile*>(stream)->error() == QFileDevice::NoError ? 0 : 1;
}

// An opened zip archive; one entry at a time can be read from it.
class ZipArchive
{
public:
    explicit ZipArchive(const QString& path) : m_path(path)
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = fileOpen;
        io.zread_file = fileRead;
        io.zwrite_file = fileWrite;
        io.ztell64_file = fileTell;
        io.zseek64_file = fileSeek;
        io.zclose_file = fileClose;
        io.zerror_file = fileError;
        // The callbacks receive &m_path, which lives as long as the archive does.
        m_zip = unzOpen2_64(&m_path, &io);
        if (!m_zip) {
            // A missing file gets its own message; any other failure to open means the file is not
            // a zip.
            if (!QFile::exists(path))
                throw IoError(QStringLiteral("无法打开文件:%1").arg(path));
            notAWorkbook();
        }
    }
    ~ZipArchive()
    {
        closeEntry();
        unzClose(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entry names are compared without regard to letter case.
    bool contains(const QString& name)
    {
        // Locating another entry ends the open one, so an EntryXml still reading it fails on its
        // next read.
        closeEntry();
        return unzLocateFile(m_zip, name.toUtf8().constData(), 2) == UNZ_OK;
    }

    // Opens an entry by name; false when the archive has none.
    bool openEntry(const QString& name)
    {
        if (!contains(name))
            return false;
        unz_file_info64 info{};
        // The size is read before opening, for progress; a found entry that cannot be read means a
        // damaged archive.
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(m_zip) != UNZ_OK)
            notAWorkbook();
        m_entryOpen = true;
        m_entrySize = qint64(info.uncompressed_size);
        return true;
    }

    // The next bytes of the open entry; empty at its end.
    QByteArray read()
    {
        QByteArray chunk(kChunk, Qt::Uninitialized);
        // got is 0 at the end of the entry and negative on an inflate error.
        const int got = unzReadCurrentFile(m_zip, chunk.data(), unsigned(chunk.size()));
        if (got < 0)
            notAWorkbook();
        chunk.truncate(got);
        return chunk;
    }

    qint64 entrySize() const { return m_entrySize; }

private:
    void closeEntry()
    {
        if (m_entryOpen)
            unzCloseCurrentFile(m_zip);
        m_entryOpen = false;
    }

    QString m_path;
    unzFile m_zip = nullptr;
    bool m_entryOpen = false;
    qint64 m_entrySize = 0;
};

// One entry's XML, tokens read as the entry is inflated chunk by chunk.
class EntryXml
{
public:
    EntryXml(ZipArchive& zip, const QString& name) : m_zip(zip)
    {
        if (!zip.openEntry(name))
            notAWorkbook();
    }

    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            // A premature end only means the parser has used up the bytes fed so far, so more is
            // inflated and the read retried; once the entry is exhausted the same error means
            // truncated XML and throws.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_inflated) {
                feed();
                continue;
            }
            if (m_xml.hasError())
                notAWorkbook();
            return token;
        }
    }

    const QXmlStreamReader& xml() const { return m_xml; }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    void feed()
    {
        const QByteArray chunk = m_zip.read();
        // Counts inflated bytes, so it can be set against the entry's uncompressed size.
        m_bytesRead += chunk.size();
        if (chunk.isEmpty())
            m_inflated = true;
        else
            m_xml.addData(chunk);
    }

    ZipArchive& m_zip;
    QXmlStreamReader m_xml;
    bool m_inflated = false;
    qint64 m_bytesRead = 0;
};

// The value of the first attribute of that local name, whatever its namespace prefix.
QString attribute(const QXmlStreamReader& xml, QLatin1StringView name)
{
    for (const QXmlStreamAttribute& attr : xml.attributes()) {
        // name() is the local name, so r:id and id both match "id".
        if (attr.name() == name)
            return attr.value().toString();
    }
    return {};
}

// The value of an attribute of the first element of that name whose other attribute matches.
QString findAttribute(ZipArchive& zip, const QString& entry, QLatin1StringView element, QLatin1StringView wanted,
                      QLatin1StringView key = {}, const QString& keyValue = {})
{
    EntryXml xml(zip, entry);
    // Reads until a match or the document's end; no match gives an empty string.
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        if (token == QXmlStreamReader::StartElement && xml.xml().name() == element
            && (key.isEmpty() || attribute(xml.xml(), key) == keyValue))
            return attribute(xml.xml(), wanted);
    }
    return {};
}

// The path inside the archive of the workbook's first sheet.
QString firstSheetEntry(ZipArchive& zip)
{
    // The first sheet element's id, which keys the relationship that names its part.
    const QString id = findAttribute(zip, QStringLiteral("xl/workbook.xml"), QLatin1StringView("sheet"),
                                      QLatin1StringView("id"));
    if (id.isEmpty())
        notAWorkbook();
    const QString target = findAttribute(zip, QStringLiteral("xl/_rels/workbook.xml.rels"),
                                         QLatin1StringView("Relationship"), QLatin1StringView("Target"),
                                         QLatin1StringView("Id"), id);
    if (target.isEmpty())
        notAWorkbook();
    // Targets are relative to xl/ unless they begin with a slash: "worksheets/sheet1.xml" gives
    // "xl/worksheets/sheet1.xml", and "/xl/worksheets/sheet1.xml" just drops the slash.
    return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
}

// The workbook's shared strings, one arena with the start of each string.
class SharedStrings
{
public:
    void load(ZipArchive& zip)
    {
        // Without the entry the table stays empty, and any shared-string cell then throws in at().
        if (!zip.contains(QStringLiteral("xl/sharedStrings.xml")))
            return;
        EntryXml xml(zip, QStringLiteral("xl/sharedStrings.xml"));
        bool inText = false;
        int phonetic = 0; // inside <rPh>: a reading aid, not part of the text
        for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
            const QStringView name = xml.xml().name();
            if (token == QXmlStreamReader::StartElement) {
                // Each si starts a string where the arena ends; the text of all its t elements
                // outside rPh is appended, so rich runs join into one string.
                if (name == QLatin1StringView("si"))
                    m_starts.push_back(m_arena.size());
                phonetic += name == QLatin1StringView("rPh");
                inText = name == QLatin1StringView("t") && phonetic == 0;
            } else if (token == QXmlStreamReader::EndElement) {
                phonetic -= name == QLatin1StringView("rPh");
                inText = false;
            } else if (token == QXmlStreamReader::Characters && inText && !m_starts.empty()) {
                m_arena += xml.xml().text();
            }
        }
    }

    QString at(const QString& indexText) const
    {
        bool ok = false;
        const qsizetype index = indexText.toLongLong(&ok);
        // An index that is not a number or is out of range means a broken workbook.
        if (!ok || index < 0 || index >= qsizetype(m_starts.size()))
            notAWorkbook();
        // A string ends where the next begins: with starts {0, 3, 3} and arena "abcxy", index 1 is
        // empty and index 2 is "xy".
        const qsizetype end = index + 1 < qsizetype(m_starts.size()) ? m_starts[index + 1] : m_arena.size();
        return m_arena.mid(m_starts[index], end - m_starts[index]);
    }

private:
    QString m_arena;
    std::vector<qsizetype> m_starts;
};

class XlsxSheet : public SheetReader
{
public:
    explicit XlsxSheet(const QString& path) : m_zip(path)
    {
        const QString sheet = firstSheetEntry(m_zip);
        m_strings.load(m_zip);
        m_xml = std::make_unique<EntryXml>(m_zip, sheet);
        // The sheet was opened last, so entrySize is its uncompressed size, the total for
        // progress.
        m_total = m_zip.entrySize();
    }

    bool next(QStringList& cells) override
    {
        // Rows without text are passed over: endElement is false for them and reading goes on.
        for (auto token = m_xml->next(); token != QXmlStreamReader::EndDocument; token = m_xml->next()) {
            if (token == QXmlStreamReader::StartElement)
                startElement();
            else if (token == QXmlStreamReader::Characters && m_collecting)
                m_value += m_xml->xml().text();
            else if (token == QXmlStreamReader::EndElement && endElement()) {
                cells = m_row;
                return true;
            }
        }
        return false;
    }

    qint64 bytesRead() const override { return m_xml->bytesRead(); }
    qint64 bytesTotal() const override { return m_total; }
    qint64 rowNumber() const override { return m_rowNumber; }

private:
    void startElement()
    {
        const QXmlStreamReader& xml = m_xml->xml();
        const QStringView name = xml.name();
        if (name == QLatin1StringView("row")) {
            m_row.clear();
            // -1 so a first cell without a reference lands in column 0.
            m_column = -1;
            // r is the row's number; a row without one follows the row before it.
            bool numbered = false;
            const qint64 number = attribute(xml, QLatin1StringView("r")).toLongLong(&numbered);
            m_rowNumber = numbered && number > 0 ? number : m_rowNumber + 1;
        } else if (name == QLatin1StringView("c")) {
            const int column = columnOfReference(attribute(xml, QLatin1StringView("r")));
            // A cell without a usable reference takes the column after the previous cell.
            m_column = column >= 0 ? column : m_column + 1;
            // Keeps the padding below bounded: a reference past the widest column throws.
            if (m_column >= kMaxColumns)
                notAWorkbook();
            m_type = attribute(xml, QLatin1StringView("t"));
            m_value.clear();
        } else {
            // Any other start element, such as f, ends collecting, so a formula's text is not
            // taken as the value.
            m_collecting = name == QLatin1StringView("v") || name == QLatin1StringView("t");
        }
    }

    // True at the end of a row with some text in it.
    bool endElement()
    {
        const QStringView name = m_xml->xml().name();
        m_collecting = false;
        if (name == QLatin1StringView("c"))
            placeCell();
        return name == QLatin1StringView("row")
               && std::any_of(m_row.cbegin(), m_row.cend(), [](const QString& cell) { return !cell.isEmpty(); });
    }

    void placeCell()
    {
        const QString text = cellText();
        // Empty cells are not placed, so a row is padded only up to its last cell with text.
        if (text.isEmpty())
            return;
        while (m_row.size() <= m_column)
            m_row.append(QString());
        m_row[m_column] = text;
    }

    QString cellText() const
    {
        if (m_type == QLatin1String("s"))
            return m_value.isEmpty() ? QString() : m_strings.at(m_value);
        if (m_type.isEmpty() || m_type == QLatin1String("n"))
            return numericCellText(m_value);
        return m_value; // inline and formula strings, booleans, errors, dates as stored
    }

    ZipArchive m_zip;
    SharedStrings m_strings;
    std::unique_ptr<EntryXml> m_xml;
    qint64 m_total = 0;
    QStringList m_row;
    qint64 m_rowNumber = 0;
    int m_column = -1;
    QString m_type;
    QString m_value;
    bool m_collecting = false;
};

} // namespace

std::unique_ptr<SheetReader> openXlsx(const QString& path)
{
    // The constructor reads the workbook, the relationships and the shared strings and opens the
    // sheet; its IoError reaches the caller.
    return std::make_unique<XlsxSheet>(path);
}

QString numericCellText(const QString& stored)
{
    const QString trimmed = stored.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    const bool digitsOnly = std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit(); });
    // Only whole numbers below 1e15 in magnitude are rewritten: "1.3800138E10" gives
    // "13800138000". Digit-only text such as "007" keeps its leading zeros; "1.5" and unparsable
    // text come back trimmed.
    if (!ok || digitsOnly || std::floor(value) != value || std::fabs(value) >= 1e15)
        return trimmed;
    return QString::number(qint64(value));
}

int columnOfReference(QStringView reference)
{
    int column = 0;
    qsizetype letters = 0;
    // Letters are read as a base-26 numeral with A=1: "C12" gives 3 and "AA1" gives 27, and the
    // result is one less; lower case counts too.
    for (; letters < reference.size(); ++letters) {
        const char16_t c = QChar::toUpper(reference[letters].unicode());
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c - u'A' + 1);
        // Past the widest column it returns kMaxColumns at once, which the sheet reader rejects,
        // so the sum cannot overflow.
        if (column > kMaxColumns)
            return kMaxColumns;
    }
    return letters == 0 ? -1 : column - 1;
}

} // namespace tavrino::send
