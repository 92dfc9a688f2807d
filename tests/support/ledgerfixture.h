#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

// A fresh copy of the delivered empty ledger in a temporary folder, with
// helpers that read and write it through a connection of their own (plain
// SQLite, none of the program's functions), as another program would.
class LedgerFixture {
public:
    LedgerFixture();

    QString dir() const { return m_dir.path(); }
    QString path() const { return m_dir.filePath(QStringLiteral("Ledgora.mdb")); }

    // Adds an entry; an invalid QVariant is NULL. Returns the new id.
    qint64 addIncome(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark);
    qint64 addExpense(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark);

    // Makes the file a ledger of a program from before the program's own
    // parts (a new ledger is delivered with them, see store/schema): drops
    // their tables and ledgora_schema.
    void dropOwnParts();

    // Runs statements on the file; fails the test on an error.
    void exec(const QString &sql, const QVariantList &bindings = {});
    // The rows of a query, each a list of values (NULL as an invalid QVariant).
    QList<QVariantList> rows(const QString &sql, const QVariantList &bindings = {}) const;
    // The single value of a one-row, one-column query.
    QVariant value(const QString &sql, const QVariantList &bindings = {}) const;

private:
    QTemporaryDir m_dir;
};
