/*
 * Wraps the opening of a ledger with an offer to restore a backup. A failure that a backup can
 * mend leads to a search for a good one, a question, the restore and a second opening. The bare
 * throw statements stand inside the handler, so they pass on the very error that opening raised.
 */
#include "ledgerrecovery.h"

#include "backgroundstep.h"
#include "backupprompt.h"
#include "backups.h"
#include "backupservice.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace LedgerRecovery {

bool openOrRestore(const QString &ledgerPath, const std::function<void()> &open)
{
    try {
        open();
        return true;
    } catch (const LedgerError &e) {
        using Kind = LedgerError::Kind;
        const Kind k = e.kind();
        if (k != Kind::NotALedger && k != Kind::MissingTable && k != Kind::MissingColumn && k != Kind::FileNotFound)
            throw;
        Backups backups(ledgerPath);
        if (!QFileInfo(backups.folder()).isDir())
            throw;
        // Stays empty when the search finds nothing or does not get through; both end in the
        // original error.
        std::optional<BackupInfo> good;
        runWithProgress(nullptr, QStringLiteral("正在查找完好的备份…"), [&](const Backups::Progress &) { good = backups.newestGood(); });
        if (!good)
            throw;
        const bool missing = k == Kind::FileNotFound;
        const QString question =
            e.message()
            + QStringLiteral("\n\n文件夹“%1”中有完好的备份，最新的是 %2。\n\n要用这份备份恢复账本吗？")
                  .arg(QDir::toNativeSeparators(backups.folder()), describeBackup(*good))
            + (missing ? QString() : QStringLiteral("损坏的账本会改名后留在原来的文件夹中。"));
        if (!BackupPrompt::ask(nullptr, question))
            return false;
        QString aside;
        const StepOutcome out = runWithProgress(nullptr, QStringLiteral("正在恢复备份…"),
                                                [&](const Backups::Progress &) { aside = backups.restoreOverDamaged(*good); });
        // A failed restore also returns false; the user has been told why, so the caller need not
        // report it.
        if (!out.ok) {
            BackupPrompt::tell(nullptr, QStringLiteral("恢复备份没有完成：%1").arg(out.message), out.detail);
            return false;
        }
        QString done = QStringLiteral("已用%1恢复账本。").arg(describeBackup(*good));
        if (!aside.isEmpty())
            done += QStringLiteral("\n\n损坏的账本已改名保留为：%1").arg(QDir::toNativeSeparators(aside));
        BackupPrompt::tell(nullptr, done, {}, false);
        // Outside the try block: if this opening fails too, its error goes to the caller and no
        // second offer is made.
        open();
        return true;
    }
}

} // namespace LedgerRecovery
