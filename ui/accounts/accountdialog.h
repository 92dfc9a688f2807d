#pragma once

#include "store/accounts/accountbook.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

// Adds an account or changes one: its name, kind, opening balance and date,
// and whether it is closed. 确定 saves through the book; a refusal (a name
// taken, an opening date after the account's first entry, an amount that
// cannot be read) is shown in the window, which stays open.
class AccountDialog : public QDialog {
    Q_OBJECT
public:
    // `account` empty: a new account.
    AccountDialog(AccountBook *book, const std::optional<AccountBook::Account> &account, const QDate &today,
                  QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QComboBox *kindField() const { return m_kind; }
    QLineEdit *openingField() const { return m_opening; }
    QCheckBox *hasOpeningDate() const { return m_hasDate; }
    QDateEdit *openingDateField() const { return m_date; }
    QCheckBox *closedField() const { return m_closed; }
    QLabel *problem() const { return m_problem; }
    // The account saved (0 until then).
    qint64 savedId() const { return m_saved; }

    void accept() override;

private:
    AccountBook *m_book;
    std::optional<AccountBook::Account> m_account;
    QLineEdit *m_name;
    QComboBox *m_kind;
    QLineEdit *m_opening;
    QCheckBox *m_hasDate;
    QDateEdit *m_date;
    QCheckBox *m_closed;
    QLabel *m_problem;
    qint64 m_saved = 0;
};
