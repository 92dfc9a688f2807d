#pragma once

struct sqlite3;

// The SQLite functions behind the file's chart sums (SqliteBackend's
// monthTotals(), yearTotals() and itemTotals(), in filesums.cpp):
// unreadable_amount(x) is 1 when sum() leaves x out as a value that is not
// an amount (StoredValue::Amount::unreadable()), else 0; key_sums(key,
// amount) sums by an integer key in one pass. Registered on a connection;
// returns an SQLite result code.
namespace FileSums {
int registerFunctions(sqlite3 *db);
}
