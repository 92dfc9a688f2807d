#pragma once

#include "amountcolumn.h"

#include <QCollator>
#include <QString>

#include <cstdint>
#include <vector>

class Dataset;

// The distinct values of one column over the rows of a dataset: an id per
// dataset row (0 for the blanks: NULL or empty), and per id its rank in
// sort order and its text. Sorting, grouping and the filter lists of the
// grid all work on these ids, so that a million rows compare as integers.
struct ColumnKeys {
    std::vector<int> id;             // per dataset row; -1 for rows not looked at
    std::vector<int> rank;           // per id
    std::vector<QString> text;       // per id, as shown ("" for the blanks)
    std::vector<std::int64_t> units; // per id, for an amount column
    int blankRows = 0;
    int count() const { return int(text.size()); }
};

// Where a column's values come from.
struct ColumnSource {
    const Dataset *dataset = nullptr;
    int rows = 0;      // dataset rows to look at, from 0
    int field = -1;    // the dataset field, -1 when the list lacks it (all blank)
    bool date = false; // ISO dates rank by their text
    // An amount column: its amounts per dataset row, as the grid keeps
    // them; the values rank by amount. Null for other columns.
    const AmountColumn *units = nullptr;
};

// The order of the grid's texts: the collation of the program's language
// (pinyin for Chinese), digits by value, case ignored.
QCollator gridCollator();

// A memo as a cell, a group row or a filter list shows it: on one line,
// each line break a space.
QString oneLine(QString text);

// Reads a column's values into keys. Texts rank by `collator` (ties by
// their code units), dates by their text, amounts by value; the pending
// row of an inserting or editing dataset counts with its pending value.
ColumnKeys makeColumnKeys(const ColumnSource &source, const QCollator &collator);
