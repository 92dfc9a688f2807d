#pragma once

#include "ui/common/ledgerparts.h"

#include <QDate>
#include <QObject>

#include <functional>

class AccountBook;
class QAction;
class QDialog;
class QMenu;

// The 账户 menu of the main window: 账户管理…, 转账… and 对账…, each opening
// its window on the ledger's accounts. Makes the book of accounts on the
// parts' connection (book(), handed to whatever shows accounts). Each item
// first asks the ledger's schema whether the accounts may be used, and
// says why not when they may not (a server not yet set up for them, a
// ledger a newer program saved).
class AccountActions : public QObject {
    Q_OBJECT
public:
    AccountActions(const LedgerParts &parts, std::function<QDate()> today);

    AccountBook *book() const { return m_book; }
    QMenu *menu() const { return m_menu; }
    QAction *accountsAction() const { return m_accounts; }
    QAction *transferAction() const { return m_transfer; }
    QAction *reconcileAction() const { return m_reconcile; }

    // What stands in for a window's exec() (tests drive the windows without
    // blocking); an empty function restores exec().
    using DialogRunner = std::function<void(QDialog &dialog)>;
    static void setDialogRunner(DialogRunner runner);

private:
    bool available() const;
    void open(QDialog &dialog);

    LedgerParts m_parts;
    std::function<QDate()> m_today;
    AccountBook *m_book;
    QMenu *m_menu;
    QAction *m_accounts;
    QAction *m_transfer;
    QAction *m_reconcile;
};
