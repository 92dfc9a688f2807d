#pragma once

#include "jetledger.h"

#include <vector>

class LedgerConnection;

// Adding the entries of an old Jet ledger to the open ledger.
namespace JetImport {

// For each entry of each table, whether the open ledger already holds an
// entry with the same amount (compared exactly, as an amount), date, item
// and remark. Entries are matched one to one: a file with two equal
// entries against a ledger with one has one duplicate.
struct Duplicates {
    std::vector<bool> tables[2];
    qint64 count() const;
};
// `progress` counts the ledger's entries read; false from it stops with Cancelled.
Duplicates findDuplicates(LedgerConnection *connection, const JetLedger &ledger, const JetProgress &progress = {});

// Adds the chosen entries (chosen[t][i] for entry i of table t) in one
// transaction, in the old file's order. Throws LedgerError; on any failure
// or on Cancelled nothing is added. The import is one step of the ledger's
// history ("导入旧账本 12 条记录"). Announces the rewrite of the tables it
// added to on the connection after the commit. Returns the number of entries added per table.
struct Added {
    qint64 tables[2] = {0, 0};
};
Added addEntries(LedgerConnection *connection, const JetLedger &ledger, const std::vector<bool> (&chosen)[2],
                 const JetProgress &progress = {});

} // namespace JetImport
