/*
 * A hash from table, year and month to a sum: an absent key means the total has to be read, while
 * a kept nullopt means it was read and the month had no amount.
 */
#include "monthtotals.h"

std::optional<std::optional<std::int64_t>> MonthTotals::find(const QString &table, int year, int month) const
{
    const auto kept = m_totals.constFind(Key{table, year, month});
    if (kept == m_totals.constEnd())
        return std::nullopt;
    return *kept;
}

void MonthTotals::keep(const QString &table, int year, int month, std::optional<std::int64_t> units)
{
    // Emptying the whole hash bounds it; a dropped total only costs one more reading.
    if (m_totals.size() >= MaxKept)
        m_totals.clear();
    m_totals.insert(Key{table, year, month}, units);
}

void MonthTotals::add(const QString &table, int year, int month, std::int64_t units)
{
    const auto kept = m_totals.find(Key{table, year, month});
    if (kept == m_totals.end())
        return;
    // A month kept without an amount counts as 0: adding 250 to it keeps 250.
    const std::int64_t before = kept->value_or(0);
    std::int64_t after = 0;
    // A total beyond what is kept here is read again (the statements sum
    // in 128 bits).
    if (__builtin_add_overflow(before, units, &after)) {
        m_totals.erase(kept);
        return;
    }
    *kept = after;
}

void MonthTotals::forget(const QString &table)
{
    m_totals.removeIf([&](const auto &kept) { return kept.key().table == table; });
}
