// Work that would freeze a window runs on a thread of its own: the window shows its
// progress in a bar and can ask it to stop; what follows runs on the window's thread once
// the work has returned. Destroying the runner stops the work and waits for it.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QProgressBar;
class QThread;
class QTimer;

namespace tavrino {

// What the work and the window share: how far it is (0 to 1000) and whether to stop.
struct WorkProgress
{
    std::atomic<int> permille{0};
    std::atomic<bool> stop{false};
};

class BackgroundWork : public QObject
{
    Q_OBJECT

public:
    // bar (may be null) shows the progress while the work runs.
    BackgroundWork(QObject* parent, QProgressBar* bar = nullptr);
    ~BackgroundWork() override;

    // Runs work on its thread; done(stopped) follows on this object's thread. stopped is true
    // when a stop was asked before done runs, even if the work got to its end: what the user
    // stopped is never taken up. Ignored while a work runs.
    void start(std::function<void(WorkProgress&)> work, std::function<void(bool stopped)> done);
    void stop();
    bool isRunning() const { return m_thread != nullptr; }

private:
    void finished();

    QProgressBar* m_bar = nullptr;
    QTimer* m_poll = nullptr;
    QThread* m_thread = nullptr;
    std::shared_ptr<WorkProgress> m_progress;
    std::function<void(bool)> m_done;
};

} // namespace tavrino
