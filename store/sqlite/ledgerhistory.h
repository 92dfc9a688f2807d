#pragma once

#include "store/values/ledgererror.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

class LedgerConnection;

// One step of the ledger's history: every row change of gain and expen that
// one transaction of this program committed, with the text the menus show.
struct HistoryStep {
    qint64 id = 0;
    QString label;  // "删除 2024-03-05 买菜 23.5", "从回收站恢复 3 条记录"
    QDateTime made; // when it was committed (UTC)
    bool undone = false;
    // Set aside by the user after its undo or redo was refused: undo and
    // redo pass over it, and it stays as it is (done or undone).
    bool setAside = false;
    QString asideReason; // why, as the refusal said it
    QDateTime asideMade; // when it was set aside (UTC)
};

// The refusal of an undo or a redo because an entry of the step was changed
// or deleted elsewhere since, or its old place was taken (Kind::Conflict).
// It names the step, so that the user may set it aside (setAside()) with
// reason() as the reason kept.
class HistoryConflict : public LedgerError {
public:
    HistoryConflict(qint64 step, bool undoing, const QString &message, const QString &reason)
        : LedgerError(Kind::Conflict, message), m_step(step), m_undoing(undoing), m_reason(reason)
    {
    }

    qint64 step() const noexcept { return m_step; }
    // Whether an undo (rather than a redo) was refused.
    bool undoing() const noexcept { return m_undoing; }
    // "撤销时发现记录“2024-03-05 买菜 23.5”已在别处被更改…"
    const QString &reason() const noexcept { return m_reason; }

private:
    qint64 m_step;
    bool m_undoing;
    QString m_reason;
};

// An entry in the recycle bin: a row this program deleted.
struct BinEntry {
    qint64 id = 0;
    QString table;                  // "gain" or "expen"
    qint64 row = 0;                 // its rowid before the deletion
    std::array<QVariant, 4> values; // amount, date, item, remark, as stored
    QDateTime deleted;              // UTC
};

// How much history and how much of the recycle bin a ledger keeps. Read
// from the file's table ledgora_setting (names history_steps, history_days,
// bin_days), which the sqlite3 shell can change; missing or unreadable
// values take these defaults.
struct HistoryLimits {
    int maxSteps = 10000;
    int maxDays = 90;
    int binDays = 30;
};

// The undo and redo history of a ledger, and its recycle bin: what the
// edit menu, the history window and the recycle bin work through, whichever
// back end keeps the ledger. The back end makes it (LedgerBackend::history()):
// the file's history (FileHistory) records in the file itself, the server's
// (PgHistory) is kept by the server for every computer on it; both give the
// same labels, the same refusals and the same results.
//
// The history is linear: a new step leaves the undone steps behind for
// good. Undo and redo never overwrite another program's change: each row of
// the step must still hold what the step left (or, for redo, what it found);
// otherwise nothing is changed and a HistoryConflict is thrown. The user may
// then set the step aside (setAside()): undo and redo pass over it, and it
// stays as it is. Every undo, redo and restore is one transaction; a crash
// in the middle leaves the ledger as it was before it.
class LedgerHistory : public QObject {
    Q_OBJECT
public:
    explicit LedgerHistory(LedgerConnection *connection) : m_connection(connection) {}

    // The connection whose ledger this is the history of.
    LedgerConnection *connection() const { return m_connection; }

    // Whether changes are being recorded on this connection now.
    virtual bool isRecording() const = 0;

    // Makes sure the history is recorded, inside a write transaction the
    // caller has begun: every writer of gain and expen calls it first (the
    // file's back end does). Throws LedgerError; the caller rolls back.
    // A server records every change itself and needs nothing here.
    virtual void prepareWrite() = 0;

    // Names the step of the transaction under way, before or after its
    // writes ("导入 120 条记录"). Without a name a step is described by its
    // changes: "添加 …", "修改 …", "删除 …" with date, item and amount, or
    // "更改 N 条记录".
    virtual void labelStep(const QString &label) = 0;

    // Records, in the step of the transaction under way, a change of one row
    // of one of the program's own tables beside gain and expen (the
    // categories, the rules, the accounts, ...), so that undo and redo take
    // it back and do it again together with the rest of the step: a merge
    // that rewrites the item texts of entries and the category tables is
    // one step.
    //
    // The caller has begun a write transaction (LedgerBackend::Transaction),
    // called prepareWrite() (LedgerBackend::begin() does), written the row
    // itself with LedgerBackend::run(), and calls this after each row it
    // changed, in the order of the changes. `key` names the row (column ->
    // value: {"id": 7}, or {"kind": "expense", "item": "买菜"}); `before`
    // and `after` are the whole row (every column, the key's among them)
    // as it was and as it is now, or nothing when there was (is) no row:
    // an insertion has no `before`, a deletion no `after`. Values as run()
    // gives and takes them: invalid for NULL, a whole number, a text.
    // Name the step with labelStep(): a step of own rows alone has no
    // entry to describe it by.
    //
    // Undo puts `before` back (deletes the row at `key`, inserts `before`
    // when there is one) and redo puts `after` back, each only when the row
    // at `key` still holds what the step left there (for undo: `after`, or
    // no row), column by column; otherwise nothing of the step is changed
    // and a HistoryConflict is thrown, as for an entry. The table's own
    // constraints hold as for any write: a restored row that breaks one
    // throws LedgerError and the whole undo is rolled back.
    //
    // Nothing is recorded while the ledger keeps no history (isRecording()
    // false) or while undo and redo write. Throws LedgerError; the caller
    // rolls back.
    void recordRowChange(const QString &table, const QVariantMap &key, const std::optional<QVariantMap> &before,
                         const std::optional<QVariantMap> &after);

