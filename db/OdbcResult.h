// The rows of one result, fetched whole and kept column by column: each column is one
// UTF-16 buffer with end offsets and a null mask, so a million rows stay compact.
#pragma once

#include <QDateTime>
#include <QString>

#include "OdbcCall.h"

#include <vector>

namespace tavrino::db {

class OdbcResult
{
public:
    // Reads every row.
    void fetchAll(SQLHSTMT statement, int columnCount, const StatementCheck& check);

    int rowCount() const { return m_rowCount; }
    int columnIndex(const QString& name) const; // case-insensitive, -1 when absent
    bool isNull(int row, int column) const { return m_columns[column].nulls[row]; }
    QString text(int row, int column) const;

    // Date-times arrive as "yyyy-mm-dd hh:mm:ss[.fff]".
    static QDateTime parseDateTime(const QString& text);

    qint64 rowsAffected = -1;

private:
    struct Column
    {
        QString name;
        bool isDateTime = false;
        std::u16string data;
        std::vector<quint32> ends;
        std::vector<bool> nulls;
    };

    std::vector<Column> m_columns;
    int m_rowCount = 0;
};

} // namespace tavrino::db
