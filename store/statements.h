#pragma once

#include <QString>

// Every statement the program sends to the ledger, by label. The texts are
// sent to SQLite exactly as they stand here, blanks at the end included;
// parameters are named (:a to :d) and bound by name.
enum class Statement {
    AllIncome,
    AllExpense,
    IncomeOfMonth,
    ExpenseOfMonth,
    IncomeTotal,
    ExpenseTotal,
    IncomeTotalOfMonth,
    ExpenseTotalOfMonth,
    IncomeTotalOfYear,
    ExpenseTotalOfYear,
};

namespace Statements {

// The exact text of a statement.
QString text(Statement statement);

// Its label, as the code and the tests name it ("IncomeOfMonth").
const char *label(Statement statement);

} // namespace Statements
