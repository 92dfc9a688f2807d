/*
 * Backs up the ledger on opening, daily, on request and before changes, and restores it from a
 * backup. The service's work on m_backups goes through the one-thread m_pool: automatic backups
 * through runInBackground, whose Result comes back to finished on the user-interface thread, the
 * others through runWithProgress, which waits. A ledger found damaged leads from finished to an
 * offer to restore. A restore closes the ledger, replaces it and reopens it, in that order.
 */
#include "backupservice.h"

#include "backgroundstep.h"
#include "backupprompt.h"
#include "restorewindow.h"
#include "ui/common/backupbeforechange.h"
#include "ui/common/errorreport.h"
#include "ui/pages/ledgerpage.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QtConcurrent/QtConcurrentRun>

// Travels from the worker to finished. An empty path with a good outcome, due and undamaged, means
// the ledger had not changed since the newest backup.
struct BackupService::Result {
    QString path; // the new backup, empty when none
    StepOutcome outcome;
    bool due = true;      // false when the daily look found nothing due
    bool damaged = false; // the ledger failed its check
    QString checkDetail;
};

namespace {
QString quoted(const QString &s) { return QStringLiteral("“%1”").arg(s); }
} // namespace

QString describeBackup(const BackupInfo &b)
{
    const QString when = b.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!b.summaryKnown)
        return QStringLiteral("%1 的备份").arg(when);
    return QStringLiteral("%1 的备份（收入 %2 笔，合计 %3；支出 %4 笔，合计 %5）")
        .arg(when)
        .arg(b.summary.incomeCount)
        .arg(b.summary.incomeSum)
        .arg(b.summary.expenseCount)
        .arg(b.summary.expenseSum);
}

BackupService::BackupService(const LedgerParts &parts, const QString &ledgerPath)
    : BackupService(parts, ledgerPath, Options())
{
}

BackupService::BackupService(const LedgerParts &parts, const QString &ledgerPath, const Options &options)
    : QObject(parts.window), m_parts(parts), m_window(parts.window), m_backups(ledgerPath, options.clock),
      m_options(options)
{
    setObjectName(QStringLiteral("BackupService"));
    // Other code can now ask for a backup before a change without knowing this class. The step
    // holds this object's pointer, so the destructor takes it back.
    if (m_parts.backupBeforeChange)
        m_parts.backupBeforeChange->setStep([this](const QString &reason) { return makeBefore(reason); });
    // One step at a time: a restore never meets a backup half made.
    m_pool.setMaxThreadCount(1);

    QMenu *menu = parts.fileMenu;
    m_backupAction = menu->addAction(QStringLiteral("备份…"));
    m_backupAction->setObjectName(QStringLiteral("BackupAction"));
    m_backupAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    m_restoreAction = menu->addAction(QStringLiteral("恢复备份…"));
    m_restoreAction->setObjectName(QStringLiteral("RestoreAction"));
    connect(m_backupAction, &QAction::triggered, this, &BackupService::backUpNow);
    connect(m_restoreAction, &QAction::triggered, this, &BackupService::showRestoreWindow);

    m_daily.setInterval(options.dailyCheckMilliseconds);
    connect(&m_daily, &QTimer::timeout, this, &BackupService::checkDaily);
}

void BackupService::addServerItems(QMenu *menu)
{
    const QString tip = QStringLiteral("共享账本在服务器上，由服务器备份：请管理账本的人用 pg_dump 备份数据库，"
                                       "用 pg_restore 恢复（见 README）。");
    // A QMenu shows no tooltips unless told to, and the tooltip is what explains why these items
    // are disabled.
    menu->setToolTipsVisible(true);
    const std::pair<const char *, QString> items[] = {{"BackupAction", QStringLiteral("备份…")},
                                                      {"RestoreAction", QStringLiteral("恢复备份…")}};
    for (const auto &[name, text] : items) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(false);
        action->setToolTip(tip);
    }
}

BackupService::~BackupService()
{
    if (m_parts.backupBeforeChange)
        m_parts.backupBeforeChange->setStep({});
    // The workers hold a plain pointer to m_backups, so they must end before the members are
    // destroyed.
    m_pool.waitForDone();
}

void BackupService::start()
{
    runInBackground(Backups::reasonOpening(), true);
    m_daily.start();
}

