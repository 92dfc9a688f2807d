/*
 * Copies the empty ledger held in the program's resources to a path where nothing stands yet. The
 * target is checked, its folder made and the content read before a file is opened for writing; a
 * second check comes just before the commit.
 */
#include "emptyledger.h"

#include "store/messages/message.h"
#include "store/values/ledgererror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
QString quoted(const QString &s) { return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(s)); }
} // namespace

namespace EmptyLedger {

QByteArray bytes()
{
    QFile delivered(QStringLiteral(":/ledger/Ledgora.mdb"));
    if (!delivered.open(QIODevice::ReadOnly))
        return {};
    return delivered.readAll();
}

void create(const QString &path)
{
    using Kind = LedgerError::Kind;
    const QFileInfo target(path);
    // exists() follows links, so a dangling link needs the second test.
    if (target.exists() || target.isSymLink())
        throw LedgerError(Kind::NotAFile, Message{MessageId::LedgerAlreadyThere, {quoted(path)}});
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        throw LedgerError(Kind::ReadOnly, Message{MessageId::FolderCannotBeMade, {quoted(folder)}});

    // bytes() gives the same empty array for a resource that cannot be opened and for an empty
    // one; neither is written out.
    const QByteArray content = bytes();
    if (content.isEmpty())
        throw LedgerError(Kind::Database, Message{MessageId::EmptyLedgerMissing, {quoted(path)}});
    // Until commit() the content sits in a temporary file, which is dropped when a throw leaves
    // this scope.
    QSaveFile file(path);
    // A rename could replace a file made in the meantime; a fresh check
    // right before it keeps the promise as far as a folder can.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw LedgerError(Kind::ReadOnly, Message{MessageId::LedgerCannotBeMade, {quoted(path), file.errorString()}});
    if (QFileInfo::exists(path)) {
        file.cancelWriting();
        throw LedgerError(Kind::NotAFile, Message{MessageId::LedgerAlreadyThere, {quoted(path)}});
    }
    if (!file.commit())
        throw LedgerError(Kind::ReadOnly, Message{MessageId::LedgerCannotBeMade, {quoted(path), file.errorString()}});
}

} // namespace EmptyLedger
