#include "balanceindex.h"

#include <algorithm>

void BalanceIndex::add(qint64 account, const QDate &day, __int128 units)
{
    m_days[account].push_back({day.toJulianDay(), units});
}

void BalanceIndex::finish()
{
    for (auto &days : m_days) {
        std::sort(days.begin(), days.end(), [](const Day &a, const Day &b) { return a.julian < b.julian; });
        // One element per day, each holding the total up to its end.
        std::vector<Day> merged;
        merged.reserve(days.size());
        __int128 running = 0;
        for (const Day &d : days) {
            running += d.total;
            if (!merged.empty() && merged.back().julian == d.julian)
                merged.back().total = running;
            else
                merged.push_back({d.julian, running});
        }
        days = std::move(merged);
    }
}

__int128 BalanceIndex::upTo(qint64 account, const QDate &day) const
{
    const auto found = m_days.constFind(account);
    if (found == m_days.constEnd())
        return 0;
    const std::vector<Day> &days = *found;
    const qint64 julian = day.toJulianDay();
    const auto after =
        std::upper_bound(days.begin(), days.end(), julian, [](qint64 j, const Day &d) { return j < d.julian; });
    return after == days.begin() ? 0 : std::prev(after)->total;
}

QDate BalanceIndex::firstDay(qint64 account) const
{
    const auto found = m_days.constFind(account);
    return found == m_days.constEnd() || found->empty() ? QDate() : QDate::fromJulianDay(found->front().julian);
}
