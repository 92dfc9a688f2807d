#pragma once

#include <QString>

class LedgerConnection;
class QTextStream;

// `Ledgora --import STATEMENT`: imports a statement with the defaults the
// preview would show, without a window, into the ledger file `ledger`, and
// prints what it added and left out (counts and exact sums per kind) to
// `out`. A CSV of no known layout is read with the columns remembered for
// its header, or guessed from the header's names. Before it writes, a
// backup of the ledger is made (ImportBackup); without one nothing is written.
// Other tools' triggers, rules and views on the ledger's tables are named
// on `err` before anything is written (an import they made change rows it
// did not write is refused, see ImportWriter::write()). Another program's
// write (another import, a window's save) is waited for
// up to a minute, or the connection's busy timeout when that is longer; the
// wait is told on `err`. Returns 0 only when it wrote what it reported
// (nothing new counts), 1 when the ledger could not be opened or written, 2
// when the statement was refused; the reason goes to `err`.
int runImportCommand(const QString &statement, const QString &ledger, QTextStream &out, QTextStream &err);
// The same into the ledger `connection` is made for (a file or a shared
// ledger on a server), not yet open. A ledger on a server is backed up by
// the server's own tools: no file backup is made for it.
int runImportCommand(const QString &statement, LedgerConnection &connection, QTextStream &out, QTextStream &err);
