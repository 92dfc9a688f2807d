#pragma once

#include <QString>
#include <functional>

class QWidget;

// The first start in the per-user data folder: the program says where it
// will keep the ledger, then puts the delivered empty ledger there.
namespace FirstStart {

// Replaces the message box that tells the user (tests read the text
// instead). An empty notifier restores the message box.
using Notifier = std::function<void(const QString &message)>;
void setNotifier(Notifier notifier);

// Does nothing when something is at `path` already (opening it will tell
// whether it is a ledger). Otherwise tells the user, then makes the empty
// ledger at `path` with its folder. Throws LedgerError when it cannot.
void ensureLedger(const QString &path);

} // namespace FirstStart
