#pragma once

#include "store/values/rowstore.h"

#include <QVariant>

#include <cstdint>
#include <vector>

// The exact sums of one table's amounts, in all and by the calendar month
// of each entry's date, kept entry by entry as a list of the whole table
// reads, gains and loses its rows, so that a total needs no pass over the
// table. Each figure is what the ledger's sum statements give for the same
// rows (sum(), year() and month() read every value through StoredValue):
//  - total(): `select sum(amount) from T`;
//  - month(y, m): `... where year(date)= y AND month(date)=m`;
//  - year(y): `... where year(date)= y`;
// with the amounts each left out unreadable, and unreadableDates() the
// entries whose date year() cannot read (which it counts over every row of
// the table, whatever the year asked for).
class MonthSums {
public:
    struct Sum {
        __int128 units = 0;       // the amounts present, in units of 1/10000
        long long amounts = 0;    // how many amounts were present (not NULL, readable)
        long long unreadable = 0; // amounts present that are not amounts (left out)
        // The sum statement's result: the canonical decimal text of the
        // units, or NULL when no amount was present.
        QVariant value() const;
    };

    void clear();
    // An entry with these stored values comes into the sums, or leaves them.
    void add(const CellView &amount, const CellView &date) { count(amount, date, 1); }
    void remove(const CellView &amount, const CellView &date) { count(amount, date, -1); }

    const Sum &total() const { return m_total; }
    // A month and a year as the statements compare them: any whole number.
    Sum month(std::int64_t year, std::int64_t month) const;
    Sum year(std::int64_t year) const;
    long long unreadableDates() const { return m_unreadableDates; }

private:
    void count(const CellView &amount, const CellView &date, int sign);

    Sum m_total;
    long long m_unreadableDates = 0;
    // By (year - m_firstYear) * 12 + month - 1, from the earliest year with
    // an entry to the latest: a few hundred months in an everyday ledger,
    // 120,000 at most (the year has four digits), found without a search.
    std::vector<Sum> m_months;
    int m_firstYear = 0;
};
