/*
 * Asks the back end of an open ledger for sums by month, item or year and finishes the results in
 * memory. Item sums are sorted first and folded afterwards, because the fold takes the tail of the
 * list by position. Amounts stay whole units in 128 bits while they are added; text and double
 * forms are made from them on request. The reader of sum texts and the column names serve the code
 * that runs the statements.
 */
#include "aggregates.h"

#include "ledgerbackend.h"
#include "ledgerconnection.h"
#include "store/messages/message.h"
#include "store/values/money.h"
#include "store/values/numbertext.h"
#include "storeinternal.h"

#include <algorithm>
#include <string_view>

namespace Aggregates {

namespace {

constexpr TableColumns Gain{"gain", "本次进帐", "进帐时间", "进帐人"};
constexpr TableColumns Expen{"expen", "消费金额", "消费日期", "消费者"};

// The back end of an open ledger, which makes each sum in its own dialect.
LedgerBackend &sumsOf(LedgerConnection &connection)
{
    if (!connection.isOpen())
        throw LedgerError(LedgerError::Kind::State, Message{MessageId::ConnectionNotOpen});
    return StoreInternal::backend(connection);
}

} // namespace

const TableColumns &columnsOf(Kind kind) { return kind == Kind::Income ? Gain : Expen; }

// Reads "-80.5" as a sign, whole 80 and fraction 5, pads the fraction to 5000 and gives -805000
// units. On false, units keeps its old value.
bool readTotal(const unsigned char *text, int size, __int128 &units)
{
    std::string_view s(reinterpret_cast<const char *>(text), std::size_t(size));
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    __int128 whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        whole = whole * 10 + (s[i] - '0');
    // A digit before the point is required: "", "-" and ".5" are refused.
    if (i == 0)
        return false;
    __int128 frac = 0;
    int places = 0;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9' && places < 4; ++i, ++places)
            frac = frac * 10 + (s[i] - '0');
    }
    // A fifth decimal is left unread by the loop, so the text is refused here and not rounded.
    if (i != s.size())
        return false;
    for (; places < 4; ++places)
        frac *= 10;
    units = whole * Money::Scale + frac;
    if (negative)
        units = -units;
    return true;
}

QString Total::text() const { return Money::toText(units); }

QString Total::shown() const { return NumberText::general(NumberText::read(text())); }

// Whole units beyond 2^53 may be rounded in a double.
double Total::value() const { return double(units) / double(Money::Scale); }

QString Unreadable::note() const
{
    QStringList parts;
    if (dates != 0)
        parts << LedgerMessages::text(MessageId::SumsUndatedLeftOut, {QString::number(dates)});
    if (amounts != 0)
        parts << LedgerMessages::text(MessageId::SumsUnreadableAmountsAsZero, {QString::number(amounts)});
    return parts.isEmpty() ? QString()
                           : LedgerMessages::text(MessageId::SumsNote,
                                                  {parts.join(LedgerMessages::text(MessageId::ClauseSeparator))});
}

Total MonthTotals::incomeOfYear() const
{
    Total t;
    for (const Total &m : income)
        t = t + m;
    return t;
}

Total MonthTotals::expenseOfYear() const
{
    Total t;
    for (const Total &m : expense)
        t = t + m;
    return t;
}

// Looks at entries and not at sums: a month whose amounts cancel to 0 still counts as filled.
bool MonthTotals::isEmpty() const
{
    for (int m = 0; m < 12; ++m)
        if (incomeEntries[std::size_t(m)] != 0 || expenseEntries[std::size_t(m)] != 0)
            return false;
    return true;
}

MonthTotals byMonth(LedgerConnection &connection, int year) { return sumsOf(connection).monthTotals(year); }

ItemTotals byItem(LedgerConnection &connection, Kind kind, int year, int month, int top)
{
    ItemTotals result = sumsOf(connection).itemTotals(kind, year, month);
    result.kind = kind;
    result.year = year;
    result.month = month;
    // Equal totals fall back to the item text, which fixes an order that std::sort alone would
    // leave open.
    std::sort(result.items.begin(), result.items.end(), [](const ItemTotal &a, const ItemTotal &b) {
        if (a.total.units != b.total.units)
            return a.total.units > b.total.units;
        return a.item < b.item;
    });
    result.items = topItems(std::move(result.items), top);
    return result;
}

QList<ItemTotal> topItems(QList<ItemTotal> items, int top)
{
    // With top 5 and 8 items, the first 4 stay and those at index 4 to 7 become one rest, giving 5
    // bars. Exactly 5 items stay as they are, and so does a list with top 1 or less.
    if (top > 1 && items.size() > top) {
        ItemTotal rest;
        rest.isRest = true;
        rest.item = LedgerMessages::text(MessageId::ItemRest);
        for (qsizetype i = top - 1; i < items.size(); ++i) {
            rest.total = rest.total + items[i].total;
            rest.entries += items[i].entries;
            ++rest.restItems;
        }
        items.resize(top - 1);
        // A kept item of the user's own may be called "其他" too.
        for (const ItemTotal &kept : items)
            if (kept.item == rest.item)
                rest.item = LedgerMessages::text(MessageId::ItemRestCounted, {QString::number(rest.restItems)});
        items.append(rest);
    }
    return items;
}

YearTotals byYear(LedgerConnection &connection) { return sumsOf(connection).yearTotals(); }

QString itemLabel(const ItemTotal &item)
{
    if (item.isRest)
        return item.item;
    QString text = item.item;
    // The pair goes first, or one "\r\n" would become two blanks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The trim is for the test alone; an item with other text keeps its outer blanks.
    if (text.trimmed().isEmpty())
        return LedgerMessages::text(MessageId::ItemNone);
    return text;
}

} // namespace Aggregates
