/*
 * Rows live in m_rows in arrival order, and m_order, once a sort has been applied, maps view rows
 * to arrival rows. Appends, clears and sort requests bump m_generation and may start a worker sort
 * over a copy of m_rows. Its result comes back through the event loop to sortDone, which applies
 * it only if nothing changed meanwhile and otherwise sorts again. applyOrder then moves the
 * persistent indexes so that selections follow their rows.
 */
#include "GridModel.h"

#include <QHeaderView>
#include <QTableView>

namespace tavrino {

namespace {

std::vector<CellKind> kindsOf(const QList<GridModel::Column>& columns)
{
    std::vector<CellKind> kinds;
    for (const GridModel::Column& column : columns)
        kinds.push_back(column.kind);
    return kinds;
}

QStringList titlesOf(const QList<GridModel::Column>& columns)
{
    QStringList titles;
    for (const GridModel::Column& column : columns)
        titles.append(column.title);
    return titles;
}

QList<GridModel::Column> textColumns(const QStringList& titles)
{
    QList<GridModel::Column> columns;
    for (const QString& title : titles)
        columns.append({title, CellKind::Text});
    return columns;
}

} // namespace

GridModel::GridModel(const QList<Column>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_titles(titlesOf(columns)), m_rows(kindsOf(columns))
{
}

GridModel::GridModel(const QStringList& titles, QObject* parent) : GridModel(textColumns(titles), parent) {}

GridModel::~GridModel()
{
    // Joining keeps the sort thread from outliving the model whose this pointer it holds.
    if (m_sorter.joinable())
        m_sorter.join();
}

void GridModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_order.clear();
    endResetModel();
    // The generation bump makes a sort still under way be dropped when it ends; with a sort column
    // set, a new sort is asked for.
    rowsChanged();
}

void GridModel::append(std::shared_ptr<const GridBlock> block)
{
    // An empty block is dropped here, because beginInsertRows would otherwise get a last row
    // before its first.
    if (block->rowCount() == 0)
        return;
    const int first = m_rows.rowCount();
    beginInsertRows({}, first, first + block->rowCount() - 1);
    m_rows.add(std::move(block));
    // While a sort order is in use, new rows are appended to it unsorted: a 3-row block arriving
    // at row 10 pushes 10, 11, 12, which show at the end until the next sort. An empty m_order
    // already means arrival order and needs nothing.
    for (int row = first; !m_order.empty() && row < m_rows.rowCount(); ++row)
        m_order.push_back(quint32(row));
    endInsertRows();
    rowsChanged();
}

void GridModel::appendRow(const QStringList& cells)
{
    auto block = std::make_shared<GridBlock>(m_rows.kinds());
    // Cells beyond the column count are ignored; columns given no cell are left for endRow to fill
    // as empty.
    for (int column = 0; column < qMin(int(cells.size()), columnCount()); ++column)
        block->setFromText(column, cells[column]);
    block->endRow();
    append(std::move(block));
}

void GridModel::appendBlankRows(int count)
{
    if (count <= 0)
        return;
    const int first = m_rows.rowCount();
    beginInsertRows({}, first, first + count - 1);
    // Blank rows are only counted, so once one is added GridRows::add accepts no further block (it
    // asserts none are blank).
    m_rows.addBlank(count);
    for (int row = first; !m_order.empty() && row < m_rows.rowCount(); ++row)
        m_order.push_back(quint32(row));
    endInsertRows();
    rowsChanged();
}

void GridModel::holdSorting(bool held)
{
    m_held = held;
    // Releasing the hold starts any sort that was asked for while it was held.
    if (!held && m_sortColumn >= 0)
        startSort();
}

// New rows show at the end until the view's order is sorted again with them.
void GridModel::rowsChanged()
{
    ++m_generation;
    if (!m_held && m_sortColumn >= 0)
        startSort();
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // The view row goes through m_order, so the display follows the sort while m_rows stays in
    // arrival order.
    return m_rows.text(arrivalRow(index.row()), index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_titles.size() ? m_titles[section] : QString();
    // The vertical header numbers view positions from 1, not arrival rows.
    return section + 1;
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    // Any column at or past columnCount, and -1, clears the sort and restores arrival order at
    // once; the generation bump makes any sort still running be dropped.
    m_sortColumn = column < columnCount() ? column : -1;
    m_sortOrder = order;
    ++m_generation;
    if (m_sortColumn < 0)
        applyOrder({});
    else if (!m_held)
        startSort();
}

// One sort at a time: one asked for while another runs starts when that one ends, whose
// order is then out of date and dropped.
void GridModel::startSort()
{
    if (m_sorter.joinable())
        return;
    // The thread gets copies of the rows and of the sort settings, so the GUI thread can keep
    // changing the model meanwhile.
    const GridRows rows = m_rows;
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const quint64 generation = m_generation;
    m_sorter = std::thread([this, rows, column, descending, generation] {
        std::vector<quint32> order = sortedOrder(rows, column, descending);
        // The queued call runs sortDone on the model's own thread; the order is moved, not copied,
        // into it.
        QMetaObject::invokeMethod(
            this, [this, order = std::move(order), generation]() mutable { sortDone(std::move(order), generation); },
            Qt::QueuedConnection);
    });
}

void GridModel::sortDone(std::vector<quint32> order, quint64 generation)
{
    // The thread has posted this call as its last step, so the join waits at most for it to
    // return.
    m_sorter.join();
    // Example: rows arrive during a sort started at generation 5, and the generation becomes 6;
    // the order for 5 lacks those rows, so it is dropped and a new sort over the current rows
    // starts.
    if (generation == m_generation) {
        applyOrder(std::move(order));
        emit sortFinished();
    } else if (m_sortColumn >= 0 && !m_held) {
        startSort();
    }
}

// Swaps the view's order; selected and current cells follow their rows.
void GridModel::applyOrder(std::vector<quint32> order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is recorded by its arrival row before m_order changes, because its
    // view row means nothing under the new order.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> arrival;
    for (const QModelIndex& index : before)
        arrival.push_back(arrivalRow(index.row()));
    m_order = std::move(order);
    if (!before.isEmpty()) {
        // viewRowOf inverts the new order: m_order {2,0,1} gives viewRowOf {1,2,0}, so arrival row
        // 2 is now shown at view row 0.
        std::vector<quint32> viewRowOf(size_t(m_rows.rowCount()));
        for (size_t view = 0; view < viewRowOf.size(); ++view)
            viewRowOf[m_order.empty() ? view : m_order[view]] = quint32(view);
        QModelIndexList after;
        for (qsizetype i = 0; i < before.size(); ++i)
            after.append(index(int(viewRowOf[size_t(arrival[size_t(i)])]), before[i].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void sortOnHeaderClick(QTableView* grid)
{
    QHeaderView* header = grid->horizontalHeader();
    // An indicator at -1 makes setSortingEnabled's first sort a sort(-1), which keeps arrival
    // order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    grid->setSortingEnabled(true);
}

} // namespace tavrino
