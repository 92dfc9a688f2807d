// The file's recycle bin: the entries this program deleted, kept in
// the file's table ledgora_bin until restored, emptied or too old.
#include "filehistory.h"

#include "historyrows.h"
#include "ledgerbackend.h"
#include "ledgerconnection.h"
#include "store/messages/message.h"
#include "storeinternal.h"

#include <sqlite3.h>

using namespace HistoryRows;
using Kind = LedgerError::Kind;

QList<BinEntry> FileHistory::binEntries() const
{
    QList<BinEntry> list;
    if (!db() || !tablesExist())
        return list;
    // Entries past bin_days are dropped at the next write; until then they
    // are no longer shown either.
    const QByteArray sql = "SELECT id, tbl, row, amount, date, item, remark, deleted FROM main.ledgora_bin "
                           "WHERE deleted >= strftime('%Y-%m-%d %H:%M:%f', 'now', '-"
                           + QByteArray::number(m_limits.binDays) + " days') ORDER BY deleted DESC, id DESC";
    Prepared s;
    if (sqlite3_prepare_v2(db(), sql.constData(), -1, &s.st, nullptr) != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        BinEntry e;
        e.id = sqlite3_column_int64(s.st, 0);
        e.table = columnValue(s.st, 1).toString();
        e.row = sqlite3_column_int64(s.st, 2);
        // Columns 3 to 6 are amount, date, item and remark; putBack() binds the four values again
        // in this same order.
        for (int i = 0; i < 4; ++i)
            e.values[std::size_t(i)] = columnValue(s.st, 3 + i);
        e.deleted = fromStored(columnValue(s.st, 7).toString());
        list << e;
    }
    // The loop also ends on an error, so only SQLITE_DONE means that the list is complete.
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    return list;
}

// Picks its entries out of binEntries(), so an id that is unknown or past the age limit is passed
// over silently, and rows come back in that list's order, newest deletion first, not in the order
// of binIds. The result holds the new rowids by table.
QHash<QString, QList<qint64>> FileHistory::putBack(const QList<qint64> &binIds)
{
    QHash<QString, QList<qint64>> restored;
    QList<BinEntry> entries;
    for (const BinEntry &e : binEntries())
        if (binIds.contains(e.id))
            entries << e;
    // Leaves before the transaction starts, so that nothing to restore makes no step in the
    // history.
    if (entries.isEmpty())
        return restored;

    Transaction transaction(this, true);
    prepareWrite();
    m_pendingKind = QStringLiteral("restore");
    labelStep(entries.size() == 1
                  ? LedgerMessages::text(MessageId::StepRestoreEntry, {entryText(entries.first().values)})
                  : LedgerMessages::text(MessageId::StepRestoreEntries, {QString::number(entries.size())}));
    for (const BinEntry &e : entries) {
        const QByteArray table = e.table.toLatin1();
        const TableColumns *t = columnsOf(table);
        // An entry of a table that columnsOf() does not know stays in the bin and is missing from
        // the result.
        if (!t)
            continue;
        // Back at its old rowid when that is free, so that older steps
        // still find it; otherwise as a new row.
        const bool free = !readRow(table, e.row);
        const QByteArray columns = columnList(*t);
        Prepared s;
        const QByteArray sql = "INSERT INTO main." + table + " (rowid, " + columns + ") VALUES (?1, ?2, ?3, ?4, ?5)";
        if (sqlite3_prepare_v2(db(), sql.constData(), -1, &s.st, nullptr) != SQLITE_OK)
            throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
        // When the old rowid is taken, ?1 stays unbound, which SQLite reads as NULL, and it then
        // chooses a rowid itself.
        if (free)
            sqlite3_bind_int64(s.st, 1, e.row);
        // ?1 is the rowid, so values[0] goes to ?2 and values[3] to ?5.
        for (int i = 0; i < 4; ++i)
            bindValue(s.st, i + 2, e.values[std::size_t(i)]);
        int rc = sqlite3_step(s.st);
        if (rc != SQLITE_DONE)
            throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
        // The rowid really used, which differs from e.row when that one was taken.
        restored[e.table].append(sqlite3_last_insert_rowid(db()));
        // The entry leaves the bin in the transaction that brings its row back, so both are
        // committed together.
        Prepared d;
        sqlite3_prepare_v2(db(), "DELETE FROM main.ledgora_bin WHERE id = ?1", -1, &d.st, nullptr);
        sqlite3_bind_int64(d.st, 1, e.id);
        rc = sqlite3_step(d.st);
        if (rc != SQLITE_DONE)
            throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    }
    transaction.commit();
    // Comes after the commit, so that the rows it reports are already in the file.
    announceApplied(restored);
    return restored;
}

// An empty list empties the whole bin, whereas for putBack() it means nothing to do; a caller with
// no selection must not pass it on.
void FileHistory::dropFromBin(const QList<qint64> &binIds)
{
    if (!tablesExist())
        return;
    Transaction transaction(this, false);
    if (binIds.isEmpty()) {
        exec("DELETE FROM main.ledgora_bin");
    } else {
        Prepared d;
        if (sqlite3_prepare_v2(db(), "DELETE FROM main.ledgora_bin WHERE id = ?1", -1, &d.st, nullptr) != SQLITE_OK)
            throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
        for (qint64 id : binIds) {
            // A statement that has been stepped takes new values only after a reset.
            sqlite3_reset(d.st);
            sqlite3_bind_int64(d.st, 1, id);
            // An id that is not in the bin deletes nothing and still ends in SQLITE_DONE, so it is
            // no error.
            const int rc = sqlite3_step(d.st);
            if (rc != SQLITE_DONE)
                throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
        }
    }
    transaction.commit();
}
