#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The amounts of one grid column, one per dataset row, read once from the
// stored values so that sums, sorting and filters never parse a text again.
//
// A ledger's amounts are whole cents well inside ±21 million, so a row keeps
// its amount as cents in four bytes; an amount with finer units or beyond
// that range (rare: a house, a car) is kept exactly beside, by row. A row
// without an amount (NULL, or a text that is not one) has none. A million
// rows take 4 MB where 64-bit units and a flag took 9.
class AmountColumn {
public:
    // `rows` rows without an amount, with room for `room` before a copy.
    void reset(std::size_t rows, std::size_t room);
    std::size_t size() const { return m_cents.size(); }

    bool has(int row) const { return m_cents[std::size_t(row)] != None; }
    // In units of 1/10000; 0 for a row without an amount.
    std::int64_t units(int row) const
    {
        const std::int32_t c = m_cents[std::size_t(row)];
        if (c > Wide)
            return std::int64_t(c) * UnitsPerCent;
        return c == None ? 0 : wide(row);
    }

    void set(int row, std::optional<std::int64_t> units)
    {
        // Most rows: whole cents, over a row that had no wide amount.
        std::int32_t &cell = m_cents[std::size_t(row)];
        if (units && cell != Wide) {
            const std::int64_t cents = *units / UnitsPerCent;
            if (cents * UnitsPerCent == *units && cents > Wide && cents <= INT32_MAX) {
                cell = std::int32_t(cents);
                return;
            }
        }
        setAny(row, units);
    }
    void insert(int row, std::optional<std::int64_t> units);
    void erase(int row);

private:
    static constexpr std::int32_t None = INT32_MIN;
    static constexpr std::int32_t Wide = INT32_MIN + 1;
    static constexpr std::int64_t UnitsPerCent = 100;

    std::int64_t wide(int row) const;
    void setAny(int row, std::optional<std::int64_t> units);
    // The four bytes of `units`, putting it beside when it needs more.
    std::int32_t compact(int row, std::optional<std::int64_t> units);
    void dropWide(int row);

    std::vector<std::int32_t> m_cents;
    std::vector<std::pair<int, std::int64_t>> m_wide; // by row, ascending
};
