#pragma once

#include "tests/support/ledgerfixture.h"
#include "tests/support/pgtestserver.h"

#include <QString>
#include <QVariant>

#include <memory>

class LedgerConnection;

// The ledger of a test on either back end, for the cases that are about the
// ledger rather than about the file: a fresh copy of the empty ledger file,
// or the ledger database of a PostgreSQL server of the test's own, emptied.
// Entries are written as another program that keeps no history would (the
// sqlite3 library on the file; libpq on the server, with the server's
// recording off), and open() gives the program's connection.
//
// The server is started once for the test program, by the first ledger on
// it; it stops when the application ends.
class BackendLedger {
public:
    static inline const QString Sqlite = QStringLiteral("sqlite");
    static inline const QString Postgres = QStringLiteral("postgresql");

    // The data column "backend", with the rows "sqlite" and "postgresql".
    static void addColumn();

    // A new ledger of that back end. When the server's cannot be had,
    // failure() says why (the caller fails the test with it).
    explicit BackendLedger(const QString &backend);
    ~BackendLedger();

    bool isServer() const { return m_server; }
    // Empty when the ledger is ready; else why not.
    const QString &failure() const { return m_failure; }

    // Adds an entry; an invalid QVariant is NULL. Returns the new id.
    qint64 addIncome(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark);
    qint64 addExpense(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark);
    // Runs one statement on the ledger as another program; fails the test
    // on an error.
    void exec(const QString &sql);
    // Every row of both tables as another program reads it, one line each:
    // table, id, then each of the four values with the kind it is stored as
    // (the file's storage class, the server's type), "∅" for NULL.
    QStringList state() const;
    // Runs statements as whoever keeps the ledger: on the server its owner
    // role, as scripts/pg-setup-ledger does (the program's role may not
    // change what the set-up made); on the file as exec(). Fails the test
    // on an error.
    void execAsOwner(const QString &sql);
    // The rows of a query as another program reads them, each value as its
    // text, "∅" for NULL; fails the test on an error.
    QList<QStringList> rows(const QString &sql) const;
    // On the file: a ledger of a program from before the program's own parts
    // (LedgerFixture::dropOwnParts). On a server nothing: its parts come
    // from the set-up.
    void dropOwnParts();

    // The file, on the file's back end (else empty).
    QString path() const;

    // The program's connection to this ledger, open.
    std::unique_ptr<LedgerConnection> open() const;
    // Where this ledger is, for a peer process: "file:" and the path, or
    // "server:" and the libpq connection string; openAt() opens it there,
    // waiting for another program's lock on the file up to busyTimeoutMs.
    QString where() const;
    static std::unique_ptr<LedgerConnection> openAt(const QString &where, int busyTimeoutMs);

private:
    qint64 add(const char *table, const QVariantList &values);

    bool m_server;
    QString m_failure;
    std::unique_ptr<LedgerFixture> m_file;
};
