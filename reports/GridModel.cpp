/*
 * Stores the rows of a report grid column by column and serves them to Qt views. resetRows sets
 * the row count up front, fillRow appends one value per column in row order, and flush announces
 * the filled range with dataChanged; rows not yet filled show empty cells. A repeating column
 * stores each distinct value once, looking it up in a small list of recent values first and in a
 * hash after that.
 */
#include "GridModel.h"

#include <algorithm>

namespace tavrino::reports {

GridModel::GridModel(const QStringList& titles, const QList<int>& repeating, QObject* parent)
    : QAbstractTableModel(parent), m_titles(titles), m_columns(size_t(titles.size()))
{
    // Every index in `repeating` must be below the number of titles, since it indexes m_columns
    // directly.
    for (int column : repeating)
        m_columns[size_t(column)].repeating = true;
}

void GridModel::resetRows(int rowCount)
{
    beginResetModel();
    for (Column& column : m_columns)
        column = Column{.repeating = column.repeating};
    m_rows = rowCount;
    m_filled = 0;
    m_announced = 0;
    endResetModel();
}

void GridModel::fillRow(const QStringList& cells)
{
    Q_ASSERT(m_filled < m_rows);
    for (size_t i = 0; i < m_columns.size(); ++i)
        append(m_columns[i], i < size_t(cells.size()) ? QStringView(cells[qsizetype(i)]) : QStringView());
    ++m_filled;
}

void GridModel::flush()
{
    if (m_announced == m_filled)
        return;
    // One signal covers rows m_announced to m_filled - 1 across all columns: after 5000 fills from
    // zero it covers rows 0 to 4999.
    emit dataChanged(index(m_announced, 0), index(m_filled - 1, columnCount() - 1), {Qt::DisplayRole});
    m_announced = m_filled;
}

void GridModel::append(Column& column, QStringView value)
{
    if (column.repeating) {
        column.rowValues.push_back(repeatingIndex(column, value));
        return;
    }
    // In a column that is not repeating, row r's value is entry r.
    column.text.append(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size()));
    column.ends.push_back(quint32(column.text.size()));
}

// The index of the value, added when new. The few values used last are compared first:
// they are nearly always the one wanted, and comparing is cheaper than hashing.
quint32 GridModel::repeatingIndex(Column& column, QStringView value)
{
    for (int i = 0; i < column.recentCount; ++i) {
        const quint32 index = column.recent[size_t(i)];
        if (valueAt(column, index) == value) {
            markRecent(column, i, index);
            return index;
        }
    }
    const QString key = value.toString();
    auto found = column.known.constFind(key);
    if (found == column.known.constEnd()) {
        // A new value takes the current value count as its index, and its text is appended like an
        // ordinary value.
        found = column.known.insert(key, quint32(column.ends.size()));
        column.text.append(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size()));
        column.ends.push_back(quint32(column.text.size()));
    }
    // A new value goes into the first unused slot, or into the oldest (position 7) once all eight
    // slots are used.
    markRecent(column, std::min(column.recentCount, int(column.recent.size()) - 1), found.value());
    column.recentCount = std::min(column.recentCount + 1, int(column.recent.size()));
    return found.value();
}

// Moves the entry at `position` (or the oldest, for a new one) to the front.
void GridModel::markRecent(Column& column, int position, quint32 index)
{
    // Moves entries 0..position-1 back by one place, overwriting the entry at `position`.
    std::copy_backward(column.recent.begin(), column.recent.begin() + position, column.recent.begin() + position + 1);
    column.recent[0] = index;
}

QStringView GridModel::valueAt(const Column& column, quint32 index)
{
    // Value i spans ends[i-1] to ends[i], and value 0 starts at 0: ends {3, 5} give [0, 3) and [3,
    // 5).
    const quint32 begin = index == 0 ? 0 : column.ends[index - 1];
    return QStringView(column.text.data() + begin, qsizetype(column.ends[index] - begin));
}

QStringView GridModel::cell(int row, int column) const
{
    // Rows reserved by resetRows but not yet filled read as empty, as do indexes out of range.
    if (row < 0 || row >= m_filled || column < 0 || column >= columnCount())
        return {};
    const Column& c = m_columns[size_t(column)];
    return valueAt(c, c.repeating ? c.rowValues[size_t(row)] : quint32(row));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cell(index.row(), index.column()).toString();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_titles.size() ? m_titles[section] : QString();
    // Vertical headers number the rows from 1.
    return section + 1;
}

} // namespace tavrino::reports
