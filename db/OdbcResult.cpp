#include "OdbcResult.h"


#include <array>

namespace tavrino::db {

namespace {
constexpr int kProgressRows = 256;
}

void OdbcResult::fetchAll(SQLHSTMT statement, int columnCount, const std::function<void(SQLRETURN)>& check,
                          const std::function<void(int)>& progress)
{
    m_columns.resize(columnCount);
    for (int i = 0; i < columnCount; ++i) {
        std::array<SQLWCHAR, 256> name{};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeColW(statement, SQLUSMALLINT(i + 1), name.data(), SQLSMALLINT(name.size()), &nameLength,
                              &type, &size, &digits, &nullable));
        m_columns[i].name = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()),
                                               qMin<int>(nameLength, name.size() - 1));
        m_columns[i].isDateTime = type == SQL_TYPE_TIMESTAMP || type == SQL_DATETIME || type == SQL_TYPE_DATE;
    }
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA)
            break;
        check(rc);
        for (int i = 0; i < columnCount; ++i)
            readCell(statement, i, check);
        ++m_rowCount;
        if (progress && m_rowCount % kProgressRows == 0)
            progress(m_rowCount);
    }
}

void OdbcResult::readCell(SQLHSTMT statement, int index, const std::function<void(SQLRETURN)>& check)
{
    Column& column = m_columns[index];
    std::array<char16_t, 2048> buffer;
    bool isNull = false;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, SQLUSMALLINT(index + 1), SQL_C_WCHAR, buffer.data(),
                                        SQLLEN(buffer.size() * sizeof(char16_t)), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        check(rc);
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            break;
        }
        // Whole value when it fits; otherwise a full buffer less its terminator, and more follows.
        const bool complete = indicator != SQL_NO_TOTAL && indicator < SQLLEN(buffer.size() * sizeof(char16_t));
        const size_t units = complete ? size_t(indicator) / sizeof(char16_t) : buffer.size() - 1;
        column.data.append(buffer.data(), units);
        if (complete)
            break;
    }
    column.nulls.push_back(isNull);
    column.ends.push_back(quint32(column.data.size()));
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
    for (const char* format : {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd"}) {
        QDateTime value = QDateTime::fromString(text, QString::fromLatin1(format));
        if (value.isValid())
            return value;
    }
    return {};
}

} // namespace tavrino::db
