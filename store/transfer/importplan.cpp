/*
 * Turns the parts of an import row into the texts that are shown, compared or stored. Names for
 * the user come from the message catalogue, while the source and kind keys are fixed strings that
 * go into the ledger's records. transactionKey() joins the order number with the time from
 * momentOf(), the amount paid and the stated kind. itemOf() and remarkOf() pick their texts from
 * the cells under a mapping; the item is found first, so that the remark can leave it out.
 */
#include "importplan.h"

#include "statementvalues.h"
#include "store/messages/message.h"
#include "store/values/money.h"

#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>

// A column below zero is not set. Item and remark are not asked for, and the kind column only when
// the rule reads it.
QStringList ColumnMapping::missing() const
{
    QStringList out;
    if (date < 0)
        out << LedgerMessages::text(MessageId::ImportFieldDate);
    if (amount < 0)
        out << LedgerMessages::text(MessageId::ImportFieldAmount);
    if (rule == KindRule::KindColumn && kind < 0)
        out << LedgerMessages::text(MessageId::ImportFieldKind);
    return out;
}

QString ImportPlan::sourceName() const
{
    switch (source) {
    case StatementSource::Alipay: return LedgerMessages::text(MessageId::ImportSourceAlipay);
    case StatementSource::WeChat: return LedgerMessages::text(MessageId::ImportSourceWeChat);
    case StatementSource::Generic: return LedgerMessages::text(MessageId::ImportSourceGeneric);
    }
    return {};
}

// These strings are part of the key of the stored records; with a changed one, earlier imports
// would no longer be matched.
QString ImportPlan::sourceKey() const
{
    switch (source) {
    case StatementSource::Alipay: return QStringLiteral("alipay");
    case StatementSource::WeChat: return QStringLiteral("wechat");
    case StatementSource::Generic: return QStringLiteral("csv");
    }
    return {};
}

QString ImportRow::transactionKey() const
{
    if (orderNo.isEmpty())
        return {};
    // The separator is a control character, which cleaned texts do not hold, so the parts cannot
    // run into each other. paidUnits and statedKind are used because a refund or the user's choice
    // of kind changes units and kind, but not these.
    const QChar unit(0x1F);
    return orderNo + unit + occurred + unit + QString::fromStdString(Money::format(paidUnits)) + unit
           + ImportText::kindKey(statedKind);
}

namespace ImportText {

QString kindName(EntryKind kind)
{
    return LedgerMessages::text(kind == EntryKind::Income ? MessageId::ImportKindIncome : MessageId::ImportKindExpense);
}

QString kindKey(EntryKind kind)
{
    return kind == EntryKind::Income ? QStringLiteral("income") : QStringLiteral("expense");
}

QString momentOf(const QString &text, const QDate &date)
{
    // The hour must start the text or follow a non-digit, so "123:45" gives no time. Without
    // seconds the third capture is empty and reads as 0: "9:05" becomes 09:05:00.
    static const QRegularExpression clock(QStringLiteral(R"((?:^|[^\d])(\d{1,2}):(\d{2})(?::(\d{2}))?)"));
    static const QRegularExpression dayNumber(QStringLiteral(R"(^\s*\d{5}(\.\d+)\s*$)"));
    const QString t = StatementValues::narrow(text);
    QTime time;
    if (const auto m = clock.match(t); m.hasMatch()) {
        time = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if (const auto d = dayNumber.match(t); d.hasMatch()) {
        const int seconds = int(std::lround(d.captured(1).toDouble() * 86400));
        // A fraction such as .999999 rounds to 86400 seconds, which would wrap to 00:00:00 of the
        // same date; the limit keeps it at 23:59:59.
        time = QTime(0, 0).addSecs(std::min(seconds, 86399));
    }
    const QString day = date.toString(Qt::ISODate);
    // A clock time out of range, such as "25:10", makes an invalid QTime and leaves the date
    // alone.
    return time.isValid() ? day + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")) : day;
}

QString whereItGoes(const ImportRow &row)
{
    if (!row.ticked)
        return LedgerMessages::text(MessageId::ImportNotImported);
    return row.asTransfer ? LedgerMessages::text(MessageId::ImportAsTransfer) : kindName(row.kind);
}

namespace {
QString cleaned(const SheetRow &cells, int column)
{
    const QString v = cellAt(cells, column).trimmed();
    return v == QLatin1String("/") ? QString() : v;
}
} // namespace

QString itemOf(const SheetRow &cells, const TextMapping &mapping, EntryKind kind)
{
    // Income falls back to itemColumns only when it has no columns of its own, not when the cells
    // of those columns are empty.
    const QList<int> &columns = kind == EntryKind::Income && !mapping.incomeItemColumns.isEmpty()
                                    ? mapping.incomeItemColumns
                                    : mapping.itemColumns;
    for (int c : columns)
        if (const QString v = cleaned(cells, c); !v.isEmpty())
            return v;
    return {};
}

QString remarkOf(const SheetRow &cells, const TextMapping &mapping, const QString &item)
{
    QStringList parts;
    // Whole cells are compared, in column order: "A", "/", "A", "B" with the item "B" gives the
    // remark "A".
    for (int c : mapping.remarkColumns)
        if (const QString v = cleaned(cells, c); !v.isEmpty() && !parts.contains(v) && v != item)
            parts << v;
    return parts.join(QLatin1Char(' '));
}

} // namespace ImportText
