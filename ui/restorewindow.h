#pragma once

#include "backups.h"

#include <QDialog>
#include <QList>

class BackupService;
class QLabel;
class QPushButton;
class QTreeWidget;

// 恢复备份…: lists the backups, newest first, with date, reason, size and
// the income and expense counts and exact sums of each; restores the
// chosen one after a confirmation (the current ledger is kept as a backup
// first) and then closes. The list is read on the service's worker thread,
// so a folder of large backups never holds the window.
class RestoreWindow : public QDialog {
    Q_OBJECT
public:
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

    BackupService *m_service;
    QTreeWidget *m_list;
    QLabel *m_status;
    QPushButton *m_restore;
    QList<BackupInfo> m_backups;
    bool m_loaded = false;
};
