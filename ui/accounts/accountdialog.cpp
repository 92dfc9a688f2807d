/*
 * Edits a copy of one account and hands the result to the AccountBook when confirmed. Whether
 * m_account holds a value decides both how the fields are filled and whether accept() adds or
 * updates. The window closes only after the book has taken the data; a LedgerError puts its
 * message in the problem label and leaves the input as typed.
 */
#include "accountdialog.h"

#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccountDialog::AccountDialog(AccountBook *book, const std::optional<AccountBook::Account> &account, const QDate &today,
                             QWidget *parent)
    : QDialog(parent), m_book(book), m_account(account)
{
    setObjectName(QStringLiteral("AccountDialog"));
    setWindowTitle(account ? tr("修改账户") : tr("添加账户"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("accountName"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("accountKind"));
    m_kind->addItems(AccountBook::kinds());
    m_opening = new QLineEdit(this);
    m_opening->setObjectName(QStringLiteral("openingBalance"));
    m_opening->setPlaceholderText(QStringLiteral("0"));
    m_hasDate = new QCheckBox(tr("从这一天起"), this);
    m_hasDate->setObjectName(QStringLiteral("hasOpeningDate"));
    m_date = new QDateEdit(today, this);
    m_date->setObjectName(QStringLiteral("openingDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setEnabled(false);
    // Connected before the fields are filled, so that ticking the box for an existing opening date
    // also enables the date field.
    connect(m_hasDate, &QCheckBox::toggled, m_date, &QWidget::setEnabled);
    m_closed = new QCheckBox(tr("已停用（不再记入新的记录和转账）"), this);
    m_closed->setObjectName(QStringLiteral("accountClosed"));
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("accountProblem"));
    // Messages can quote what the user typed; as plain text, a "<b>" in it is shown and not read
    // as markup.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_problem->hide();

    if (account) {
        m_name->setText(account->name);
        // A kind outside the standard list is added first. In a combo box that is not editable,
        // setCurrentText() ignores text it cannot find, and saving would then silently change the
        // kind to the first one.
        if (m_kind->findText(account->kind) < 0)
            m_kind->addItem(account->kind);
        m_kind->setCurrentText(account->kind);
        m_opening->setText(Money::toText(account->openingUnits));
        m_hasDate->setChecked(account->openingDate.isValid());
        if (account->openingDate.isValid())
            m_date->setDate(account->openingDate);
        m_closed->setChecked(account->closed);
        // The default account cannot be closed here, since it takes the entries that name no
        // account.
        m_closed->setEnabled(!account->isDefault);
    } else {
        m_closed->hide();
    }

    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(m_hasDate);
    dateRow->addWidget(m_date, 1);
    auto *form = new QFormLayout;
    form->addRow(tr("名称："), m_name);
    form->addRow(tr("类型："), m_kind);
    form->addRow(tr("期初余额："), m_opening);
    form->addRow(tr("开户日期："), dateRow);
    form->addRow(QString(), m_closed);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AccountDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void AccountDialog::accept()
{
    // An unticked box gives a null date, which stands for "no opening date"; the disabled field
    // still holds a day, and that must not be saved.
    const QDate date = m_hasDate->isChecked() ? m_date->date() : QDate();
    try {
        if (!m_account) {
            // The amount goes to the book as text here, while the other branch parses it itself
            // because updateAccount() takes an account that holds units.
            m_saved = m_book->addAccount(m_name->text(), m_kind->currentText(), m_opening->text(), date);
        } else {
            // Starting from a copy keeps the id and the other members that have no field in this
            // window.
            AccountBook::Account changed = *m_account;
            changed.name = m_name->text();
            changed.kind = m_kind->currentText();
            const QString opening = m_opening->text().trimmed();
            // An empty field counts as 0, as its placeholder shows. The limit in the message is
            // the largest 64-bit integer with four decimals, so a unit is 0.0001: "12.5" becomes
            // 125000 units.
            const auto units = opening.isEmpty() ? std::optional<std::int64_t>(0) : Money::parse(opening);
            if (!units)
                throw LedgerError(LedgerError::Kind::BadValue,
                                  tr("期初余额“%1”无法识别：请输入数字，最多四位小数，绝对值不超过 "
                                     "922337203685477.5807。")
                                      .arg(opening));
            changed.openingUnits = *units;
            changed.openingDate = date;
            changed.closed = m_closed->isChecked();
            m_book->updateAccount(changed);
            m_saved = changed.id;
        }
    } catch (const LedgerError &e) {
        m_problem->setText(e.message());
        m_problem->show();
        return;
    }
    // The base version is named because a plain accept() would call this method again.
    QDialog::accept();
}
