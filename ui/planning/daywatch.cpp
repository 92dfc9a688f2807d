#include "daywatch.h"

#include <QTimer>

#include <algorithm>

DayWatch::DayWatch(Clock clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_timer(new QTimer(this)), m_day(m_clock().date())
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DayWatch::wake);
    m_timer->start(waitFrom(m_clock()));
}

int DayWatch::waitFrom(const QDateTime &now)
{
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    return int(std::clamp<qint64>(now.msecsTo(midnight) + pastMidnightMs, 1, maxWaitMs));
}

void DayWatch::wake()
{
    const QDateTime now = m_clock();
    const QDate seen = m_day;
    // A clock set back starts the watch over from its day: the periods of
    // the days it goes over again are in the ledger already.
    m_day = now.date();
    m_timer->start(waitFrom(now));
    if (m_day > seen)
        emit dayBegun(m_day);
}
