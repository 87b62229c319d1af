// What users of a desktop program expect of every window: captions that fit their boxes
// under the program font, the wait cursor while the program works on the server (and the
// normal cursor while a box waits for an answer), Ctrl+C in every grid.
#include "TestPlatform.h"

#include "Dialogs.h"
#include "GridCopy.h"
#include "GridModel.h"
#include "Guard.h"
#include "Program.h"
#include "Unit1.h"
#include "WaitCursor.h"
#include "WindowFont.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <stdexcept>

using namespace tavrino;

namespace {

// Every top-level window of the program: the seventeen made at start and the settings
// window, made at its first opening.
QList<QWidget*> everyWindow(Program& program)
{
    program.form1().findChild<QAction*>("NSettings")->trigger();
    QList<QWidget*> windows = program.windows();
    for (QWidget* child : program.form1().findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && !windows.contains(child))
            windows << child;
    }
    return windows;
}

QString place(const QWidget* widget)
{
    return widget->window()->objectName() + "/" + widget->objectName() + " \"" + widget->property("text").toString()
        + "\"";
}

// The width the text of a button or group box takes, without its accelerator mark.
int textWidth(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// What does not fit: a label whose size hint exceeds its box, a radio button or check box
// whose text and mark exceed it, a button or group box whose caption is wider than it.
QStringList cutCaptions(QWidget* window)
{
    QStringList cut;
    const auto check = [&cut](QWidget* widget, QSize needed) {
        if (needed.width() > widget->width() || needed.height() > widget->height())
            cut << QStringLiteral("%1 needs %2x%3 in %4x%5")
                       .arg(place(widget))
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(widget->width())
                       .arg(widget->height());
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        widget->ensurePolished();
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            check(label, label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint());
        } else if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget)) {
            check(widget, widget->sizeHint());
        } else if (auto* button = qobject_cast<QPushButton*>(widget); button && !button->text().isEmpty()) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            check(button, QSize(textWidth(button, button->text()) + 2 * margin, button->fontMetrics().height()));
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            check(box, QSize(textWidth(box, box->title()) + 16, box->fontMetrics().height()));
        }
    }
    return cut;
}

} // namespace

class TestManners : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyCaptionFits();

    void waitCursorWhileAHandlerWorksOnTheServer_data();
    void waitCursorWhileAHandlerWorksOnTheServer();
    void boxesAndFileDialogsGetTheNormalCursor();

    void selectedCellsText_data();
    void selectedCellsText();
    void everyGridCopiesItsSelection();
    void copyFromAWindowsGrid();

private:
    test::TestPlatform m_platform;
};

void TestManners::initTestCase()
{
    QString error;
    QVERIFY2(m_platform.start(&error), qPrintable(error));
    QVERIFY(m_platform.exec({"delete from T_User_new", "delete from T_User",
                             "insert into T_User(username, userpsw, is_admin, w_time) values ('boss', 'bb', 1, '2010-05-01')"}));
    useWindowFont();
    const QString family = QFontInfo(QApplication::font()).family();
    // Under a Chinese Windows a font reports its Chinese family name.
    const QStringList cjkFamilies{"SimSun", "宋体", "WenQuanYi Micro Hei", "文泉驿微米黑", "Noto Sans CJK SC"};
    QVERIFY2(cjkFamilies.contains(family),
             qPrintable("the program font resolves to " + family + ", not a CJK font (fonts-wqy-microhei)"));
}

