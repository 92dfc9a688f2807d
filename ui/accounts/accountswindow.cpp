/*
 * Shows accounts with their balances on a chosen day above the list of transfers, and starts the
 * dialogs that change either. The tables hold no data of their own beyond the ids stored in their
 * first column; the buttons read the selected id and act on the AccountBook. The book's changed()
 * signal then leads back to reload(), which rebuilds both tables, so the action methods do not
 * refresh anything themselves.
 */
#include "accountswindow.h"

#include "accountdialog.h"
#include "amounttext.h"
#include "transferdialog.h"

#include "store/accounts/accountbook.h"
#include "store/values/ledgererror.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A nonzero id is kept in the item's user data, where currentAccount() and currentTransfer() look
// for it; only cells of column 0 are given one. The flags leave out editing, so the text changes
// through reload() alone.
QTableWidgetItem *cell(const QString &text, qint64 id = 0, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (id)
        item->setData(Qt::UserRole, id);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidget *table(QWidget *parent, const QStringList &header, const QString &name)
{
    auto *t = new QTableWidget(0, int(header.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(header);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row at a time, since the edit and delete actions work on a single id.
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

} // namespace

AccountsWindow::AccountsWindow(AccountBook *book, const QDate &today, QWidget *parent)
    : QDialog(parent), m_book(book), m_today(today)
{
    setObjectName(QStringLiteral("AccountsWindow"));
    setWindowTitle(tr("账户管理"));
    m_accounts = table(this, {tr("名称"), tr("类型"), tr("期初余额"), tr("开户日期"), tr("状态"), tr("余额")},
                       QStringLiteral("accountsTable"));
    m_day = new QDateEdit(today, this);
    m_day->setObjectName(QStringLiteral("balanceDay"));
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Connected after the field got its first date, so reload() is not called before the labels
    // and tables it fills exist.
    connect(m_day, &QDateEdit::dateChanged, this, &AccountsWindow::reload);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("accountsTotal"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("accountsNote"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_transfers = table(this, {tr("日期"), tr("转出账户"), tr("转入账户"), tr("金额"), tr("备注")},
                        QStringLiteral("transfersTable"));

    auto button = [this](const QString &text, const QString &name, void (AccountsWindow::*slot)()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Push buttons in a dialog are auto-default, and pressing Enter in the date field would
        // otherwise trigger one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto *accountButtons = new QHBoxLayout;
    accountButtons->addWidget(button(tr("添加账户…"), QStringLiteral("addAccount"), &AccountsWindow::addAccount));
    accountButtons->addWidget(button(tr("修改…"), QStringLiteral("editAccount"), &AccountsWindow::editAccount));
    accountButtons->addWidget(button(tr("删除…"), QStringLiteral("deleteAccount"), &AccountsWindow::deleteAccount));
    accountButtons->addStretch();
    accountButtons->addWidget(new QLabel(tr("余额日期："), this));
    accountButtons->addWidget(m_day);
    accountButtons->addWidget(m_total);
    auto *transferButtons = new QHBoxLayout;
    transferButtons->addWidget(button(tr("新建转账…"), QStringLiteral("addTransfer"), &AccountsWindow::addTransfer));
    transferButtons->addWidget(button(tr("修改…"), QStringLiteral("editTransfer"), &AccountsWindow::editTransfer));
    transferButtons->addWidget(
        button(tr("删除转账"), QStringLiteral("deleteTransfer"), &AccountsWindow::deleteTransfer));
    transferButtons->addStretch();

    auto *accountsBox = new QGroupBox(tr("账户"), this);
    auto *accountsLayout = new QVBoxLayout(accountsBox);
    accountsLayout->addWidget(m_accounts);
    accountsLayout->addLayout(accountButtons);
    accountsLayout->addWidget(m_note);
    auto *transfersBox = new QGroupBox(tr("转账（不计收支）"), this);
    auto *transfersLayout = new QVBoxLayout(transfersBox);
    transfersLayout->addWidget(m_transfers);
    transfersLayout->addLayout(transferButtons);
    auto *close = new QPushButton(tr("关闭"), this);
    close->setAutoDefault(false);
    // Accepting has nothing to save: each action has already written its change to the book.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(accountsBox, 3);
    layout->addWidget(transfersBox, 2);
    layout->addLayout(bottom);
    resize(760, 560);
    // The double-clicked row is already the current one when this arrives, and editAccount() reads
    // that; the row and column the signal carries are dropped.
    connect(m_accounts, &QTableWidget::cellDoubleClicked, this, &AccountsWindow::editAccount);
    connect(m_transfers, &QTableWidget::cellDoubleClicked, this, &AccountsWindow::editTransfer);
    connect(book, &AccountBook::changed, this, &AccountsWindow::reload);
    // The first fill. It must come last, when every widget that reload() writes to has been made.
    reload();
}

void AccountsWindow::reload()
{
    ErrorReport::guard([this] {
        // Accounts and balances are both read before the table is touched, so if either read fails
        // the rows on screen stay as they were.
        const QList<AccountBook::Account> accounts = m_book->accounts();
        const QHash<qint64, __int128> balances = m_book->balances(m_day->date());
        // Taken before the cells are replaced, because the id is stored in them. The selection is
        // restored by id, as a change may have moved the account to another row.
        const qint64 selected = currentAccount();
        m_accounts->setRowCount(int(accounts.size()));
        // Filled from all accounts, closed ones included, so that the transfers below can show the
        // name of either side.
        QHash<qint64, QString> names;
        // Wider than 64 bits because balances add up: two accounts at the limit of
        // 9223372036854775807 units come to 18446744073709551614, which a 64-bit signed integer
        // cannot hold.
        __int128 total = 0;
        qint64 undated = 0;
        for (int r = 0; r < accounts.size(); ++r) {
            const AccountBook::Account &a = accounts[r];
            names.insert(a.id, a.name);
            // value() gives 0 for an account missing from the balances. Closed accounts count
            // towards the total too.
            total += balances.value(a.id);
            undated += m_book->undatedCount(a.id);
            // The first column carries the id. setItem() takes ownership of the new item and
            // deletes the one it replaces.
            m_accounts->setItem(r, 0, cell(a.isDefault ? tr("%1（默认）").arg(a.name) : a.name, a.id));
            m_accounts->setItem(r, 1, cell(a.kind));
            m_accounts->setItem(r, 2, cell(AmountText::of(a.openingUnits), 0, true));
            m_accounts->setItem(r, 3, cell(a.openingDate.isValid() ? a.openingDate.toString(Qt::ISODate) : tr("—")));
            m_accounts->setItem(r, 4, cell(a.closed ? tr("已停用") : tr("使用中")));
            m_accounts->setItem(r, 5, cell(AmountText::of(balances.value(a.id)), 0, true));
            if (a.id == selected)
                m_accounts->selectRow(r);
        }
        m_accounts->resizeColumnsToContents();
        m_total->setText(tr("合计：%1").arg(AmountText::of(total)));
        // The number of undated records over all accounts takes the place of the usual hint, since
        // they explain why a balance may look too low or too high.
        m_note->setText(undated ? tr("有 %1 条记录的日期无法识别，没有计入余额。").arg(undated)
                                : tr("没有指明账户的记录都记在默认账户名下。"));

        // Not limited by the balance day, which affects only the balances above.
        const QList<AccountBook::Transfer> transfers = m_book->transfers();
        m_transfers->setRowCount(int(transfers.size()));
        for (int r = 0; r < transfers.size(); ++r) {
            const AccountBook::Transfer &t = transfers[r];
            m_transfers->setItem(r, 0, cell(t.date.toString(Qt::ISODate), t.id));
            m_transfers->setItem(r, 1, cell(names.value(t.from)));
            m_transfers->setItem(r, 2, cell(names.value(t.to)));
            m_transfers->setItem(r, 3, cell(AmountText::of(t.units), 0, true));
            m_transfers->setItem(r, 4, cell(t.remark));
        }
        m_transfers->resizeColumnsToContents();
    });
}

// Gives 0 when no row is current or the row has no item yet, as with rows just added by
// setRowCount(). Callers take 0 as "nothing selected".
qint64 AccountsWindow::currentAccount() const
{
    const int row = m_accounts->currentRow();
    return row >= 0 && m_accounts->item(row, 0) ? m_accounts->item(row, 0)->data(Qt::UserRole).toLongLong() : 0;
}

qint64 AccountsWindow::currentTransfer() const
{
    const int row = m_transfers->currentRow();
    return row >= 0 && m_transfers->item(row, 0) ? m_transfers->item(row, 0)->data(Qt::UserRole).toLongLong() : 0;
}

void AccountsWindow::addAccount()
{
    AccountDialog dialog(m_book, std::nullopt, m_today, this);
    dialog.exec();
}

void AccountsWindow::editAccount()
{
    ErrorReport::guard([this] {
        const qint64 id = currentAccount();
        if (!id)
            return;
        AccountDialog dialog(m_book, m_book->account(id), m_today, this);
        dialog.exec();
    });
}

// Takes one of three ways: the default account is refused, an account without movements goes after
// a plain confirmation, and one with movements needs another account to take them over.
void AccountsWindow::deleteAccount()
{
    ErrorReport::guard([this] {
        const qint64 id = currentAccount();
        const auto account = id ? m_book->account(id) : std::nullopt;
        if (!account)
            return;
        if (account->isDefault) {
            ErrorReport::show(tr("默认账户不能删除：没有指明账户的记录都记在它名下。可以给它改名。"));
            return;
        }
        // Counts what still hangs on the account; the number decides between the two ways and is
        // quoted in the question.
        const qint64 count = m_book->movementCount(id);
        if (count == 0) {
            if (Confirmation::confirm(this, tr("删除账户“%1”？").arg(account->name)))
                m_book->deleteAccount(id);
            return;
        }
        // The input dialog returns only the chosen text, so the map leads from the name back to
        // the id. This needs the names to be distinct.
        QStringList names;
        QHash<QString, qint64> ids;
        for (const AccountBook::Account &a : m_book->accounts())
            if (a.id != id) {
                names << a.name;
                ids.insert(a.name, a.id);
            }
        const QString question =
            tr("账户“%1”还有 %2 条记录和转账。删除它之前，要把这些记录转到哪个账户？（两个账户之间的转账将一并删除。）")
                .arg(account->name)
                .arg(count);
        bool ok = false;
        QString answer = QInputDialog::getItem(this, tr("删除账户"), question, names, 0, false, &ok);
        // On cancel getItem() returns the preselected item, not an empty string. Without this
        // step, cancelling would delete the account and move its records to the first one in the
        // list.
        if (!ok)
            answer.clear();
        // Also ends here when there is no other account to offer, as the answer is then empty.
        if (answer.isEmpty() || !ids.contains(answer))
            return;
        m_book->deleteAccount(id, ids.value(answer));
    });
}

void AccountsWindow::addTransfer()
{
    ErrorReport::guard([this] {
        TransferDialog dialog(m_book, std::nullopt, m_today, this);
        // Offers the selected account as the source; with none selected the dialog keeps its own
        // starting choice.
        if (const qint64 from = currentAccount())
            TransferDialog::choose(dialog.fromField(), from);
        dialog.exec();
    });
}

void AccountsWindow::editTransfer()
{
    ErrorReport::guard([this] {
        const qint64 id = currentTransfer();
        // The transfer is looked up afresh by id. With no selection, or if it is gone meanwhile,
        // nothing matches and no dialog opens. The loop keeps its list alive, so the reference
        // stays valid while the dialog runs, even if reload() rebuilds the table.
        for (const AccountBook::Transfer &t : m_book->transfers())
            if (t.id == id) {
                TransferDialog dialog(m_book, t, m_today, this);
                dialog.exec();
                return;
            }
    });
}

void AccountsWindow::deleteTransfer()
{
    ErrorReport::guard([this] {
        const qint64 id = currentTransfer();
        // The id was taken before the question is shown, so the answer applies to the transfer
        // selected at the click. With nothing selected the question is not asked.
        if (id && Confirmation::confirm(this, tr("删除这笔转账？")))
            m_book->deleteTransfer(id);
    });
}
