#include "BackgroundWork.h"

#include <QProgressBar>
#include <QThread>
#include <QTimer>

namespace tavrino {

namespace {

constexpr int kPollMs = 100;

} // namespace

BackgroundWork::BackgroundWork(QObject* parent, QProgressBar* bar) : QObject(parent), m_bar(bar)
{
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (m_bar && m_progress)
            m_bar->setValue(m_progress->permille.load());
    });
}

BackgroundWork::~BackgroundWork()
{
    if (!m_thread)
        return;
    m_progress->stop = true;
    m_thread->wait();
    delete m_thread;
}

void BackgroundWork::start(std::function<void(WorkProgress&)> work, std::function<void(bool)> done)
{
    if (m_thread)
        return;
    m_progress = std::make_shared<WorkProgress>();
    m_done = std::move(done);
    m_thread = QThread::create([work = std::move(work), progress = m_progress] { work(*progress); });
    connect(m_thread, &QThread::finished, this, &BackgroundWork::finished);
    if (m_bar) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(0);
        m_poll->start();
    }
    m_thread->start();
}

void BackgroundWork::stop()
{
    if (m_progress)
        m_progress->stop = true;
}

void BackgroundWork::finished()
{
    m_poll->stop();
    m_thread->deleteLater();
    m_thread = nullptr;
    const bool stopped = m_progress->stop.load();
    if (m_bar && !stopped)
        m_bar->setValue(1000);
    const std::function<void(bool)> done = std::exchange(m_done, nullptr);
    done(stopped);
}

} // namespace tavrino