void TestManners::cleanup()
{
    m_platform.cleanup();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestManners::everyCaptionFits()
{
    Program& program = m_platform.startProgram();
    QStringList cut;
    for (QWidget* window : everyWindow(program))
        cut << cutCaptions(window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

void TestManners::waitCursorWhileAHandlerWorksOnTheServer_data()
{
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<bool>("fails");

    QTest::newRow("server handler") << true << false;
    QTest::newRow("server handler that fails") << true << true;
    QTest::newRow("handler without the server") << false << false;
}

void TestManners::waitCursorWhileAHandlerWorksOnTheServer()
{
    QFETCH(bool, withSession);
    QFETCH(bool, fails);

    Program& program = m_platform.startProgram();
    bool waiting = false;
    guarded(nullptr, withSession ? &program.session() : nullptr, [&] {
        waiting = WaitCursor::showing();
        if (fails)
            throw std::runtime_error("lost");
    });
    QCOMPARE(waiting, withSession);
    QVERIFY(!QGuiApplication::overrideCursor()); // gone however the handler ended
    QCOMPARE(m_platform.dialogs().messages().size(), fails ? 1 : 0);
    if (fails)
        QVERIFY(!m_platform.dialogs().messages().first().waitCursor);
}

void TestManners::boxesAndFileDialogsGetTheNormalCursor()
{
    const WaitCursor wait;
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Dialogs::prompt(nullptr, "asked while working", Dialogs::Question);
    QVERIFY(!m_platform.dialogs().messages().first().waitCursor);
    QVERIFY(WaitCursor::showing()); // back once answered
    {
        const NormalCursor normal;
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    }
    QVERIFY(WaitCursor::showing());
}

void TestManners::selectedCellsText_data()
{
    QTest::addColumn<QList<QRect>>("ranges"); // selected rectangles of cells (x: column, y: row)
    QTest::addColumn<QString>("text");

    QTest::newRow("one cell") << QList<QRect>{{1, 0, 1, 1}} << "b0\r\n";
    QTest::newRow("a block") << QList<QRect>{{0, 1, 2, 2}} << "a1\tb1\r\na2\tb2\r\n";
    QTest::newRow("a row") << QList<QRect>{{0, 2, 3, 1}} << "a2\tb2\tc2\r\n";
    QTest::newRow("a column") << QList<QRect>{{2, 0, 1, 3}} << "c0\r\nc1\r\nc2\r\n";
    QTest::newRow("two cells apart keep their places") << QList<QRect>{{0, 0, 1, 1}, {2, 2, 1, 1}}
                                                       << "a0\t\r\n\tc2\r\n";
    QTest::newRow("rows in the model's order") << QList<QRect>{{0, 2, 1, 1}, {0, 0, 1, 1}} << "a0\r\na2\r\n";
    QTest::newRow("nothing") << QList<QRect>{} << "";
    QTest::newRow("tab, line break and quote quoted") << QList<QRect>{{0, 3, 3, 1}}
                                                      << "\"x\ty\"\t\"two\r\nlines\"\t\"\"\"quoted\"\"\"\r\n";
}

void TestManners::selectedCellsText()
{
    QFETCH(QList<QRect>, ranges);
    QFETCH(QString, text);

    QStandardItemModel model(4, 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            model.setItem(row, column, new QStandardItem(QString(QChar('a' + column)) + QString::number(row)));
    }
    model.setItem(3, 0, new QStandardItem("x\ty"));
    model.setItem(3, 1, new QStandardItem("two\r\nlines"));
    model.setItem(3, 2, new QStandardItem("\"quoted\""));
    QItemSelection selection;
    for (const QRect& range : ranges)
        selection.select(model.index(range.top(), range.left()), model.index(range.bottom(), range.right()));
    QCOMPARE(tavrino::selectedCellsText(model, selection), text);
}

// The copy key on an empty grid copies its empty selection; a grid left with Qt's own copy
// (the current cell only, none here) would leave the clipboard as it was.
void TestManners::everyGridCopiesItsSelection()
{
    Program& program = m_platform.startProgram();
    QStringList without;
    int grids = 0;
    for (QWidget* window : everyWindow(program)) {
        for (QAbstractItemView* grid : window->findChildren<QAbstractItemView*>()) {
            if (!qobject_cast<QTableView*>(grid))
                continue; // the drop-down lists of combo boxes
            ++grids;
            QGuiApplication::clipboard()->setText("before");
            QTest::keySequence(grid, QKeySequence::Copy);
            if (QGuiApplication::clipboard()->text() != QString())
                without << place(grid);
        }
    }
    QVERIFY(grids >= 6);
    QVERIFY2(without.isEmpty(), qPrintable(without.join('\n')));
}

void TestManners::copyFromAWindowsGrid()
{
    Program& program = m_platform.startProgram();
    auto* grid = program.form1().findChild<QWidget*>("FrmAddAmountLog")->findChild<QTableView*>("StringGrid1");
    QVERIFY(grid);
    auto* model = qobject_cast<GridModel*>(grid->model());
    QVERIFY(model);
    for (int row = 0; row < 3; ++row)
        model->appendRow({QStringLiteral("%1-0").arg(row), QStringLiteral("%1-1").arg(row)});
    grid->selectionModel()->select(QItemSelection(model->index(1, 0), model->index(2, 1)), QItemSelectionModel::Select);
    QTest::keySequence(grid, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1-0\t1-1\r\n2-0\t2-1\r\n"));
}

QTEST_MAIN(TestManners)
#include "tst_manners.moc"
