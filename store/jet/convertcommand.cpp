/*
 * Runs a conversion from the command line and turns its outcome into text and an exit code.
 * runConvertCommand() reads the old ledger, has the new file written, then prints what
 * conversionSummary() makes of the same JetLedger. A LedgerError from reading or writing ends in
 * one line on err and code 1.
 */
#include "convertcommand.h"

#include "jetconversion.h"
#include "jetreaderprocess.h"
#include "store/messages/message.h"
#include "store/values/ledgererror.h"

#include <QFileInfo>

QString conversionSummary(const JetLedger &ledger)
{
    QString s;
    QTextStream out(&s);
    // Indexed like ledger.tables: 0 is income, 1 is expense.
    const MessageId titles[2] = {MessageId::ConvertIncomeTitle, MessageId::ConvertExpenseTitle};
    out << LedgerMessages::text(MessageId::ConvertOldLedger,
                                {QFileInfo(ledger.path).absoluteFilePath(), ledger.formatName})
        << u'\n';
    for (int t = 0; t < 2; ++t) {
        const JetLedger::Table &table = ledger.tables[t];
        out << LedgerMessages::text(
            MessageId::ConvertTableSummary,
            {LedgerMessages::text(titles[t]), QString::number(table.entries.size()), sumText(table.sumUnits)})
            << u'\n';
    }
    for (const QString &note : ledger.notes)
        out << LedgerMessages::text(MessageId::ConvertNote, {note}) << u'\n';
    for (const JetChange &c : ledger.changes)
        out << LedgerMessages::text(
            MessageId::ConvertChange,
            {LedgerMessages::text(c.leftOut ? MessageId::ConvertLeftOut : MessageId::ConvertChanged),
             ledger.tables[c.table].name, QString::number(c.row), c.column, c.from,
             c.to.isEmpty() ? LedgerMessages::text(MessageId::ConvertEmpty) : c.to, c.reason})
            << u'\n';
    return s;
}

int runConvertCommand(const QString &oldPath, const QString &newPath, QTextStream &out, QTextStream &err)
{
    try {
        const JetLedger ledger = JetReaderProcess::read(oldPath);
        // Written before anything is printed, so a failed write leaves no summary on out that
        // could pass for a finished conversion.
        JetConversion::writeNewLedger(ledger, newPath);
        out << conversionSummary(ledger);
        out << LedgerMessages::text(MessageId::ConvertNewLedger, {QFileInfo(newPath).absoluteFilePath()}) << u'\n';
        const qint64 leftOut = ledger.leftOut();
        // The new file stays even when entries were left out; code 2 and the line on err tell a
        // script so. With 0 left out the run goes on to code 0.
        if (leftOut > 0) {
            err << LedgerMessages::text(MessageId::ConvertSomeLeftOut, {QString::number(leftOut)}) << u'\n';
            return 2;
        }
        out << LedgerMessages::text(MessageId::ConvertAllCarried, {QString::number(ledger.entryCount())}) << u'\n';
        return 0;
    } catch (const LedgerError &e) {
        err << LedgerMessages::text(MessageId::ConvertFailed, {e.message()}) << u'\n';
        return 1;
    }
}
