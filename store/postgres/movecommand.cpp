#include "movecommand.h"

#include "ledgermove.h"
#include "pgconnection.h"
#include "store/values/ledgererror.h"

#include <QFileInfo>

#include <functional>

namespace {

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
        out << done << QStringLiteral("：") << LedgerMove::summaryText(summary)
            << QStringLiteral("。全部记录都已核对。\n");
        return 0;
    } catch (const LedgerError &e) {
        err << QStringLiteral("复制失败：%1\n").arg(e.message());
        if (!e.detail().isEmpty())
            err << QStringLiteral("详情：%1\n").arg(e.detail());
        using Kind = LedgerError::Kind;
        const Kind k = e.kind();
        return k == Kind::State || k == Kind::BadValue || k == Kind::NotAFile ? 2 : 1;
    }
}

} // namespace

int runCopyToServerCommand(const QString &filePath, const QString &connectionInfo, QTextStream &out, QTextStream &err)
{
    return run([&] { return LedgerMove::copyToServer(filePath, connectionInfo); },
               QStringLiteral("已把本地账本“%1”复制到%2")
                   .arg(QFileInfo(filePath).absoluteFilePath(), serverName(connectionInfo)),
               out, err);
}

int runCopyFromServerCommand(const QString &connectionInfo, const QString &filePath, QTextStream &out, QTextStream &err)
{
    return run([&] { return LedgerMove::copyFromServer(connectionInfo, filePath); },
               QStringLiteral("已把%1复制为本地账本“%2”")
                   .arg(serverName(connectionInfo), QFileInfo(filePath).absoluteFilePath()),
               out, err);
}
