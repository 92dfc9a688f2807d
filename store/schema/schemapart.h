#pragma once

#include <QByteArray>

#include <functional>

class LedgerBackend;

// A part of the ledger beyond gain and expen that the program keeps in
// tables of its own (the categories, the accounts, the budgets, ...), and
// the version of those tables that this program knows. The ledger records
// each part's version in its table ledgora_schema (part, version); a part
// not recorded there is at version 0: its tables are not there yet.
//
// Each feature declares its part in its own library and the window hands
// the list to LedgerSchema; a part's tables are only ever changed by its own
// upgrade, so two features never meet in one table's definition.
struct SchemaPart {
    // Its key in ledgora_schema, ASCII: "categories".
    QByteArray name;
    // What the user calls it in a message, a word in the source language of
    // the program's texts (marked with QT_TRANSLATE_NOOP("LedgerSchema", …)):
    // "分类".
    const char *title = "";
    // The newest version this program knows, from 1 up.
    int version = 1;
    // Brings the part's tables on the file from version `from` (0: none of
    // them is there) up to `version`, inside the upgrade's one transaction,
    // by backend.run(): plain SQL that the sqlite3 shell reads and writes.
    // It may also fill them (a new ledger's defaults). Throws LedgerError; the
    // whole upgrade is then rolled back. On a server the same tables come
    // from store/postgres/schema.sql, which records the version it made.
    std::function<void(LedgerBackend &backend, int from)> upgradeFile;
    // On the file: made at the feature's first use (LedgerSchema::
    // bringUpToDate with FirstUse) rather than as the ledger opens, so that
    // opening a ledger never writes to it (a read-only, damaged or merely
    // looked-at file stays as it was). Until then the part is NotYet:
    // unavailable, and nothing to tell the user about. A ledger that has the
    // part at an older version is upgraded as it opens, like any other.
    bool atFirstUse = false;
};
