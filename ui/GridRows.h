// Compact storage of a grid's rows, filled once from a result and read by the view, the
// exports and the sort. Rows come in blocks of a few thousand, column by column: texts in
// one UTF-16 arena per block (a value repeated close by is kept once), repeating values
// such as states as small codes into the block's own list of values, times and numbers as
// 64-bit integers. A block is immutable once handed over, so a worker thread may read it
// while the window shows it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrino {

enum class CellKind : quint8 {
    Text,   // any text
    Code,   // a text from a small set (a state, a type)
    Time,   // a date-time, shown "yyyy-mm-dd hh:mm:ss"
    Number, // an integer, shown in decimal
};

class GridBlock
{
public:
    static constexpr int kMaxRows = 16384;

    explicit GridBlock(std::vector<CellKind> kinds);

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_columns.size()); }
    bool isFull() const { return m_rows >= kMaxRows; }
    CellKind kind(int column) const { return m_columns[size_t(column)].kind; }

    // Writing the next row: each cell at most once, then endRow(); cells not written stay empty.
    void setText(int column, QStringView value);
    void setCode(int column, QStringView value);
    void setTime(int column, std::optional<qint64> civilSeconds);
    void setNumber(int column, std::optional<qint64> value);
    // A cell from its text as the grid shows it: times "yyyy-mm-dd hh:mm:ss", numbers in
    // decimal (anything else leaves the number empty).
    void setFromText(int column, const QString& text);
    void endRow();
    // Gives back the spare room of the growing buffers once the block is complete.
    void compact();

    // The cell as the grid shows it.
    QString text(int row, int column) const;
    // Text and code cells.
    QStringView view(int row, int column) const;
    // Time and number cells; nullopt when empty.
    std::optional<qint64> value(int row, int column) const;
    // Code cells: the index of the row's value in the block's list of values.
    int code(int row, int column) const;
    int codeCount(int column) const;
    QStringView codeText(int column, int code) const;

private:
    struct Span
    {
        quint32 begin = 0;
        quint32 length = 0;
    };

    struct Column
    {
        CellKind kind = CellKind::Text;
        std::vector<Span> spans;       // Text: one per row
        std::array<Span, 4> recent{};  // Text: the values written last, newest first
        std::vector<quint8> codes;     // Code: one per row while the list has at most 256 values
        std::vector<quint16> wideCodes; // Code: one per row after that
        std::vector<Span> values;      // Code: the list of values
        QHash<QString, int> known;     // Code: value -> index
        int lastCode = -1;
        std::vector<qint64> numbers;   // Time, Number: one per row
        size_t written() const;
    };

    Span store(QStringView value);
    QStringView at(Span span) const;
    int codeOf(Column& column, QStringView value);
    void pushCode(Column& column, int code);
    void pushEmpty(Column& column);

    std::vector<Column> m_columns;
    std::u16string m_arena;
    int m_rows = 0;
};

// The rows of a grid in the order they arrived: the blocks, then blank rows (a grid sized
// for more rows than it holds shows empty rows). Copies share the blocks.
class GridRows
{
public:
    explicit GridRows(std::vector<CellKind> kinds = {});

    const std::vector<CellKind>& kinds() const { return m_kinds; }
    int columnCount() const { return int(m_kinds.size()); }
    int rowCount() const { return storedRows() + m_blankRows; }
    int storedRows() const { return m_ends.empty() ? 0 : m_ends.back(); }
    int blankRows() const { return m_blankRows; }
    const std::vector<std::shared_ptr<const GridBlock>>& blocks() const { return m_blocks; }

    void add(std::shared_ptr<const GridBlock> block);
    void addBlank(int count);
    void clear();

    // The cell as the grid shows it; empty for a blank row.
    QString text(int row, int column) const;

private:
    std::vector<CellKind> m_kinds;
    std::vector<std::shared_ptr<const GridBlock>> m_blocks;
    std::vector<int> m_ends; // the row count after each block
    int m_blankRows = 0;
};

// The order of the rows (indexes in arrival order) sorted by one column: texts by their
// UTF-16 code units, times and numbers by value, empty cells first; equal cells keep
// their arrival order, also when descending.
std::vector<quint32> sortedOrder(const GridRows& rows, int column, bool descending);

} // namespace tavrino
