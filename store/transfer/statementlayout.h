#pragma once

#include "importplan.h"
#include "sheet.h"

// Recognises what a sheet is, by its own lines and column names (never by
// the file's name), and turns its rows into an ImportPlan.
//
// An Alipay or WeChat Pay statement is told by a header row that has the
// columns 交易时间, 收/支 and 金额 (金额(元)) among the first 60 rows; which of
// the two it is, by the notes above the header and by the columns that only
// one of them has (交易订单号 / 交易分类 against 交易单号 / 交易类型 / 当前状态).
// Columns are found by name, older names included (交易创建时间, 交易号,
// 商品名称, 金额（元）...), so that older or reordered layouts read as well.
// Any other sheet is a generic CSV: its first row with two or more cells is
// its header, and the columns are guessed from their names.
namespace StatementLayout {

// Recognises the sheet and builds the plan with the default mapping. For a
// generic sheet `remembered` (when given and not empty) replaces the guess.
// Throws TransferError for a sheet without rows, and for one that says it is
// an Alipay or WeChat Pay statement whose columns cannot be found, naming
// the columns that are missing.
ImportPlan recognise(const Sheet &sheet, const ColumnMapping *remembered = nullptr);

// Builds the rows again after the user changed the mapping (generic:
// `plan.columns`; statements: `plan.text`). Ticks are reset to the defaults.
void rebuild(ImportPlan &plan, const Sheet &sheet);

} // namespace StatementLayout
