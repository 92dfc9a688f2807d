#include "ledgerhistory.h"

#include "ledgerconnection.h"
#include "store/messages/message.h"

#include <QStringList>

using Kind = LedgerError::Kind;

void LedgerHistory::requireOpen() const
{
    if (!m_connection->isOpen())
        throw LedgerError(Kind::State, Message{MessageId::ConnectionNotOpen});
}

int LedgerHistory::walk(bool undoing, std::optional<qint64> until,
                        const std::function<std::optional<HistoryStep>()> &next,
                        const std::function<void(const HistoryStep &)> &take)
{
    int taken = 0;
    for (;;) {
        const std::optional<HistoryStep> step = next();
        if (!step) {
            if (taken == 0)
                throw LedgerError(Kind::State, Message{undoing ? MessageId::NothingToUndo : MessageId::NothingToRedo});
            return taken;
        }
        if (until && (undoing ? step->id < *until : step->id > *until))
            return taken;
        take(*step);
        ++taken;
        if (!until || step->id == *until)
            return taken;
    }
}

void LedgerHistory::announceApplied(const QHash<QString, QList<qint64>> &touched)
{
    QStringList tables = touched.keys();
    tables.sort();
    m_connection->announceChange(tables);
    emit applied(touched);
}

int LedgerHistory::take(bool undoing, std::optional<qint64> until, const Progress &progress)
{
    requireOpen();
    QHash<QString, QList<qint64>> touched;
    const int taken = move(undoing, until, progress, touched);
    announceApplied(touched);
    return taken;
}

HistoryStep LedgerHistory::undo(const Progress &progress)
{
    const std::optional<HistoryStep> step = nextUndo();
    take(true, std::nullopt, progress);
    return step.value_or(HistoryStep());
}

HistoryStep LedgerHistory::redo(const Progress &progress)
{
    const std::optional<HistoryStep> step = nextRedo();
    take(false, std::nullopt, progress);
    return step.value_or(HistoryStep());
}

int LedgerHistory::undoTo(qint64 stepId, const Progress &progress) { return take(true, stepId, progress); }
int LedgerHistory::redoTo(qint64 stepId, const Progress &progress) { return take(false, stepId, progress); }

void LedgerHistory::setAside(qint64 stepId, const QString &reason)
{
    requireOpen();
    putAside(stepId, reason);
}

QHash<QString, QList<qint64>> LedgerHistory::restore(const QList<qint64> &binIds)
{
    requireOpen();
    if (binIds.isEmpty())
        return {};
    return putBack(binIds);
}

void LedgerHistory::emptyBin(const QList<qint64> &binIds)
{
    requireOpen();
    dropFromBin(binIds);
}
