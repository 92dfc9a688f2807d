#pragma once

#include "store/values/rowstore.h"

#include <QString>

// How the grid marks a stored amount or date that the program cannot read
// (see StoredValue): such a value is listed as it stands, in red, with a
// tooltip that says it is left out of the sums; the column's header filter
// offers a choice that lists exactly these rows.
namespace UnreadableCell {

enum class What { None, Amount, Date };

// What is unreadable about `cell` in a column of that sort.
What of(const CellView &cell, bool amountColumn, bool dateColumn);

// The tooltip of a marked cell.
QString note(What what);

// The header filter's choice for the marked rows of a column.
QString filterCaption(What what);

} // namespace UnreadableCell