    // The row of one of the program's own tables at `key` with these
    // columns (the image recordRowChange() takes), or nothing when there is
    // none; read with LedgerBackend::run(). Throws LedgerError.
    std::optional<QVariantMap> ownRow(const QString &table, const QStringList &columns, const QVariantMap &key) const;

    // How much history and how much of the recycle bin the ledger keeps.
    virtual HistoryLimits limits() const = 0;

    // The step that undo() or redo() would take back or do again.
    virtual std::optional<HistoryStep> nextUndo() const = 0;
    virtual std::optional<HistoryStep> nextRedo() const = 0;
    // Every step kept: the undone ones that can be redone first (the last to
    // be redone first), then the done ones and those set aside, newest
    // first.
    virtual QList<HistoryStep> steps() const = 0;

    // Called now and then while a step is taken, with the row changes done
    // and those of the step in all; returning false cancels.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // The walk of an undo or a redo: `next` gives the step it would take,
    // `take` takes it; one step, or every step up to and including `until`.
    // Returns the steps taken; throws LedgerError (State) when there is none
    // to take.
    static int walk(bool undoing, std::optional<qint64> until, const std::function<std::optional<HistoryStep>()> &next,
                    const std::function<void(const HistoryStep &)> &take);

    // Takes the newest done step back / does the oldest undone step again.
    // Return the step. Throw LedgerError: State when there is none or the
    // ledger is not open, HistoryConflict when a row of it was changed
    // elsewhere, Cancelled when `progress` returned false, or what the
    // ledger reports (Busy, ReadOnly, DiskFull...); nothing is changed then.
    HistoryStep undo(const Progress &progress = {});
    HistoryStep redo(const Progress &progress = {});
    // Undoes every done step down to and including `stepId`, or redoes every
    // undone step up to and including it, all in one transaction. Return
    // how many steps were taken; throw as undo() does.
    int undoTo(qint64 stepId, const Progress &progress = {});
    int redoTo(qint64 stepId, const Progress &progress = {});

    // Sets the step aside with the reason given (HistoryConflict::reason()),
    // in one transaction: undo and redo no longer offer it, and steps()
    // lists it with the reason. Changes no entry. A step already set aside
    // keeps its first reason. Throws LedgerError: State when the step is no
    // longer kept, or what the ledger reports.
    void setAside(qint64 stepId, const QString &reason);

    // The recycle bin, the most recently deleted first.
    virtual QList<BinEntry> binEntries() const = 0;
    // Puts the entries back into their tables, at their old key when it is
    // free, in one transaction that is itself a step ("恢复 …") and can be
    // undone. Returns the new rows by table. Throws LedgerError.
    QHash<QString, QList<qint64>> restore(const QList<qint64> &binIds);
    // Drops these entries from the bin (all when empty), for good. Throws LedgerError.
    void emptyBin(const QList<qint64> &binIds = {});

signals:
    // After an undo, redo or restore committed: the rows it touched, by
    // table ("gain", "expen"). Comes at once; the connection's changed()
    // follows on the next pass of the event loop.
    void applied(const QHash<QString, QList<qint64>> &rows);

protected:
    // What each history does, called on an open ledger. move() takes back
    // (undoing) or does again the next step, and on up to and including
    // `until` when it is given, in one transaction; it returns the number of
    // steps taken and adds the rows touched, by table, to `touched`.
    virtual int move(bool undoing, std::optional<qint64> until, const Progress &progress,
                     QHash<QString, QList<qint64>> &touched) = 0;
    virtual void putAside(qint64 stepId, const QString &reason) = 0;
    // binIds is not empty; the implementation announces what it restored
    // (announceApplied()) once it is committed.
    virtual QHash<QString, QList<qint64>> putBack(const QList<qint64> &binIds) = 0;
    virtual void dropFromBin(const QList<qint64> &binIds) = 0;
    // Adds the change of an own table's row to the step under way: its
    // table, and its key and images as JSON text (null: no row). Called
    // only while recording.
    virtual void appendRowChange(const QString &table, const QByteArray &key, const QByteArray &before,
                                 const QByteArray &after) = 0;

    // For the file's history, which takes the own tables' rows back itself
    // (the server's ledgora_take_step does it there): moves one recorded row
    // backwards (undoing) or forwards, through LedgerBackend::run(). Returns
    // false, changing nothing, when the row at the key no longer holds what
    // the step left (or, redoing, found).
    bool moveRow(const QString &table, const QByteArray &key, const QByteArray &before, const QByteArray &after,
                 bool undoing);

    // After an undo, redo or restore committed: tells the connection and applied().
    void announceApplied(const QHash<QString, QList<qint64>> &touched);

    LedgerConnection *const m_connection;

private:
    void requireOpen() const;
    // undo(), redo(), undoTo(), redoTo(): move() on an open ledger, then announceApplied().
    int take(bool undoing, std::optional<qint64> until, const Progress &progress);
};
