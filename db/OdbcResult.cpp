/*
 * Fetches a whole ODBC result into per-column storage. fetchAll first describes every column, then
 * appends each row's value to that column's single UTF-16 buffer, recording an end offset and a
 * null flag per row. text() slices a cell out between neighbouring offsets, so cells are readable
 * only after fetchAll has run.
 */
#include "OdbcResult.h"


namespace tavrino::db {

void OdbcResult::fetchAll(SQLHSTMT statement, int columnCount, const StatementCheck& check)
{
    m_columns.resize(columnCount);
    for (int i = 0; i < columnCount; ++i) {
        const ResultColumn described = describeColumn(statement, i, check);
        m_columns[i].name = described.name;
        m_columns[i].isDateTime = described.isDateTime();
    }
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA)
            break;
        check(rc);
        for (Column& column : m_columns) {
            // A NULL appends nothing, so its end offset equals the previous one and text() gives
            // an empty string.
            column.nulls.push_back(!appendWideText(statement, int(&column - m_columns.data()), column.data, check));
            column.ends.push_back(quint32(column.data.size()));
        }
        ++m_rowCount;
    }
}

int OdbcResult::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString OdbcResult::text(int row, int column) const
{
    const Column& c = m_columns[column];
    // Row 0 starts at offset 0; any other row starts where the one before ended. Example: ends {3,
    // 3, 8} give row 2 the characters 3 to 7.
    const quint32 begin = row == 0 ? 0 : c.ends[row - 1];
    const quint32 end = c.ends[row];
    QString value = QString::fromUtf16(c.data.data() + begin, qsizetype(end - begin));
    // Date-times read as text show whole seconds.
    if (c.isDateTime && value.size() > 19)
        value.truncate(19);
    return value;
}

QDateTime OdbcResult::parseDateTime(const QString& text)
{
    // Formats are tried from the most to the least precise. A text that none of them matches gives
    // an invalid QDateTime.
    for (const char* format : {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd"}) {
        QDateTime value = QDateTime::fromString(text, QString::fromLatin1(format));
        if (value.isValid())
            return value;
    }
    return {};
}

} // namespace tavrino::db
