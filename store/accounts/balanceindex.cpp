/*
 * Keeps a signed sum and a count of movements for each account and day, and turns them into
 * running totals when a balance is asked for. setEntry() and setTransfers() take out what they
 * counted earlier and put in the new values, both through count(), which marks the account's
 * running totals stale. upTo() goes through runningOf(), which rebuilds stale totals once and then
 * serves binary searches from them.
 */
#include "balanceindex.h"

#include <algorithm>

void BalanceIndex::count(qint64 account, qint64 julian, __int128 units, int sign)
{
    if (julian == NoDay) {
        m_undated[account] += sign;
        return;
    }
    Days &days = m_days[account];
    auto &sum = days.sums[julian];
    sum.first += sign * units;
    sum.second += sign;
    // The count decides, not the sum: an income of 500 and an expense of 500 on one day add up to
    // 0 but are still two movements, and firstDay() must see that day.
    if (sum.second == 0)
        days.sums.erase(julian);
    days.stale = true;
}

void BalanceIndex::setEntry(Table table, qint64 id, const std::optional<Entry> &now)
{
    std::vector<Kept> &entries = m_entries[table];
    const auto byId = [](const Kept &k, qint64 i) { return k.id < i; };
    // Keys that keep growing are appended without a search.
    auto at = entries.empty() || entries.back().id < id ? entries.end()
                                                        : std::lower_bound(entries.begin(), entries.end(), id, byId);
    if (at != entries.end() && at->id == id) {
        count(at->account, at->julian, at->units, -1);
        if (!now) {
            entries.erase(at);
            return;
        }
    } else {
        if (!now)
            return;
        at = entries.insert(at, Kept{id, 0, NoDay, 0});
    }
    at->account = now->account;
    at->julian = now->day.isValid() ? now->day.toJulianDay() : NoDay;
    at->units = table == Income ? now->units : -now->units;
    count(at->account, at->julian, at->units, 1);
}

void BalanceIndex::setTransfers(const std::vector<Transfer> &transfers)
{
    // Transfers with an invalid day were not kept, so what is taken out here was counted earlier.
    for (const Transfer &t : m_transfers) {
        count(t.from, t.day.toJulianDay(), -__int128(t.units), -1);
        count(t.to, t.day.toJulianDay(), t.units, -1);
    }
    m_transfers.clear();
    for (const Transfer &t : transfers) {
        if (!t.day.isValid())
            continue;
        count(t.from, t.day.toJulianDay(), -__int128(t.units), 1);
        count(t.to, t.day.toJulianDay(), t.units, 1);
        m_transfers.push_back(t);
    }
}

const std::vector<BalanceIndex::Day> &BalanceIndex::runningOf(qint64 account) const
{
    static const std::vector<Day> none;
    const auto found = m_days.constFind(account);
    if (found == m_days.constEnd())
        return none;
    const Days &days = *found;
    if (days.stale) {
        days.running.clear();
        days.running.reserve(days.sums.size());
        __int128 running = 0;
        for (const auto &[julian, sum] : days.sums) {
            running += sum.first;
            days.running.push_back({julian, running});
        }
        days.stale = false;
    }
    return days.running;
}

__int128 BalanceIndex::upTo(qint64 account, const QDate &day) const
{
    const std::vector<Day> &days = runningOf(account);
    const qint64 julian = day.toJulianDay();
    // Finds the first day after the asked one: with movements on days 10 and 20, a query for 15
    // lands on 20 and returns the total of 10.
    const auto after =
        std::upper_bound(days.begin(), days.end(), julian, [](qint64 j, const Day &d) { return j < d.julian; });
    return after == days.begin() ? 0 : std::prev(after)->total;
}

QDate BalanceIndex::firstDay(qint64 account) const
{
    const auto found = m_days.constFind(account);
    return found == m_days.constEnd() || found->sums.empty() ? QDate()
                                                             : QDate::fromJulianDay(found->sums.begin()->first);
}
