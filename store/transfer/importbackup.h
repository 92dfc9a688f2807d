#pragma once

#include <QString>

// The copy of the ledger made before an import writes into it, so that a
// wrong import can be taken back as a whole (恢复备份…). The window makes it
// through its BackupService (with progress, reporting a failure itself);
// a command without a window calls make() here. Both name it reason().
namespace ImportBackup {

// "导入前", the reason in the backup's file name.
QString reason();

// A checked backup of the ledger file at `ledgerPath` (see Backups::make).
// Throws BackupError; the import must not go on then.
void make(const QString &ledgerPath);

} // namespace ImportBackup
