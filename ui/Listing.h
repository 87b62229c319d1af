// Lists a statement's rows into a grid model while they arrive. The statement runs on a
// connection of its own (the shared session's settings; the shared session stays free)
// on a worker thread, which turns each row into compact cells once (RowReader). The
// window's thread takes the rows read so far every few tens of milliseconds, whether or
// not more follow, so the first rows show at once and the window keeps painting. stop()
// cancels the statement and keeps the rows that arrived; hiding the window stops too.
#pragma once

#include "GridRows.h"

#include "DbError.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class QProgressBar;
class QWidget;

namespace tavrino {

namespace db {
class DatabaseSession;
class RowCursor;
} // namespace db

class GridModel;

// Turns the rows of one result into grid rows, on the worker thread.
class RowReader
{
public:
    virtual ~RowReader() = default;
    // Once per result: the columns it reads, resolved to indexes.
    virtual void prepare(db::RowCursor& cursor) = 0;
    // Once per row: writes the row's cells. An Error stops the listing there; the cells
    // written so far stay, and the grid keeps room for the rows of the whole result.
    virtual void read(const db::RowCursor& cursor, GridBlock& block) = 0;
};

// What a listing runs: the statement and the connection settings it runs under.
struct ListingStatement
{
    QString connectionString;
    int connectTimeout = 30;
    QString sql;
    int timeout = 180;
};

// The statement under the settings of the session's connection and its first data set.
ListingStatement sessionStatement(const db::DatabaseSession& session, const QString& sql);

// A progress bar showing a count of rows (while they arrive there is no maximum to run
// against, so the bar holds what arrived and says how many), or that a stop left them.
void showRowCount(QProgressBar* bar, int rows, bool stopped = false);

class Listing : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Completed, Stopped, Failed };

    // Fills `model`; stops when `window` is closed.
    Listing(GridModel* model, QWidget* window);
    ~Listing() override; // stops and waits for the worker

    void start(const ListingStatement& statement, std::unique_ptr<RowReader> reader);
    void stop();
    // Stops and gives the model no more rows (the window was reset while the listing ended).
    void drop();
    bool isRunning() const { return m_running; }
    QString errorText() const { return m_error; }

signals:
    void started();                       // the statement was accepted; the model was emptied
    void arrived(const GridBlock& block); // the model holds the block's rows
    void finished(Outcome outcome);       // the model holds every row that arrived

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void work(const ListingStatement& statement, RowReader& reader);
    bool readRows(RowReader& reader, QString& error);
    void takeRows();
    void end(Outcome outcome, const QString& error, int blankRows);

    GridModel* m_model;
    std::unique_ptr<db::RowCursor> m_cursor;
    std::unique_ptr<RowReader> m_reader;
    std::atomic<bool> m_stopping{false};
    std::vector<CellKind> m_kinds;
    std::mutex m_rowsMutex; // guards the two below between the worker and the window's thread
    std::shared_ptr<GridBlock> m_filling;       // the rows being read
    std::deque<std::shared_ptr<GridBlock>> m_full; // blocks read whole, not yet taken
    QTimer m_take;
    bool m_running = false;
    bool m_started = false;
    bool m_dropped = false;
    QString m_error;
    std::thread m_worker;
};

} // namespace tavrino
