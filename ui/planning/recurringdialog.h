#pragma once

#include "store/planning/recurring.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;

// 定期记录…: the templates, one list and one form. With accounts in use
// (RecurringEntries::accounts) the form has the 账户 its entries go into:
// the open accounts, the default first. The form says at once
// what is wrong with a schedule (never comes due, an end before the start)
// or what the user should know (day 31 is each month's last day); 保存
// stores the template shown (a new one after 新建), 删除 removes it.
class RecurringDialog : public QDialog {
    Q_OBJECT
public:
    RecurringDialog(RecurringEntries &entries, QDate today, QWidget *parent = nullptr);

    // The template the form describes now.
    RecurringTemplate shown() const;
    // Puts a template into the form.
    void show(const RecurringTemplate &entry);
    // Stores the template shown; false (with the reason under the form) when
    // it is refused.
    bool save();
    QLabel *messageLabel() const { return m_message; }
    // The 账户 field, or null while the ledger has no accounts in use.
    QComboBox *accountField() const { return m_account; }

private:
    void reload(qint64 select);
    void explain();
    // Fills the 账户 field, keeping `current` (a closed or deleted
    // account too, said so, so that the form shows what the template holds).
    void fillAccounts(std::optional<qint64> current);

    RecurringEntries &m_entries;
    QDate m_today;
    QList<RecurringTemplate> m_templates;
    qint64 m_id = 0;
    QListWidget *m_list = nullptr;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_item = nullptr;
    QLineEdit *m_amount = nullptr;
    QCheckBox *m_ask = nullptr;
    QLineEdit *m_remark = nullptr;
    QComboBox *m_account = nullptr;
    QComboBox *m_schedule = nullptr;
    QSpinBox *m_day = nullptr;
    QComboBox *m_weekday = nullptr;
    QSpinBox *m_month = nullptr;
    QSpinBox *m_every = nullptr;
    QDateEdit *m_start = nullptr;
    QCheckBox *m_hasEnd = nullptr;
    QDateEdit *m_end = nullptr;
    QSpinBox *m_count = nullptr;
    QLabel *m_message = nullptr;
};
