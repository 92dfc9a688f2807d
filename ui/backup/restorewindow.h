#pragma once

#include "store/backup/backups.h"

#include <QDialog>
#include <QList>

#include <functional>

class BackupService;
class QLabel;
class QPushButton;
class QTreeWidget;

// 恢复备份…: lists every backup, newest first, with date, reason, size and
// the income and expense counts and exact sums of each; restores the
// chosen one after a confirmation and then closes. The list is read on a
// worker thread, so a folder of large backups never holds the window. It
// needs no main window: at start-up it offers the backups of a ledger that
// cannot be opened.
class RestoreWindow : public QDialog {
    Q_OBJECT
public:
    // Puts the chosen backup into the ledger and tells how it ended; true
    // when it did (the window then closes, else it reads the list again).
    using Restorer = std::function<bool(const BackupInfo &chosen)>;

    // What is known of the ledger, for what the window and its question
    // say: a whole one is kept as a backup ("恢复前") before the restore, a
    // damaged one as a copy beside itself, a missing one is not there.
    enum class Ledger { Whole, Damaged, Missing };

    RestoreWindow(const Backups &backups, Restorer restore, Ledger ledger, QWidget *parent);
    // The window of the menu item: the service's backups, restored through
    // BackupService::restore().
    RestoreWindow(BackupService *service, QWidget *parent);

    QTreeWidget *list() const { return m_list; }
    QPushButton *restoreButton() const { return m_restore; }
    // The backups as listed, in the list's order.
    const QList<BackupInfo> &backups() const { return m_backups; }
    // Whether the list has been read.
    bool loaded() const { return m_loaded; }

signals:
    void listLoaded();

private:
    void load();
    void fill(const QList<BackupInfo> &backups);
    void restoreChosen();

    Backups m_store;
    Restorer m_restorer;
    Ledger m_ledger;
    QTreeWidget *m_list;
    QLabel *m_status;
    QPushButton *m_restore;
    QList<BackupInfo> m_backups;
    bool m_loaded = false;
};
