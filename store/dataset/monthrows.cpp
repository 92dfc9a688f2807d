/*
 * Groups a list's row positions by calendar month, so one month's rows come back without a scan.
 * build() reads each date once and files the row number under a slot counted from January of the
 * earliest year. rowsOf() computes the same slot and returns a view into it, valid until the next
 * clear() or build().
 */
#include "monthrows.h"

#include "store/values/storedvalue.h"

#include <algorithm>

void MonthRows::clear()
{
    m_built = false;
    m_months.clear();
    m_firstYear = 0;
}

void MonthRows::build(const RowStore &rows, int dateField)
{
    clear();
    m_built = true;
    // Each date read once, into its month counted from year 0; then each
    // month's rows into a vector of its exact size.
    const int n = rows.rowCount();
    std::vector<std::int32_t> months(std::size_t(n), -1);
    std::int32_t earliest = INT32_MAX, latest = -1;
    CellView batch[256];
    for (int first = 0; first < n; first += int(std::size(batch))) {
        const int count = std::min(int(std::size(batch)), n - first);
        rows.cells(first, count, dateField, batch);
        for (int i = 0; i < count; ++i) {
            const StoredValue::Date d = StoredValue::date(batch[i]);
            if (d.month == 0)
                continue;
            // March 2024 becomes 2024 * 12 + 2 = 24290.
            const std::int32_t m = std::int32_t(d.year) * 12 + std::int32_t(d.month - 1);
            months[std::size_t(first + i)] = m;
            earliest = std::min(earliest, m);
            latest = std::max(latest, m);
        }
    }
    // No row had a readable month: built() is true all the same, and rowsOf() answers empty.
    if (latest < 0)
        return;
    // Rounds down to a January: 24290 gives year 2024 and base 24288, so March lands in slot 2.
    m_firstYear = earliest / 12;
    const std::int32_t base = m_firstYear * 12;
    std::vector<std::size_t> counts(std::size_t(latest - base + 1));
    for (std::int32_t m : months)
        if (m >= 0)
            ++counts[std::size_t(m - base)];
    m_months.resize(counts.size());
    for (std::size_t m = 0; m < counts.size(); ++m)
        m_months[m].reserve(counts[m]);
    for (int r = 0; r < n; ++r)
        if (months[std::size_t(r)] >= 0)
            m_months[std::size_t(months[std::size_t(r)] - base)].push_back(std::uint32_t(r));
}

std::span<const std::uint32_t> MonthRows::rowsOf(std::int64_t year, std::int64_t month) const
{
    if (month < 1 || month > 12 || m_months.empty() || year < m_firstYear || year > 9999)
        return {};
    const std::size_t at = std::size_t(year - m_firstYear) * 12 + std::size_t(month - 1);
    if (at >= m_months.size())
        return {};
    return m_months[at];
}
