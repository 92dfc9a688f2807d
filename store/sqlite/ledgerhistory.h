#pragma once

#include "store/values/ledgererror.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

class LedgerConnection;
class ServerHistory;
struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;

// One step of the ledger's history: every row change of gain and expen that
// one transaction of this program committed, with the text the menus show.
struct HistoryStep {
    qint64 id = 0;
    QString label;    // "删除 2024-03-05 买菜 23.5", "从回收站恢复 3 条记录"
    QDateTime made;   // when it was committed (UTC)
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
    QString table;                 // "gain" or "expen"
    qint64 row = 0;                // its rowid before the deletion
    std::array<QVariant, 4> values; // amount, date, item, remark, as stored
    QDateTime deleted;             // UTC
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

// The undo and redo history of a ledger file, and its recycle bin.
//
// On a ledger kept on a server the server keeps the history and the bin
// in its own tables (serverhistory.h); every call below goes there and
// behaves the same, with the same labels and refusals.
//
// The history lives in the file itself, in the tables ledgora_history,
// ledgora_bin and ledgora_setting, so it survives a restart
// and a crash. It is recorded by TEMP triggers that exist only on this
// program's connection: the sqlite3 shell and other programs neither fire
// nor need them, and the file stays an ordinary SQLite database they can
// write. A trigger runs inside the statement's transaction, so a change and
// its record are committed together or not at all, whatever path wrote it.
// All row changes of one transaction form one step. The triggers are plain
// inserts; where a step and a change go they ask the program's functions,
// which read it from the table by its key (see position()).
//
// The tables are made at the first write through a Dataset (or whoever
// calls prepareWrite()); opening a ledger never writes to it, so a
// read-only or damaged file is left as it is.
//
// The history is linear: a new step leaves the undone steps behind for
// good. Trimming drops them, the steps numbered more than maxSteps below
// the newest (steps are numbered in order; numbers of dropped steps leave
// gaps, so sometimes fewer are kept), steps older than maxDays and bin
// entries older than binDays. It runs at the first write of a session and
// every maxSteps / 100 writes after it (so up to 1 % more steps may stand
// for a while); left-behind steps are dropped before every undo and redo.
//
// Undo and redo never overwrite another program's change: each row of the
// step must still hold what the step left (or, for redo, what it found);
// otherwise nothing is changed and a HistoryConflict is thrown. Such a step
// would be refused for ever, and with it every step behind it; the user may
// set it aside (setAside()): undo and redo then pass over it as if it were
// not there, leaving it as it is, and the history keeps it, with the
// reason, until it is trimmed like any step. The older steps are taken back
// (and done again) as before, each still refused on its own when one of its
// entries was changed elsewhere, so nothing is ever overwritten. On the
// file a step set aside has a row of its own in ledgora_history (seq -1: the
// reason in label, the time in made), which goes with the step wherever a
// step is dropped, also by a copy of the program that knows nothing of it
// (to which the step looks done, so that it offers it and is refused).
// Every undo, redo and restore is one transaction; a crash in the middle
// leaves the file as it was before it.
class LedgerHistory : public QObject {
    Q_OBJECT
public:
    explicit LedgerHistory(LedgerConnection *connection);
    ~LedgerHistory() override;

    // Called by the connection right after it opened the file and before it
    // closes it. attach() installs the triggers when the file has the
    // history tables, and writes nothing. It never throws: a ledger whose
    // history cannot be set up opens as before.
    void attach();
    void detach();

    // The connection whose file this is the history of (its parent).
    LedgerConnection *connection() const { return m_connection; }

    // Whether changes are being recorded on this connection now.
    bool isRecording() const { return m_installed; }

    // Makes sure the history is recorded, inside a write transaction the
    // caller has begun (BEGIN IMMEDIATE): creates the tables and triggers
    // when they are missing, and trims once per session. Every writer of
    // gain and expen calls it first (Dataset does); without it a change to
    // a ledger that has no history tables yet is not recorded. Throws
    // LedgerError; the caller rolls back.
    void prepareWrite();

