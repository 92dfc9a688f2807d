/*
 * Names and makes the backup that precedes an import.
 */
#include "importbackup.h"

#include "store/backup/backups.h"

namespace ImportBackup {

QString reason() { return QStringLiteral("导入前"); }

void make(const QString &ledgerPath) { Backups(ledgerPath).make(reason()); }

} // namespace ImportBackup
