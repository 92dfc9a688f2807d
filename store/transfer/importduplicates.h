#pragma once

#include "importplan.h"

#include <QString>

#include <vector>

class LedgerBackend;

// What a ledger already holds of a statement's rows, read at once and
// judged row by row (ImportWriter asks it for the preview and again inside
// the import's own write transaction).
//
// Two tables of the program's own keep what was imported:
// - RowTable, one row per imported transaction: source, order_no, occurred,
//   amount, kind, entry_table, entry_id, imported_at; its key is the
//   transaction (source, order_no, occurred, amount, kind), so that rows
//   that only share an order number are told apart, and no transaction is
//   recorded twice.
// - OrderTable, one row per source and order number (source, order_no,
//   entry_table, entry_id, imported_at), as imports kept them before
//   RowTable existed. It is still written, once per order number, so that
//   an older copy of the program on the same ledger keeps seeing what was
//   imported; its rows that no RowTable row accounts for were written by
//   such a copy, which kept one transaction per order number.
// Both need none of the program's functions: the sqlite3 shell reads and
// writes them.
namespace ImportDuplicates {

inline constexpr char RowTable[] = "imported_row";
inline constexpr char OrderTable[] = "imported_transaction";

// A record of an imported row in the ledger: none, one whose entry is
// still there, or one whose entry is gone (deleted, or its import undone:
// the row may come in again, and its record then points at the new entry).
enum class Record { None, Live, Gone };

struct Verdict {
    bool duplicate = false;
    QString reason;              // for a duplicate, what the preview shows
    Record row = Record::None;   // the transaction's record in RowTable
    Record order = Record::None; // its order number's record in OrderTable
};

// Reads the ledger and judges each row of `plan`, in order; a row that
// cannot be ticked is no duplicate. A row with an order number is a
// duplicate when its transaction has a live record; or, for the order
// numbers an older copy kept, when it is the transaction that record's
// entry holds (same kind, amount and date), else the first row of the
// order number that would be imported and matches that entry's amount or
// date (the entry was edited since, or sent to the other kind). Each such
// older record answers for one row. A row without an order number is a duplicate when the ledger
// holds an entry of the same kind, amount, date, item and remark, each
// entry answering for one row. Throws LedgerError when the ledger cannot
// be read.
std::vector<Verdict> judge(LedgerBackend &backend, const ImportPlan &plan);

} // namespace ImportDuplicates
