#pragma once

#include "pgconnection.h"
#include "pghistory.h"
#include "store/sqlite/ledgerbackend.h"

#include <QHash>
#include <QPair>

#include <memory>
#include <optional>

class LedgerConnection;

// The ledger on a PostgreSQL server, for the Dataset: the same statements
// as on the file, through PgConnection.
//
// - The statements of the catalogue go as Statements::serverText(): lists
//   in the order of their key, as the file gives them.
// - A field's table and column: the result's PQftable/PQftablecol, named
//   by pg_class and pg_attribute (looked up once per table).
// - The key: the table's primary key when it is one integer column.
// - Values: integers as integers, an exact NUMERIC amount as its canonical
//   decimal text ("8500.0000" -> "8500", what the file holds and its sum()
//   gives), a date and any other text as the text stored.
// - A change or deletion matches the row as read with IS NOT DISTINCT FROM
//   on every column the list holds, so that another program's change in
//   between is refused, never overwritten (under READ COMMITTED a change
//   that waited for the other's commit compares with the committed row).
// - A write is BEGIN, the statement, COMMIT, all on one connection: when
//   the connection is lost before COMMIT was sent nothing was written, and
//   the write fails with Unreachable and a message that says the change was
//   not saved and what was typed is kept. A connection lost while COMMIT
//   itself was under way leaves it unknown whether it was saved; the
//   message says so. A new entry takes its key from the table's sequence
//   before it is written, and the same entry saved again after such a loss
//   carries the same key (ON CONFLICT DO NOTHING): it is in the table once,
//   whether or not the first commit went through.
//
// - The undo history and the recycle bin are the server's own (PgHistory).
//
// Not on the server: the year and month functions'
// counts of unreadable dates (ScanCounts stay zero: the table's check
// keeps an unreadable date out of the ledger).
class PgBackend : public ServerBackend {
public:
    // For `ledger`, which use() hands it to; its history is the ledger's.
    PgBackend(LedgerConnection &ledger, const QString &connectionInfo);
    ~PgBackend() override;

    PgConnection &connection() { return *m_pg; }

    // The key of the advisory lock that every import on a shared ledger
    // holds from before its check for duplicates until its end ("Ledgora"
    // in ASCII). Another program that writes order numbers takes it too.
    static constexpr qint64 ImportLock = 0x4C6564676F7261;

    // Makes `ledger` keep its ledger on the server that `connectionInfo`
    // names (a libpq connection text); its changedElsewhere(),
    // serverLost() and serverReconnected() follow the server. A lost
    // connection is tried again every `retryMs` milliseconds. The ledger
    // is opened by ledger.open().
    static void use(LedgerConnection &ledger, const QString &connectionInfo, int retryMs = 1000);

    void open() override;
    void close() override;
    bool isOpen() const override;
    QString ledgerName() const override;
    LedgerHistory &history() override { return *m_history; }
    // A plain GROUP BY per table (pgsums.cpp).
    Aggregates::MonthTotals monthTotals(int year) override;
    Aggregates::YearTotals yearTotals() override;
    Aggregates::ItemTotals itemTotals(Aggregates::Kind kind, int year, int month) override;

    void read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<Field> &fields,
              RowStore &rows) override;
    QByteArray keyColumn(const QByteArray &table) override;
    bool write(const RowWrite &write, RowStore &written) override;
    void insertRows(const RowsInsert &insert, std::vector<qint64> *keys, qsizetype *failedRow) override;
    bool hasTable(const QByteArray &table) override;
    // Each `?` outside quotes becomes $1, $2, ...; a whole number goes as
    // bigint, a text untyped, so that the server reads it as its column's type.
    Rows run(const QString &sql, const std::vector<QVariant> &values, qint64 *changed) override;
    bool makesItsOwnTables() const override { return false; }
    // A transaction-level advisory lock, ImportLock, on the ledger's
    // database; waited for with lock_timeout set to the busy timeout.
    void lockForImport() override;
    // The triggers (but the four of schema.sql, told by name, table and
    // function), rules and views on the ledger's tables.
    std::vector<ForeignObject> foreignObjects() override;
    // The server's history records every row change of gain and expen in
    // the step of the transaction under way, also those a trigger makes:
    // the changes are that step's.
    void watchChanges() override {}
    std::optional<std::vector<RowChange>> watchedChanges() override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;

private:
    struct Table {
        QByteArray name;
        QHash<int, QByteArray> columns; // by number
    };
    const Table &table(unsigned oid);
    [[noreturn]] void lostWhileWriting(const LedgerError &error) const;
    // Runs a statement of a write; a lost connection says the change was not saved.
    PgResult execWriting(const QByteArray &sql, const std::vector<PgParam> &params = {});

    // A new entry with the key it was given, for the save after a commit
    // that was cut off.
    struct KeyedInsert {
        QByteArray table;
        std::vector<QByteArray> columns;
        std::vector<QVariant> values;
        QByteArray key;
        qint64 id = 0;
        bool sameEntry(const RowWrite &w) const
        {
            return w.table == table && w.columns == columns && w.values == values;
        }
    };
    std::optional<KeyedInsert> m_unsure;  // its commit was cut off
    std::optional<KeyedInsert> m_writing; // in the transaction under way

    LedgerConnection *m_ledger; // its busy timeout and its waitingForLock()
    std::unique_ptr<PgConnection> m_pg;
    std::unique_ptr<PgHistory> m_history;
    QHash<unsigned, Table> m_tables;
    QHash<QByteArray, QByteArray> m_keys;
    QHash<QByteArray, QHash<QByteArray, QByteArray>> m_columnTypes; // by table, then column
    bool m_inTransaction = false;
    quint64 m_session = 0; // the connection the transaction was begun on
};
