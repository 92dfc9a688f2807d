#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Gives chosen number cells of a finished .xlsx file the exact text of
// their value.
//
// libxlsxwriter writes a number with 16 significant digits ("%.16G"), so
// 0.07 goes out as 0.07000000000000001, which a spreadsheet may read as
// another number than 0.07 and shows as such in its formula bar. The
// exporter knows each amount as an exact decimal: after the workbook is
// closed, the value of each listed cell of the first worksheet (a number,
// or the cached result of a formula) is replaced by that decimal, and the
// worksheet is stored in the file again. Cells not listed are left as
// libxlsxwriter wrote them.
namespace WorkbookNumbers {

struct Cell {
    unsigned row = 0;    // from 0, as libxlsxwriter counts
    unsigned column = 0; // from 0
    QByteArray text;     // a plain decimal, "-12.5", "0.0001"
};

// `cells` in the order of the worksheet (by row, then by column). Throws
// TransferError naming `shownPath` when the file cannot be rewritten.
void setTexts(const QString &file, const std::vector<Cell> &cells, const QString &shownPath);

// The shortest decimal text that reads back as `value` ("0.07", "1e+20").
QByteArray shortest(double value);

} // namespace WorkbookNumbers
