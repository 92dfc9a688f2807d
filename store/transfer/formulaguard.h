#pragma once

#include <QString>

// Cells that a spreadsheet would take for a formula, and the apostrophe that
// keeps it from doing so.
//
// A spreadsheet that opens a CSV file, or a workbook's cell once it is
// edited, runs a cell that begins with "=", "+", "-" or "@" as a formula,
// also when a tab or a carriage return comes first (they are dropped
// before). Such a text is written with one leading apostrophe, which a
// spreadsheet shows as text; so is a text that already begins with
// apostrophes followed by such a text, so that taking one apostrophe off
// again always gives back the text that was written.
namespace FormulaGuard {

// Whether the text, after any leading apostrophes, begins with = + - @, a
// tab or a carriage return.
bool needsGuard(const QString &text);

// The text with a leading apostrophe when it needs one, else as it is.
QString guarded(const QString &text);

// The text as it was before guarded(): without the leading apostrophe
// that guarded() adds; any other text as it is.
QString unguarded(const QString &text);

} // namespace FormulaGuard
