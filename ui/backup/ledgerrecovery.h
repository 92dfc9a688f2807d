#pragma once

#include <QString>
#include <functional>

// The start-up step that meets a ledger which cannot be opened because it
// is damaged, cut off, not a database or missing. runProgram calls it
// around the building of the main window, which opens the ledger.
namespace LedgerRecovery {

// Runs `open` (which builds the main window and so opens the ledger at
// `ledgerPath`). When it throws a LedgerError that says the file is
// damaged, not a ledger or missing, and the folder "Ledgora 备份" beside it
// holds a backup that passes its integrity check, the user is told what is
// wrong and offered the newest such backup, with its date and its entry
// counts. On 是 the damaged file is copied to "Ledgora (损坏的账本 …).mdb"
// beside it, the backup takes its place and `open` runs again; on 否 the
// window 恢复备份… lists every backup, and the one chosen there is put in
// place the same way. Returns true once `open` has returned; false when no
// backup was put in place (the window was closed, or the restore failed and
// said why), the file then as it was. Any other error of `open`, or the
// same one when no good backup exists, is thrown on unchanged, and the file
// is left as it was.
bool openOrRestore(const QString &ledgerPath, const std::function<void()> &open);

} // namespace LedgerRecovery