    // Names the step of the transaction under way, before or after its
    // writes ("导入 120 条记录"). Without a name a step is described by its
    // changes: "添加 …", "修改 …", "删除 …" with date, item and amount, or
    // "更改 N 条记录".
    void labelStep(const QString &label);

    HistoryLimits limits() const { return m_limits; }

    // The step that undo() or redo() would take back or do again.
    std::optional<HistoryStep> nextUndo() const;
    std::optional<HistoryStep> nextRedo() const;
    // Every step kept: the undone ones that can be redone first (the last to
    // be redone first), then the done ones and those set aside, newest
    // first.
    QList<HistoryStep> steps() const;

    // Called now and then while a step is taken, with the row changes done
    // and those of the step in all; returning false cancels.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // The walk of an undo or a redo, on the file or on a server: `next`
    // gives the step it would take, `take` takes it; one step, or every
    // step up to and including `until`. Returns the steps taken; throws
    // LedgerError (State) when there is none to take.
    static int walk(bool undoing, std::optional<qint64> until, const std::function<std::optional<HistoryStep>()> &next,
                    const std::function<void(const HistoryStep &)> &take);

    // Takes the newest done step back / does the oldest undone step again.
    // Return the step. Throw LedgerError: State when there is none,
    // HistoryConflict when a row of it was changed elsewhere, Cancelled when
    // `progress` returned false, or what the file reports (Busy, ReadOnly,
    // DiskFull...); nothing is changed then.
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
    // longer kept, or what the file reports.
    void setAside(qint64 stepId, const QString &reason);

    // The recycle bin, the most recently deleted first.
    QList<BinEntry> binEntries() const;
    // Puts the entries back into their tables, at their old rowid when it is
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

private:
    struct Change;
    // A write transaction of the history itself: BEGIN IMMEDIATE, recording
    // on or off for its writes, ROLLBACK unless committed.
    class Transaction {
    public:
        Transaction(LedgerHistory *history, bool record);
        ~Transaction();
        void commit();

    private:
        LedgerHistory *m_history;
        bool m_wasRecording;
        bool m_done = false;
    };

    // Where the history stands for the change being recorded: the newest
    // step, its last row, and whether it is this transaction's own. Sets
    // the function's error and returns nothing when the table cannot be read.
    struct Position {
        qint64 step = 0;
        qint64 seq = 0;
        bool ours = false;
    };
    std::optional<Position> position(sqlite3_context *c);
    void finalizeStatements();
    bool tablesExist() const;
    bool tablesUsable() const;
    void createTables();
    void installTriggers();
    void readLimits();
    void trim();
    void registerFunctions();
    std::optional<HistoryStep> oneStep(const QByteArray &sql) const;
    QString describe(qint64 stepId, const QString &label) const;
    QList<Change> changesOf(qint64 stepId) const;
    std::optional<std::array<QVariant, 4>> readRow(const QByteArray &table, qint64 row) const;
    void transition(const Change &change, bool undoing, bool restoreStep, qint64 stepId, const QString &stepLabel,
                    QHash<QString, QList<qint64>> &touched);
    void takeStep(qint64 stepId, bool undoing, QHash<QString, QList<qint64>> &touched, const Progress &progress);
    int move(bool undoing, std::optional<qint64> until, const Progress &progress);
    void exec(const QByteArray &sql) const;
    sqlite3 *db() const;
    ServerHistory *server() const;
    // After an undo, redo or restore committed: tells the connection and applied().
    void announceApplied(const QHash<QString, QList<qint64>> &touched);

    static int onCommit(void *self);
    static void onRollback(void *self);

    LedgerConnection *m_connection;
    HistoryLimits m_limits;
    bool m_installed = false;
    bool m_installedInTransaction = false; // undone by a rollback
    bool m_trimmed = false;
    bool m_unusable = false; // history tables of another shape: no history
    bool m_trimmedInTransaction = false;
    int m_writesSinceTrim = 0;
    bool m_recording = true;               // off while undo and redo write
    qint64 m_transaction;                  // a token, new at every commit and rollback
    QString m_pendingLabel;
    QString m_pendingKind;
    sqlite3_stmt *m_lastRow = nullptr;    // for position(), prepared once
    sqlite3_stmt *m_stepToken = nullptr;
};
