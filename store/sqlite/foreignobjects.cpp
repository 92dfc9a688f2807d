#include "foreignobjects.h"

#include <algorithm>

namespace ForeignObjects {

const QStringList &ledgerTables()
{
    static const QStringList tables = {
        QStringLiteral("gain"),
        QStringLiteral("expen"),
        QStringLiteral("imported_row"),
        QStringLiteral("imported_transaction"),
        QStringLiteral("ledgora_history"),
        QStringLiteral("ledgora_bin"),
        QStringLiteral("ledgora_setting"),
        QStringLiteral("ledgora_schema"),
    };
    return tables;
}

bool changeRows(const std::vector<ForeignObject> &objects)
{
    return std::any_of(objects.begin(), objects.end(),
                       [](const ForeignObject &o) { return o.kind != ForeignObject::Kind::View; });
}

QString list(const std::vector<ForeignObject> &objects)
{
    QStringList lines;
    for (const ForeignObject &o : objects) {
        const QString kind = o.kind == ForeignObject::Kind::Trigger ? QStringLiteral("触发器")
                             : o.kind == ForeignObject::Kind::Rule  ? QStringLiteral("规则")
                                                                    : QStringLiteral("视图");
        QString where;
        if (!o.table.isEmpty())
            where = o.kind == ForeignObject::Kind::View ? QStringLiteral("（读取表 %1）").arg(o.table)
                                                        : QStringLiteral("（在表 %1 上）").arg(o.table);
        lines << QStringLiteral("%1 %2%3").arg(kind, o.name, where);
    }
    return lines.join(QLatin1Char('\n'));
}

QString warning(const std::vector<ForeignObject> &objects, const QString &ledger)
{
    QString text =
        QStringLiteral("账本%1里有不是本程序建立的对象，可能是别的程序（例如 sqlite3 或 psql）加上的：\n%2\n")
            .arg(ledger, list(objects));
    if (changeRows(objects))
        text += QStringLiteral(
            "触发器和规则会在本程序保存、删除、撤销记录和导入账单时一起运行，可能悄悄改动或删除别的记录。"
            "导入账单时程序会检查：如果导入改动了不是它写入的记录，整个导入都会撤回。"
            "保存和删除单条记录时不能这样检查。");
    else
        text += QStringLiteral("视图不会改动记录，但别的程序会通过它读取账本。");
    return text;
}

} // namespace ForeignObjects
