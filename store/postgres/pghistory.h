#pragma once

#include "store/sqlite/ledgerhistory.h"

class PgConnection;

// The undo history and the recycle bin of a ledger on a PostgreSQL server,
// kept by the server itself in ledgora_history and ledgora_bin (recorded by
// the row triggers of store/postgres/schema.sql for every program that
// writes, one step per transaction). Undo and redo run the server's
// ledgora_take_step(), which changes a row only when it still holds what
// the step left, inside one transaction of their own; anything else rolls
// the whole transaction back. A step set aside has a row of seq -1 there
// (why in label, when in made), as on the file. Values travel as bound
// parameters only. The server's back end (PgBackend) makes it.
class PgHistory final : public LedgerHistory {
public:
    PgHistory(LedgerConnection *connection, PgConnection &pg) : LedgerHistory(connection), m_pg(pg) {}

    // The server records every change itself, for every program that writes.
    bool isRecording() const override { return true; }
    void prepareWrite() override {}
    void labelStep(const QString &label) override;
    // The server's own limits are read by its functions; these are the defaults.
    HistoryLimits limits() const override { return {}; }
    std::optional<HistoryStep> nextUndo() const override;
    std::optional<HistoryStep> nextRedo() const override;
    QList<HistoryStep> steps() const override;
    QList<BinEntry> binEntries() const override;

protected:
    int move(bool undoing, std::optional<qint64> until, const Progress &progress,
             QHash<QString, QList<qint64>> &touched) override;
    void putAside(qint64 stepId, const QString &reason) override;
    QHash<QString, QList<qint64>> putBack(const QList<qint64> &binIds) override;
    void dropFromBin(const QList<qint64> &binIds) override;
    // By the server's ledgora_record_row(); ledgora_take_step() takes such
    // rows back and does them again.
    void appendRowChange(const QString &table, const QByteArray &key, const QByteArray &before,
                         const QByteArray &after) override;

private:
    std::optional<HistoryStep> oneStep(const QByteArray &where) const;
    // Runs `body` in a transaction of its own: BEGIN, body, COMMIT; ROLLBACK when it throws.
    template<typename Body>
    void inTransaction(Body body);

    PgConnection &m_pg;
    // Inside inTransaction(): a lost connection is never tried again, as a
    // statement on a new connection would run outside the transaction.
    bool m_inTransaction = false;
};
