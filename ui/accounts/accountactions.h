#pragma once

#include "ui/common/ledgerparts.h"

#include <QDate>
#include <QObject>

#include <functional>

class AccountBook;
class QAction;
class QDialog;
class QMenu;

// The 账户 submenu of the 编辑 menu: 账户管理…, 转账… and 对账…, each opening
// its window on the ledger's accounts. Makes the book of accounts on the
// parts' connection (book(), handed to whatever shows accounts). Each item
// first makes sure the accounts may be used: on a ledger file that has no
// accounts yet their tables are made now, after a checked backup
// (ensureAvailable()); otherwise it says why not (a server not yet set up
// for them, a ledger a newer program saved).
class AccountActions : public QObject {
    Q_OBJECT
public:
    // Adds the submenu to `editMenu`.
    AccountActions(const LedgerParts &parts, QMenu *editMenu, std::function<QDate()> today);

    // Whether the accounts may be used now; on a file whose accounts wait
    // for their first use, brings them up to date first. Says why not.
    bool ensureAvailable() const;
    // The same for a caller that has the parts only.
    static bool ensureAvailable(const LedgerParts &parts, bool say = true);

    AccountBook *book() const { return m_book; }
    QMenu *menu() const { return m_menu; }
    QAction *accountsAction() const { return m_accounts; }
    QAction *transferAction() const { return m_transfer; }
    QAction *reconcileAction() const { return m_reconcile; }

private:
    void open(QDialog &dialog);

    LedgerParts m_parts;
    std::function<QDate()> m_today;
    AccountBook *m_book;
    QMenu *m_menu;
    QAction *m_accounts;
    QAction *m_transfer;
    QAction *m_reconcile;
};
