/*
 * Edits budgets through a list and one form. reload() fetches the list and ends in show(), which
 * copies a budget into the fields and remembers its id in m_id; shown() turns the fields back into
 * a Budget under that id, and save() hands it to Budgets and reloads with the id it gets back. An
 * m_id of 0 means the form holds a budget not yet stored. Ledger errors appear in the message
 * label and the dialog stays open.
 */
#include "budgetsdialog.h"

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
#include <QListWidget>
#include <QPushButton>

BudgetsDialog::BudgetsDialog(Budgets &budgets, QDate today, const QList<QPair<qint64, QString>> &categories,
                             QWidget *parent)
    : QDialog(parent), m_budgets(budgets), m_today(today), m_categories(categories)
{
    setObjectName(QStringLiteral("BudgetsDialog"));
    setWindowTitle(tr("预算"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    m_view = new QListWidget(this);
    left->addWidget(m_view);
    auto *newButton = new QPushButton(tr("新建"), this);
    left->addWidget(newButton);
    layout->addLayout(left, 2);
    auto *form = new QFormLayout;
    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("BudgetTarget"));
    m_target->addItem(tr("按消费项目"));
    if (!categories.isEmpty())
        m_target->addItem(tr("按分类"));
    form->addRow(tr("预算对象"), m_target);
    m_item = new QLineEdit(this);
    m_item->setObjectName(QStringLiteral("BudgetItem"));
    form->addRow(tr("消费项目"), m_item);
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("BudgetCategory"));
    for (const auto &[id, path] : categories)
        m_category->addItem(path, id);
    form->addRow(tr("分类"), m_category);
    auto enableTarget = [this] {
        m_item->setEnabled(m_target->currentIndex() == 0);
        m_category->setEnabled(m_target->currentIndex() == 1);
    };
    connect(m_target, &QComboBox::currentIndexChanged, this, enableTarget);
    // Called once by hand, since the signal reports changes only and the first entry is chosen
    // already.
    enableTarget();
    m_span = new QComboBox(this);
    m_span->addItems({tr("每月"), tr("每年")});
    form->addRow(tr("周期"), m_span);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("BudgetAmount"));
    form->addRow(tr("金额"), m_amount);
    m_rollover = new QCheckBox(tr("剩余（或超支）转入下一期"), this);
    form->addRow(QString(), m_rollover);
    m_start = new QDateEdit(today, this);
    m_start->setDisplayFormat(QStringLiteral("yyyy-MM"));
    form->addRow(tr("开始月份"), m_start);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("BudgetMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    form->addRow(m_message);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *saveButton = buttons->addButton(tr("保存"), QDialogButtonBox::ApplyRole);
    saveButton->setObjectName(QStringLiteral("SaveBudget"));
    QPushButton *removeButton = buttons->addButton(tr("删除"), QDialogButtonBox::DestructiveRole);
    buttons->addButton(tr("关闭"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    layout->addLayout(form, 3);
    connect(newButton, &QPushButton::clicked, this, [this] { show(Budget{}); });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        // A new budget has nothing stored to remove.
        if (m_id == 0)
            return;
        try {
            m_budgets.remove(m_id);
        } catch (const LedgerError &e) {
            m_message->setText(e.message());
            return;
        }
        reload(0);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_view, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_list.size())
            show(m_list[row]);
    });
    reload(0);
    resize(620, 320);
}

// Rebuilds the list and shows the budget with the id `select`, or an empty form when no listed
// budget has it. If reading fails, the old list and the form stay as they were, with the message.
void BudgetsDialog::reload(qint64 select)
{
    try {
        m_list = m_budgets.list();
    } catch (const LedgerError &e) {
        m_message->setText(e.message());
        return;
    }
    // clear() and setCurrentRow() would otherwise send currentRowChanged and call show() while the
    // view and m_list are out of step; show() is called once, at the end.
    QSignalBlocker blocker(m_view);
    m_view->clear();
    int current = -1;
    for (int i = 0; i < m_list.size(); ++i) {
        const Budget &b = m_list[i];
        QString name = b.item;
        if (b.target == Budget::Target::Category) {
            // The id stands in as the name for a category that is not in the list given to the
            // dialog.
            name = tr("分类 %1").arg(b.category);
            for (const auto &[id, path] : m_categories)
                if (id == b.category)
                    name = tr("分类“%1”").arg(path);
        }
        m_view->addItem(tr("%1：%2 %3%4")
                            .arg(name, b.span == Budget::Span::Year ? tr("每年") : tr("每月"), Money::toText(b.amount),
                                 b.rollover ? tr("（结转）") : QString()));
        if (b.id == select)
            current = i;
    }
    if (current >= 0)
        m_view->setCurrentRow(current);
    show(current >= 0 ? m_list[current] : Budget{});
}

// Sets each field, so nothing of the budget shown before remains. The name hides QWidget::show()
// inside this class.
void BudgetsDialog::show(const Budget &b)
{
    m_id = b.id;
    m_target->setCurrentIndex(b.target == Budget::Target::Category && m_target->count() > 1 ? 1 : 0);
    m_category->setCurrentIndex(std::max(0, m_category->findData(b.category)));
    m_item->setText(b.item);
    m_span->setCurrentIndex(b.span == Budget::Span::Year ? 1 : 0);
    // A new budget starts with an empty amount, not a zero.
    m_amount->setText(b.id ? Money::toText(b.amount) : QString());
    m_rollover->setChecked(b.rollover);
    m_start->setDate(b.start.isValid() ? b.start : m_today);
    m_message->clear();
}

Budget BudgetsDialog::shown() const
{
    Budget b;
    b.id = m_id;
    b.target = m_target->currentIndex() == 1 ? Budget::Target::Category : Budget::Target::Item;
    // Only the chosen target's field is read; the other may still hold a value from before, and
    // its member keeps the default.
    if (b.target == Budget::Target::Category)
        b.category = m_category->currentData().toLongLong();
    else
        b.item = m_item->text().trimmed();
    b.span = m_span->currentIndex() == 1 ? Budget::Span::Year : Budget::Span::Month;
    b.amount = Money::parse(m_amount->text().trimmed()).value_or(0);
    b.rollover = m_rollover->isChecked();
    // The field displays year and month only, but its date has a day too: the 17th of May becomes
    // the 1st.
    b.start = QDate(m_start->date().year(), m_start->date().month(), 1);
    return b;
}

bool BudgetsDialog::save()
{
    // Has to come before shown(), which would turn unreadable text into an amount of 0.
    if (!Money::parse(m_amount->text().trimmed())) {
        m_message->setText(tr("预算金额“%1”不是数字。").arg(m_amount->text()));
        return false;
    }
    try {
        // Reloading with the returned id keeps a new budget selected after it was stored. When the
        // store throws, reload() is not reached and the typed values stay in the form.
        reload(m_budgets.save(shown()));
    } catch (const LedgerError &e) {
        m_message->setText(e.message());
        return false;
    }
    return true;
}
