#pragma once

#include <QString>

class QPagedPaintDevice;
class SearchResultsModel;

// The printable list of a search's results: a title with what was looked
// for, the count and the exact sums of income, expense and their
// difference, then every entry found in the order the list shows, as a
// table that runs over as many pages as it needs. Drawn on any paged
// device, as the report is: a QPrinter for the print preview, a QPdfWriter.
namespace SearchPrint {

// Draws the pages; returns how many there are.
int paint(const SearchResultsModel &results, const QString &what, QPagedPaintDevice *device);

} // namespace SearchPrint
