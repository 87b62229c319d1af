/*
 * Implements the report GUI tests' helpers on top of a TestPlatform. Opening a window goes through
 * the real login and menu. It then empties the server journal and the dialog record, so what a
 * test reads afterwards starts from that point. The grid readers find the window's QTableView
 * named "StringGrid1" and read its display text, header titles or column widths. The other helpers
 * read the journal, files under the application folder's log directory, export jobs and shown
 * messages.
 */
#include "ReportsTestSupport.h"

#include "Program.h"
#include "ReportExport.h"
#include "Unit1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTest>

namespace tavrino::test {

void logInAndOpen(TestPlatform& platform, const QString& user, const QString& menuItem)
{
    Program& program = platform.startProgram();
    typeLogin(program.form2(), user, QStringLiteral("pw"));
    program.form1().findChild<QAction*>(menuItem)->trigger();
    // This runs after the trigger, so statements the window runs while opening never reach
    // statementsStartingWith.
    platform.server().clearJournal();
    platform.dialogs().reset();
}

static QTableView* grid(const QWidget* window)
{
    return window->findChild<QTableView*>(QStringLiteral("StringGrid1"));
}

QList<QStringList> gridRows(const QWidget* window)
{
    const QAbstractItemModel* model = grid(window)->model();
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        rows.append(cells);
    }
    return rows;
}

QStringList gridTitles(const QWidget* window)
{
    const QAbstractItemModel* model = grid(window)->model();
    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles.append(model->headerData(column, Qt::Horizontal).toString());
    return titles;
}

QList<int> gridWidths(const QWidget* window, int columns)
{
    QList<int> widths;
    for (int column = 0; column < columns; ++column)
        widths.append(grid(window)->columnWidth(column));
    return widths;
}

QStringList statementsStartingWith(TestPlatform& platform, const QString& prefix)
{
    QStringList found;
    for (const QString& text : platform.server().journalTexts()) {
        if (text.startsWith(prefix))
            found.append(text);
    }
    return found;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields the text "<missing>" rather than an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString exportPath(TestPlatform& platform, const QString& fileName)
{
    return QDir(platform.applicationDir()).filePath(QStringLiteral("log/") + fileName);
}

bool waitForExports(const QWidget* window)
{
    return QTest::qWaitFor(
        [window] {
            const QList<reports::ExportJob*> jobs = window->findChildren<reports::ExportJob*>();
            // The wait ends once no ExportJob child is running, including when the window has
            // none. qWaitFor keeps the event loop turning and gives up after 60000 ms, returning
            // false.
            return std::none_of(jobs.begin(), jobs.end(), [](const reports::ExportJob* job) { return job->isRunning(); });
        },
        60000);
}

QString lastMessage(TestPlatform& platform)
{
    const QList<ShownMessage>& shown = platform.dialogs().messages();
    return shown.isEmpty() ? QString() : shown.last().text;
}

} // namespace tavrino::test
