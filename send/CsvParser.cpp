/*
 * A character-by-character state machine: feed folds CR LF pairs, take moves between the four
 * states, endField and endRow collect fields and rows. State lasts between feed calls, so a quoted
 * field or a CR LF may straddle chunks; finish must follow the last feed.
 */
#include "CsvParser.h"

#include <algorithm>
#include <array>

namespace tavrino::send {

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

void CsvParser::feed(QStringView text)
{
    for (const QChar c : text) {
        // The LF of a CR LF pair ends nothing more.
        const bool secondHalfOfLineEnd = m_afterCarriageReturn && c == QLatin1Char('\n');
        // A CR inside a quoted field is field text, so the LF after it is kept too.
        m_afterCarriageReturn = c == QLatin1Char('\r') && m_state != State::Quoted;
        if (!secondHalfOfLineEnd)
            take(c);
    }
}

void CsvParser::take(QChar c)
{
    const bool quote = c == QLatin1Char('"');
    switch (m_state) {
    case State::FieldStart:
    case State::Unquoted:
    // For the field "a""b" the second quote leads here and the third is kept, giving a"b; other
    // text after a closing quote joins the field unquoted.
    case State::QuoteInQuoted:
        if (c == m_delimiter) {
            endField();
        } else if (isLineEnd(c)) {
            endRow();
        } else if (quote && m_state == State::FieldStart) {
            m_state = State::Quoted;
        } else {
            // A quote after a quoted field's closing quote is a doubled quote.
            m_field += c;
            m_state = quote && m_state == State::QuoteInQuoted ? State::Quoted : State::Unquoted;
        }
        break;
    case State::Quoted:
        if (quote)
            m_state = State::QuoteInQuoted;
        else
            m_field += c;
        break;
    }
    // Line ends never start a row, so a blank line leaves m_rowStarted false.
    m_rowStarted = m_rowStarted || !isLineEnd(c);
}

void CsvParser::endField()
{
    m_row.append(m_field);
    m_field.clear();
    m_state = State::FieldStart;
}

void CsvParser::endRow()
{
    // Every line end advances the record number, blank lines included, so row numbers match the
    // spreadsheet's.
    ++m_records;
    if (!m_rowStarted)
        return; // an empty line
    endField();
    // A row of only empty fields, such as ",,", is dropped but still counted.
    if (std::any_of(m_row.cbegin(), m_row.cend(), [](const QString& field) { return !field.isEmpty(); })) {
        m_rows.append(m_row);
        m_rowNumbers.append(m_records);
    }
    m_row.clear();
    m_rowStarted = false;
}

void CsvParser::finish()
{
    endRow();
}

QChar guessDelimiter(QStringView text)
{
    const std::array<QChar, 3> candidates{QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    std::array<int, 3> counts{};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && isLineEnd(c))
            break;
        for (size_t i = 0; !quoted && i < candidates.size(); ++i)
            counts[i] += c == candidates[i];
    }
    // max_element keeps the first of equal counts, so ties and a line with no candidate give a
    // comma.
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    return candidates[size_t(most - counts.cbegin())];
}

} // namespace tavrino::send
