#include "jetimportflow.h"

#include "jetimportdialog.h"
#include "jetprogress.h"

#include "store/jet/jetimport.h"
#include "store/jet/jetreaderprocess.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/backupbeforechange.h"
#include "ui/common/errorreport.h"
#include "ui/common/filedialogs.h"
#include "ui/common/ledgerparts.h"
#include "ui/pages/ledgerpage.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>

namespace JetImportFlow {

namespace {

// The one place where a copy of the ledger is made before an import changes
// it. Without a backup on disk the import does not go on (the user has been
// told why); a window without the backup service imports as it is.
bool backupBeforeImport(const LedgerParts &parts)
{
    return !parts.backupBeforeChange || parts.backupBeforeChange->make(QStringLiteral("导入旧账本前"));
}

} // namespace

void addMenuItem(const LedgerParts &parts)
{
    QAction *action = parts.fileMenu->addAction(QStringLiteral("导入旧账本(&J)…"));
    action->setObjectName(QStringLiteral("ImportOldLedger"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QObject::connect(action, &QAction::triggered, parts.window, [parts] {
        const QString path =
            FileDialogs::openFile(parts.window, FileDialogs::Kind::Ledger, QStringLiteral("导入旧账本"),
                                  QStringLiteral("Access 账本 (*.mdb *.accdb *.MDB *.ACCDB);;所有文件 (*)"));
        if (!path.isEmpty())
            importFile(parts, path);
    });
}

qint64 importFile(const LedgerParts &parts, const QString &path)
{
    QWidget *window = parts.window;
    qint64 added = 0;
    ErrorReport::guard([&] {
        // The lists are read again afterwards: an entry being typed is saved now.
        parts.incomePage->savePendingEntry();
        parts.expensePage->savePendingEntry();
        JetLedger ledger;
        JetImport::Duplicates duplicates;
        {
            JetProgressBox box(QStringLiteral("正在读取旧账本…"), window);
            try {
                ledger = JetReaderProcess::read(path, box.progress());
                box.setLabelText(QStringLiteral("正在查找账本里已有的记录…"));
                duplicates = JetImport::findDuplicates(parts.connection, ledger, box.progress());
            } catch (const LedgerError &e) {
                if (e.kind() == LedgerError::Kind::Cancelled)
                    return;
                throw;
            }
        }
        JetImportDialog dialog(ledger, duplicates, window);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        if (!accepted)
            return;
        if (!backupBeforeImport(parts))
            return;
        JetImport::Added result;
        {
            JetProgressBox box(QStringLiteral("正在导入…"), window);
            try {
                result = JetImport::addEntries(parts.connection, ledger, dialog.chosen(), box.progress());
            } catch (const LedgerError &e) {
                if (e.kind() == LedgerError::Kind::Cancelled)
                    return;
                throw;
            }
        }
        // The lists read themselves again as the connection announces it.
        added = result.tables[0] + result.tables[1];
    });
    return added;
}

} // namespace JetImportFlow
