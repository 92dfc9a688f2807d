#pragma once

#include "importplan.h"

#include <QString>
#include <QStringList>

// The texts an import stores (an entry's item and remark, a statement
// row's order number), whichever reader they came from (CSV in any of its
// encodings, a workbook, a statement layout or a generic sheet).
//
// Control characters (Unicode's class Cc: U+0000 to U+001F and U+007F to
// U+009F) are taken out, all but the tab, the line feed and the carriage
// return, which are white space that a remark may hold. A NUL hides the
// rest of a text from the sqlite3 shell and cannot be sent to a server; the
// others show as nothing, or move a terminal's cursor. Taken out, the row
// keeps what the file meant, and the row says what was done.
//
// A text may have at most MaxLength characters: a longer one is no item,
// remark or order number of a household's entry but a damaged or hostile
// file, and its row is refused (it can never be ticked).
namespace ImportedText {

inline constexpr int MaxLength = 10000;

// The text without its control characters; `removed`, when given, grows by
// the number taken out.
QString withoutControls(const QString &text, int *removed = nullptr);

// A sheet's row with the same done to each of its cells' texts (and the
// blanks around them trimmed), each cell keeping its column and whether it
// was a number. The row itself, shared, when no cell holds a control
// character, which is nearly always.
SheetRow withoutControls(const SheetRow &row, int *removed = nullptr);

// The characters (Unicode code points) of a text.
int characters(const QString &text);

// Settles a row once its item, remark and order number are taken from its
// cleaned cells: a row that could be imported is refused, with its reason,
// when one of the three is longer than MaxLength (the text kept in the row
// is cut short for the preview); otherwise, when row.controlsRemoved is
// not zero, its reason says how many control characters were taken out.
void settle(ImportRow &row);

// What the preview says of a plan's texts: how many rows lost control
// characters, how many were refused as too long. Empty when neither.
QString note(const ImportPlan &plan);

} // namespace ImportedText