void BackupService::checkDaily()
{
    // m_running is changed only on the user-interface thread and so needs no lock. A tick that
    // meets an unfinished automatic backup is dropped; the next tick looks again.
    if (m_running == 0)
        runInBackground(Backups::reasonDaily(), false);
}

void BackupService::runInBackground(const QString &reason, bool opening)
{
    ++m_running;
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        // deleteLater, because the watcher is still sending this signal. The count goes down
        // before finished, which may open message boxes with their own event loop; daily ticks
        // that arrive meanwhile are then not held up.
        watcher->deleteLater();
        --m_running;
        finished(watcher->result());
    });
    Backups *backups = &m_backups;
    const Backups::Clock clock = m_options.clock;
    // Even the look at the folder runs here: a backup without its summary
    // is read whole when listed.
    watcher->setFuture(QtConcurrent::run(&m_pool, [backups, reason, opening, clock] {
        Result r;
        // The check comes before any backup, so a ledger that fails it on opening is not copied
        // into the backups.
        if (opening && !Backups::check(backups->ledgerPath(), true, &r.checkDetail)) {
            r.damaged = true;
            return r;
        }
        if (!opening) {
            const QList<BackupInfo> all = backups->list();
            const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
            // The first entry is taken as the newest. With a backup from 09:00 yesterday, a look
            // at 08:00 finds 82800 seconds, below 86400, and does nothing; from 09:00 on a backup
            // is due. An empty list is due at once.
            if (!all.isEmpty() && all.first().taken.secsTo(now) < 24 * 3600) {
                r.due = false;
                return r;
            }
        }
        // Leaves path empty but due true, so backgroundFinished is still emitted, with an empty
        // path.
        if (backups->unchangedSinceNewest())
            return r;
        r.outcome = runStep([&](const Backups::Progress &) { r.path = backups->make(reason).path; });
        // A backup that fails because the file is not a ledger counts as damage, so the user is
        // offered a restore instead of advice about the backup folder.
        r.damaged = !r.outcome.ok && r.outcome.kind == LedgerError::Kind::NotALedger;
        if (r.damaged)
            r.checkDetail = r.outcome.detail;
        return r;
    }));
}

void BackupService::finished(const Result &r)
{
    if (r.damaged)
        offerRestoreOfDamaged(QStringLiteral("检查发现账本%1已损坏。").arg(quoted(m_backups.ledgerPath())),
                              r.checkDetail);
    else if (!r.outcome.ok)
        reportAutomaticFailure(r.outcome.message, r.outcome.detail);
    if (r.due)
        emit backgroundFinished(r.path);
}

void BackupService::reportAutomaticFailure(const QString &message, const QString &detail)
{
    if (m_failureReported)
        return;
    // Set before the box opens: its event loop can deliver another failed result, which would open
    // a second box.
    m_failureReported = true;
    BackupPrompt::tell(m_window,
                       QStringLiteral("自动备份没有完成：%1\n\n备份文件夹：%2\n\n账本本身没有受影响，可以照常记账。"
                                      "请检查这个文件夹能否写入、磁盘是否还有空间。本次运行中不再提示。")
                           .arg(message, QDir::toNativeSeparators(m_backups.folder())),
                       detail);
}

void BackupService::offerRestoreOfDamaged(const QString &why, const QString &detail)
{
    if (m_damageReported)
        return;
    m_damageReported = true;
    m_damaged = true;
    std::optional<BackupInfo> good;
    // The worker writes to the local variable by reference, which holds because runWithProgress
    // returns only after the work has ended.
    runWithProgress(
        m_window, QStringLiteral("正在查找完好的备份…"),
        [&](const Backups::Progress &) { good = m_backups.newestGood(); }, &m_pool);
    if (!good) {
        BackupPrompt::tell(
            m_window,
            why + QStringLiteral("\n\n没有可以用来恢复的完好备份。请先把账本文件复制一份保存好，再继续使用。"), detail);
        return;
    }
    if (BackupPrompt::ask(m_window, why + QStringLiteral("\n\n") + offerOfNewest(*good), detail))
        restore(*good, true);
    else
        showRestoreWindow();
}

namespace {
bool backUpBefore(QWidget *parent, Backups &backups, const QString &reason, QThreadPool *pool)
{
    const StepOutcome out = runWithProgress(
        parent, QStringLiteral("正在备份账本…"), [&](const Backups::Progress &p) { backups.make(reason, p); }, pool);
    if (!out.ok)
        BackupPrompt::tell(parent, QStringLiteral("没有能在“%1”之前备份账本：%2").arg(reason, out.message), out.detail);
    return out.ok;
}
} // namespace

