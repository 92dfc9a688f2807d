/*
 * Lets the user match one account's balance against a figure typed from the bank. The constructor
 * builds the widgets; recheck reads account, date and typed amount, asks the book for a
 * ReconcileCheck and redraws the window from it. Field edits and the book's changed signal lead to
 * recheck, so no result is kept between calls. markReconciled writes to the book and redraws
 * nothing itself.
 */
#include "reconcilewindow.h"

#include "amounttext.h"

#include "store/accounts/accountbook.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "ui/common/errorreport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ReconcileWindow::ReconcileWindow(AccountBook *book, const QDate &today, QWidget *parent) : QDialog(parent), m_book(book)
{
    setObjectName(QStringLiteral("ReconcileWindow"));
    setWindowTitle(tr("对账"));
    m_account = new QComboBox(this);
    m_account->setObjectName(QStringLiteral("reconcileAccount"));
    // Each row carries the account's id as item data, which recheck and markReconciled read back.
    // The list is filled once and not refreshed, and closed accounts are listed too.
    for (const AccountBook::Account &a : book->accounts())
        m_account->addItem(a.name, a.id);
    m_date = new QDateEdit(today, this);
    m_date->setObjectName(QStringLiteral("reconcileDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_bank = new QLineEdit(this);
    m_bank->setObjectName(QStringLiteral("bankBalance"));
    m_bank->setPlaceholderText(tr("银行或支付软件显示的余额"));
    // Plain text matters because the difference label repeats what was typed: with automatic
    // format, typed HTML would be drawn as markup.
    auto label = [this](const QString &name) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        return l;
    };
    m_ledger = label(QStringLiteral("ledgerBalance"));
    m_difference = label(QStringLiteral("difference"));
    m_last = label(QStringLiteral("lastReconciliation"));
    m_flagged = label(QStringLiteral("flagged"));
    m_flagged->setStyleSheet(QStringLiteral("color: #b00020"));
    m_entries = new QTableWidget(0, 4, this);
    m_entries->setObjectName(QStringLiteral("unreconciledEntries"));
    m_entries->setHorizontalHeaderLabels({tr("日期"), tr("金额"), tr("项目"), tr("备注")});
    m_entries->verticalHeader()->hide();
    m_entries->horizontalHeader()->setStretchLastSection(true);
    m_entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_reconcile = new QPushButton(tr("标记为已核对"), this);
    m_reconcile->setObjectName(QStringLiteral("markReconciled"));
    // Otherwise Enter in the bank field could press this button, as a dialog does with an
    // auto-default one, and mark the entries.
    m_reconcile->setAutoDefault(false);
    auto *close = new QPushButton(tr("关闭"), this);
    close->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(tr("账户："), m_account);
    form->addRow(tr("日期："), m_date);
    form->addRow(tr("银行显示的余额："), m_bank);
    form->addRow(tr("账本中的余额："), m_ledger);
    form->addRow(tr("差额："), m_difference);
    form->addRow(tr("上次对账："), m_last);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_reconcile);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("上次对账以来、到这一天为止的记录和转账："), this));
    layout->addWidget(m_entries, 1);
    layout->addWidget(m_flagged);
    layout->addLayout(buttons);
    resize(640, 520);

    connect(m_account, &QComboBox::currentIndexChanged, this, &ReconcileWindow::recheck);
    connect(m_date, &QDateEdit::dateChanged, this, &ReconcileWindow::recheck);
    connect(m_bank, &QLineEdit::textChanged, this, &ReconcileWindow::recheck);
    connect(m_reconcile, &QPushButton::clicked, this, &ReconcileWindow::markReconciled);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(book, &AccountBook::changed, this, &ReconcileWindow::recheck);
    // The signals are connected only after the widgets exist, so filling the account list could
    // not reach recheck while the labels were still unset. This call does the first fill.
    recheck();
}

void ReconcileWindow::recheck()
{
    ErrorReport::guard([this] {
        const qint64 account = m_account->currentData().toLongLong();
        const QString typed = m_bank->text().trimmed();
        const auto bank = Money::parse(typed);
        // An empty or unreadable amount counts as 0 here, so the ledger's balance and the entries
        // still load. The difference then means nothing, which is why the branches below test the
        // text before they use it.
        const AccountBook::ReconcileCheck check = m_book->checkReconcile(account, m_date->date(), bank.value_or(0));
        m_ledger->setText(AmountText::of(check.ledgerBalance));
        if (typed.isEmpty())
            m_difference->setText(tr("请填写银行显示的余额。"));
        else if (!bank)
            m_difference->setText(tr("“%1”无法识别：请输入数字，最多四位小数。").arg(typed));
        else if (check.difference == 0)
            m_difference->setText(tr("0.00，与银行一致"));
        else
            m_difference->setText(tr("%1（银行 − 账本）").arg(AmountText::of(check.difference)));
        m_last->setText(check.last
                            ? tr("%1，余额 %2")
                                  .arg(check.last->date.toString(Qt::ISODate), AmountText::of(check.last->balanceUnits))
                            : tr("还没有对过账"));
        // Testing bank as well is needed: with an empty field and a ledger balance of 0, the check
        // compares 0 with 0 and finds no difference though nothing was entered.
        m_reconcile->setEnabled(bank && check.difference == 0);
        m_entries->setRowCount(int(check.unreconciled.size()));
        for (int r = 0; r < check.unreconciled.size(); ++r) {
            const AccountBook::Movement &m = check.unreconciled[r];
            const QStringList texts{m.dateText, AmountText::of(m.units), m.item, m.remark};
            for (int c = 0; c < texts.size(); ++c) {
                auto *item = new QTableWidgetItem(texts[c]);
                if (c == 1)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // The table takes ownership of the item and deletes the one it replaces;
                // setRowCount has already deleted those of dropped rows.
                m_entries->setItem(r, c, item);
            }
        }
        m_entries->resizeColumnsToContents();
        const QList<AccountBook::Flagged> flagged = m_book->changedSinceReconciled(account);
        QStringList lines;
        for (const AccountBook::Flagged &f : flagged) {
            const QString kind = f.table == QLatin1String("gain")    ? tr("收入")
                                 : f.table == QLatin1String("expen") ? tr("消费")
                                                                     : tr("转账");
            // The free text goes in last, so a %1 inside it is not taken for a placeholder.
            lines << tr("已核对的%1（编号 %2）之后被改动：%3").arg(kind).arg(f.id).arg(f.what);
        }
        m_flagged->setText(lines.join(QLatin1Char('\n')));
        m_flagged->setVisible(!lines.isEmpty());
    });
}

void ReconcileWindow::markReconciled()
{
    ErrorReport::guard([this] {
        // The amount is parsed again from the field, and an unreadable one returns without a
        // message. Whether the difference is 0 is tested in recheck, by way of the button's state.
        const auto bank = Money::parse(m_bank->text());
        if (!bank)
            return;
        m_book->reconcile(m_account->currentData().toLongLong(), m_date->date(), *bank);
    });
}
