/*
 * Runs an import from start to end without asking anything: it loads the statement, settles its
 * columns, then opens the ledger, marks duplicates, backs up and writes. The statement is judged
 * before the connection is opened, so a refused one leaves the ledger alone. The plan carries the
 * rows through these steps, and duplicates have to be marked before it is summarized, because that
 * count decides whether a backup is made.
 */
#include "importcommand.h"

#include "importbackup.h"
#include "importwriter.h"
#include "mappingmemory.h"
#include "statementfile.h"
#include "statementlayout.h"
#include "store/messages/message.h"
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

// In milliseconds; the waiting message divides the timeout by 1000 and so speaks of 60 seconds,
// unless the connection's own timeout is longer.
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
                // The rows follow from the columns, so a replaced mapping takes effect only when
                // they are built again.
                StatementLayout::rebuild(plan, file.sheet);
            }
            // Without this stop GenericSheet would mark the rows unreadable, and the command would
            // go on with nothing to add.
            if (const QStringList missing = plan.columns.missing(); !missing.isEmpty()) {
                err << LedgerMessages::text(MessageId::ImportCommandColumnsMissing,
                                            {missing.join(LedgerMessages::text(MessageId::ListSeparator))})
                    << Qt::endl;
                return 2;
            }
        }
        out << LedgerMessages::text(MessageId::ImportCommandStatement, {statement, plan.sourceName()});
        if (!file.workbook)
            out << LedgerMessages::text(MessageId::ImportCommandEncoding, {TextEncoding::name(file.encoding)});
        out << Qt::endl;
    } catch (const TransferError &e) {
        err << LedgerMessages::text(MessageId::ImportCommandCannotImport, {e.message()}) << Qt::endl;
        if (!e.detail().isEmpty())
            err << e.detail() << Qt::endl;
        return 2;
    }
    // A script need not give up as soon as a window does: another import or
    // a window's save is waited for up to a minute, and the wait is told.
    connection.setBusyTimeout(std::max(connection.busyTimeout(), CommandBusyTimeout));
    // The signal may come more than once; exchange() lets only the first one print.
    bool waitTold = false;
    const QMetaObject::Connection waiting = QObject::connect(&connection, &LedgerConnection::waitingForLock, [&] {
        if (!std::exchange(waitTold, true))
            err << LedgerMessages::text(MessageId::ImportCommandWaiting,
                                        {QString::number(connection.busyTimeout() / 1000)})
                << Qt::endl;
    });
    // The handler holds references to this function's locals, while the connection belongs to the
    // caller and lives on. It has to be disconnected on every way out, or a later wait would use
    // dead variables.
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(waiting); });
    try {
        connection.open();
        // It cannot ask: it says so, and the import is refused if they
        // changed rows it did not write.
        if (!connection.foreignObjects().empty())
            err << LedgerMessages::text(
                MessageId::ImportCommandNotice,
                {ForeignObjects::warning(connection.foreignObjects(),
                                         LedgerMessages::text(MessageId::QuotedName, {connection.filePath()}))})
                << Qt::endl;
        ImportWriter::markDuplicates(connection, plan);
        // Placed between marking and writing: a statement whose rows are all in the ledger already
        // makes no new backup, and the copy holds the state before the write.
        if (!connection.isServer() && ImportWriter::summarize(plan).addedCount() > 0)
            ImportBackup::make(connection.filePath());
        const ImportWriter::Summary summary = ImportWriter::write(connection, plan);
        out << summary.text() << Qt::endl;
        connection.close();
        return 0;
    } catch (const LedgerError &e) {
        // The import's own messages say that nothing was imported.
        if (!e.message().contains(LedgerMessages::text(MessageId::ImportNothingImported)))
            err << LedgerMessages::text(MessageId::ImportNothingImportedBecause, {e.message()}) << Qt::endl;
        else
            err << e.message() << Qt::endl;
        if (!e.detail().isEmpty())
            err << e.detail() << Qt::endl;
        return 1;
    }
}
