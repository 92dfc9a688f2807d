#pragma once

#include <cstdint>
#include <vector>

// A row of the grid with the key it sorts by (an amount's units, or the
// rank of a text or date).
struct KeyedRow {
    std::int64_t key;
    int row;
};

// Puts the rows in order of their keys, ascending or descending, rows of
// equal keys in the order they came. A radix sort, a byte of the key at a
// time: five million amounts sort in a fraction of the time a comparison
// sort takes, since a ledger's keys differ in a few low bytes only and the
// passes over bytes that all rows share are left out.
void sortByKey(std::vector<KeyedRow> &rows, bool descending);
