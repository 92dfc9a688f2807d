#pragma once

#include "ledgerconnection.h"

struct sqlite3;

// The store's own way to the SQLite connection behind a LedgerConnection,
// for the store's modules that run SQL of their own (the dataset, import,
// export, backups). Nothing outside store/ includes this header: the
// program's windows reach the ledger through Dataset and the statement
// catalogue only. (Tests that imitate a fault at the SQLite level use it too.)
struct StoreInternal {
    // The open connection's handle, or null while it is closed. On a
    // server there is none: throws LedgerError (State) that says the
    // feature is for a ledger file only.
    static sqlite3 *handle(const LedgerConnection &connection) { return connection.handle(); }
    // The back end that the dataset reads and writes through (ledgerbackend.h).
    static LedgerBackend &backend(const LedgerConnection &connection) { return connection.backend(); }
    // Runs one statement without results (BEGIN, COMMIT, a PRAGMA) on the
    // connection. Throws LedgerError with the message for the user.
    static void execute(LedgerConnection &connection, const char *sql) { connection.execute(sql); }
    // The connection's prepared statements kept for use again (statementcache.h).
    // The server the ledger is kept on, or null for the file.
    static ServerBackend *server(const LedgerConnection &connection) { return connection.m_server.get(); }
    static StatementCache &statements(const LedgerConnection &connection) { return *connection.m_statements; }
};
