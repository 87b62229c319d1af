#include "Listing.h"

#include "DatabaseSession.h"
#include "GridModel.h"
#include "Guard.h"
#include "RowCursor.h"

#include <QEvent>
#include <QProgressBar>
#include <QWidget>

namespace tavrino {

namespace {

// The window takes the rows read so far this often (milliseconds).
constexpr int kTakeInterval = 50;

} // namespace

ListingStatement sessionStatement(const db::DatabaseSession& session, const QString& sql)
{
    return {session.ADOCn1.connectionString(), session.ADOCn1.connectionTimeout(), sql, session.ADODs1.commandTimeout()};
}

void showRowCount(QProgressBar* bar, int rows, bool stopped)
{
    bar->setFormat(stopped ? QStringLiteral("已停止: %v 条") : QStringLiteral("%v"));
    bar->setRange(0, qMax(rows, 1));
    bar->setValue(rows);
}

Listing::Listing(GridModel* model, QWidget* window) : QObject(window), m_model(model)
{
    window->installEventFilter(this);
    m_take.setInterval(kTakeInterval);
    connect(&m_take, &QTimer::timeout, this, &Listing::takeRows);
}

Listing::~Listing()
{
    stop();
    if (m_worker.joinable())
        m_worker.join();
}

void Listing::start(const ListingStatement& statement, std::unique_ptr<RowReader> reader)
{
    Q_ASSERT(!m_running);
    m_running = true;
    m_started = false;
    m_dropped = false;
    m_stopping = false;
    m_error.clear();
    m_kinds = m_model->kinds();
    m_filling = std::make_shared<GridBlock>(m_kinds);
    m_cursor = std::make_unique<db::RowCursor>();
    m_reader = std::move(reader);
    m_worker = std::thread([this, statement] { work(statement, *m_reader); });
}

void Listing::stop()
{
    if (!m_running || m_stopping.exchange(true))
        return;
    m_cursor->cancel();
}

void Listing::drop()
{
    stop();
    m_dropped = m_running;
}

bool Listing::eventFilter(QObject* watched, QEvent* event)
{
    // A window closed by the user (not one minimised) stops its listing.
    if (event->type() == QEvent::Hide && !event->spontaneous())
        stop();
    return QObject::eventFilter(watched, event);
}

// On the worker thread; the start and the end reach the window through queued calls.
void Listing::work(const ListingStatement& statement, RowReader& reader)
{
    QString error;
    int blankRows = 0;
    try {
        m_cursor->open(statement.connectionString, statement.connectTimeout, statement.sql, statement.timeout);
        reader.prepare(*m_cursor);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_dropped)
                    return;
                m_started = true;
                m_model->holdSorting(true);
                m_model->clear();
                m_take.start();
                emit started();
            },
            Qt::QueuedConnection);
        // After a row it cannot read, the grid still has room for every row of the result.
        if (!readRows(reader, error)) {
            while (!m_stopping && m_cursor->fetch())
                ++blankRows;
        }
    } catch (const std::exception& failure) {
        error = tavrino::errorText(failure);
    }
    if (m_stopping)
        m_cursor->cancel(); // a stop may have come before the statement could hear it
    m_cursor->close();
    const Outcome outcome = m_stopping ? Outcome::Stopped : error.isEmpty() ? Outcome::Completed : Outcome::Failed;
    QMetaObject::invokeMethod(
        this, [this, outcome, error, blankRows] { end(outcome, error, blankRows); }, Qt::QueuedConnection);
}

// Reads the rows into blocks the window takes; false when the reader refused a row (whose
// cells written so far stay).
bool Listing::readRows(RowReader& reader, QString& error)
{
    while (!m_stopping && m_cursor->fetch()) {
        std::lock_guard lock(m_rowsMutex);
        try {
            reader.read(*m_cursor, *m_filling);
        } catch (const Error& refused) {
            m_filling->endRow();
            error = refused.text();
            return false;
        }
        m_filling->endRow();
        if (m_filling->isFull()) {
            m_filling->compact();
            m_full.push_back(std::exchange(m_filling, std::make_shared<GridBlock>(m_kinds)));
        }
    }
    return true;
}

// On the window's thread: the rows read so far join the model.
void Listing::takeRows()
{
    std::deque<std::shared_ptr<GridBlock>> taken;
    {
        std::lock_guard lock(m_rowsMutex);
        taken.swap(m_full);
        if (m_filling->rowCount() > 0)
            taken.push_back(std::exchange(m_filling, std::make_shared<GridBlock>(m_kinds)));
    }
    if (m_dropped)
        return;
    for (std::shared_ptr<GridBlock>& block : taken) {
        block->compact();
        m_model->append(block);
        emit arrived(*block);
    }
}

void Listing::end(Outcome outcome, const QString& error, int blankRows)
{
    m_worker.join();
    m_take.stop();
    if (m_started)
        takeRows();
    m_cursor.reset();
    m_reader.reset();
    m_running = false;
    m_error = outcome == Outcome::Failed ? error : QString();
    // Stopped before the statement was accepted: no row of it arrived, none of the last listing stays.
    if (outcome == Outcome::Stopped && !m_started && !m_dropped)
        m_model->clear();
    if (!m_dropped)
        m_model->appendBlankRows(blankRows);
    m_model->holdSorting(false);
    emit finished(outcome);
}

} // namespace tavrino
