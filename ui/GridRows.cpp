/*
 * Rows are stored column by column in blocks. Each column of a GridBlock keeps text spans into one
 * shared UTF-16 arena, small codes into a table of the column's distinct values, or 64-bit numbers
 * with the type's minimum marking an empty cell. A block is filled cell by cell, endRow pads the
 * columns a row skipped, and the block is then compacted. GridRows chains the shared read-only
 * blocks by their running row ends, followed by a counted tail of blank rows, and sortedOrder
 * reads those columns directly to build a stable permutation of arrival rows.
 */
#include "GridRows.h"

#include "CivilTime.h"

#include <algorithm>
#include <limits>

namespace tavrino {

namespace {

// A time or number equal to this minimum cannot be told from an empty cell; it reads back as
// empty.
constexpr qint64 kEmpty = std::numeric_limits<qint64>::min();

} // namespace

size_t GridBlock::Column::written() const
{
    // The number of cells this column has received in the current block, which endRow compares
    // with the row count; a code column counts whichever of its two code arrays is in use.
    switch (kind) {
    case CellKind::Text:
        return spans.size();
    case CellKind::Code:
        return wideCodes.empty() ? codes.size() : wideCodes.size();
    case CellKind::Time:
    case CellKind::Number:
        break;
    }
    return numbers.size();
}

GridBlock::GridBlock(std::vector<CellKind> kinds) : m_columns(kinds.size())
{
    for (size_t i = 0; i < kinds.size(); ++i)
        m_columns[i].kind = kinds[i];
}

GridBlock::Span GridBlock::store(QStringView value)
{
    // Spans hold offsets, not pointers, so they stay valid when the arena grows and reallocates.
    const Span span{quint32(m_arena.size()), quint32(value.size())};
    m_arena.append(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size()));
    return span;
}

QStringView GridBlock::at(Span span) const
{
    return QStringView(m_arena.data() + span.begin, qsizetype(span.length));
}

// A value equal to one of the last few of the column is kept once: a listing of one
// message text sent to many numbers costs little more than the numbers.
void GridBlock::setText(int column, QStringView value)
{
    Column& c = m_columns[size_t(column)];
    for (size_t i = 0; i < c.recent.size(); ++i) {
        if (c.recent[i].length == quint32(value.size()) && at(c.recent[i]) == value) {
            const Span found = c.recent[i];
            // A hit moves its span to the front: entries 0..i-1 shift down one place, so recent
            // {A,B,C} with a hit on C becomes {C,A,B}.
            std::copy_backward(c.recent.begin(), c.recent.begin() + qsizetype(i), c.recent.begin() + qsizetype(i) + 1);
            c.recent[0] = found;
            c.spans.push_back(found);
            return;
        }
    }
    // An empty value takes no arena space; a zero-length span reads back as an empty view.
    const Span span = value.isEmpty() ? Span{} : store(value);
    // A miss drops the oldest entry and puts the new span at the front.
    std::copy_backward(c.recent.begin(), c.recent.end() - 1, c.recent.end());
    c.recent[0] = span;
    c.spans.push_back(span);
}

void GridBlock::setCode(int column, QStringView value)
{
    Column& c = m_columns[size_t(column)];
    pushCode(c, codeOf(c, value));
}

int GridBlock::codeOf(Column& column, QStringView value)
{
    // Repeating the previous value skips the hash lookup. Codes are numbered by first appearance
    // within this block, so they are local to it.
    if (column.lastCode >= 0 && at(column.values[size_t(column.lastCode)]) == value)
        return column.lastCode;
    const QString key = value.toString();
    auto found = column.known.constFind(key);
    if (found == column.known.constEnd()) {
        found = column.known.insert(key, int(column.values.size()));
        column.values.push_back(store(value));
    }
    column.lastCode = found.value();
    return column.lastCode;
}

void GridBlock::pushCode(Column& column, int code)
{
    // Codes start at one byte each; the first code above 255 copies all earlier codes to 16 bits
    // once, and every later code goes to wideCodes.
    if (column.wideCodes.empty() && code > 0xFF) {
        column.wideCodes.assign(column.codes.begin(), column.codes.end());
        column.codes = {};
    }
    if (column.wideCodes.empty())
        column.codes.push_back(quint8(code));
    else
        column.wideCodes.push_back(quint16(code));
}

void GridBlock::setTime(int column, std::optional<qint64> civilSeconds)
{
    m_columns[size_t(column)].numbers.push_back(civilSeconds.value_or(kEmpty));
}

