#pragma once

#include "ledgerhistory.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;

// The undo and redo history of a ledger file, and its recycle bin: the
// LedgerHistory that the file's back end (SqliteBackend) makes.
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
class FileHistory final : public LedgerHistory {
public:
    explicit FileHistory(LedgerConnection *connection);
    ~FileHistory() override;

    // Called by the connection right after it opened the file and before it
    // closes it. attach() installs the triggers when the file has the
    // history tables, and writes nothing. It never throws: a ledger whose
    // history cannot be set up opens as before.
    void attach();
    void detach();

    bool isRecording() const override { return m_installed; }
    // Inside a write transaction the caller has begun (BEGIN IMMEDIATE):
    // creates the tables and triggers when they are missing, and trims once
    // per session; without it a change to a ledger that has no history
    // tables yet is not recorded.
    void prepareWrite() override;
    void labelStep(const QString &label) override;
    // Read from the file's table ledgora_setting.
    HistoryLimits limits() const override { return m_limits; }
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
    void appendRowChange(const QString &table, const QByteArray &key, const QByteArray &before,
                         const QByteArray &after) override;

private:
    struct Change;
    // A write transaction of the history itself: BEGIN IMMEDIATE, recording
    // on or off for its writes, ROLLBACK unless committed.
    class Transaction {
    public:
        Transaction(FileHistory *history, bool record);
        ~Transaction();
        void commit();

    private:
        FileHistory *m_history;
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
    void exec(const QByteArray &sql) const;
    sqlite3 *db() const;

    static int onCommit(void *self);
    static void onRollback(void *self);

    HistoryLimits m_limits;
    bool m_installed = false;
    bool m_installedInTransaction = false; // undone by a rollback
    bool m_trimmed = false;
    bool m_unusable = false; // history tables of another shape: no history
    bool m_trimmedInTransaction = false;
    int m_writesSinceTrim = 0;
    bool m_recording = true; // off while undo and redo write
    qint64 m_transaction;    // a token, new at every commit and rollback
    QString m_pendingLabel;
    QString m_pendingKind;
    sqlite3_stmt *m_lastRow = nullptr; // for position(), prepared once
    sqlite3_stmt *m_stepToken = nullptr;
};
