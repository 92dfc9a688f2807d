#include "importplan.h"

QStringList ColumnMapping::missing() const
{
    QStringList out;
    if (date < 0)
        out << QStringLiteral("日期");
    if (amount < 0)
        out << QStringLiteral("金额");
    if (rule == KindRule::KindColumn && kind < 0)
        out << QStringLiteral("收支类型");
    return out;
}

QString ImportPlan::sourceName() const
{
    switch (source) {
    case StatementSource::Alipay: return QStringLiteral("支付宝账单");
    case StatementSource::WeChat: return QStringLiteral("微信支付账单");
    case StatementSource::Generic: return QStringLiteral("CSV 文件");
    }
    return {};
}

QString ImportPlan::sourceKey() const
{
    switch (source) {
    case StatementSource::Alipay: return QStringLiteral("alipay");
    case StatementSource::WeChat: return QStringLiteral("wechat");
    case StatementSource::Generic: return QStringLiteral("csv");
    }
    return {};
}

namespace ImportText {

QString kindName(EntryKind kind) { return kind == EntryKind::Income ? QStringLiteral("收入") : QStringLiteral("消费"); }

QString whereItGoes(const ImportRow &row) { return row.ticked ? kindName(row.kind) : QStringLiteral("不导入"); }

namespace {
QString cleaned(const SheetRow &cells, int column)
{
    const QString v = cellAt(cells, column).trimmed();
    return v == QLatin1String("/") ? QString() : v;
}
} // namespace

QString itemOf(const SheetRow &cells, const TextMapping &mapping, EntryKind kind)
{
    const QList<int> &columns =
        kind == EntryKind::Income && !mapping.incomeItemColumns.isEmpty() ? mapping.incomeItemColumns : mapping.itemColumns;
    for (int c : columns)
        if (const QString v = cleaned(cells, c); !v.isEmpty())
            return v;
    return {};
}

QString remarkOf(const SheetRow &cells, const TextMapping &mapping, const QString &item)
{
    QStringList parts;
    for (int c : mapping.remarkColumns)
        if (const QString v = cleaned(cells, c); !v.isEmpty() && !parts.contains(v) && v != item)
            parts << v;
    return parts.join(QLatin1Char(' '));
}

} // namespace ImportText
