#pragma once

#include <QDate>
#include <QDialog>

class AccountBook;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// 对账: for one account, the balance the bank's app shows on a day against
// the ledger's. Shows the ledger's balance, the difference, the last
// reconciliation and the entries and transfers since then up to the day;
// 标记为已核对 marks them once the difference is 0. Entries reconciled
// before and changed, moved or deleted since are listed in red.
class ReconcileWindow : public QDialog {
    Q_OBJECT
public:
    ReconcileWindow(AccountBook *book, const QDate &today, QWidget *parent = nullptr);

    QComboBox *accountField() const { return m_account; }
    QDateEdit *dateField() const { return m_date; }
    QLineEdit *bankField() const { return m_bank; }
    QLabel *ledgerLabel() const { return m_ledger; }
    QLabel *differenceLabel() const { return m_difference; }
    QLabel *lastLabel() const { return m_last; }
    QTableWidget *entriesTable() const { return m_entries; }
    QLabel *flaggedLabel() const { return m_flagged; }
    QPushButton *reconcileButton() const { return m_reconcile; }

public slots:
    void recheck();
    void markReconciled();

private:
    AccountBook *m_book;
    QComboBox *m_account;
    QDateEdit *m_date;
    QLineEdit *m_bank;
    QLabel *m_ledger;
    QLabel *m_difference;
    QLabel *m_last;
    QTableWidget *m_entries;
    QLabel *m_flagged;
    QPushButton *m_reconcile;
};
