// What the send benchmarks share: the offscreen platform unless one is chosen, the local
// platform with u1 logged in, and timing.
#pragma once

#include "SendFixture.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

namespace tavrino::test {

// Call before creating the application.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Starts the server and logs u1 in with the balance; says on out why it cannot.
inline bool startLoggedIn(SendFixture& fixture, qint64 balance, QTextStream& out)
{
    QString error;
    if (fixture.start(&error) && fixture.reset(balance))
        return true;
    out << "no platform: " << error << Qt::endl;
    return false;
}

inline double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace tavrino::test
