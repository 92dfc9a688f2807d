#include "importcommand.h"

#include "importbackup.h"
#include "importwriter.h"
#include "mappingmemory.h"
#include "statementfile.h"
#include "statementlayout.h"
#include "store/settings/programsettings.h"
#include "store/sqlite/ledgerconnection.h"
#include "textencoding.h"
#include "transfererror.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTextStream>

#include <algorithm>
#include <utility>

namespace {

constexpr int CommandBusyTimeout = 60000;

} // namespace

int runImportCommand(const QString &statement, const QString &ledger, QTextStream &out, QTextStream &err)
{
    LedgerConnection connection;
    connection.setDatabaseName(ledger);
    return runImportCommand(statement, connection, out, err);
}

int runImportCommand(const QString &statement, LedgerConnection &connection, QTextStream &out, QTextStream &err)
{
    ImportPlan plan;
    try {
        const StatementFile file = StatementFile::load(statement);
        plan = StatementLayout::recognise(file.sheet);
        if (plan.source == StatementSource::Generic) {
            if (const auto remembered = MappingMemory::recall(*ProgramSettings::open(), plan.header)) {
                plan.columns = *remembered;
                StatementLayout::rebuild(plan, file.sheet);
            }
            if (const QStringList missing = plan.columns.missing(); !missing.isEmpty()) {
                err << QStringLiteral(
                           "无法导入：找不到%1所在的列。请先在程序里打开这个文件，选好各列，之后同样表头的文件就能在命令行导入。")
                           .arg(missing.join(QStringLiteral("、")))
                    << Qt::endl;
                return 2;
            }
        }
        out << QStringLiteral("%1：%2").arg(statement, plan.sourceName());
        if (!file.workbook)
            out << QStringLiteral("（%1）").arg(TextEncoding::name(file.encoding));
        out << Qt::endl;
    } catch (const TransferError &e) {
        err << QStringLiteral("无法导入：") << e.message() << Qt::endl;
        if (!e.detail().isEmpty())
            err << e.detail() << Qt::endl;
        return 2;
    }
    // A script need not give up as soon as a window does: another import or
    // a window's save is waited for up to a minute, and the wait is told.
    connection.setBusyTimeout(std::max(connection.busyTimeout(), CommandBusyTimeout));
    bool waitTold = false;
    const QMetaObject::Connection waiting = QObject::connect(&connection, &LedgerConnection::waitingForLock, [&] {
        if (!std::exchange(waitTold, true))
            err << QStringLiteral(
                       "账本正被另一个程序使用（另一次导入，或打开着的窗口正在保存），正在等它写完（最多 %1 秒）……")
                       .arg(connection.busyTimeout() / 1000)
                << Qt::endl;
    });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(waiting); });
    try {
        connection.open();
        // It cannot ask: it says so, and the import is refused if they
        // changed rows it did not write.
        if (!connection.foreignObjects().empty())
            err << QStringLiteral("注意：")
                << ForeignObjects::warning(connection.foreignObjects(),
                                           QStringLiteral("“%1”").arg(connection.filePath()))
                << Qt::endl;
        ImportWriter::markDuplicates(connection, plan);
        if (!connection.isServer() && ImportWriter::summarize(plan).addedCount() > 0)
            ImportBackup::make(connection.filePath());
        const ImportWriter::Summary summary = ImportWriter::write(connection, plan);
        out << summary.text() << Qt::endl;
        connection.close();
        return 0;
    } catch (const LedgerError &e) {
        // The import's own messages say that nothing was imported.
        if (!e.message().contains(QStringLiteral("没有导入任何记录")))
            err << QStringLiteral("没有导入任何记录：");
        err << e.message() << Qt::endl;
        if (!e.detail().isEmpty())
            err << e.detail() << Qt::endl;
        return 1;
    }
}
