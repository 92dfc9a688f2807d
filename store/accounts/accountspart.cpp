/*
 * Describes the accounts part of the ledger's schema and creates its tables. accountsPart() hands
 * every caller the same static description, built on the first call. Its creation step receives
 * the backend and the version to start from, and sends its statements through run() one after
 * another. The default account's row goes in last, so the part starts out with one account.
 */
#include "accountspart.h"

#include "store/sqlite/ledgerbackend.h"

#include <QCoreApplication>

const SchemaPart &accountsPart()
{
    static const SchemaPart part{
        "accounts", QT_TRANSLATE_NOOP("LedgerSchema", "账户"), 1,
        [](LedgerBackend &backend, int from) {
            // From version 1 on the tables exist, and a plain CREATE TABLE would fail on them.
            if (from >= 1)
                return;
            backend.run(QStringLiteral("CREATE TABLE account (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                                       "kind TEXT NOT NULL DEFAULT '其他', opening_balance TEXT NOT NULL DEFAULT '0', "
                                       "opening_date TEXT, closed INTEGER NOT NULL DEFAULT 0, "
                                       "is_default INTEGER NOT NULL DEFAULT 0)"));
            // Entry 5 of gain and entry 5 of expen are different entries, so the key needs both
            // columns; it allows each entry one account.
            backend.run(QStringLiteral("CREATE TABLE entry_account (entry_table TEXT NOT NULL, "
                                       "entry_id INTEGER NOT NULL, account INTEGER NOT NULL, "
                                       "PRIMARY KEY (entry_table, entry_id))"));
            backend.run(QStringLiteral("CREATE TABLE entry_account_gone (entry_table TEXT NOT NULL, "
                                       "entry_id INTEGER NOT NULL, account INTEGER NOT NULL, amount TEXT, date TEXT, "
                                       "item TEXT, remark TEXT, PRIMARY KEY (entry_table, entry_id))"));
            backend.run(QStringLiteral("CREATE TABLE account_transfer (id INTEGER PRIMARY KEY, "
                                       "from_account INTEGER NOT NULL, to_account INTEGER NOT NULL, "
                                       "amount TEXT NOT NULL, date TEXT NOT NULL, remark TEXT, import_key TEXT)"));
            backend.run(QStringLiteral("CREATE TABLE payment_account (payment TEXT PRIMARY KEY, "
                                       "account INTEGER NOT NULL)"));
            backend.run(QStringLiteral("CREATE TABLE reconciliation (id INTEGER PRIMARY KEY, "
                                       "account INTEGER NOT NULL, date TEXT NOT NULL, balance TEXT NOT NULL, "
                                       "made TEXT NOT NULL)"));
            // The account is in the key because a transfer touches two: one from 1 to 2 can be
            // reconciled in each separately.
            backend.run(QStringLiteral("CREATE TABLE reconciled_entry (entry_table TEXT NOT NULL, "
                                       "entry_id INTEGER NOT NULL, reconciliation INTEGER NOT NULL, "
                                       "account INTEGER NOT NULL, amount TEXT, date TEXT, "
                                       "PRIMARY KEY (entry_table, entry_id, account))"));
            // The columns not named take their defaults: balance '0', no opening date, not closed.
            backend.run(QStringLiteral("INSERT INTO account (name, kind, is_default) VALUES ('默认账户', '现金', 1)"));
        },
        // Made when the family first uses accounts: opening a ledger writes nothing.
        true};
    return part;
}
