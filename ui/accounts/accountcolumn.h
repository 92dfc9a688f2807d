#pragma once

#include "ui/grid/gridoutsidecolumn.h"

#include <QHash>

class AccountBook;
class Dataset;
class LedgerSchema;

// The 账户 column of a ledger page's grid: the account of each entry, kept
// beside the list (the list's statement, its sums and its exports do not
// change). The accounts of the rows shown are read as they are painted and
// kept in memory until the accounts change. A name typed into a cell, with
// completion from the open accounts (any part of a name), puts the entry
// into that account: one step of the history. Shown only while the ledger
// uses accounts.
class AccountColumn : public GridOutsideColumn {
    Q_OBJECT
public:
    // `table` is the list's table ("gain" or "expen").
    AccountColumn(Dataset *list, const QString &table, AccountBook *book, const LedgerSchema *schema,
                  QObject *parent = nullptr);

    QString header() const override;
    QString text(int datasetRow) const override;
    bool editable(int datasetRow) const override;
    bool setText(int datasetRow, const QString &text) override;
    QStringList choices() const override;
    bool shown() const override;

private:
    qint64 entryOf(int datasetRow) const;
    // Forgets what was read: the accounts or the entries' accounts changed.
    void forget();

    Dataset *m_list;
    QString m_table;
    AccountBook *m_book;
    const LedgerSchema *m_schema;
    mutable QHash<qint64, qint64> m_accountOf; // entry -> account, as read
    mutable QHash<qint64, QString> m_names;    // account -> name, read with the first row
};
