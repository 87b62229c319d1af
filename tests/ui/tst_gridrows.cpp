// The compact grid rows without a window: every kind of cell kept and shown, repeats and
// many codes, rows across blocks and blank rows, the sort's order, and the model that
// sorts its view off the window's thread while readers keep the order of arrival.
#include "CivilTime.h"
#include "GridModel.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

using namespace tavrino;

namespace {

// One block of text rows, with the given kinds, filled from texts: "" leaves a cell
// unwritten; Time cells take "yyyy-mm-dd hh:mm:ss", Number cells decimal digits.
std::shared_ptr<GridBlock> blockOf(const std::vector<CellKind>& kinds, const QList<QStringList>& rows)
{
    auto block = std::make_shared<GridBlock>(kinds);
    for (const QStringList& row : rows) {
        for (int column = 0; column < int(row.size()); ++column) {
            const QString& cell = row[column];
            if (cell.isEmpty())
                continue;
            block->setFromText(column, cell);
        }
        block->endRow();
    }
    return block;
}

QList<QStringList> shown(const QAbstractItemModel& model)
{
    QList<QStringList> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.index(row, column).data().toString());
        rows.append(cells);
    }
    return rows;
}

QList<QStringList> arrival(const GridModel& model)
{
    QList<QStringList> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.text(row, column));
        rows.append(cells);
    }
    return rows;
}

const std::vector<CellKind> kAllKinds = {CellKind::Time, CellKind::Text, CellKind::Code, CellKind::Number};

} // namespace

class TestGridRows : public QObject
{
    Q_OBJECT

private slots:
    void cellsOfEveryKind();
    void repeatsAndManyCodes();
    void rowsAcrossBlocksAndBlanks();
    void sortedOrder_data();
    void sortedOrder();
    void modelSortsItsViewOnly();
    void sortWaitsWhileRowsArrive();
    void sortOfOldRowsIsDropped();
};

void TestGridRows::cellsOfEveryKind()
{
    const QList<QStringList> rows = {{"2026-03-14 08:00:05", "你好", "success", "-12"},
                                     {"", "", "", ""},
                                     {"1900-01-01 00:00:00", "x", "0", "9223372036854775807"}};
    const auto block = blockOf(kAllKinds, rows);
    QCOMPARE(block->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            QCOMPARE(block->text(row, column), rows[row][column]);
    }
    QCOMPARE(block->value(0, 0), db::parseCivil(u"2026-03-14 08:00:05"));
    QCOMPARE(block->value(1, 3), std::nullopt);
    QCOMPARE(block->view(0, 1).toString(), QStringLiteral("你好"));
    QCOMPARE(block->codeText(2, block->code(2, 2)).toString(), QStringLiteral("0"));
    block->compact();
    QCOMPARE(block->text(2, 1), QStringLiteral("x"));
}

// Texts met again after others, and more than 256 distinct codes in one block.
void TestGridRows::repeatsAndManyCodes()
{
    GridBlock block({CellKind::Text, CellKind::Code});
    QStringList texts, codes;
    for (int row = 0; row < 2000; ++row) {
        texts.append(QStringLiteral("text %1").arg((row * 7919) % 23));
        codes.append(QStringLiteral("state %1").arg((row * 31) % 300));
        block.setText(0, texts.last());
        block.setCode(1, codes.last());
        block.endRow();
    }
    QCOMPARE(block.codeCount(1), 300);
    for (int row = 0; row < 2000; ++row) {
        QCOMPARE(block.text(row, 0), texts[row]);
        QCOMPARE(block.text(row, 1), codes[row]);
    }
}

void TestGridRows::rowsAcrossBlocksAndBlanks()
{
    GridRows rows({CellKind::Text, CellKind::Number});
    rows.add(blockOf(rows.kinds(), {{"a", "1"}, {"b", "2"}}));
    rows.add(blockOf(rows.kinds(), {}));
    rows.add(blockOf(rows.kinds(), {{"c", "3"}}));
    rows.addBlank(2);
    QCOMPARE(rows.rowCount(), 5);
    QCOMPARE(rows.storedRows(), 3);
    QCOMPARE(rows.blocks().size(), size_t(2));
    const QStringList column0 = {rows.text(0, 0), rows.text(1, 0), rows.text(2, 0), rows.text(3, 0), rows.text(4, 1)};
    QCOMPARE(column0, QStringList({"a", "b", "c", "", ""}));
    QCOMPARE(rows.text(2, 1), QStringLiteral("3"));
    rows.clear();
    QCOMPARE(rows.rowCount(), 0);
}

