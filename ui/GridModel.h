// The model of a grid: its rows kept compactly (GridRows) in the order they arrived, shown
// in that order or sorted by a column. A sort runs on a worker thread over the compact
// columns and only swaps the view's order of rows when it is done, so a million rows sort
// without freezing the window or copying the rows; exports and other readers keep reading
// the rows in arrival order.
#pragma once

#include "GridRows.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <thread>

class QTableView;

namespace tavrino {

class GridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString title;
        CellKind kind = CellKind::Text;
    };

    explicit GridModel(const QList<Column>& columns, QObject* parent = nullptr);
    // Text columns with these titles.
    explicit GridModel(const QStringList& titles, QObject* parent = nullptr);
    ~GridModel() override; // waits for a sort under way

    std::vector<CellKind> kinds() const { return m_rows.kinds(); }

    // Filling, in arrival order.
    void clear();
    void append(std::shared_ptr<const GridBlock> block);
    // A row given as the texts it shows (a time "yyyy-mm-dd hh:mm:ss", a number in decimal;
    // one that does not read stays empty): the rows of small grids.
    void appendRow(const QStringList& cells);
    void appendBlankRows(int count);

    // The rows in arrival order, whatever the view's order (copies are cheap and may be
    // read on another thread).
    const GridRows& rows() const { return m_rows; }
    QString text(int row, int column) const { return m_rows.text(row, column); }

    // While held (rows are arriving) a sort asked for waits until release.
    void holdSorting(bool held);
    bool isSorting() const { return m_sorter.joinable(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Column -1 restores arrival order.
    void sort(int column, Qt::SortOrder order) override;

signals:
    void sortFinished();

private:
    int arrivalRow(int viewRow) const { return m_order.empty() ? viewRow : int(m_order[size_t(viewRow)]); }
    void rowsChanged();
    void startSort();
    void sortDone(std::vector<quint32> order, quint64 generation);
    void applyOrder(std::vector<quint32> order);

    QStringList m_titles;
    GridRows m_rows;
    std::vector<quint32> m_order; // view row -> arrival row; empty: arrival order
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_held = false;
    quint64 m_generation = 0; // counts the changes of rows and of the sort asked for; an older sort is dropped
    std::thread m_sorter;
};

// Lets a header click sort the grid's view (a second click reverses, a third restores the
// order of arrival); the rows start in arrival order.
void sortOnHeaderClick(QTableView* grid);

} // namespace tavrino
