/*
 * Collects the fields of a transfer and hands them to AccountBook::saveTransfer. The constructor
 * fills the form, from the given transfer if there is one, and remembers its id, or 0 for a new
 * one; accept sends that id with the fields. A LedgerError from the book keeps the dialog open, so
 * it closes as accepted only after a save.
 */
#include "transferdialog.h"

#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TransferDialog::TransferDialog(AccountBook *book, const std::optional<AccountBook::Transfer> &transfer,
                               const QDate &today, QWidget *parent)
    : QDialog(parent), m_book(book), m_id(transfer ? transfer->id : 0)
{
    setObjectName(QStringLiteral("TransferDialog"));
    setWindowTitle(transfer ? tr("修改转账") : tr("转账"));
    m_from = new QComboBox(this);
    m_from->setObjectName(QStringLiteral("transferFrom"));
    m_to = new QComboBox(this);
    m_to->setObjectName(QStringLiteral("transferTo"));
    for (const AccountBook::Account &a : book->accounts()) {
        // A closed account is still shown for a transfer that already names it.
        if (a.closed && !(transfer && (transfer->from == a.id || transfer->to == a.id)))
            continue;
        const QString label = a.closed ? tr("%1（已停用）").arg(a.name) : a.name;
        // Both fields get the same rows in the same order, with the account's id as data, so equal
        // indexes mean the same account.
        m_from->addItem(label, a.id);
        m_to->addItem(label, a.id);
    }
    // Both fields start at row 0, the same account twice; moving the second to row 1 gives a new
    // transfer two different accounts.
    if (m_to->count() > 1)
        m_to->setCurrentIndex(1);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("transferAmount"));
    m_date = new QDateEdit(today, this);
    m_date->setObjectName(QStringLiteral("transferDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("transferRemark"));
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("transferProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_problem->hide();
    // Must follow the filling of the lists, since choose looks the ids up among their rows. It
    // replaces the defaults set above.
    if (transfer) {
        choose(m_from, transfer->from);
        choose(m_to, transfer->to);
        m_amount->setText(Money::toText(transfer->units));
        m_date->setDate(transfer->date);
        m_remark->setText(transfer->remark);
    }

    auto *form = new QFormLayout;
    form->addRow(tr("转出账户："), m_from);
    form->addRow(tr("转入账户："), m_to);
    form->addRow(tr("金额："), m_amount);
    form->addRow(tr("日期："), m_date);
    form->addRow(tr("备注："), m_remark);
    auto *note = new QLabel(tr("转账只在自己的账户之间移动钱，不算收入，也不算消费。"), this);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TransferDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

void TransferDialog::choose(QComboBox *field, qint64 account)
{
    // An id that is not in the list gives -1 and leaves the field as it was; setting -1 would
    // clear the choice.
    const int i = field->findData(account);
    if (i >= 0)
        field->setCurrentIndex(i);
}

void TransferDialog::accept()
{
    try {
        // The amount goes over as typed, without a parse here, so the book judges it and its
        // message ends up in m_problem.
        m_book->saveTransfer(m_id, m_from->currentData().toLongLong(), m_to->currentData().toLongLong(),
                             m_amount->text(), m_date->date(), m_remark->text());
    } catch (const LedgerError &e) {
        m_problem->setText(e.message());
        m_problem->show();
        return;
    }
    QDialog::accept();
}
