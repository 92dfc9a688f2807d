#pragma once

#include <QString>

class QTextStream;

// `Ledgora --import STATEMENT`: imports a statement with the defaults the
// preview would show, without a window, into the ledger file `ledger`, and
// prints what it added and left out (counts and exact sums per kind) to
// `out`. A CSV of no known layout is read with the columns remembered for
// its header, or guessed from the header's names. Before it writes, a
// backup of the ledger is made (ImportBackup); without one nothing is written.
// Returns 0 only when it wrote what it reported (nothing new counts), 1 when
// the ledger could not be opened or written, 2 when the statement was
// refused; the reason goes to `err`.
int runImportCommand(const QString &statement, const QString &ledger, QTextStream &out, QTextStream &err);
