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

namespace {

AccountActions::DialogRunner &runner()
{
    static AccountActions::DialogRunner r;
    return r;
}

} // namespace

void AccountActions::setDialogRunner(DialogRunner r) { runner() = std::move(r); }

AccountActions::AccountActions(const LedgerParts &parts, std::function<QDate()> today)
    : QObject(parts.window), m_parts(parts), m_today(std::move(today))
{
    m_book = new AccountBook(parts.connection, this);
    m_menu = new QMenu(tr("账户(&Z)"), parts.window);
    m_menu->setObjectName(QStringLiteral("AccountsMenu"));
    // Before 关于, the last menu.
    QMenuBar *bar = parts.window->menuBar();
    const QList<QAction *> menus = bar->actions();
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.last(), m_menu);
    m_accounts = m_menu->addAction(tr("账户管理…"));
    m_accounts->setObjectName(QStringLiteral("showAccounts"));
    m_transfer = m_menu->addAction(tr("转账…"));
    m_transfer->setObjectName(QStringLiteral("newTransfer"));
    m_reconcile = m_menu->addAction(tr("对账…"));
    m_reconcile->setObjectName(QStringLiteral("reconcileAccount"));
    connect(m_accounts, &QAction::triggered, this, [this] {
        if (!available())
            return;
        AccountsWindow window(m_book, m_today(), m_parts.window);
        open(window);
    });
    connect(m_transfer, &QAction::triggered, this, [this] {
        if (!available())
            return;
        ErrorReport::guard([this] {
            TransferDialog dialog(m_book, std::nullopt, m_today(), m_parts.window);
            open(dialog);
        });
    });
    connect(m_reconcile, &QAction::triggered, this, [this] {
        if (!available())
            return;
        ErrorReport::guard([this] {
            ReconcileWindow window(m_book, m_today(), m_parts.window);
            open(window);
        });
    });
}

bool AccountActions::available() const
{
    if (m_parts.schema && m_parts.schema->available("accounts"))
        return true;
    const QString why = m_parts.schema ? m_parts.schema->message() : QString();
    ErrorReport::show(why.isEmpty() ? tr("这个账本的账户暂时不能使用。") : why);
    return false;
}

void AccountActions::open(QDialog &dialog)
{
    if (runner())
        runner()(dialog);
    else
        dialog.exec();
}
