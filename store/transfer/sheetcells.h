#pragma once

#include "sheet.h"
#include "statementvalues.h"

#include <algorithm>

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

inline bool isBlankRow(const QStringList &row)
{
    return std::all_of(row.begin(), row.end(), [](const QString &s) { return s.trimmed().isEmpty(); });
}

inline int filledCells(const QStringList &row)
{
    return int(std::count_if(row.begin(), row.end(), [](const QString &s) { return !s.trimmed().isEmpty(); }));
}

// A cell without the blanks and tabs around it; empty when there is no such cell.
inline QString cell(const QStringList &row, int column) { return cellAt(row, column).trimmed(); }

// The date in the cell at (row, column) of the sheet: a day number only
// when the cell is a workbook's number.
inline std::optional<QDate> dateAt(const Sheet &sheet, std::size_t row, int column)
{
    using StatementValues::CellKind;
    return StatementValues::date(cell(sheet.at(row), column), sheet.isNumber(row, column) ? CellKind::Number : CellKind::Text);
}

} // namespace SheetCells
