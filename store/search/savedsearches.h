#pragma once

#include "searchquery.h"

#include <QString>

#include <vector>

class LedgerConnection;
struct SchemaPart;

// The searches saved under a name, kept in the ledger (its part
// "searches", table saved_search), so that on a shared ledger the whole
// family finds them on every computer, and so that a search that names a
// category or an account of the ledger stays with that ledger. A row
// another program adds needs only its name: a missing condition is none,
// a kind other than 'income' or 'expense' is both.
//
// The caller checks that the part is available (LedgerSchema::available
// with part().name). Every call throws LedgerError.
namespace SavedSearches {

// The part of the ledger that holds the table, version 1.
const SchemaPart &part();

struct Saved {
    QString name;
    SearchForm form;
};

// Every saved search, by name.
std::vector<Saved> list(LedgerConnection &connection);
// Saves a search under a name (without blanks around it), in place of one of
// the same name; one transaction.
void save(LedgerConnection &connection, const QString &name, const SearchForm &form);
// Removes the search of that name (nothing when there is none).
void forget(LedgerConnection &connection, const QString &name);

} // namespace SavedSearches
