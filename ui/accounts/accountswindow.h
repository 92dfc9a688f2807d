#pragma once

#include <QDate>
#include <QDialog>

#include <functional>

class AccountBook;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

// 账户管理: the family's accounts with each one's balance on a day (today
// unless another is chosen) and their total, and the transfers between them, newest first. Adds, changes,
// closes and deletes accounts (deleting one that has entries asks which
// account they go to), and adds, changes and deletes transfers. Follows the
// book: a change made anywhere shows at once.
class AccountsWindow : public QDialog {
    Q_OBJECT
public:
    AccountsWindow(AccountBook *book, const QDate &today, QWidget *parent = nullptr);

    QTableWidget *accountsTable() const { return m_accounts; }
    QTableWidget *transfersTable() const { return m_transfers; }
    QLabel *totalLabel() const { return m_total; }
    // The day the balances are of.
    QDateEdit *dayField() const { return m_day; }

public slots:
    void addAccount();
    void editAccount();
    void deleteAccount();
    void addTransfer();
    void editTransfer();
    void deleteTransfer();
    // Reads the accounts, balances and transfers again.
    void reload();

private:
    qint64 currentAccount() const;
    qint64 currentTransfer() const;

    AccountBook *m_book;
    QDate m_today;
    QTableWidget *m_accounts;
    QTableWidget *m_transfers;
    QLabel *m_total;
    QLabel *m_note;
    QDateEdit *m_day;
};
