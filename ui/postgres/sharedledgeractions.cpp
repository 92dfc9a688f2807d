/*
 * Copies a ledger between a local file and a shared one, and lets the user choose the shared one.
 * Both copies get their connection text from connectionFor and hand a LedgerMove function to
 * runCopy, which adds the password and passes the work to runInWorker. The worker thread and the
 * window share only a small block of atomics: progress goes one way, the wish to cancel the other.
 * A failure comes back as a LedgerError, and runCopy decides by its kind whether to ask for a
 * password, report it or stay silent.
 */
#include "sharedledgeractions.h"

#include "connectdialog.h"
#include "store/postgres/ledgermove.h"
#include "store/postgres/pgconnection.h"
#include "store/postgres/pgledgersettings.h"
#include "store/settings/programsettings.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"
#include "ui/common/filedialogs.h"
#include "ui/common/ledgerparts.h"
#include "ui/common/programname.h"
#include "ui/pages/ledgerpage.h"

#include <QAction>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <climits>
#include <memory>
#include <optional>

namespace SharedLedgerActions {

namespace {

// Gives nullopt when the box is cancelled, which differs from an empty password confirmed with OK:
// the first ends the copy, the second is tried.
std::optional<QString> askPassword(QWidget *parent, const QString &ledgerName)
{
    const QString prompt = QStringLiteral("%1要求输入密码。密码只用于这一次复制，不会保存。").arg(ledgerName);
    bool ok = false;
    QString typed =
        QInputDialog::getText(parent, QStringLiteral("共享账本的密码"), prompt, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

QString ledgerNameOf(const QString &connectionInfo)
{
    PgConnection described;
    described.setConnectionInfo(connectionInfo);
    return described.ledgerName();
}

// The remembered connection, or one entered now when none is remembered.
QString connectionFor(QWidget *window, const QString &given)
{
    if (!given.isEmpty())
        return given;
    const auto s = ProgramSettings::open();
    const QString remembered = PgLedgerSettings::load(*s);
    if (!remembered.isEmpty())
        return remembered;
    // The settings object must outlive the dialog, which keeps the bare pointer.
    ConnectDialog dialog(s.get(), window);
    // An empty text tells both callers that the user gave up, and they stop before anything is
    // copied.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.connectionInfo();
}

// Runs one copy on a worker thread while a modal progress box with 取消
// shows how far it got, so that the window keeps being painted while the
// server is reached and the entries travel; the box is there from the start,
// so nothing changes the ledger meanwhile. Throws what the copy threw.
LedgerMove::Summary runInWorker(QWidget *window, const QString &label,
                                const std::function<LedgerMove::Summary(const LedgerMove::Progress &)> &copy)
{
    // Written on one thread and read on the other without a lock, hence the atomics: the worker
    // sets done and total, the window sets cancel.
    struct State {
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> cancel{false};
    };
    // A LedgerError is carried back as a value, so that it can be thrown again with its own type
    // on the caller's thread.
    struct Result {
        LedgerMove::Summary summary;
        std::optional<LedgerError> error;
    };
    auto state = std::make_shared<State>();
    // Minimum and maximum both 0 make a busy bar, shown until the copy has reported a total.
    QProgressDialog box(label, QStringLiteral("取消"), 0, 0, window);
    box.setObjectName(QStringLiteral("CopyProgress"));
    box.setWindowTitle(programName());
    box.setWindowModality(Qt::WindowModal);
    // Otherwise the box would reset and hide itself as soon as the value reached the maximum,
    // though the worker may still be running.
    box.setAutoReset(false);
    box.setAutoClose(false);
    box.setMinimumDuration(0);
    // QProgressDialog hides itself when cancelled. It is shown again because the worker goes on
    // until its next progress call returns false, and the window must stay blocked until then.
    QObject::connect(&box, &QProgressDialog::canceled, &box, [state, &box] {
        state->cancel = true;
        box.setLabelText(QStringLiteral("正在取消…"));
        box.show();
    });
    // Widgets may be touched on the GUI thread only, so the worker just stores its numbers and
    // this timer fetches them ten times a second.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &box, [state, &box] {
        const qint64 total = state->total;
        if (total > 0) {
            // The bar counts in int: a total of 3000000000 is cut to INT_MAX, 2147483647, instead
            // of overflowing, and the value is cut the same way.
            box.setMaximum(int(std::min<qint64>(total, INT_MAX)));
            box.setValue(int(std::min<qint64>(state->done, INT_MAX)));
        }
    });
    tick.start(100);
    box.show();

    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that even a copy that ends at once still quits the
    // loop.
    QObject::connect(&watcher, &QFutureWatcher<Result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([state, copy] {
        Result r;
        try {
            // Called by the copy on the worker thread; returning false asks it to stop.
            r.summary = copy([state](qint64 done, qint64 total) {
                state->done = done;
                state->total = total;
                return !state->cancel;
            });
        } catch (const LedgerError &e) {
            r.error = e;
        }
        return r;
    }));
    // This inner loop keeps the timer, the cancel button and painting alive, and returns once the
    // worker has finished.
    loop.exec();
    const Result r = watcher.result();
    if (r.error)
        throw *r.error;
    return r.summary;
}

// Runs a copy with its progress box; asks for a password once when the
// server wants one, and wipes it afterwards.
bool runCopy(QWidget *window, const QString &connectionInfo, const QString &label,
             const std::function<LedgerMove::Summary(const QString &, const LedgerMove::Progress &)> &copy,
             const QString &doneText)
{
    QString password;
    // At most two tries. The first goes without a typed password; if it fails with Login, one is
    // asked for and attempt 1 uses it. A second Login failure is reported like other errors.
    for (int attempt = 0;; ++attempt) {
        QString info = ConnectDialog::withPassword(connectionInfo, password);
        try {
            const LedgerMove::Summary summary =
                runInWorker(window, label, [copy, info](const LedgerMove::Progress &p) { return copy(info, p); });
            ConnectDialog::wipe(info);
            ConnectDialog::wipe(password);
            QMessageBox box(QMessageBox::Information, programName(),
                            doneText + QStringLiteral("\n") + LedgerMove::summaryText(summary) + QStringLiteral("。"),
                            QMessageBox::Ok, window);
            // The text holds ledger names and file paths, in which characters such as < must not
            // be read as markup.
            box.setTextFormat(Qt::PlainText);
            box.exec();
            return true;
        } catch (const LedgerError &e) {
            ConnectDialog::wipe(info);
            ConnectDialog::wipe(password);
            if (e.kind() == LedgerError::Kind::Login && attempt == 0) {
                if (auto typed = askPassword(window, ledgerNameOf(connectionInfo))) {
                    password = *typed;
                    ConnectDialog::wipe(*typed);
                    continue;
                }
                return false;
            }
            // The user cancelled and knows it, so no error box follows.
            if (e.kind() != LedgerError::Kind::Cancelled)
                ErrorReport::show(e.message(), e.detail());
            return false;
        }
    }
}

void connectShared(QWidget *window)
{
    const auto s = ProgramSettings::open();
    ConnectDialog dialog(s.get(), window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QMessageBox box(
        QMessageBox::Information, programName(),
        QStringLiteral("已记住共享账本：%1。程序下次启动时会打开它。").arg(ledgerNameOf(dialog.connectionInfo())),
        QMessageBox::Ok, window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

bool copyToServer(const LedgerParts &parts, const QString &given)
{
    QWidget *window = parts.window;
    const QString info = connectionFor(window, given);
    if (info.isEmpty())
        return false;
    // The file is read as it is on disk: an entry being typed is saved first.
    bool saved = ErrorReport::guard([&parts] {
        // An entry that cannot be saved stops the copy, since the file would lack it.
        parts.incomePage->savePendingEntry();
        parts.expensePage->savePendingEntry();
    });
    if (!saved)
        return false;
    const QString file = parts.connection->databaseName();
    return runCopy(
        window, info, QStringLiteral("正在复制到共享账本…"),
        [file](const QString &i, const LedgerMove::Progress &p) { return LedgerMove::copyToServer(file, i, p); },
        QStringLiteral("已把本地账本复制到%1，全部记录都已核对。").arg(ledgerNameOf(info)));
}

bool copyFromServer(const LedgerParts &parts, const QString &givenPath, const QString &given)
{
    QWidget *window = parts.window;
    const QString info = connectionFor(window, given);
    if (info.isEmpty())
        return false;
    // The file box does not ask about overwriting, so a path that exists already reaches
    // LedgerMove::copyFromServer as it is.
    QString path = givenPath;
    if (path.isEmpty())
        path = FileDialogs::saveFile(window, FileDialogs::Kind::Ledger, QStringLiteral("复制为本地账本"),
                                     QStringLiteral("共享账本的副本.mdb"), QStringLiteral("账本 (*.mdb);;所有文件 (*)"),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return false;
    // Both texts go into one arg call, which replaces the markers in a single pass: a ledger name
    // that itself contains %2 stays as it is.
    return runCopy(
        window, info, QStringLiteral("正在复制为本地账本…"),
        [path](const QString &i, const LedgerMove::Progress &p) { return LedgerMove::copyFromServer(i, path, p); },
        QStringLiteral("已把%1复制为本地账本“%2”，全部记录都已核对。").arg(ledgerNameOf(info), path));
}

void addMenuItems(const LedgerParts &parts)
{
    QMenu *fileMenu = parts.fileMenu;
    fileMenu->addSeparator();
    QAction *connectAction = fileMenu->addAction(QStringLiteral("连接共享账本…"));
    connectAction->setObjectName(QStringLiteral("ConnectSharedLedger"));
    QAction *toServer = fileMenu->addAction(QStringLiteral("复制到共享账本…"));
    toServer->setObjectName(QStringLiteral("CopyToSharedLedger"));
    QAction *fromServer = fileMenu->addAction(QStringLiteral("复制为本地账本…"));
    fromServer->setObjectName(QStringLiteral("CopyFromSharedLedger"));
    // The lambdas keep their own copy of parts, because the reference may be gone when an item is
    // clicked. With the window as context, the connections end with it.
    QObject::connect(connectAction, &QAction::triggered, parts.window, [parts] { connectShared(parts.window); });
    QObject::connect(toServer, &QAction::triggered, parts.window, [parts] { copyToServer(parts); });
    QObject::connect(fromServer, &QAction::triggered, parts.window, [parts] { copyFromServer(parts, QString()); });
}

} // namespace SharedLedgerActions
