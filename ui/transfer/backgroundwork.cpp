/*
 * Runs work on a new thread while the calling thread turns an event loop and shows a progress
 * dialog, then joins the thread and throws again what the work threw. The worker touches no
 * widget: it leaves its progress and reads the wish to stop in the atomics of BackgroundProgress,
 * and a timer on the window's side copies the progress into the dialog.
 */
#include "backgroundwork.h"

#include "ui/common/programname.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

void runInBackground(QWidget *parent, const QString &label, const std::function<void()> &work)
{
    std::exception_ptr failure;
    QThread *thread = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    // Connected before start(). As the signal comes from the worker, quit() is queued to this
    // thread, so work that ends before exec() is entered still ends the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setWindowTitle(programName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished() comes shortly before the thread has really ended, and a running QThread must not
    // be deleted. After wait(), `failure` can also be read without a lock.
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
}

bool BackgroundProgress::report(qint64 done, qint64 total)
{
    // At least 1, so a total of 0 divides by no zero. For 3 done of 8 the result is 3 * 1000 / 8 =
    // 375.
    const qint64 whole = std::max<qint64>(total, 1);
    m_permille.store(int(std::clamp<qint64>(done, 0, whole) * 1000 / whole));
    if (m_watch)
        m_watch(done, total);
    return !cancelled();
}

// Maps a reader's own units into a part of the whole: with share(0, 90), 1 of 4 is reported as 90
// of 400, which is 225 thousandths. The returned function holds `this`, so it must not outlive
// this object.
ReadProgress BackgroundProgress::share(int from, int to)
{
    return [this, from, to](qint64 done, qint64 total) {
        const qint64 whole = std::max<qint64>(total, 1);
        return report(from * whole + (to - from) * std::clamp<qint64>(done, 0, whole), 100 * whole);
    };
}

void runCancellable(QWidget *parent, const QString &label, const std::function<void(BackgroundProgress &)> &work,
                    const ProgressWatch &watch)
{
    BackgroundProgress progress(watch);
    std::exception_ptr failure;
    QThread *thread = QThread::create([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    bool finished = false;
    // The thread object belongs to the calling thread, so as context it makes the lambda run
    // there: a plain bool is enough, and the queued call wakes the loop below.
    QObject::connect(thread, &QThread::finished, thread, [&finished] { finished = true; });
    QProgressDialog dialog(label, QStringLiteral("取消"), 0, 1000, parent);
    dialog.setObjectName(QStringLiteral("BackgroundProgressDialog"));
    dialog.setWindowTitle(programName());
    // Only this dialog takes input while the work runs: no other window may
    // start what the work's result would overtake.
    dialog.setWindowModality(Qt::ApplicationModal);
    // Otherwise the dialog would reset and close at 1000 while the work may still be running.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(500);
    dialog.setValue(0);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&progress] { progress.cancel(); });
    QTimer follow;
    follow.setInterval(100);
    QObject::connect(&follow, &QTimer::timeout, &dialog, [&] {
        // After 取消 has hidden the dialog, another setValue() could bring it up again; -1 means
        // that nothing has been reported yet.
        if (!progress.cancelled() && progress.permille() >= 0)
            dialog.setValue(progress.permille());
    });
    follow.start();
    thread->start();
    // The flags are chosen anew on each turn, since the dialog appears and goes while the work
    // runs. Once 取消 has hidden it, input is held back again until the work has stopped.
    while (!finished)
        QApplication::processEvents((dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents)
                                    | QEventLoop::WaitForMoreEvents);
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
}
