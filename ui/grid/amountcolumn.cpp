/*
 * Keeps one four-byte cell per row, holding cents or one of the markers None and Wide. A row has
 * an entry in m_wide exactly when its cell is Wide, and the entries stay sorted by row for binary
 * search. Overwriting or erasing therefore drops the old entry first, and inserting or erasing a
 * row renumbers the entries behind it.
 */
#include "amountcolumn.h"

#include <algorithm>

namespace {

bool byRow(const std::pair<int, std::int64_t> &entry, int row) { return entry.first < row; }

} // namespace

void AmountColumn::reset(std::size_t rows, std::size_t room)
{
    // Swapping with an empty vector frees the old block before the new one is reserved; clear()
    // would keep it.
    std::vector<std::int32_t>().swap(m_cents);
    m_cents.reserve(std::max(rows, room));
    m_cents.assign(rows, None);
    m_wide.clear();
}

std::int64_t AmountColumn::wide(int row) const
{
    const auto it = std::lower_bound(m_wide.begin(), m_wide.end(), row, byRow);
    return it != m_wide.end() && it->first == row ? it->second : 0;
}

void AmountColumn::dropWide(int row)
{
    const auto it = std::lower_bound(m_wide.begin(), m_wide.end(), row, byRow);
    if (it != m_wide.end() && it->first == row)
        m_wide.erase(it);
}

std::int32_t AmountColumn::compact(int row, std::optional<std::int64_t> units)
{
    if (!units)
        return None;
    const std::int64_t u = *units;
    // 123400 units become 1234 cents; 123450 leave a remainder of 50 and go to m_wide. Cents equal
    // to a marker fail the comparison and go there too.
    if (u % UnitsPerCent == 0 && u / UnitsPerCent > Wide && u / UnitsPerCent <= INT32_MAX)
        return std::int32_t(u / UnitsPerCent);
    const auto it = std::lower_bound(m_wide.begin(), m_wide.end(), row, byRow);
    m_wide.insert(it, {row, u});
    return Wide;
}

void AmountColumn::setAny(int row, std::optional<std::int64_t> units)
{
    if (m_cents[std::size_t(row)] == Wide)
        dropWide(row);
    m_cents[std::size_t(row)] = compact(row, units);
}

void AmountColumn::insert(int row, std::optional<std::int64_t> units)
{
    // The rows from `row` on move down one, and so do their wide amounts.
    for (auto it = std::lower_bound(m_wide.begin(), m_wide.end(), row, byRow); it != m_wide.end(); ++it)
        ++it->first;
    // compact may add an entry for this row, so the shift above must already have freed its
    // number.
    m_cents.insert(m_cents.begin() + row, None);
    m_cents[std::size_t(row)] = compact(row, units);
}

void AmountColumn::erase(int row)
{
    if (m_cents[std::size_t(row)] == Wide)
        dropWide(row);
    m_cents.erase(m_cents.begin() + row);
    for (auto it = std::lower_bound(m_wide.begin(), m_wide.end(), row, byRow); it != m_wide.end(); ++it)
        --it->first;
}
