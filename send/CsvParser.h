// Comma-separated text as spreadsheet programs write it: fields split by a delimiter,
// quoted fields that may hold delimiters, doubled quotes and line breaks. Fed in chunks
// of decoded text, so a file of any size is parsed as it is read.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrino::send {

class CsvParser
{
public:
    explicit CsvParser(QChar delimiter) : m_delimiter(delimiter) {}

    void feed(QStringView text);
    // Ends the last row when the text does not end with a line break.
    void finish();

    // The rows completed so far with at least one non-empty field; the caller takes them.
    QList<QStringList>& rows() { return m_rows; }
    // Beside rows(): each one's record number from 1, empty lines counted, so that it is the
    // row a spreadsheet program shows; the caller clears it with rows().
    QList<qint64>& rowNumbers() { return m_rowNumbers; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    void take(QChar c);
    void endField();
    void endRow();

    QChar m_delimiter;
    State m_state = State::FieldStart;
    bool m_afterCarriageReturn = false;
    bool m_rowStarted = false;
    QString m_field;
    QStringList m_row;
    QList<QStringList> m_rows;
    QList<qint64> m_rowNumbers;
    qint64 m_records = 0;
};

// The delimiter of the text's first line: the most frequent of comma, semicolon and tab
// outside quotes; a comma when none occurs.
QChar guessDelimiter(QStringView text);

} // namespace tavrino::send
