#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

class LedgerBackend;

// Sums of one or more months straight from the ledger, found through the
// index on the first seven characters of the date (planningpart.h) rather
// than by reading every entry: a date "2027-01-05", "2027-1-5" or "2027-1"
// starts with one of the keys of its month. Only dates the ledger's month()
// reads count (as on the statistics page); amounts are summed exactly by the
// ledger's sum(). Throw LedgerError.
namespace MonthSums {

// A month as one number: 202701.
inline int monthNumber(int year, int month) { return year * 100 + month; }

// The keys a date of that month starts with.
QStringList keysOf(int year, int month);

// The expense per item and month (monthNumber()) of the months from
// `firstMonth` to `lastMonth` (monthNumber()s), in units of 1/10000.
using ItemMonths = QHash<QString, QMap<int, __int128>>;
ItemMonths expenseByItem(LedgerBackend &backend, int firstMonth, int lastMonth);

// Income and expense of one month, in units of 1/10000.
struct Totals {
    __int128 income = 0;
    __int128 expense = 0;
};
Totals ofMonth(LedgerBackend &backend, int year, int month);

} // namespace MonthSums
