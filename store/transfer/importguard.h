#pragma once

#include "importplan.h"
#include "store/sqlite/foreignobjects.h"

#include <QByteArray>
#include <QHash>

#include <map>
#include <vector>

class LedgerBackend;

// Makes sure that an import changes no row it did not write. Only a
// trigger or a rule that another tool put on the ledger's tables can make
// it do so (ForeignObject); without one the guard does nothing at all.
//
// Made inside the import's write transaction, before its first write: it
// looks for such triggers and rules, counts the rows of the entries'
// tables (the file) and of the tables of what was imported, and watches the
// row changes (LedgerBackend::watchChanges). The writer tells it each entry
// and each new record it wrote; check(), after the last write and before
// the commit, compares.
class ImportGuard {
public:
    explicit ImportGuard(LedgerBackend &backend, bool file);

    bool active() const { return !m_objects.empty(); }

    // An entry this import wrote, with its key, as written from `row`.
    void wrote(EntryKind kind, qint64 key, const ImportRow &row);
    // Records newly added to `table` (not those that replaced one).
    void recorded(const char *table, qsizetype rows);

    // Throws LedgerError::Kind::Conflict, naming the triggers and rules and
    // what they did, when any row was changed, added or deleted that the
    // import did not write, or a row it wrote does not hold what it wrote;
    // also when the ledger cannot tell its changes. The caller rolls back.
    void check();

private:
    LedgerBackend &m_backend;
    std::vector<ForeignObject> m_objects;          // the triggers and rules only
    std::map<QByteArray, qint64> m_counts;         // rows before the import, by table
    std::map<QByteArray, qint64> m_added;          // rows the import added, by table
    QHash<qint64, const ImportRow *> m_written[2]; // by EntryKind, by key
};
