#pragma once

struct sqlite3;

// The SQL functions that the ledger's statements need and SQLite lacks or
// gets wrong, registered on one connection:
//  - year(date), month(date): the calendar year and month (1 to 12) of an
//    ISO date text "YYYY-MM-DD" (a time after it is ignored); NULL for NULL
//    and for anything that is not such a date. Deterministic.
//  - sum(amount): the exact sum of the amounts, in units of 1/10000, as its
//    canonical decimal text; NULL when no amount is present. Replaces the
//    built-in sum(), which adds doubles. Also usable as a window function.
// Returns an SQLite result code.
int registerLedgerFunctions(sqlite3 *db);
