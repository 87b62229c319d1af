// Ctrl+C (the platform's copy key) in a grid copies the selected cells as tab-separated
// text, one line per row, ready to paste into a spreadsheet.
#pragma once

#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelection;

namespace tavrino {

// The selected cells in the model's order: the rows and the columns that hold a selected
// cell, cells joined by tabs and rows ended by CR LF; a cell of those rows and columns that
// is not selected stays empty. A cell holding a tab, a line break or a leading quote is
// put between double quotes with its quotes doubled, as spreadsheets read it.
QString selectedCellsText(const QAbstractItemModel& model, const QItemSelection& selection);

// Makes the copy key of the grid copy its selected cells to the clipboard.
void installCellCopy(QAbstractItemView* grid);

} // namespace tavrino
