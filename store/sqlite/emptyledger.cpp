#include "emptyledger.h"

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
    if (target.exists() || target.isSymLink())
        throw LedgerError(Kind::NotAFile, QStringLiteral("%1已经存在，不能在那里新建账本。").arg(quoted(path)));
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        throw LedgerError(Kind::ReadOnly, QStringLiteral("无法建立文件夹%1。").arg(quoted(folder)));

    const QByteArray content = bytes();
    if (content.isEmpty())
        throw LedgerError(Kind::Database, QStringLiteral("程序里缺少空账本，无法新建%1。").arg(quoted(path)));
    QSaveFile file(path);
    // A rename could replace a file made in the meantime; a fresh check
    // right before it keeps the promise as far as a folder can.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw LedgerError(Kind::ReadOnly, QStringLiteral("无法新建账本%1：%2。").arg(quoted(path), file.errorString()));
    if (QFileInfo::exists(path)) {
        file.cancelWriting();
        throw LedgerError(Kind::NotAFile, QStringLiteral("%1已经存在，不能在那里新建账本。").arg(quoted(path)));
    }
    if (!file.commit())
        throw LedgerError(Kind::ReadOnly, QStringLiteral("无法新建账本%1：%2。").arg(quoted(path), file.errorString()));
}

} // namespace EmptyLedger
