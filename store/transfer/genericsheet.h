#pragma once

#include "importplan.h"
#include "sheet.h"

// A sheet of no known statement layout: its columns are mapped by
// ColumnMapping (guessed from the header's names, or chosen by the user),
// and every row below the header becomes an entry or a row left out with
// its reason (no date: not an entry; an unreadable amount, date or kind).
namespace GenericSheet {

// The guess for a header: 日期/时间, 金额, 项目/进帐项/消费项, 备注, 收支/类型,
// and the kind rule these imply (a header of the income page's captions
// makes everything income, of the expense page's an expense). Without an
// item column, a lone description (摘要, 说明) is the item.
ColumnMapping guessColumns(const QStringList &header);

// Builds plan.rows from the rows below plan.headerRow by plan.columns; the
// item and remark mapping in plan.text follows plan.columns.
void build(ImportPlan &plan, const Sheet &sheet);

} // namespace GenericSheet
