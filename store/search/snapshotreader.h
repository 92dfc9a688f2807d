#pragma once

#include "searchsnapshot.h"

#include <QString>

#include <limits>
#include <memory>

class LedgerConnection;

// Reads a SearchSnapshot in parts of PartRows entries, one statement each
// ("… where id > :a order by id limit …" on each table in turn), so that a
// window can read a large ledger a part at a time between its other work,
// never holding it longer than a part takes (a few milliseconds). The
// connection is the window's own and is used only inside readSome(). A
// change to the ledger between two parts can make the snapshot mix before
// and after: whoever reads starts again after every change it is told of.
//
// With the accounts (the ledger's "accounts" part available), the first
// readSome() reads the family's accounts, and each part of entries brings
// the rows of entry_account for the ids it covers (by the table's primary
// key, one range per part): only the entries outside the default account
// are read, each once. With the categories (the part "categories"
// available), the first readSome() reads both trees and the filing of the
// item texts (Categories), before the entries.
class SnapshotReader {
public:
    // A part takes a few milliseconds on the file and on a local server
    // (bench_search): well within a frame of the window.
    static constexpr int PartRows = 3000;

    explicit SnapshotReader(LedgerConnection &connection, bool withAccounts = false, bool withCategories = false);

    // Reads the next part. Returns true once both tables are read whole
    // (then take() gives the snapshot). Throws LedgerError as a list's read does.
    bool readSome();
    bool isDone() const { return m_table > 1; }
    // The entries read so far.
    qint64 entriesRead() const { return m_read; }
    std::shared_ptr<const SearchSnapshot> take();

private:
    void readAccounts();
    void readCategories();
    std::vector<SearchSnapshot::EntryAccount> entryAccounts(qint64 after, qint64 last) const;

    LedgerConnection &m_connection;
    bool m_withAccounts;
    bool m_withCategories;
    bool m_ownTablesRead = false;
    SearchSnapshot::Builder m_builder;
    // Below every id (another program may store negative ones).
    static constexpr qint64 FirstKey = std::numeric_limits<qint64>::min();
    int m_table = 0;             // 0 gain, 1 expen, 2 done
    qint64 m_lastKey = FirstKey; // the last id read of the table
    qint64 m_read = 0;
};
