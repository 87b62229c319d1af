// Reading back what an .xlsx export holds: an entry of the workbook's zip, and a sheet's
// cells with their type, style and value.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QMultiMap>
#include <QString>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

namespace tavrino::test {

// One entry of a zip archive, or nothing when the archive or the entry is missing.
inline QByteArray zipEntry(const QString& path, const char* entry)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return {};
    QByteArray bytes;
    if (unzLocateFile(zip, entry, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[65536];
        for (int got; (got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, got);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bytes;
}

struct Cell
{
    QString type;  // the t attribute: "inlineStr" for texts, empty for numbers and dates
    QString style; // the s attribute: the date formats have one
    QString value; // <v> or the inline <t>
};

// The cells of a sheet by reference ("A1"), and the sheet's other elements by name with
// their attributes joined as "name=value;".
struct Sheet
{
    QMap<QString, Cell> cells;
    QMultiMap<QString, QString> elements;
};

inline Sheet readSheet(const QByteArray& xml)
{
    Sheet sheet;
    QXmlStreamReader reader(xml);
    QString reference;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QString name = reader.name().toString();
        if (name == "c") {
            reference = reader.attributes().value("r").toString();
            sheet.cells[reference] = {reader.attributes().value("t").toString(),
                                      reader.attributes().value("s").toString(), QString()};
        } else if (name == "v" || name == "t") {
            sheet.cells[reference].value = reader.readElementText();
        } else {
            QString attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes += attribute.name().toString() + "=" + attribute.value().toString() + ";";
            sheet.elements.insert(name, attributes);
        }
    }
    return sheet;
}

// Days since the spreadsheet's day zero, with the time as a fraction.
inline QString serialOf(const QDateTime& time)
{
    const double days = QDate(1899, 12, 30).daysTo(time.date()) + time.time().msecsSinceStartOfDay() / 86400000.0;
    return QString::number(days, 'g', 17);
}

} // namespace tavrino::test
