#pragma once

#include <QObject>

class AccountBook;
class AccountColumn;
class Dataset;
class LedgerSchema;
class LedgerPage;
class QComboBox;
class QLabel;

// The 账户 field of a ledger page's entry box: the account of the current
// entry, chosen from the family's accounts with completion (any part of a
// name). Choosing one puts the entry into it (a step of the history of its
// own); for an entry being added the choice waits for its post. Shown only
// while the ledger uses accounts; its own piece beside the page's fields.
// It adds the page's grid the 账户 column of the same values (AccountColumn).
class AccountField : public QObject {
    Q_OBJECT
public:
    // `table` is the page's table ("gain" or "expen").
    AccountField(LedgerPage *page, Dataset *list, const QString &table, AccountBook *book, const LedgerSchema *schema);

    QComboBox *field() const { return m_field; }
    AccountColumn *column() const { return m_column; }

    // Shows the current entry's account (or hides the field when the
    // ledger has no accounts in use).
    void showCurrent();

private:
    void choose();
    qint64 currentEntry() const;

    Dataset *m_list;
    QString m_table;
    AccountBook *m_book;
    const LedgerSchema *m_schema;
    QLabel *m_label;
    QComboBox *m_field;
    AccountColumn *m_column;
    qint64 m_pending = 0; // the account chosen for an entry not yet posted
    bool m_filling = false;
};
