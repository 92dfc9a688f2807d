/*
 * Runs the two ledger copies for the command line. Each entry point wraps its copy in a lambda and
 * hands it to run(), which prints the report or the error and turns the outcome into the exit
 * code. No progress callback is passed, so nothing here cancels a copy that has begun.
 */
#include "movecommand.h"

#include "ledgermove.h"
#include "pgconnection.h"
#include "store/messages/message.h"
#include "store/values/ledgererror.h"

#include <QFileInfo>

#include <functional>

namespace {

// open() is not called on this object; it exists just long enough to turn the connection text into
// a name for the report.
QString serverName(const QString &connectionInfo)
{
    PgConnection described;
    described.setConnectionInfo(connectionInfo);
    return described.ledgerName();
}

int run(const std::function<LedgerMove::Summary()> &copy, const QString &done, QTextStream &out, QTextStream &err)
{
    try {
        const LedgerMove::Summary summary = copy();
        out << LedgerMessages::text(MessageId::MoveCommandDone, {done, LedgerMove::summaryText(summary)})
            << QLatin1Char('\n');
        return 0;
    } catch (const LedgerError &e) {
        err << LedgerMessages::text(MessageId::MoveCommandFailed, {e.message()}) << QLatin1Char('\n');
        if (!e.detail().isEmpty())
            err << LedgerMessages::text(MessageId::MoveCommandDetail, {e.detail()}) << QLatin1Char('\n');
        using Kind = LedgerError::Kind;
        const Kind k = e.kind();
        // The target's state and unusable input give 2, the rest 1: an existing target file
        // (NotAFile) ends with 2, a lost connection (Unreachable) with 1.
        return k == Kind::State || k == Kind::BadValue || k == Kind::NotAFile ? 2 : 1;
    }
}

} // namespace

int runCopyToServerCommand(const QString &filePath, const QString &connectionInfo, QTextStream &out, QTextStream &err)
{
    return run([&] { return LedgerMove::copyToServer(filePath, connectionInfo); },
               LedgerMessages::text(MessageId::MoveCommandToServer,
                                    {QFileInfo(filePath).absoluteFilePath(), serverName(connectionInfo)}),
               out, err);
}

int runCopyFromServerCommand(const QString &connectionInfo, const QString &filePath, QTextStream &out, QTextStream &err)
{
    return run([&] { return LedgerMove::copyFromServer(connectionInfo, filePath); },
               LedgerMessages::text(MessageId::MoveCommandFromServer,
                                    {serverName(connectionInfo), QFileInfo(filePath).absoluteFilePath()}),
               out, err);
}
