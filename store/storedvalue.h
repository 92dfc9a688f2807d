#pragma once

#include "rowstore.h"

#include <cstdint>
#include <optional>

// How the program reads an amount or a date as another program may have
// stored it. One reading for the sums of the statements (sum(), year(),
// month()) and for the grid, so that what the grid marks as unreadable is
// exactly what the sums leave out.
namespace StoredValue {

// An amount as stored: absent (NULL), an amount in units of 1/10000, or a
// value that is not an amount the program can hold. Unreadable are: a text
// that is not one decimal number ("abc", "1,234.50", ""), a number beyond
// ±922337203685477.5807 (text "1000000000000000", an INTEGER of a NUMERIC
// column, a REAL 1E300), and any blob. A text with more than four decimals
// or in exponent form is rounded to the unit.
struct Amount {
    bool null = false;
    std::optional<std::int64_t> units; // empty when null or unreadable

    bool unreadable() const { return !null && !units; }
};
Amount amount(const CellView &value);

// The calendar year and month of a stored date: a text beginning with four
// digits, '-', a month of one or two digits (1 to 12), and then nothing or
// '-' and the rest ("2024-03-05", "2024-3-5", "2024-03-05 10:30:00").
struct Date {
    bool null = false; // NULL, or a text of blanks only: no date at all
    int year = 0;
    int month = 0;     // 0 when unreadable

    bool unreadable() const { return !null && month == 0; }
};
Date date(const CellView &value);

} // namespace StoredValue
