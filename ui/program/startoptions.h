#pragma once

#include "store/sqlite/ledgerplace.h"

class QCommandLineParser;

// How the program was asked to start, from its command line.
struct StartOptions {
    // Where the ledger is; by default "Ledgora.mdb" in the current directory.
    LedgerPlace place;
    // The ledger on a PostgreSQL server instead (a libpq connection text),
    // or empty for the file.
    QString server;
    // One program per ledger file: a second start on the same file brings
    // the running program to the front instead.
    bool singleInstance = true;
};

// Adds the program's start options to `parser`, beside any others:
//   --ledger <folder or file>   the ledger file, or a folder's Ledgora.mdb
//   --user-data                 Ledgora.mdb in the per-user data folder,
//                               made empty at the first start
//   --new-instance              start even when a program already runs on the file
//   --server <connection>       the shared ledger on a PostgreSQL server:
//                               "host=… dbname=… user=…" or "service=NAME"
void addStartOptions(QCommandLineParser &parser);

// Reads them after parser.process(). --server wins over --ledger, which
// wins over --user-data.
StartOptions readStartOptions(const QCommandLineParser &parser);