void TestGridRows::sortedOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<QStringList>>("blocks"); // each block's values of the column, "" empty
    QTest::addColumn<int>("blankRows");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<quint32>>("order");
    const int text = int(CellKind::Text), code = int(CellKind::Code), time = int(CellKind::Time),
              number = int(CellKind::Number);
    QTest::newRow("texts by code unit, ties in arrival order")
        << text << QList<QStringList>{{"b", "a", "B", "b"}, {"a", "中", "ab"}} << 0 << false
        << QList<quint32>{2, 1, 4, 6, 0, 3, 5};
    QTest::newRow("texts descending, ties still in arrival order")
        << text << QList<QStringList>{{"b", "a", "B", "b"}, {"a", "中", "ab"}} << 0 << true
        << QList<quint32>{5, 0, 3, 6, 1, 4, 2};
    QTest::newRow("empty and blank rows first")
        << text << QList<QStringList>{{"x", "", "a"}} << 2 << false << QList<quint32>{1, 3, 4, 2, 0};
    QTest::newRow("numbers by value, not by text")
        << number << QList<QStringList>{{"10", "9", "-3", ""}, {"100"}} << 0 << false << QList<quint32>{3, 2, 1, 0, 4};
    QTest::newRow("times") << time << QList<QStringList>{{"2026-03-14 08:00:00", "2025-12-31 23:59:59"}, {"2026-03-14 07:59:59"}}
                           << 0 << true << QList<quint32>{0, 2, 1};
    QTest::newRow("codes of different blocks compared by text")
        << code << QList<QStringList>{{"success", "fail", "success"}, {"0", "fail", "DELIVRD"}} << 1 << false
        << QList<quint32>{6, 3, 5, 1, 4, 0, 2};
}

void TestGridRows::sortedOrder()
{
    QFETCH(int, kind);
    QFETCH(QList<QStringList>, blocks);
    QFETCH(int, blankRows);
    QFETCH(bool, descending);
    GridRows rows({CellKind(kind)});
    for (const QStringList& values : blocks) {
        QList<QStringList> column;
        for (const QString& value : values)
            column.append({value});
        rows.add(blockOf(rows.kinds(), column));
    }
    rows.addBlank(blankRows);
    const std::vector<quint32> order = tavrino::sortedOrder(rows, 0, descending);
    QTEST(QList<quint32>(order.begin(), order.end()), "order");
}

// The view shows the sorted order once the sort is done; the rows themselves, as readers
// see them, stay in arrival order; a selected row stays selected where it moved; column -1
// brings the arrival order back.
void TestGridRows::modelSortsItsViewOnly()
{
    GridModel model({{"t", CellKind::Text}, {"n", CellKind::Number}});
    model.append(blockOf(model.kinds(), {{"c", "2"}, {"a", "3"}}));
    model.append(blockOf(model.kinds(), {{"b", "1"}}));
    const QList<QStringList> arrived = {{"c", "2"}, {"a", "3"}, {"b", "1"}};
    QItemSelectionModel selection(&model);
    selection.select(model.index(0, 0), QItemSelectionModel::Select);

    QSignalSpy sorted(&model, &GridModel::sortFinished);
    model.sort(1, Qt::DescendingOrder);
    QVERIFY(sorted.wait());
    QCOMPARE(shown(model), QList<QStringList>({{"a", "3"}, {"c", "2"}, {"b", "1"}}));
    QCOMPARE(arrival(model), arrived);
    QCOMPARE(selection.selectedIndexes(), QModelIndexList{model.index(1, 0)});

    model.sort(-1, Qt::AscendingOrder);
    QCOMPARE(shown(model), arrived);
    QCOMPARE(selection.selectedIndexes(), QModelIndexList{model.index(0, 0)});
}

// A sort asked for while rows arrive runs over all of them once they are in.
void TestGridRows::sortWaitsWhileRowsArrive()
{
    GridModel model({{"t", CellKind::Text}});
    model.holdSorting(true);
    model.append(blockOf(model.kinds(), {{"b"}, {"c"}}));
    QSignalSpy sorted(&model, &GridModel::sortFinished);
    model.sort(0, Qt::AscendingOrder);
    QVERIFY(!model.isSorting());
    model.append(blockOf(model.kinds(), {{"a"}}));
    model.appendBlankRows(1);
    QCOMPARE(shown(model), QList<QStringList>({{"b"}, {"c"}, {"a"}, {""}}));
    model.holdSorting(false);
    QVERIFY(sorted.wait());
    QCOMPARE(shown(model), QList<QStringList>({{""}, {"a"}, {"b"}, {"c"}}));
}

// Rows replaced while a sort of the old ones runs: its order is never applied to the new
// rows, which are sorted in turn.
void TestGridRows::sortOfOldRowsIsDropped()
{
    GridModel model({{"t", CellKind::Text}});
    QList<QStringList> many;
    for (int row = 0; row < 20000; ++row)
        many.append({QString::number(20000 - row)});
    model.append(blockOf(model.kinds(), many));
    QSignalSpy sorted(&model, &GridModel::sortFinished);
    model.sort(0, Qt::AscendingOrder);
    model.clear();
    model.append(blockOf(model.kinds(), {{"z"}, {"y"}}));
    QVERIFY(sorted.wait());
    QCOMPARE(shown(model), QList<QStringList>({{"y"}, {"z"}}));
}

QTEST_GUILESS_MAIN(TestGridRows)
#include "tst_gridrows.moc"
