// The source of the current date and time, so that tests can set it.
#pragma once

#include <QDateTime>

namespace tavrino {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time
};

// The computer's clock.
class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace tavrino
