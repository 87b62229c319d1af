// A clock the test sets.
#pragma once

#include "Clock.h"

namespace tavrino::test {

// Returns whatever time was last set and never moves on its own, so a test advances time only
// through setNow.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0))) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime& now) { m_now = now; }

private:
    QDateTime m_now;
};

} // namespace tavrino::test