bool BackupService::makeBefore(const QString &reason) { return backUpBefore(m_window, m_backups, reason, &m_pool); }

// Works from a path alone, with its own Backups and the global pool, so it does not queue behind a
// service's steps.
bool BackupService::makeBefore(QWidget *parent, const QString &ledgerPath, const QString &reason)
{
    Backups backups(ledgerPath);
    return backUpBefore(parent, backups, reason, nullptr);
}

void BackupService::backUpNow()
{
    BackupInfo made;
    // Unlike the automatic backups, a requested one is made even when the ledger is unchanged
    // since the newest.
    const StepOutcome out = runWithProgress(
        m_window, QStringLiteral("正在备份账本…"),
        [&](const Backups::Progress &p) { made = m_backups.make(Backups::reasonRequest(), p); }, &m_pool);
    if (!out.ok) {
        BackupPrompt::tell(m_window, QStringLiteral("备份没有完成：%1").arg(out.message), out.detail);
        return;
    }
    BackupPrompt::tell(m_window,
                       QStringLiteral("已备份账本：%1。\n\n备份文件：%2")
                           .arg(describeBackup(made), QDir::toNativeSeparators(made.path)),
                       {}, false);
}

void BackupService::showRestoreWindow()
{
    RestoreWindow window(this, m_window);
    window.exec();
}

bool BackupService::closeLedger()
{
    // Both pages are looked at before anything is closed, so a refusal leaves the ledger open,
    // with the page that holds the unfinished entry in front.
    for (LedgerPage *page : {m_parts.incomePage, m_parts.expensePage}) {
        if (page && page->hasPendingEntry()) {
            if (m_parts.pages)
                m_parts.pages->setCurrentWidget(page);
            BackupPrompt::tell(m_window,
                               QStringLiteral("“%1”页上有一条记录正在添加或修改。请先保存或取消它，再恢复备份。")
                                   .arg(page->design().pageTitle));
            return false;
        }
    }
    LedgerReopen::close(m_parts);
    return true;
}

void BackupService::reopenLedger()
{
    if (m_parts.connection)
        ErrorReport::guard([this] { LedgerReopen::open(m_parts, LedgerReopen::Lists::Shown); });
}

bool BackupService::restore(const BackupInfo &backup, bool damaged)
{
    if (!closeLedger())
        return false;
    QString aside;
    // A ledger not yet known to be damaged is found so by the restore
    // itself, when its copy fails the check.
    const StepOutcome out = runWithProgress(
        m_window, QStringLiteral("正在恢复备份…"),
        [&](const Backups::Progress &p) {
            aside = damaged ? m_backups.restoreOverDamaged(backup) : m_backups.restore(backup, p);
        },
        &m_pool);
    // Runs after a failed restore too, so the user gets the ledger back before the message
    // appears.
    reopenLedger();
    if (!out.ok) {
        BackupPrompt::tell(m_window, QStringLiteral("恢复备份没有完成：%1").arg(out.message), out.detail);
        return false;
    }
    m_damaged = false;
    BackupPrompt::tell(m_window, restoredMessage(backup, damaged, aside), {}, false);
    return true;
}

QString BackupService::offerOfNewest(const BackupInfo &newest)
{
    return QStringLiteral("最新的完好备份是 %1。\n\n要用这份备份恢复账本吗？损坏的账本会复制一份留在原来的文件夹中。"
                          "选“否”可以从全部备份中另选一份。")
        .arg(describeBackup(newest));
}

QString BackupService::restoredMessage(const BackupInfo &backup, bool damaged, const QString &aside)
{
    QString message = QStringLiteral("已用%1恢复账本。").arg(describeBackup(backup));
    // The copy's path is tested before the flag because a restore begun with damaged false can
    // still find damage and return a path. Only without both was the old ledger kept as an
    // ordinary backup; damaged with no path adds nothing.
    if (!aside.isEmpty())
        message += QStringLiteral("\n\n损坏的账本已复制保留为：%1").arg(QDir::toNativeSeparators(aside));
    else if (!damaged)
        message += QStringLiteral("\n\n恢复前的账本已另存为一份备份（“%1”）。").arg(Backups::reasonBeforeRestore());
    return message;
}
