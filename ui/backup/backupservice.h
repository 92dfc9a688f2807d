#pragma once

#include "store/backup/backups.h"
#include "ui/common/ledgerparts.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

class QAction;
class QMainWindow;

// The backups of the running program. It lives as a child of the main
// window (objectName "BackupService") and makes a backup:
//  - when the program has opened the ledger (start(), after the window is
//    shown): a PRAGMA quick_check of the ledger first, then a backup unless
//    the newest one was made from the ledger exactly as it is;
//  - once a day while the program runs (a timer checks every hour; a
//    backup is made when the newest is 24 hours old and the ledger changed);
//  - on request: the menu item 备份… (Ctrl+B) in the menu 文件;
//  - before an import or a conversion: makeBefore(), called by that code.
// All the work runs on one worker thread of its own, one step at a time,
// with connections of its own; the window never waits for an automatic
// backup. A backup folder that cannot be written (read-only, full disk) is
// reported once per run for the automatic backups, and the program goes
// on; a requested backup reports every failure.
//
// It also offers the menu item 恢复备份…, and a damaged ledger found by the
// start-up check is met with the offer of the newest good backup; 否 opens
// 恢复备份… with every backup, so that an older one can be chosen.
class QMenu;

class BackupService : public QObject {
    Q_OBJECT
public:
    struct Options {
        Backups::Clock clock;                 // the time that names and thins backups; now when empty
        int dailyCheckMilliseconds = 3600000; // how often the daily backup is looked at
    };

    // Adds 备份… and 恢复备份… to the parts' menu 文件 and lives as a child
    // of the parts' window. `ledgerPath` is the window's ledger file. A
    // restore closes and reopens the parts' connection and lists, and asks
    // first about an entry being typed on either ledger page.
    BackupService(const LedgerParts &parts, const QString &ledgerPath, const Options &options);
    BackupService(const LedgerParts &parts, const QString &ledgerPath);
    // Waits for a step still running.
    ~BackupService() override;

    // A ledger on a server is backed up by the server's own tools: adds
    // 备份… and 恢复备份… to `menu` disabled, with a tooltip that says so
    // (pg_dump, pg_restore). No service is made for such a window.
    static void addServerItems(QMenu *menu);

    Backups &backups() { return m_backups; }

    // The start-up step: the quick check, then the opening backup, in the
    // background. A damaged ledger is reported with the offer of the newest
    // good backup.
    void start();

    // For an import or a conversion that is about to change the ledger:
    // makes a checked backup named after `reason` (e.g. "导入前"), with a
    // progress dialog when it takes longer than half a second, and returns
    // true when it is on disk. On a failure the user has been told why and
    // false is returned; the caller decides whether to go on without one.
    bool makeBefore(const QString &reason);

    // The same for code that runs without a main window, such as a start-up
    // conversion: a backup of the ledger file at `ledgerPath`.
    static bool makeBefore(QWidget *parent, const QString &ledgerPath, const QString &reason);

    // 备份…: a backup now, with progress; tells how it ended.
    void backUpNow();

    // 恢复备份…: the window that lists the backups. It is also what 否 to
    // the offer of the newest good backup for a damaged ledger leads to.
    void showRestoreWindow();

    // Puts a backup into the ledger: asks nothing (the caller has), refuses
    // while an entry is being inserted or changed, closes the lists, keeps
    // the current ledger as a backup first (or, when it is damaged, as a
    // copy of its bytes beside it; `damaged` says it is known to be),
    // restores with progress, reopens the lists with their own statements
    // (a month shown stays), and tells how it ended. True on success.
    bool restore(const BackupInfo &backup, bool damaged = false);

    // The offer of the newest good backup for a damaged ledger, to follow
    // the words that say what is wrong; 否 is said to lead to every backup.
    static QString offerOfNewest(const BackupInfo &newest);
    // What a finished restore tells: the backup used, and where the damaged
    // ledger's copy is (`aside`) or that the ledger was kept as a backup.
    static QString restoredMessage(const BackupInfo &backup, bool damaged, const QString &aside);

    // The daily look, in the background: a backup when the newest is 24
    // hours old and the ledger changed since. backgroundFinished() follows.
    void checkDaily();

    // Whether the ledger was found damaged and has not been restored since.
    bool knownDamaged() const { return m_damaged; }

    // Whether a background step is running.
    bool busy() const { return m_running > 0; }

    QAction *backupAction() const { return m_backupAction; }
    QAction *restoreAction() const { return m_restoreAction; }

signals:
    // A background step ended: the opening one, or a daily one that was
    // due. Carries the new backup's path, or is empty when none was made
    // (failed, or the ledger was unchanged).
    void backgroundFinished(const QString &path);

private:
    struct Result;
    void runInBackground(const QString &reason, bool opening);
    void finished(const Result &result);
    void reportAutomaticFailure(const QString &message, const QString &detail);
    void offerRestoreOfDamaged(const QString &why, const QString &detail);
    bool closeLedger();
    void reopenLedger();

    LedgerParts m_parts;
    QMainWindow *m_window;
    Backups m_backups;
    Options m_options;
    QThreadPool m_pool;
    QTimer m_daily;
    QAction *m_backupAction = nullptr;
    QAction *m_restoreAction = nullptr;
    int m_running = 0;
    bool m_failureReported = false;
    bool m_damageReported = false;
    bool m_damaged = false; // found damaged and not restored since
};

// The words for a backup in a message: "2026-12-21 10:30:00 的备份（收入 3 笔，合计 8500；支出 2 笔，合计 23.5）".
QString describeBackup(const BackupInfo &backup);
