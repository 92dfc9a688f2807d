#pragma once

#include <QString>

#include <optional>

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

// The text a PostgreSQL server is sent for the same statement, made from
// the one catalogue: the same text, but a list is ordered by its key
// (" order by id" after it, one blank between). The file gives a table's rows in
// the order of their key by itself; a server gives them in the order it
// keeps them, which every change alters, so that a changed entry would jump
// to the end of its list at the next reading.
QString serverText(Statement statement);
// The statement whose text (text()) this is, for a back end that sends
// another; nothing for any other text.
std::optional<Statement> fromText(const QString &text);

// Its label, as the code and the tests name it ("IncomeOfMonth").
const char *label(Statement statement);

} // namespace Statements
