#pragma once

#include <QString>

class QWidget;

// The first start in the per-user data folder: the program says where it
// will keep the ledger, then puts the delivered empty ledger there.
namespace FirstStart {

// Does nothing when something is at `path` already (opening it will tell
// whether it is a ledger). Otherwise tells the user, then makes the empty
// ledger at `path` with its folder. Throws LedgerError when it cannot.
void ensureLedger(const QString &path);

} // namespace FirstStart
