// What the benchmarks share: their rows of the table scripts/bench.sh prints (each row a
// figure beside a floor measured in the same run, the ratio, the goal and whether it is
// met), peak memory, the longest stall of the event loop, and order statistics.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tavrino::bench {

// "TABLE|job|figure|floor|ratio|goal|met": scripts/bench.sh gathers these lines.
inline void tableRow(const QString& job, const QString& figure, const QString& floor, const QString& ratio,
                     const QString& goal, bool met)
{
    std::printf("TABLE|%s|%s|%s|%s|%s|%s\n", qPrintable(job), qPrintable(figure), qPrintable(floor), qPrintable(ratio),
                qPrintable(goal), met ? "met" : "NOT met");
    std::fflush(stdout);
}

inline QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// A figure against its floor: the goal is a ratio no greater than goalRatio.
inline void ratioRow(const QString& job, double figure, double floor, const QString& unit, int decimals,
                     double goalRatio)
{
    const double ratio = figure / floor;
    tableRow(job, number(figure, decimals) + u' ' + unit, number(floor, decimals) + u' ' + unit,
             number(ratio, 2) + QStringLiteral("x"), QStringLiteral("<= %1x").arg(goalRatio), ratio <= goalRatio);
}

// A figure against a limit of its own; beside it, when one is given, the floor measured in
// the same run and the ratio to it (shown, not judged).
inline void limitRow(const QString& job, double figure, const QString& unit, int decimals, double limit,
                     double floor = -1, const QString& floorName = QString())
{
    const bool hasFloor = floor > 0;
    const QString floorText = hasFloor ? number(floor, decimals) + u' ' + unit
                                             + (floorName.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(floorName))
                                       : QStringLiteral("-");
    tableRow(job, number(figure, decimals) + u' ' + unit, floorText,
             hasFloor ? number(figure / floor, 2) + QStringLiteral("x") : QStringLiteral("-"),
             QStringLiteral("<= %1 %2").arg(limit).arg(unit), figure <= limit);
}

// A check that is not a time: what was found, what the floor side says, whether they agree.
inline void checkRow(const QString& job, const QString& found, const QString& floorText, const QString& goal, bool met)
{
    tableRow(job, found, floorText, QStringLiteral("-"), goal, met);
}

inline double best(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The peak resident memory (VmHWM) of a process, this one by default, in MB; -1 when unknown.
inline double peakMegabytes(qint64 pid = 0)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = size_t(std::min<double>(double(values.size() - 1), fraction * double(values.size() - 1) + 0.5));
    return values[at];
}

// The longest gap between two ticks of a timer that asks to run every few milliseconds:
// how long the event loop of this thread was kept from its events.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTick);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    // Ends the measure, the gap still open included; the longest gap in milliseconds.
    double stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
        return m_longest;
    }

private:
    static constexpr int kTick = 5;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

} // namespace tavrino::bench
