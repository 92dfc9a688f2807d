#pragma once

#include "jetledger.h"

#include <QString>
#include <QTextStream>

// `Ledgora --convert OLD.mdb NEW.mdb`: converts a Jet ledger into a new
// ledger file without a window. The summary goes to `out`, errors in
// Chinese to `err`. Returns 0 only when every entry was carried; 1 when the
// conversion failed (nothing written); 2 when the new ledger was written
// but some entries could not be carried (they are listed).
int runConvertCommand(const QString &oldPath, const QString &newPath, QTextStream &out, QTextStream &err);

// The summary of what was read: counts and exact sums per table, notes and
// every change, one per line. Shared by the command and the start-up step.
QString conversionSummary(const JetLedger &ledger);
