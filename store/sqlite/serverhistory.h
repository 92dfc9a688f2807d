#pragma once

#include "ledgerhistory.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The undo history and the recycle bin of a ledger kept on a database
// server, for LedgerHistory, which hands every call to it on such a
// ledger. The server records the changes itself (its own triggers, for
// every program that writes), so there is nothing to set up here; the
// history is the ledger's, shared by every computer on it.
//
// Every call throws LedgerError with the message for the user. undo and
// redo (move()) and restore() are each one transaction of their own on the
// server; when they throw, nothing was changed.
class ServerHistory {
public:
    virtual ~ServerHistory() = default;

    // Names the step of the write transaction under way (see
    // LedgerHistory::labelStep()).
    virtual void labelStep(const QString &label) = 0;

    virtual std::optional<HistoryStep> nextUndo() = 0;
    virtual std::optional<HistoryStep> nextRedo() = 0;
    virtual QList<HistoryStep> steps() = 0;

    // Takes back (undoing) or does again the next step, and on up to and
    // including `until` when it is given, in one transaction. Returns the
    // number of steps taken and adds the rows touched, by table, to
    // `touched`. HistoryConflict when a row was changed elsewhere since;
    // State when there is no step.
    virtual int move(bool undoing, std::optional<qint64> until, const LedgerHistory::Progress &progress,
                     QHash<QString, QList<qint64>> &touched) = 0;

    // Sets the step aside (see LedgerHistory::setAside()).
    virtual void setAside(qint64 stepId, const QString &reason) = 0;

    virtual QList<BinEntry> binEntries() = 0;
    virtual QHash<QString, QList<qint64>> restore(const QList<qint64> &binIds) = 0;
    virtual void emptyBin(const QList<qint64> &binIds) = 0;
};
