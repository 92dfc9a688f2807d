/*
 * Turns a list of due periods into table rows and the rows back into decisions. The constructor
 * builds one row per period, in the order of m_due, and accept() relies on that by using the row
 * as the index into m_due, so the table must not be sorted. accept() checks the rows first, then
 * gives the decisions to RecurringEntries in one call and closes only if that succeeds; summary()
 * words the outcome.
 */
#include "dueentriesdialog.h"

#include "store/accounts/accountbook.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { Day, Item, Kind, Amount, Action, Account, Columns };

} // namespace

DueEntriesDialog::DueEntriesDialog(RecurringEntries &entries, const QList<DuePeriod> &due, QWidget *parent)
    : QDialog(parent), m_entries(entries), m_due(due)
{
    setObjectName(QStringLiteral("DueEntriesDialog"));
    setWindowTitle(tr("到期的定期记录"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("以下定期记录已经到期（也包括程序关闭期间到期的）。请选择记入或跳过；"
                                "金额可以先改再记入。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // The accounts' names, when the ledger has accounts in use.
    AccountBook *book = entries.accounts();
    QHash<qint64, QString> accountNames;
    QString defaultName;
    if (book) {
        try {
            for (const AccountBook::Account &a : book->accounts()) {
                accountNames.insert(a.id, a.name);
                if (a.isDefault)
                    defaultName = a.name;
            }
        } catch (const LedgerError &) {
            book = nullptr; // 确定 says why
        }
    }
    // Account is the last column, so its value doubles as the column count without it: 5 columns
    // instead of 6. The header list is cut to the same length.
    m_table = new QTableWidget(int(due.size()), book ? Columns : Account, this);
    m_table->setObjectName(QStringLiteral("DueTable"));
    m_table->setHorizontalHeaderLabels(
        QStringList{tr("日期"), tr("项目"), tr("收支"), tr("金额"), tr("处理"), tr("账户")}.mid(
            0, m_table->columnCount()));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(Item, QHeaderView::Stretch);
    for (int row = 0; row < due.size(); ++row) {
        const DuePeriod &d = due[row];
        // For the cells the user cannot edit; accept() takes the day and the entry from m_due, not
        // from these cells.
        auto fixed = [&](int column, const QString &text) {
            auto *cell = new QTableWidgetItem(text);
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, column, cell);
        };
        fixed(Day, d.period.due.toString(Qt::ISODate));
        fixed(Item, d.entry.item);
        fixed(Kind, d.entry.kind == RecurringTemplate::Kind::Income ? tr("收入") : tr("消费"));
        // A template without an amount leaves the cell empty, and accept() then refuses 记入 until
        // one is typed.
        auto *amount = new QTableWidgetItem(d.entry.amount ? Money::toText(*d.entry.amount) : QString());
        amount->setToolTip(d.entry.amount ? tr("可以改成这一次的金额") : tr("这一项每次询问金额，请填写"));
        m_table->setItem(row, Amount, amount);
        auto *action = new QComboBox(m_table);
        action->addItems({tr("记入"), tr("跳过")});
        action->setAccessibleName(tr("处理 %1 %2").arg(d.period.due.toString(Qt::ISODate), d.entry.item));
        m_table->setCellWidget(row, Action, action);
        // An entry without an account of its own shows the default account's name; an id not among
        // the accounts read shows as deleted.
        if (book)
            fixed(Account,
                  !d.entry.account ? defaultName : accountNames.value(*d.entry.account, tr("（已删除的账户）")));
    }
    m_table->resizeColumnsToContents();
    layout->addWidget(m_table);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("DueProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *all = buttons->addButton(tr("全部记入"), QDialogButtonBox::ActionRole);
    all->setObjectName(QStringLiteral("EnterAll"));
    QPushButton *ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ConfirmDue"));
    QPushButton *later = buttons->addButton(tr("以后再说"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("Later"));
    // Goes through accept() like 确定, so amounts already typed count and an empty one still stops
    // it. The casts here and in accept() rely on the combo box put into each row's Action cell.
    connect(all, &QPushButton::clicked, this, [this] {
        for (int row = 0; row < m_table->rowCount(); ++row)
            static_cast<QComboBox *>(m_table->cellWidget(row, Action))->setCurrentIndex(0);
        accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &DueEntriesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DueEntriesDialog::reject);
    layout->addWidget(buttons);
    resize(620, 360);
}

QString DueEntriesDialog::summary(const RecurringEntries::Outcome &outcome)
{
    QString text = tr("已记入 %1 笔定期记录，跳过 %2 笔。").arg(outcome.entered).arg(outcome.skipped);
    if (outcome.doneElsewhere > 0)
        text += tr("另有 %1 笔已由另一台电脑或另一个程序处理，没有再记一次。").arg(outcome.doneElsewhere);
    return text;
}

// The first bad amount ends the method before anything is written, with the message shown and its
// cell made current. Amounts of rows to be skipped are not looked at, so they may stay empty.
void DueEntriesDialog::accept()
{
    QList<PeriodDecision> decisions;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const DuePeriod &d = m_due[row];
        // Starts as Enter with an amount of 0; a skipped row keeps the 0, an entered one gets the
        // typed amount.
        PeriodDecision decision{d.entry.id, d.period.key, d.period.due, PeriodDecision::Action::Enter, 0};
        if (static_cast<QComboBox *>(m_table->cellWidget(row, Action))->currentIndex() == 1) {
            decision.action = PeriodDecision::Action::Skip;
        } else {
            const QString typed = m_table->item(row, Amount)->text().trimmed();
            const auto units = Money::parse(typed);
            if (!units || *units <= 0) {
                m_problem->setText(typed.isEmpty() ? tr("请填写“%1”（%2）的金额，或选择跳过。")
                                                         .arg(d.entry.item, d.period.due.toString(Qt::ISODate))
                                                   : tr("“%1”（%2）的金额“%3”不是大于 0 的数。")
                                                         .arg(d.entry.item, d.period.due.toString(Qt::ISODate), typed));
                m_problem->show();
                m_table->setCurrentCell(row, Amount);
                return;
            }
            decision.amount = *units;
        }
        decisions.append(decision);
    }
    try {
        // If confirm() throws, m_outcome stays unchanged and the dialog stays open with the user's
        // choices and amounts still in the table.
        m_outcome = m_entries.confirm(decisions);
    } catch (const LedgerError &e) {
        m_problem->setText(tr("没有记入任何一笔：%1").arg(e.message()));
        m_problem->show();
        return;
    }
    // Reached only after confirm() has returned, so an accepted dialog has its outcome. The base
    // class is named because a plain accept() would call this override again.
    QDialog::accept();
}
