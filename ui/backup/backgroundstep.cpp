/*
 * Runs a blocking piece of work on a pool thread while the caller waits in a local event loop.
 * runStep turns exceptions into a StepOutcome, so the future carries a plain result;
 * runWithProgress shares two atomic counters with the worker and polls them from a timer to drive
 * the dialog.
 */
#include "backgroundstep.h"

#include "ui/common/programname.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

StepOutcome runStep(const std::function<void(const Backups::Progress &)> &work, const Backups::Progress &progress)
{
    StepOutcome out;
    try {
        work(progress);
    } catch (const BackupError &e) {
        out = {false, e.kind(), e.reason(), e.detail()};
    } catch (const LedgerError &e) {
        out = {false, e.kind(), e.message(), {}};
    } catch (const std::exception &e) {
        out = {false, LedgerError::Kind::Database, QStringLiteral("发生了意外的错误。"),
               QString::fromLocal8Bit(e.what())};
    }
    return out;
}

StepOutcome runWithProgress(QWidget *parent, const QString &label,
                            const std::function<void(const Backups::Progress &)> &work, QThreadPool *pool)
{
    // The worker only writes these two numbers; the dialog reads them.
    auto done = std::make_shared<std::atomic<int>>(0);
    auto total = std::make_shared<std::atomic<int>>(0);
    QFutureWatcher<StepOutcome> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<StepOutcome>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(), [work, done, total] {
        return runStep(work, [done, total](int d, int t) {
            total->store(t);
            done->store(d);
        });
    }));

    std::unique_ptr<QProgressDialog> dialog;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog && clock.elapsed() >= 500) {
            // The null button text leaves out the cancel button, as nothing here can stop the
            // work. Minimum and maximum 0 show a busy bar until a report brings a total above 0.
            dialog = std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent);
            dialog->setObjectName(QStringLiteral("BackupProgress"));
            dialog->setWindowTitle(programName());
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->show();
        }
        if (dialog && total->load() > 0) {
            dialog->setMaximum(total->load());
            dialog->setValue(done->load());
        }
    });
    poll.start();
    // The finished signal reaches this thread as an event, so work that ends between this test and
    // exec still quits the loop. User input is held back from the start, also during the half
    // second before the dialog appears.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    return watcher.result();
}
