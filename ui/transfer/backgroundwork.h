#pragma once

#include "store/transfer/readprogress.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class QWidget;

// Runs `work` on a thread of its own while the window stays responsive; a
// busy progress dialog with `label` shows when it takes more than half a
// second. Returns when the work is done; an exception it threw is thrown
// again here. The work must touch no widget and no ledger connection.
void runInBackground(QWidget *parent, const QString &label, const std::function<void()> &work);

// Follows a piece of background work on the work's thread: called with
// each report of how far it is (done out of total), before the report
// returns, so that the one who follows may also hold the work there.
using ProgressWatch = std::function<void(qint64 done, qint64 total)>;

// How far a piece of background work is, told from its own thread, and
// whether the user has asked it to stop.
class BackgroundProgress {
public:
    explicit BackgroundProgress(ProgressWatch watch = {}) : m_watch(std::move(watch)) {}
    // Records that `done` of `total` is done (in any unit); returns false
    // once the user has pressed 取消.
    bool report(qint64 done, qint64 total);
    bool cancelled() const { return m_cancelled.load(); }
    void cancel() { m_cancelled.store(true); }
    // The share of the work from `from` to `to` per cent, for a reader that
    // tells its own progress (done out of total in its own units).
    ReadProgress share(int from, int to);
    // The part done, in thousandths; -1 before the first report.
    int permille() const { return m_permille.load(); }

private:
    const ProgressWatch m_watch;
    std::atomic<int> m_permille{-1};
    std::atomic<bool> m_cancelled{false};
};

// Runs `work` as runInBackground() does, with a progress dialog that has a
// bar following what the work reports through its BackgroundProgress, and
// 取消. While the dialog shows, it alone takes the user's input; before it
// shows (the first half second), input waits until the work is done.
// 取消 makes the progress's report() return false, and the work is to stop
// soon after by throwing (a reader throws ReadCancelled), which is thrown
// again here like any other exception. `watch`, when given, follows the
// work's reports (see ProgressWatch).
void runCancellable(QWidget *parent, const QString &label, const std::function<void(BackgroundProgress &)> &work,
                    const ProgressWatch &watch = {});
