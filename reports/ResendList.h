// The numbers to send to again after a send-log listing: the distinct numbers of the rows
// whose state is anything but success (failed, undetermined or any other state text), in
// the order first listed, and the text when all those rows carry the same one. Rows
// without a number are left out.
#pragma once

#include "GridRows.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <thread>

namespace tavrino::reports {

struct ResendList
{
    QStringList numbers;
    QString lines; // the numbers, one a line (joined where they are taken, not by the window)
    std::optional<QString> sharedText; // none when the rows carry different texts or there are none
};

// What the user is told when the numbers are put in the batch window.
QString resendNotice(const ResendList& list);

// Where a send-log grid holds what the list is taken from; the state column holds codes.
struct ResendColumns
{
    int message = 0;
    int mobile = 0;
    int state = 0;
};

// The list from the rows of a send-log grid, in arrival order.
ResendList collectResend(const GridRows& rows, const ResendColumns& columns);

// Takes the list on a worker thread, so that a listing of a million rows does not hold up
// the window; finished() comes on the window's thread.
class ResendJob : public QObject
{
    Q_OBJECT

public:
    explicit ResendJob(QObject* parent = nullptr);
    ~ResendJob() override; // waits for the worker

    // The rows are shared with the grid, not copied; they stay valid whatever the grid does.
    void start(const GridRows& rows, const ResendColumns& columns);
    bool isRunning() const { return m_worker.joinable(); }
    // After finished().
    const ResendList& result() const { return m_result; }

signals:
    void finished();

private:
    void end();

    ResendList m_result;
    std::thread m_worker;
};

} // namespace tavrino::reports
