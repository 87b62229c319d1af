/*
 * An event filter owned by the grid catches the copy key and puts selectedCellsText on the
 * clipboard. That text is built by gathering every row and every column that any selection range
 * covers, then walking that rectangle and writing only the cells some range holds, quoting them
 * where needed.
 */
#include "GridCopy.h"

#include "WaitCursor.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

namespace tavrino {

namespace {

// The indexes from first to last of every range's side, sorted, each once.
template <typename Side>
std::vector<int> coveredBy(const QItemSelection& selection, Side side)
{
    std::vector<int> covered;
    for (const QItemSelectionRange& range : selection) {
        const auto [first, last] = side(range);
        for (int i = first; i <= last; ++i)
            covered.push_back(i);
    }
    // Overlapping ranges count each index once: rows 2–4 and 3–5 push 2,3,4,3,4,5, which sort and
    // unique reduce to 2,3,4,5.
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    return covered;
}

bool isSelected(const QItemSelection& selection, int row, int column)
{
    // Checked against every range for each cell of the rectangle, so the cost grows with the
    // number of ranges.
    return std::any_of(selection.begin(), selection.end(), [&](const QItemSelectionRange& range) {
        return range.top() <= row && row <= range.bottom() && range.left() <= column && column <= range.right();
    });
}

void appendCell(QString& text, const QString& cell)
{
    // A quote elsewhere than at the start needs no quoting; a cell "x with a leading quote becomes
    // """x", its quote doubled and then wrapped.
    const bool quoted = cell.contains(QLatin1Char('\t')) || cell.contains(QLatin1Char('\n'))
        || cell.contains(QLatin1Char('\r')) || cell.startsWith(QLatin1Char('"'));
    if (!quoted) {
        text += cell;
        return;
    }
    text += QLatin1Char('"') + QString(cell).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Copies on the copy key; other keys go on to the grid.
class CellCopy : public QObject
{
public:
    explicit CellCopy(QAbstractItemView* grid) : QObject(grid), m_grid(grid) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The copy key is swallowed by returning true even when there is no model or selection
        // model, so the grid's own copy handling never runs.
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
            return QObject::eventFilter(watched, event);
        const QAbstractItemModel* model = m_grid->model();
        if (model && m_grid->selectionModel()) {
            const WaitCursor wait;
            QGuiApplication::clipboard()->setText(selectedCellsText(*model, m_grid->selectionModel()->selection()));
        }
        return true;
    }

private:
    QAbstractItemView* m_grid;
};

} // namespace

QString selectedCellsText(const QAbstractItemModel& model, const QItemSelection& selection)
{
    const std::vector<int> rows = coveredBy(selection, [](const QItemSelectionRange& r) {
        return std::pair(r.top(), r.bottom());
    });
    const std::vector<int> columns = coveredBy(selection, [](const QItemSelectionRange& r) {
        return std::pair(r.left(), r.right());
    });
    QString text;
    for (int row : rows) {
        // An unselected cell inside the rectangle still gets its tab, so the pasted columns stay
        // aligned.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += QLatin1Char('\t');
            if (isSelected(selection, row, columns[i]))
                appendCell(text, model.index(row, columns[i]).data().toString());
        }
        // Every row, the last one included, ends with CR LF.
        text += QLatin1String("\r\n");
    }
    return text;
}

void installCellCopy(QAbstractItemView* grid)
{
    // The filter is parented to the grid, so it is deleted with it.
    grid->installEventFilter(new CellCopy(grid));
}

} // namespace tavrino
