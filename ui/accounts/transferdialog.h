#pragma once

#include "store/accounts/accountbook.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

// A transfer between two of the family's accounts: from, to, amount, date
// and remark. Only open accounts are offered. 确定 saves it; a refusal
// (the same account twice, an amount of 0, below 0 or beyond what an entry
// holds) is shown in the window, which stays open with what was typed.
class TransferDialog : public QDialog {
    Q_OBJECT
public:
    // `transfer` empty: a new transfer.
    TransferDialog(AccountBook *book, const std::optional<AccountBook::Transfer> &transfer, const QDate &today,
                   QWidget *parent = nullptr);

    QComboBox *fromField() const { return m_from; }
    QComboBox *toField() const { return m_to; }
    QLineEdit *amountField() const { return m_amount; }
    QDateEdit *dateField() const { return m_date; }
    QLineEdit *remarkField() const { return m_remark; }
    QLabel *problem() const { return m_problem; }
    // Chooses an account in a field by its id.
    static void choose(QComboBox *field, qint64 account);

    void accept() override;

private:
    AccountBook *m_book;
    qint64 m_id = 0;
    QComboBox *m_from;
    QComboBox *m_to;
    QLineEdit *m_amount;
    QDateEdit *m_date;
    QLineEdit *m_remark;
    QLabel *m_problem;
};
