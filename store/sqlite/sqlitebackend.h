#pragma once

#include "filehistory.h"
#include "ledgerbackend.h"

#include <sqlite3.h>

class LedgerConnection;

// The ledger in its SQLite file, on the connection's own handle: the
// embedded default. A result's rows go straight from the stepped statement
// into the RowStore (RowStore::appendFrom), the fastest way there is; a
// field's table and column come from sqlite3_column_table_name() and
// sqlite3_column_origin_name(), the key from PRAGMA table_info. A write's
// transaction is BEGIN IMMEDIATE, and the file's undo history is made
// ready in it (FileHistory::prepareWrite), so that its triggers record
// the change. It makes the file's history, which lives as long as it does.
class SqliteBackend : public LedgerBackend {
public:
    explicit SqliteBackend(LedgerConnection &connection) : m_connection(connection), m_history(&connection) {}

    void read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<Field> &fields,
              RowStore &rows) override;
    // A second connection to the same file, read-only, with the ledger's
    // functions; it does not wait for another program's lock.
    std::unique_ptr<Reader> reader() override;
    QByteArray keyColumn(const QByteArray &table) override;
    bool write(const RowWrite &write, RowStore &written) override;
    void insertRows(const RowsInsert &insert, std::vector<qint64> *keys, qsizetype *failedRow) override;
    bool hasTable(const QByteArray &table) override;
    Rows run(const QString &sql, const std::vector<QVariant> &values, qint64 *changed) override;
    bool makesItsOwnTables() const override { return true; }
    // Every trigger and view of the file that is on, or reads, one of the
    // ledger's tables: the program makes none (its history's triggers are
    // TEMP ones, on its own connection). What a view reads is what SQLite's
    // authorizer is asked while the view is compiled.
    std::vector<ForeignObject> foreignObjects() override;
    // SQLite's update hook, which also sees the changes a trigger makes.
    void watchChanges() override;
    std::optional<std::vector<RowChange>> watchedChanges() override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    LedgerHistory &history() override { return m_history; }
    // The same, for the connection, which attaches it to the file it opens.
    FileHistory &fileHistory() { return m_history; }
    // With the file's functions key_sums() and unreadable_amount()
    // (filesums.h), which also count the amounts they cannot read.
    Aggregates::MonthTotals monthTotals(int year) override;
    Aggregates::YearTotals yearTotals() override;
    Aggregates::ItemTotals itemTotals(Aggregates::Kind kind, int year, int month) override;

private:
    static void changed(void *self, int operation, const char *database, const char *table, sqlite3_int64 rowid);
    void stopWatching() noexcept;

    LedgerConnection &m_connection;
    FileHistory m_history;
    std::vector<RowChange> m_changes;
    bool m_watching = false;
};
