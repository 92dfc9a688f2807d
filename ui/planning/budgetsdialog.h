#pragma once

#include "store/planning/budgets.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;

// 预算…: the budgets, one list and one form (an item, or a category when
// the ledger has categories; 每月/每年, amount, rolling over what is left,
// the first month). A negative or empty amount is refused under the form,
// in words. `categories`: each expense category's id and path, empty when
// the ledger has none.
class BudgetsDialog : public QDialog {
    Q_OBJECT
public:
    BudgetsDialog(Budgets &budgets, QDate today, const QList<QPair<qint64, QString>> &categories = {},
                  QWidget *parent = nullptr);

    Budget shown() const;
    bool save();
    QLineEdit *itemField() const { return m_item; }
    QLineEdit *amountField() const { return m_amount; }
    QLabel *messageLabel() const { return m_message; }

private:
    void reload(qint64 select);
    void show(const Budget &budget);

    Budgets &m_budgets;
    QDate m_today;
    QList<Budget> m_list;
    qint64 m_id = 0;
    QListWidget *m_view = nullptr;
    QList<QPair<qint64, QString>> m_categories;
    QComboBox *m_target = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_item = nullptr;
    QComboBox *m_span = nullptr;
    QLineEdit *m_amount = nullptr;
    QCheckBox *m_rollover = nullptr;
    QDateEdit *m_start = nullptr;
    QLabel *m_message = nullptr;
};
