/*
 * Turns a CSV header into a settings key and stores the six numbers of a ColumnMapping under it as
 * one comma-separated string. recall() reads back what remember() wrote and gives nothing when any
 * part of it doesn't fit.
 */
#include "mappingmemory.h"

#include <QCryptographicHash>
#include <QSettings>

namespace MappingMemory {

namespace {

QString keyOf(const QStringList &header)
{
    QStringList trimmed;
    for (const QString &h : header)
        trimmed << h.trimmed();
    // The captions are joined with a control character, so that "ab","c" and "a","bc" get
    // different keys.
    const QByteArray hash = QCryptographicHash::hash(trimmed.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("import-mappings/") + QString::fromLatin1(hash.toHex());
}

} // namespace

std::optional<ColumnMapping> recall(QSettings &settings, const QStringList &header)
{
    // A key that isn't stored yields an empty string, which splits into one part and is refused by
    // the size check.
    const QStringList v = settings.value(keyOf(header)).toString().split(QLatin1Char(','));
    if (v.size() != 6)
        return std::nullopt;
    int n[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        n[i] = v.at(i).toInt(&ok);
        if (!ok || n[i] < -1 || n[i] >= std::max<int>(int(header.size()), 1))
            return std::nullopt;
    }
    // The loop lets -1 through, but a rule has to be a value of the enum.
    if (n[5] < 0 || n[5] > int(ColumnMapping::KindRule::AllExpense))
        return std::nullopt;
    ColumnMapping m;
    m.date = n[0];
    m.amount = n[1];
    m.item = n[2];
    m.remark = n[3];
    m.kind = n[4];
    m.rule = ColumnMapping::KindRule(n[5]);
    return m;
}

void remember(QSettings &settings, const QStringList &header, const ColumnMapping &m)
{
    // The order must stay the one recall() reads: n[0] is the date, n[5] the rule.
    settings.setValue(keyOf(header), QStringLiteral("%1,%2,%3,%4,%5,%6")
                                         .arg(m.date)
                                         .arg(m.amount)
                                         .arg(m.item)
                                         .arg(m.remark)
                                         .arg(m.kind)
                                         .arg(int(m.rule)));
}

} // namespace MappingMemory
