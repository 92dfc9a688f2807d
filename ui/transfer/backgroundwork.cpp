#include "backgroundwork.h"

#include "programname.h"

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
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setWindowTitle(programName());
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
}
