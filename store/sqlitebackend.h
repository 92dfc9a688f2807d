#pragma once

#include "ledgerbackend.h"

class LedgerConnection;

// The ledger in its SQLite file, on the connection's own handle: the
// embedded default. A result's rows go straight from the stepped statement
// into the RowStore (RowStore::appendFrom), the fastest way there is; a
// field's table and column come from sqlite3_column_table_name() and
// sqlite3_column_origin_name(), the key from PRAGMA table_info. A write's
// transaction is BEGIN IMMEDIATE, and the file's undo history is made
// ready in it (LedgerHistory::prepareWrite), so that its triggers record
// the change.
class SqliteBackend : public LedgerBackend {
public:
    explicit SqliteBackend(LedgerConnection &connection) : m_connection(connection) {}

    void read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<Field> &fields,
              RowStore &rows) override;
    QByteArray keyColumn(const QByteArray &table) override;
    bool write(const RowWrite &write, RowStore &written) override;
    void insertRows(const RowsInsert &insert, std::vector<qint64> *keys, qsizetype *failedRow) override;
    bool hasTable(const QByteArray &table) override;
    void begin() override;
    void commit() override;
    void rollback() noexcept override;

private:
    LedgerConnection &m_connection;
};
