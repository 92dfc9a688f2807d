#pragma once

#include "sheet.h"
#include "statementvalues.h"

// Small readings of a sheet's cells that the layouts share.
namespace SheetCells {

// A caption as compared with known names: narrowed, trimmed, blanks removed
// ("金额（元）" -> "金额(元)").
inline QString normalName(const QString &cell)
{
    QString n = StatementValues::narrow(cell).trimmed();
    n.remove(QLatin1Char(' '));
    return n;
}

// A sheet keeps no blank cells, so a row holds as many filled cells as it holds cells.
inline bool isBlankRow(const SheetRow &row) { return row.count() == 0; }

inline int filledCells(const SheetRow &row) { return row.count(); }

// A cell without the blanks and tabs around it; empty when there is no such cell.
inline QString cell(const SheetRow &row, int column) { return cellAt(row, column).trimmed(); }

// The date in the cell at (row, column) of the sheet: a day number only
// when the cell is a workbook's number.
inline std::optional<QDate> dateAt(const Sheet &sheet, std::size_t row, int column)
{
    using StatementValues::CellKind;
    const SheetRow cells = sheet[row];
    return StatementValues::date(cell(cells, column), cells.isNumber(column) ? CellKind::Number : CellKind::Text);
}

} // namespace SheetCells
