// The rows of a report grid, kept compactly: each column is one UTF-16 buffer with end
// offsets, so a grid of a million rows costs little more than its text. A column marked
// repeating (a message text, a state) keeps each distinct value once and an index per row.
// The titles are the header row; row r of the grid as the user counts it is model row r - 1.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QStringView>

#include <array>
#include <string>
#include <vector>

namespace tavrino::reports {

class GridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // repeating: indexes of the columns whose values are mostly repeats.
    explicit GridModel(const QStringList& titles, const QList<int>& repeating = {}, QObject* parent = nullptr);

    // Empties the grid and gives it rowCount empty rows, which fillRow() then fills in order.
    void resetRows(int rowCount);
    // Writes the next unfilled row; rows beyond the given cells stay empty. Views learn
    // of new rows in batches (flush()), so filling a row costs no view work.
    void fillRow(const QStringList& cells);
    // Tells the views about the rows filled since the last flush.
    void flush();

    int filledRows() const { return m_filled; }
    QStringView cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Column
    {
        bool repeating = false;
        std::u16string text;            // the values one after another (the distinct values when repeating)
        std::vector<quint32> ends;      // end of each value in text
        std::vector<quint32> rowValues; // repeating only: the value index of each row
        QHash<QString, quint32> known;  // repeating only: value -> index
        std::array<quint32, 8> recent{}; // repeating only: the values used last, newest first
        int recentCount = 0;
    };

    void append(Column& column, QStringView value);
    static quint32 repeatingIndex(Column& column, QStringView value);
    static void markRecent(Column& column, int position, quint32 index);
    static QStringView valueAt(const Column& column, quint32 index);

    QStringList m_titles;
    std::vector<Column> m_columns;
    int m_rows = 0;
    int m_filled = 0;
    int m_announced = 0;
};

} // namespace tavrino::reports