void GridBlock::setNumber(int column, std::optional<qint64> value)
{
    m_columns[size_t(column)].numbers.push_back(value.value_or(kEmpty));
}

void GridBlock::setFromText(int column, const QString& text)
{
    switch (kind(column)) {
    case CellKind::Text:
        return setText(column, text);
    case CellKind::Code:
        return setCode(column, text);
    case CellKind::Time:
        // A time for which db::parseCivil gives no value becomes an empty cell, as does a number
        // that toLongLong rejects, such as "12a" or an empty text.
        return setTime(column, db::parseCivil(text));
    case CellKind::Number: {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return setNumber(column, ok ? std::optional<qint64>(number) : std::nullopt);
    }
    }
}

void GridBlock::pushEmpty(Column& column)
{
    switch (column.kind) {
    case CellKind::Text:
        column.spans.push_back({});
        break;
    case CellKind::Code:
        // An empty code cell still takes a code, that of the empty string, so the code arrays keep
        // one entry per row.
        pushCode(column, codeOf(column, {}));
        break;
    case CellKind::Time:
    case CellKind::Number:
        column.numbers.push_back(kEmpty);
        break;
    }
}

void GridBlock::endRow()
{
    for (Column& column : m_columns) {
        // Only a column still lacking this row's cell is padded, which keeps every column at
        // m_rows + 1 cells afterwards.
        if (column.written() == size_t(m_rows))
            pushEmpty(column);
    }
    ++m_rows;
}

void GridBlock::compact()
{
    // The value-to-code hash is dropped here, so compact belongs after the last endRow: a later
    // setCode would not find values already coded and would code them again.
    m_arena.shrink_to_fit();
    for (Column& column : m_columns) {
        column.spans.shrink_to_fit();
        column.codes.shrink_to_fit();
        column.wideCodes.shrink_to_fit();
        column.numbers.shrink_to_fit();
        column.known.clear();
    }
}

QStringView GridBlock::view(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    // A code cell's text is its value-table entry; time and number columns have no spans and must
    // not be read here.
    if (c.kind == CellKind::Code)
        return codeText(column, code(row, column));
    return at(c.spans[size_t(row)]);
}

std::optional<qint64> GridBlock::value(int row, int column) const
{
    // Only for time and number columns, whose cells all live in numbers.
    const qint64 stored = m_columns[size_t(column)].numbers[size_t(row)];
    return stored == kEmpty ? std::nullopt : std::optional<qint64>(stored);
}

int GridBlock::code(int row, int column) const
{
    const Column& c = m_columns[size_t(column)];
    // Which array is read depends on whether this block ever widened its codes.
    return c.wideCodes.empty() ? c.codes[size_t(row)] : c.wideCodes[size_t(row)];
}

int GridBlock::codeCount(int column) const
{
    return int(m_columns[size_t(column)].values.size());
}

QStringView GridBlock::codeText(int column, int code) const
{
    return at(m_columns[size_t(column)].values[size_t(code)]);
}

QString GridBlock::text(int row, int column) const
{
    switch (kind(column)) {
    case CellKind::Text:
    case CellKind::Code:
        return view(row, column).toString();
    case CellKind::Time: {
        const std::optional<qint64> seconds = value(row, column);
        return seconds ? db::civilText(*seconds) : QString();
    }
    case CellKind::Number: {
        const std::optional<qint64> number = value(row, column);
        return number ? QString::number(*number) : QString();
    }
    }
    return {};
}

// ---------------------------------------------------------------------------------------

GridRows::GridRows(std::vector<CellKind> kinds) : m_kinds(std::move(kinds)) {}

void GridRows::add(std::shared_ptr<const GridBlock> block)
{
    // Blocks can only precede the blank rows: those are counted, not stored, and text() treats any
    // row past the stored ones as blank.
    Q_ASSERT(m_blankRows == 0);
    if (block->rowCount() == 0)
        return;
    // m_ends holds the end row of each block; blocks of 3 and 5 rows give {3, 8}.
    m_ends.push_back(storedRows() + block->rowCount());
    m_blocks.push_back(std::move(block));
}

void GridRows::addBlank(int count)
{
    m_blankRows += count;
}

void GridRows::clear()
{
    m_blocks.clear();
    m_ends.clear();
    m_blankRows = 0;
}

