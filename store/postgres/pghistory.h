#pragma once

#include "store/sqlite/serverhistory.h"

class PgConnection;

// The undo history and the recycle bin of a ledger on a PostgreSQL server,
// kept by the server itself in ledgora_history and ledgora_bin (recorded by
// the row triggers of store/postgres/schema.sql for every program that
// writes, one step per transaction). Undo and redo run the server's
// ledgora_take_step(), which changes a row only when it still holds what
// the step left, inside one transaction of their own; anything else rolls
// the whole transaction back. A step set aside has a row of seq -1 there
// (why in label, when in made), as on the file. Values travel as bound
// parameters only.
class PgHistory : public ServerHistory {
public:
    explicit PgHistory(PgConnection &pg) : m_pg(pg) {}

    void labelStep(const QString &label) override;
    std::optional<HistoryStep> nextUndo() override;
    std::optional<HistoryStep> nextRedo() override;
    QList<HistoryStep> steps() override;
    int move(bool undoing, std::optional<qint64> until, const LedgerHistory::Progress &progress,
             QHash<QString, QList<qint64>> &touched) override;
    void setAside(qint64 stepId, const QString &reason) override;
    QList<BinEntry> binEntries() override;
    QHash<QString, QList<qint64>> restore(const QList<qint64> &binIds) override;
    void emptyBin(const QList<qint64> &binIds) override;

private:
    std::optional<HistoryStep> oneStep(const QByteArray &where);
    // Runs `body` in a transaction of its own: BEGIN, body, COMMIT; ROLLBACK when it throws.
    template <typename Body> void inTransaction(Body body);

    PgConnection &m_pg;
    // Inside inTransaction(): a lost connection is never tried again, as a
    // statement on a new connection would run outside the transaction.
    bool m_inTransaction = false;
};
