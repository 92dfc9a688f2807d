#pragma once

#include "jetledger.h"

#include <QString>

// Writing what was read from a Jet file as a new ledger, so that no moment
// of it can leave a half ledger under the ledger's name or touch the old
// file: the new ledger is built in a temporary file in the target's folder,
// read back and compared with what was read (counts, exact sums and every
// entry), synced to disk with its folder, and only then renamed into place.
// A failure or a kill before the rename leaves the target as it was (a
// temporary file may be left behind after a kill; a failure removes it).
namespace JetConversion {

// Writes a new ledger at `newPath`, which must not exist. Throws
// LedgerError: ReadOnly, DiskFull, Database, Cancelled, or NotALedger when
// the check of the written file fails; `newPath` then does not exist.
void writeNewLedger(const JetLedger &ledger, const QString &newPath, const JetProgress &progress = {});

// Replaces the Jet file at `path` (the start-up ledger) by its conversion.
// The old file is first kept beside it, unchanged, under a name that says
// what it is (see keptName()); then the new ledger takes its name. Returns
// the path of the kept file. Throws as writeNewLedger() does; `path` is
// then still the old file, byte for byte.
QString convertInPlace(const JetLedger &ledger, const QString &path, const JetProgress &progress = {});

// "Ledgora (旧版 Access 账本).mdb" beside `path`, or with " 2", " 3"...
// when that name is taken.
QString keptName(const QString &path);

// The schema of an empty ledger, the same script the delivered file is made from.
QByteArray schemaScript();

} // namespace JetConversion
