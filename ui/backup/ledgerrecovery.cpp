#include "ledgerrecovery.h"

#include "backgroundstep.h"
#include "backupprompt.h"
#include "backupservice.h"
#include "restorewindow.h"
#include "store/backup/backups.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace LedgerRecovery {

namespace {

// Puts `chosen` in place of the damaged or missing ledger and tells how it
// ended; true when it is there.
bool restoreOver(Backups &backups, const BackupInfo &chosen)
{
    QString aside;
    const StepOutcome out = runWithProgress(nullptr, QStringLiteral("正在恢复备份…"), [&](const Backups::Progress &) {
        aside = backups.restoreOverDamaged(chosen);
    });
    if (!out.ok) {
        BackupPrompt::tell(nullptr, QStringLiteral("恢复备份没有完成：%1").arg(out.message), out.detail);
        return false;
    }
    BackupPrompt::tell(nullptr, BackupService::restoredMessage(chosen, true, aside), {}, false);
    return true;
}

} // namespace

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
        std::optional<BackupInfo> good;
        runWithProgress(nullptr, QStringLiteral("正在查找完好的备份…"),
                        [&](const Backups::Progress &) { good = backups.newestGood(); });
        if (!good)
            throw;
        const QString question =
            e.message()
            + QStringLiteral("\n\n文件夹“%1”中有完好的备份，最新的是 %2。\n\n要用这份备份恢复账本吗？")
                  .arg(QDir::toNativeSeparators(backups.folder()), describeBackup(*good))
            + (k == Kind::FileNotFound ? QString() : QStringLiteral("损坏的账本会复制一份留在原来的文件夹中。"))
            + QStringLiteral("选“否”可以从全部备份中另选一份。");
        bool restored = false;
        if (BackupPrompt::ask(nullptr, question)) {
            restored = restoreOver(backups, *good);
        } else {
            // The newest may hold what went wrong (a wrong import, say):
            // every backup is offered; closing the window ends the program
            // with the file as it was.
            RestoreWindow window(
                backups, [&](const BackupInfo &chosen) { return restoreOver(backups, chosen); },
                k == Kind::FileNotFound ? RestoreWindow::Ledger::Missing : RestoreWindow::Ledger::Damaged, nullptr);
            restored = window.exec() == QDialog::Accepted;
        }
        if (!restored)
            return false;
        open();
        return true;
    }
}

} // namespace LedgerRecovery
