/*
 * Hangs three dialogs off the edit menu, all working on the one AccountBook made in the
 * constructor and owned by this object. A triggered item passes through ensureAvailable() first,
 * and its dialog is built only when that returns true. The static form does the work: it reads the
 * shared schema state, may bring it up to date in place, and reports the outcome.
 */
#include "accountactions.h"

#include "accountswindow.h"
#include "reconcilewindow.h"
#include "transferdialog.h"

#include "store/accounts/accountbook.h"
#include "store/schema/ledgerschema.h"
#include "ui/common/errorreport.h"

#include <QMainWindow>

#include <QMenu>
#include <QMenuBar>
#include <algorithm>

AccountActions::AccountActions(const LedgerParts &parts, QMenu *editMenu, std::function<QDate()> today)
    : QObject(parts.window), m_parts(parts), m_today(std::move(today))
{
    m_book = new AccountBook(parts.connection, this);
    editMenu->addSeparator();
    m_menu = editMenu->addMenu(tr("账户(&Z)"));
    m_menu->setObjectName(QStringLiteral("AccountsMenu"));
    m_accounts = m_menu->addAction(tr("账户管理…"));
    m_accounts->setObjectName(QStringLiteral("showAccounts"));
    m_transfer = m_menu->addAction(tr("转账…"));
    m_transfer->setObjectName(QStringLiteral("newTransfer"));
    m_reconcile = m_menu->addAction(tr("对账…"));
    m_reconcile->setObjectName(QStringLiteral("reconcileAccount"));
    connect(m_accounts, &QAction::triggered, this, [this] {
        if (!ensureAvailable())
            return;
        // The date is asked for at each opening, so a window opened after midnight gets the new
        // day.
        AccountsWindow window(m_book, m_today(), m_parts.window);
        open(window);
    });
    connect(m_transfer, &QAction::triggered, this, [this] {
        if (!ensureAvailable())
            return;
        ErrorReport::guard([this] {
            TransferDialog dialog(m_book, std::nullopt, m_today(), m_parts.window);
            open(dialog);
        });
    });
    connect(m_reconcile, &QAction::triggered, this, [this] {
        if (!ensureAvailable())
            return;
        ErrorReport::guard([this] {
            ReconcileWindow window(m_book, m_today(), m_parts.window);
            open(window);
        });
    });
}

bool AccountActions::ensureAvailable() const { return ensureAvailable(m_parts); }

bool AccountActions::ensureAvailable(const LedgerParts &parts, bool say)
{
    if (!parts.schema || !parts.connection)
        return false;
    if (parts.schema->available("accounts"))
        return true;
    const auto &known = parts.schema->parts();
    // Only the NotYet state leads to an update here; any other state goes on to the message below.
    const bool notYet = std::any_of(known.begin(), known.end(), [](const LedgerSchema::Part &p) {
        return p.part->name == "accounts" && p.state == LedgerSchema::State::NotYet;
    });
    if (notYet) {
        // The result is assigned over the shared schema object, so every holder of that pointer
        // sees the new state. If bringUpToDate() throws, the assignment never happens and the old
        // state stays, which is why available() is asked again afterwards.
        ErrorReport::guard([&] {
            *parts.schema =
                LedgerSchema::bringUpToDate(*parts.connection, parts.schemaParts, LedgerSchema::Use::FirstUse);
        });
        if (parts.schema->available("accounts")) {
            // Widgets tied to a book's changed(), as AccountField is, check available() again on
            // it and can appear without waiting for the list to move.
            if (parts.accounts)
                emit parts.accounts->changed();
            return true;
        }
    }
    if (say) {
        const QString why = parts.schema->message();
        ErrorReport::show(why.isEmpty() ? tr("这个账本的账户暂时不能使用。") : why);
    }
    return false;
}

// Blocks until the dialog closes, so the callers can keep their dialogs on the stack.
void AccountActions::open(QDialog &dialog) { dialog.exec(); }
