/*
 * Edits recurring templates in a dialog with a list on the left and one form on the right.
 * reload() reads the templates and fills the list, show() copies one into the widgets, shown()
 * builds a template back from them, and save() stores it and reloads. m_id ties the form to a
 * stored template, with 0 for one not stored yet. Changes to the schedule widgets run explain(),
 * which enables the fields that apply and writes the verdict under the form. Several combo box
 * indexes are converted directly to and from enum or day values, so the order of their items is
 * part of the logic.
 */
#include "recurringdialog.h"

#include "store/accounts/accountbook.h"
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
#include <QSpinBox>

RecurringDialog::RecurringDialog(RecurringEntries &entries, QDate today, QWidget *parent)
    : QDialog(parent), m_entries(entries), m_today(today)
{
    setObjectName(QStringLiteral("RecurringDialog"));
    setWindowTitle(tr("定期记录"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("TemplateList"));
    left->addWidget(m_list);
    auto *newButton = new QPushButton(tr("新建"), this);
    newButton->setObjectName(QStringLiteral("NewTemplate"));
    left->addWidget(newButton);
    layout->addLayout(left, 2);

    auto *form = new QFormLayout;
    m_kind = new QComboBox(this);
    // Index 1 is read as income and everything else as expense in shown(), so the order of these
    // two items matters.
    m_kind->addItems({tr("消费"), tr("收入")});
    form->addRow(tr("收支"), m_kind);
    m_item = new QLineEdit(this);
    m_item->setObjectName(QStringLiteral("TemplateItem"));
    form->addRow(tr("项目"), m_item);
    auto *amountRow = new QHBoxLayout;
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("TemplateAmount"));
    m_ask = new QCheckBox(tr("每次询问"), this);
    amountRow->addWidget(m_amount);
    amountRow->addWidget(m_ask);
    form->addRow(tr("金额"), amountRow);
    m_remark = new QLineEdit(this);
    form->addRow(tr("备注"), m_remark);
    // Decided once, here: without an account book m_account stays null, and show() and shown()
    // test for that.
    if (m_entries.accounts()) {
        m_account = new QComboBox(this);
        m_account->setObjectName(QStringLiteral("TemplateAccount"));
        form->addRow(tr("账户"), m_account);
    }
    m_schedule = new QComboBox(this);
    m_schedule->setObjectName(QStringLiteral("TemplateSchedule"));
    // The order must match the values of Schedule::Kind, because show() casts the kind to an index
    // and shown() and explain() cast the index back.
    m_schedule->addItems({tr("每月"), tr("每周"), tr("每年"), tr("每隔几天")});
    form->addRow(tr("重复"), m_schedule);
    m_month = new QSpinBox(this);
    m_month->setRange(1, 12);
    m_month->setSuffix(tr(" 月"));
    form->addRow(tr("月份"), m_month);
    m_day = new QSpinBox(this);
    m_day->setObjectName(QStringLiteral("TemplateDay"));
    m_day->setRange(1, 31);
    m_day->setSuffix(tr(" 日"));
    form->addRow(tr("日子"), m_day);
    m_weekday = new QComboBox(this);
    // Monday comes first because the index is the schedule's weekday less one: index 0 is day 1,
    // index 6 is day 7.
    m_weekday->addItems(
        {tr("星期一"), tr("星期二"), tr("星期三"), tr("星期四"), tr("星期五"), tr("星期六"), tr("星期日")});
    form->addRow(tr("星期"), m_weekday);
    m_every = new QSpinBox(this);
    m_every->setRange(1, 3650);
    m_every->setSuffix(tr(" 天"));
    form->addRow(tr("间隔"), m_every);
    m_start = new QDateEdit(today, this);
    m_start->setObjectName(QStringLiteral("TemplateStart"));
    m_start->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_start->setCalendarPopup(true);
    form->addRow(tr("开始日期"), m_start);
    auto *endRow = new QHBoxLayout;
    m_hasEnd = new QCheckBox(tr("结束于"), this);
    m_hasEnd->setObjectName(QStringLiteral("TemplateHasEnd"));
    m_end = new QDateEdit(today, this);
    m_end->setObjectName(QStringLiteral("TemplateEnd"));
    m_end->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_end->setCalendarPopup(true);
    endRow->addWidget(m_hasEnd);
    endRow->addWidget(m_end);
    form->addRow(tr("结束"), endRow);
    m_count = new QSpinBox(this);
    m_count->setRange(0, 100000);
    // The special text appears at the range's minimum, so a count of 0 reads as unlimited.
    m_count->setSpecialValueText(tr("不限"));
    m_count->setSuffix(tr(" 次"));
    form->addRow(tr("次数"), m_count);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("TemplateMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    form->addRow(m_message);
    auto *buttons = new QDialogButtonBox(this);
    // The apply and destructive roles do not emit accepted() or rejected(), so the dialog stays
    // open after saving or deleting and both buttons need connections of their own.
    QPushButton *saveButton = buttons->addButton(tr("保存"), QDialogButtonBox::ApplyRole);
    saveButton->setObjectName(QStringLiteral("SaveTemplate"));
    QPushButton *removeButton = buttons->addButton(tr("删除"), QDialogButtonBox::DestructiveRole);
    buttons->addButton(tr("关闭"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    layout->addLayout(form, 3);

    // An empty template carries id 0, so the next save() adds a template instead of changing the
    // one shown before.
    connect(newButton, &QPushButton::clicked, this, [this] {
        m_list->clearSelection();
        show(RecurringTemplate{});
    });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        // Nothing is stored under id 0, so there is nothing to delete while a new template is
        // being typed.
        if (m_id == 0)
            return;
        try {
            m_entries.remove(m_id);
        } catch (const LedgerError &e) {
            m_message->setText(e.message());
            return;
        }
        // Selecting 0 matches no stored template and leaves the form blank, which also drops the
        // removed id from m_id.
        reload(0);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is an index into m_templates, since reload() adds the items in that order; it is
        // -1 when the list has no current item.
        if (row >= 0 && row < m_templates.size())
            show(m_templates[row]);
    });
    // These are the fields that shape the schedule or switch others on and off. The amount's text
    // is not among them; it is checked in save().
    for (QSpinBox *spin : {m_day, m_month, m_every, m_count})
        connect(spin, &QSpinBox::valueChanged, this, &RecurringDialog::explain);
    for (QComboBox *combo : {m_schedule, m_weekday})
        connect(combo, &QComboBox::currentIndexChanged, this, &RecurringDialog::explain);
    for (QDateEdit *date : {m_start, m_end})
        connect(date, &QDateEdit::dateChanged, this, &RecurringDialog::explain);
    for (QCheckBox *box : {m_ask, m_hasEnd})
        connect(box, &QCheckBox::toggled, this, &RecurringDialog::explain);
    reload(0);
    resize(720, 460);
}

// Reads the templates again and shows the one with the id `select`, or a blank form if none has
// it. On a read error the list, the form and m_templates stay as they were.
void RecurringDialog::reload(qint64 select)
{
    try {
        m_templates = m_entries.templates();
    } catch (const LedgerError &e) {
        m_message->setText(e.message());
        return;
    }
    // Without the blocker, clearing and refilling the list would fire currentRowChanged and load
    // templates into the form midway. The form is therefore filled by the explicit show() calls
    // below.
    QSignalBlocker blocker(m_list);
    m_list->clear();
    int current = -1;
    for (int i = 0; i < m_templates.size(); ++i) {
        const RecurringTemplate &t = m_templates[i];
        // Passing the strings to arg() together replaces the markers in one pass, so an item that
        // itself contains "%2" is shown as typed.
        m_list->addItem(
            tr("%1（%2，%3）")
                .arg(t.item, Schedules::describe(t.schedule), t.amount ? Money::toText(*t.amount) : tr("每次询问")));
        if (t.id == select)
            current = i;
    }
    if (current >= 0) {
        m_list->setCurrentRow(current);
        show(m_templates[current]);
    } else {
        show(RecurringTemplate{});
    }
}

// Builds the template from the widgets without judging it, since explain() calls this while the
// form may still be incomplete.
RecurringTemplate RecurringDialog::shown() const
{
    RecurringTemplate t;
    t.id = m_id;
    t.kind = m_kind->currentIndex() == 1 ? RecurringTemplate::Kind::Income : RecurringTemplate::Kind::Expense;
    // No amount means ask each time. Text that cannot be parsed becomes 0 here, which is why
    // save() parses the field itself before storing.
    if (!m_ask->isChecked())
        t.amount = Money::parse(m_amount->text().trimmed()).value_or(0);
    t.item = m_item->text().trimmed();
    t.remark = m_remark->text();
    Schedule &s = t.schedule;
    s.kind = Schedule::Kind(m_schedule->currentIndex());
    // Both meanings of the day share one field: Wednesday has index 2 and gives 3 for a weekly
    // schedule, while the other kinds take the number from m_day.
    s.day = s.kind == Schedule::Kind::Weekly ? m_weekday->currentIndex() + 1 : m_day->value();
    s.month = m_month->value();
    s.every = m_every->value();
    s.start = m_start->date();
    s.end = m_hasEnd->isChecked() ? m_end->date() : QDate();
    s.count = m_count->value();
    // The form has no field for `active`, and may have none for the account, so both are carried
    // over from the stored template; otherwise saving would reset them.
    for (const RecurringTemplate &old : m_templates)
        if (old.id == m_id) {
            t.account = old.account;
            t.active = old.active;
        }
    // An empty account list has index -1, for example after its read failed; the account carried
    // over above is then kept.
    if (m_account && m_account->currentIndex() >= 0)
        t.account = m_account->currentData().toLongLong();
    return t;
}

// Within this class the name hides QWidget::show(). The setters below fire explain() on a
// half-filled form; its closing call writes the message from the complete one.
void RecurringDialog::show(const RecurringTemplate &t)
{
    m_id = t.id;
    m_kind->setCurrentIndex(t.kind == RecurringTemplate::Kind::Income ? 1 : 0);
    m_item->setText(t.item);
    m_amount->setText(t.amount ? Money::toText(*t.amount) : QString());
    // An empty template has no amount either. The id test keeps the box clear for a new one, so
    // that the amount field can be typed into.
    m_ask->setChecked(t.id != 0 && !t.amount);
    m_remark->setText(t.remark);
    if (m_account)
        fillAccounts(t.account);
    m_schedule->setCurrentIndex(int(t.schedule.kind));
    // The day is a weekday for weekly schedules, clamped so that a value outside 1 to 7 still
    // selects an item: 9 becomes 7, index 6.
    if (t.schedule.kind == Schedule::Kind::Weekly)
        m_weekday->setCurrentIndex(std::clamp(t.schedule.day, 1, 7) - 1);
    else
        m_day->setValue(t.schedule.day);
    m_month->setValue(t.schedule.month);
    m_every->setValue(t.schedule.every);
    // A date edit cannot hold an invalid date, so today fills in. For the end, the check box says
    // whether the date counts.
    m_start->setDate(t.schedule.start.isValid() ? t.schedule.start : m_today);
    m_hasEnd->setChecked(t.schedule.end.isValid());
    m_end->setDate(t.schedule.end.isValid() ? t.schedule.end : m_today);
    m_count->setValue(t.schedule.count);
    explain();
}

void RecurringDialog::fillAccounts(std::optional<qint64> current)
{
    m_account->clear();
    QList<AccountBook::Account> accounts;
    try {
        accounts = m_entries.accounts()->accounts();
    } catch (const LedgerError &e) {
        m_message->setText(e.message());
        return;
    }
    bool found = false;
    for (const AccountBook::Account &a : accounts) {
        // A stored account takes precedence; the default is picked only when the template names
        // none. Closed accounts are left out unless they are the one picked.
        const bool chosen = current ? a.id == *current : a.isDefault;
        if (a.closed && !chosen)
            continue;
        m_account->addItem(a.closed ? tr("%1（已停用）").arg(a.name) : a.name, qlonglong(a.id));
        if (chosen) {
            m_account->setCurrentIndex(m_account->count() - 1);
            found = true;
        }
    }
    // The id no longer exists, but it is kept as the item's data, so saving the template for
    // another reason does not move it to a different account.
    if (current && !found) {
        m_account->addItem(tr("（已删除的账户）"), qlonglong(*current));
        m_account->setCurrentIndex(m_account->count() - 1);
    }
}

// Takes no arguments, so signals carrying different value types can all be connected to it.
// Disabled fields keep their values, and shown() still copies month and interval.
void RecurringDialog::explain()
{
    const auto kind = Schedule::Kind(m_schedule->currentIndex());
    m_day->setEnabled(kind == Schedule::Kind::Monthly || kind == Schedule::Kind::Yearly);
    m_weekday->setEnabled(kind == Schedule::Kind::Weekly);
    m_month->setEnabled(kind == Schedule::Kind::Yearly);
    m_every->setEnabled(kind == Schedule::Kind::EveryDays);
    m_end->setEnabled(m_hasEnd->isChecked());
    m_amount->setEnabled(!m_ask->isChecked());
    const RecurringTemplate t = shown();
    const QString problem = Schedules::problem(t.schedule);
    const QString note = Schedules::note(t.schedule);
    m_message->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
    // A problem replaces the description; a note is appended to it after a colon.
    m_message->setText(
        problem.isEmpty() ? Schedules::describe(t.schedule) + (note.isEmpty() ? QString() : tr("：") + note) : problem);
}

bool RecurringDialog::save()
{
    RecurringTemplate t = shown();
    // The text is parsed again because shown() has already turned unreadable input into 0, which
    // would otherwise be stored as a real amount.
    if (!m_ask->isChecked() && !Money::parse(m_amount->text().trimmed())) {
        m_message->setStyleSheet(QStringLiteral("color: #b00000"));
        m_message->setText(tr("金额“%1”不是数字；每次金额不同请选“每次询问”。").arg(m_amount->text()));
        return false;
    }
    try {
        const qint64 id = m_entries.save(t);
        // Reloading with the returned id selects the saved row and puts the id into m_id, so
        // saving again refers to the same template instead of adding another.
        reload(id);
    } catch (const LedgerError &e) {
        m_message->setStyleSheet(QStringLiteral("color: #b00000"));
        m_message->setText(e.message());
        return false;
    }
    return true;
}
