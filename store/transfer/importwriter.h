#pragma once

#include "importplan.h"

#include <QString>

#include <functional>
#include <map>

class AccountBook;
class LedgerConnection;

// Checks an ImportPlan against the ledger and writes it.
//
// What was imported is kept in the ledger, in two tables of the program's
// own (ImportDuplicates: a row per transaction, and a row per order number
// for older copies of the program), so that a later import of the same or
// an overlapping statement adds only what is new. In a file the tables are
// made on the first import, inside its transaction; they need none of the
// program's functions, so the file stays one that the sqlite3 shell can
// read and write. A shared ledger on a server has them from its set-up
// (store/postgres/schema.sql). gain and expen are not changed in their
// columns. Everything is read and written through the ledger's back end
// (LedgerBackend), the same on the file and a server.
namespace ImportWriter {

// Counts and exact sums, by kind for what is (or was) added and by reason
// for what is left out.
struct Summary {
    struct Line {
        int count = 0;
        __int128 units = 0;
    };
    Line added[2];  // by EntryKind
    Line transfers; // rows written as transfers between the family's accounts
    std::map<LeftOut, Line> leftOut;
    bool cancelled = false;
    // Of the duplicates, those another import wrote after the preview was
    // made, while this one waited for it.
    int meanwhile = 0;
    // The first and the last date of what is (or was) added, so that the
    // user knows which months to look at; null when nothing dated is.
    QDate firstDate, lastDate;

    int addedCount() const { return added[0].count + added[1].count; }
    // Takes a row that is (or was) added into the counts, sums and dates.
    void add(const ImportRow &row);
    int leftOutCount() const;
    // "已导入 3 笔：收入 1 笔，共 8500.00 元；消费 2 笔，共 34.50 元。", a
    // second line for what was left out, by reason, and when anything dated
    // is added, a line with the dates it spans.
    QString text() const;
};

// The Chinese name of a reason for leaving a row out ("不计收支", "重复"...).
QString leftOutName(LeftOut reason);

// An amount for a report: exact, with at least two decimals ("8500.00", "0.0050").
QString yuan(__int128 units);

// Marks as duplicates, unticked, the rows already in the ledger (see
// ImportDuplicates::judge: the same transaction imported before whose entry
// is still in the ledger, so that an undone import may come in again; for
// rows without an order number an entry of the same kind, amount, date,
// item and remark). Throws LedgerError when the ledger cannot be read.
void markDuplicates(LedgerConnection &connection, ImportPlan &plan);

// What write() would add and leave out, by the rows' ticks.
Summary summarize(const ImportPlan &plan);

// Called now and then with the rows done and the rows in all; returning
// false cancels the import.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Writes the ticked rows in one transaction: all of them or none. For a
// file the caller has made the backup before it (ImportBackup); a shared
// ledger is backed up by the server's own tools. Inside the transaction,
// with every other import kept waiting (LedgerBackend::lockForImport), the
// rows are checked for duplicates again: a ticked row that another import
// wrote since the preview is left out and counted (Summary::meanwhile); a
// row the user ticked although it was shown as a duplicate goes in, and its
// transaction stays recorded once. The key of the table of transactions is
// the last guard: a transaction recorded twice refuses the import. When
// another tool's trigger or rule on the ledger's tables changed, added or
// deleted a row the import did not write, or changed one it wrote, the
// import is refused (ImportGuard, LedgerError::Kind::Conflict). The rows
// go in chunks of bound inserts (LedgerBackend::insertRows); a cancel
// through `progress`, asked between chunks and at the end, rolls the
// transaction back and returns a summary with `cancelled` set. Throws
// LedgerError when a row cannot be written, naming the row (its line in the
// file) and the field; nothing is written then. The import is one step of
// the ledger's history ("导入微信支付账单 4 笔"). After the commit (or when
// every row was found written meanwhile) the connection announces the
// rewrite of gain and expen.
//
// With `accounts` (the ledger keeps the family's accounts), each entry goes
// to the account plan.paymentAccounts gives its payment text, and the rows
// ticked as transfers (ImportRow::asTransfer) are written as transfers
// between the accounts of their two ends, with their statement keys, in
// the same transaction and step; a transfer whose ends have no account is
// left out as 不计收支. Without it, such rows are left out as 不计收支.
Summary write(LedgerConnection &connection, const ImportPlan &plan, const Progress &progress = {},
              AccountBook *accounts = nullptr);

} // namespace ImportWriter
