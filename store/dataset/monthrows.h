#pragma once

#include "store/values/rowstore.h"

#include <cstdint>
#include <span>
#include <vector>

// The rows of a list of the whole table by the calendar month of their date,
// as year() and month() read it: for each month, the positions of its rows
// in the list, ascending, four bytes a row. A month's entries are then found
// without reading every date again. Made once from rows that do not change
// while it is kept (build()).
class MonthRows {
public:
    bool built() const { return m_built; }
    void clear();
    void build(const RowStore &rows, int dateField);

    // The positions of the rows of that month, ascending; empty for a month
    // or a year no date has (any whole number may be asked for).
    std::span<const std::uint32_t> rowsOf(std::int64_t year, std::int64_t month) const;

private:
    bool m_built = false;
    // By (year - m_firstYear) * 12 + month - 1, as MonthSums counts them.
    std::vector<std::vector<std::uint32_t>> m_months;
    int m_firstYear = 0;
};
