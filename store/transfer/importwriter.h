#pragma once

#include "importplan.h"

#include <QString>

#include <functional>
#include <map>

class LedgerConnection;

// Checks an ImportPlan against the ledger and writes it.
//
// The order number of every imported statement row is kept in the ledger,
// in a table of the program's own (OrderTable below: source, order_no,
// entry_table, entry_id, imported_at; one row per source and order number),
// so that a later import of the same or an overlapping statement adds only
// what is new. In a file the table is made on the first import, inside its
// transaction; it needs none of the program's functions, so the file stays
// one that the sqlite3 shell can read and write. A shared ledger on a
// server has it from its set-up (store/postgres/schema.sql). gain and expen
// are not changed in their columns. Everything is read and written through
// the ledger's back end (LedgerBackend), the same on the file and a server.
namespace ImportWriter {

inline constexpr char OrderTable[] = "imported_transaction";

// Counts and exact sums, by kind for what is (or was) added and by reason
// for what is left out.
struct Summary {
    struct Line {
        int count = 0;
        __int128 units = 0;
    };
    Line added[2]; // by EntryKind
    std::map<LeftOut, Line> leftOut;
    bool cancelled = false;

    int addedCount() const { return added[0].count + added[1].count; }
    int leftOutCount() const;
    // "已导入 3 笔：收入 1 笔，共 8500.00 元；消费 2 笔，共 34.50 元。" and a
    // second line for what was left out, by reason.
    QString text() const;
};

// The Chinese name of a reason for leaving a row out ("不计收支", "重复"...).
QString leftOutName(LeftOut reason);

// An amount for a report: exact, with at least two decimals ("8500.00", "0.0050").
QString yuan(__int128 units);

// Marks as duplicates, unticked, the rows already in the ledger: statement
// rows whose order number was imported before from the same source and
// whose entry is still in the ledger (an undone import may come in again), and
// rows without an order number whose kind, amount, date, item and remark
// match an entry of the ledger (each entry matches one row only, so two
// equal rows in a file against one in the ledger leave one of them in).
// Throws LedgerError when the ledger cannot be read.
void markDuplicates(LedgerConnection &connection, ImportPlan &plan);

// What write() would add and leave out, by the rows' ticks.
Summary summarize(const ImportPlan &plan);

// Called now and then with the rows done and the rows in all; returning
// false cancels the import.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Writes the ticked rows in one transaction: all of them or none. For a
// file the caller has made the backup before it (ImportBackup); a shared
// ledger is backed up by the server's own tools. The rows go in chunks of
// bound inserts (LedgerBackend::insertRows); a cancel through `progress`,
// asked between chunks and at the end, rolls the transaction back and returns a summary with `cancelled` set. Throws
// LedgerError when a row cannot be written, naming the row (its line in the
// file) and the field; nothing is written then. The import is one step of
// the ledger's history ("导入微信支付账单 4 笔"). After the commit the
// connection announces the rewrite of gain and expen.
Summary write(LedgerConnection &connection, const ImportPlan &plan, const Progress &progress = {});

} // namespace ImportWriter
