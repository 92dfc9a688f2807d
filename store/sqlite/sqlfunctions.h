#pragma once

struct sqlite3;

// What the functions met that they could not read, since the counts were
// last set to zero (the connection does so before each statement): the
// values that sum() left out and the dates for which year() gave NULL
// (see StoredValue). NULLs and blank dates are not counted.
struct ScanCounts {
    long long unreadableAmounts = 0;
    long long unreadableDates = 0;
};

// The SQL functions that the ledger's statements need and SQLite lacks or
// gets wrong, registered on one connection:
//  - year(date), month(date): the calendar year and month (1 to 12) of a
//    date text, "YYYY-MM-DD" or with a time of day "YYYY-MM-DD HH:MM:SS";
//    NULL for NULL and for anything that is not such a date, which year() counts.
//  - sum(amount): the exact sum of the amounts, in units of 1/10000, as its
//    canonical decimal text; NULL when no amount is present. Replaces the
//    built-in sum(), which adds doubles. A value that is not an amount adds
//    nothing and is counted (never an error). Also a window function.
//  - the functions of the file's chart sums (FileSums::registerFunctions).
// `counts`, when given, must outlive the connection. Returns an SQLite
// result code.
int registerLedgerFunctions(sqlite3 *db, ScanCounts *counts = nullptr);
