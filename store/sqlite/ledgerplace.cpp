#include "ledgerplace.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString LedgerPlace::filePath() const
{
    switch (kind) {
    case Kind::CurrentFolder: return ledgerFileName();
    case Kind::UserData:
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(ledgerFileName());
    case Kind::Named: break;
    }
    const QFileInfo info(named);
    // A name ending in a separator means a folder even before it exists, so
    // that the refusal names the ledger that was looked for in it.
    if (info.isDir() || named.endsWith(QLatin1Char('/')) || named.endsWith(QDir::separator()))
        return QDir(info.absoluteFilePath()).filePath(ledgerFileName());
    return info.absoluteFilePath();
}
