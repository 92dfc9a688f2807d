#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>

#include <functional>

class QTimer;

// Tells when a new day has begun on a clock while the program runs: at
// midnight, and after the clock was set forward past one (by hand, or a
// computer waking from sleep). Everything follows the clock it is given:
// the wait is computed from its time, and after each wake-up the next one
// is computed anew, so that a clock set back or forward is followed.
//
// A timer counts elapsed time, not the clock's: it does not notice the
// clock moved, and it stands still while the computer sleeps. So it never
// waits longer than maxWaitMs; each wake-up reads the clock again. A timer
// may wake a little early, in which case it just waits the rest.
class DayWatch : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // The longest single wait, in milliseconds.
    static constexpr int maxWaitMs = 60 * 1000;
    // How long after midnight it wakes, so as to wake after it, not just before.
    static constexpr int pastMidnightMs = 1000;

    // Starts waiting at once; the day now is the clock's.
    explicit DayWatch(Clock clock, QObject *parent = nullptr);

    // The day it saw last.
    QDate day() const { return m_day; }
    // The single-shot timer it waits with (its interval is the wait now).
    QTimer *timer() const { return m_timer; }
    // How long to wait from `now`: until just past the next midnight, at
    // most maxWaitMs.
    static int waitFrom(const QDateTime &now);

signals:
    // The clock is on a later day than it was at the last wake-up.
    void dayBegun(QDate day);

private:
    void wake();

    Clock m_clock;
    QTimer *m_timer;
    QDate m_day;
};