QString GridRows::text(int row, int column) const
{
    if (row >= storedRows())
        return {};
    // upper_bound finds the first block that ends after the row: with ends {3, 8}, row 3 falls in
    // block 1 as its row 0.
    const auto found = std::upper_bound(m_ends.begin(), m_ends.end(), row);
    const auto block = size_t(found - m_ends.begin());
    const int first = block == 0 ? 0 : m_ends[block - 1];
    return m_blocks[block]->text(row - first, column);
}

// ---------------------------------------------------------------------------------------

namespace {

// Sorts (key, arrival index) pairs by key, then by index, so ties keep arrival order;
// compare(a, b) is negative, zero or positive as a sorts before, with or after b.
template <typename Key, typename Compare>
std::vector<quint32> orderBy(std::vector<std::pair<Key, quint32>>& keyed, Compare compare, bool descending)
{
    // Ties fall back to the arrival index, which makes std::sort stable; descending swaps only the
    // keys, so ties keep arrival order in both directions.
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int order = descending ? compare(b.first, a.first) : compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    std::vector<quint32> order(keyed.size());
    std::transform(keyed.begin(), keyed.end(), order.begin(), [](const auto& entry) { return entry.second; });
    return order;
}

int compareValues(qint64 a, qint64 b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

std::vector<quint32> orderByText(const GridRows& rows, int column, bool descending)
{
    // The keys are views into the blocks' arenas, which the shared blocks keep alive for the whole
    // sort; blank rows take a null view, which compares equal to empty text.
    std::vector<std::pair<QStringView, quint32>> keyed;
    keyed.reserve(size_t(rows.rowCount()));
    quint32 index = 0;
    for (const auto& block : rows.blocks()) {
        for (int row = 0; row < block->rowCount(); ++row)
            keyed.emplace_back(block->view(row, column), index++);
    }
    for (int blank = 0; blank < rows.blankRows(); ++blank)
        keyed.emplace_back(QStringView(), index++);
    // Text compares by the characters' numeric Unicode values, not by locale.
    return orderBy(keyed, [](QStringView a, QStringView b) { return a.compare(b); }, descending);
}

std::vector<quint32> orderByValue(const GridRows& rows, int column, bool descending)
{
    std::vector<std::pair<qint64, quint32>> keyed;
    keyed.reserve(size_t(rows.rowCount()));
    quint32 index = 0;
    for (const auto& block : rows.blocks()) {
        for (int row = 0; row < block->rowCount(); ++row)
            keyed.emplace_back(block->value(row, column).value_or(kEmpty), index++);
    }
    for (int blank = 0; blank < rows.blankRows(); ++blank)
        keyed.emplace_back(kEmpty, index++);
    return orderBy(keyed, compareValues, descending);
}

// Codes are block-local: each block's values are ranked among all blocks' values first.
std::vector<quint32> orderByCode(const GridRows& rows, int column, bool descending)
{
    // The list starts with the empty string, so rank 0 goes to it; all blocks' values, sorted and
    // made unique, give one ranking that compares codes across blocks.
    QStringList values{QString()};
    for (const auto& block : rows.blocks()) {
        for (int code = 0; code < block->codeCount(column); ++code)
            values.append(block->codeText(column, code).toString());
    }
    values.sort();
    values.removeDuplicates();
    std::vector<std::pair<qint64, quint32>> keyed;
    keyed.reserve(size_t(rows.rowCount()));
    quint32 index = 0;
    for (const auto& block : rows.blocks()) {
        std::vector<qint64> rank(size_t(block->codeCount(column)));
        for (int code = 0; code < block->codeCount(column); ++code)
            rank[size_t(code)] = std::lower_bound(values.begin(), values.end(), block->codeText(column, code)) - values.begin();
        for (int row = 0; row < block->rowCount(); ++row)
            keyed.emplace_back(rank[size_t(block->code(row, column))], index++);
    }
    for (int blank = 0; blank < rows.blankRows(); ++blank)
        keyed.emplace_back(0, index++);
    return orderBy(keyed, compareValues, descending);
}

} // namespace

std::vector<quint32> sortedOrder(const GridRows& rows, int column, bool descending)
{
    // column must index rows.kinds(); GridModel::sort turns a column past the last into -1 and
    // never reaches here with it.
    switch (rows.kinds()[size_t(column)]) {
    case CellKind::Text:
        return orderByText(rows, column, descending);
    case CellKind::Code:
        return orderByCode(rows, column, descending);
    case CellKind::Time:
    case CellKind::Number:
        break;
    }
    return orderByValue(rows, column, descending);
}

} // namespace tavrino
