#include "convertcommand.h"

#include "jetconversion.h"
#include "jetreaderprocess.h"
#include "store/values/ledgererror.h"

#include <QFileInfo>

QString conversionSummary(const JetLedger &ledger)
{
    QString s;
    QTextStream out(&s);
    static const char *const titles[2] = {"收入（gain）", "支出（expen）"};
    out << QStringLiteral("旧账本：%1，%2\n").arg(QFileInfo(ledger.path).absoluteFilePath(), ledger.formatName);
    for (int t = 0; t < 2; ++t) {
        const JetLedger::Table &table = ledger.tables[t];
        out << QStringLiteral("%1：%2 条，金额合计 %3\n")
                   .arg(QString::fromUtf8(titles[t]))
                   .arg(table.entries.size())
                   .arg(sumText(table.sumUnits));
    }
    for (const QString &note : ledger.notes)
        out << QStringLiteral("说明：%1\n").arg(note);
    for (const JetChange &c : ledger.changes)
        out << QStringLiteral("%1：%2 第 %3 条，“%4”：%5 → %6。%7\n")
                   .arg(c.leftOut ? QStringLiteral("未转入") : QStringLiteral("改动"), ledger.tables[c.table].name)
                   .arg(c.row)
                   .arg(c.column, c.from, c.to.isEmpty() ? QStringLiteral("（空）") : c.to, c.reason);
    return s;
}

int runConvertCommand(const QString &oldPath, const QString &newPath, QTextStream &out, QTextStream &err)
{
    try {
        const JetLedger ledger = JetReaderProcess::read(oldPath);
        JetConversion::writeNewLedger(ledger, newPath);
        out << conversionSummary(ledger);
        out << QStringLiteral("新账本：%1\n").arg(QFileInfo(newPath).absoluteFilePath());
        const qint64 leftOut = ledger.leftOut();
        if (leftOut > 0) {
            err << QStringLiteral("有 %1 条记录没能转入新账本（见上面的“未转入”）。\n").arg(leftOut);
            return 2;
        }
        out << QStringLiteral("全部 %1 条记录都已转入。\n").arg(ledger.entryCount());
        return 0;
    } catch (const LedgerError &e) {
        err << QStringLiteral("转换失败：%1\n").arg(e.message());
        return 1;
    }
}
