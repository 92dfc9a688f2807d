#pragma once

#include "store/backup/backups.h"

#include <QString>
#include <functional>

class QThreadPool;
class QWidget;

// How a step run off the user-interface thread ended.
struct StepOutcome {
    bool ok = true;
    LedgerError::Kind kind = LedgerError::Kind::Database;
    QString message; // for the user, when !ok: what went wrong, for a
                     // sentence that names the step ("备份没有完成：" + message)
    QString detail;  // the system's or SQLite's words, may be empty
};

// Runs the work on a worker thread, so that it touches no widget; catches
// what it throws.
StepOutcome runStep(const std::function<void(const Backups::Progress &)> &work, const Backups::Progress &progress = {});

// Runs `work` on a thread of `pool` (the global pool when none) and waits for
// it while the event loop goes on. When it takes longer than half a second,
// a modal progress dialog with `label` shows how far it got (from the
// Progress calls) and keeps the user from changing the ledger in the
// meantime. Returns when the work has finished.
StepOutcome runWithProgress(QWidget *parent, const QString &label,
                            const std::function<void(const Backups::Progress &)> &work, QThreadPool *pool = nullptr);
