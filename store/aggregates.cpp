/*
 * Adds up income and expense by month, by year and by item with SQL grouping, and counts the
 * entries it could not place or read. groupedSelect() builds statements with one column layout,
 * Query runs them, and byMonth(), byItem() and byYear() read the rows by that layout. The sums
 * arrive as text and are held as whole units in 128 bits, so adding them brings in no rounding.
 * registerFunctions() has to run on a connection before the queries, because the statements call
 * unreadable_amount().
 */
#include "aggregates.h"

#include "ledgerconnection.h"
#include "money.h"
#include "numbertext.h"
#include "storedvalue.h"
#include "storeinternal.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace Aggregates {

namespace {

using ErrorKind = LedgerError::Kind;

// The columns of each table, quoted as the statements name them.
struct TableColumns {
    const char *table;
    const char *amount;
    const char *date;
    const char *item;
};
constexpr TableColumns Gain{"gain", "本次进帐", "进帐时间", "进帐人"};
constexpr TableColumns Expen{"expen", "消费金额", "消费日期", "消费者"};

const TableColumns &columnsOf(Kind kind) { return kind == Kind::Income ? Gain : Expen; }

// Reads the canonical text sum() returns (sign, digits, up to four
// decimals) into units; the total of many entries may exceed 64 bits.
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
    // At least one digit must come before the point, so an empty text, "-" and ".5" are refused.
    if (i == 0)
        return false;
    __int128 frac = 0;
    int places = 0;
    if (i < s.size() && s[i] == '.') {
        // The loop stops after four decimals; a fifth digit is left over, and the length check
        // below refuses the text.
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9' && places < 4; ++i, ++places)
            frac = frac * 10 + (s[i] - '0');
    }
    if (i != s.size())
        return false;
    // Pads the fraction to four places: "-12.5" gives whole 12 and frac 5, padded to 5000, and
    // becomes minus (12 * Scale + 5000) units.
    for (; places < 4; ++places)
        frac *= 10;
    units = whole * Money::Scale + frac;
    if (negative)
        units = -units;
    return true;
}

// One prepared statement, finalized on every path out.
class Query {
public:
    // When prepare fails the constructor throws and the destructor does not run, but SQLite has
    // then left m_st null and there is nothing to finalize.
    Query(LedgerConnection &connection, const QByteArray &sql)
        : m_connection(connection)
    {
        if (!connection.isOpen())
            throw LedgerError(ErrorKind::State, QStringLiteral("数据库连接没有打开。"));
        const int rc = sqlite3_prepare_v2(StoreInternal::handle(connection), sql.constData(), int(sql.size()), &m_st, nullptr);
        if (rc != SQLITE_OK)
            throw connection.errorFor(rc, LedgerConnection::Access::Read);
    }
    ~Query() { sqlite3_finalize(m_st); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void bind(int index, int value) { sqlite3_bind_int(m_st, index, value); }

    // The next row; false at the end. Throws on an error.
    bool next()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw m_connection.errorFor(rc, LedgerConnection::Access::Read);
    }

    bool isNull(int column) const { return sqlite3_column_type(m_st, column) == SQLITE_NULL; }
    int integer(int column) const { return sqlite3_column_int(m_st, column); }
    qint64 count(int column) const { return sqlite3_column_int64(m_st, column); }
    QString text(int column) const
    {
        // The text is fetched before its byte count, since fetching may convert the value and the
        // count must describe the converted text.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, column));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_st, column));
    }
    // A sum() column: NULL (no amount present) is zero.
    Total total(int column) const
    {
        Total t;
        if (isNull(column))
            return t;
        const unsigned char *p = sqlite3_column_text(m_st, column);
        // A text that readTotal() refuses ends the whole query with an error, so it cannot pass
        // for zero.
        if (!readTotal(p, sqlite3_column_bytes(m_st, column), t.units))
            throw LedgerError(ErrorKind::Database, QStringLiteral("合计的结果“%1”不是数字。").arg(text(column)));
        return t;
    }

private:
    LedgerConnection &m_connection;
    sqlite3_stmt *m_st = nullptr;
};

// The grouped part of a statement over one table: kind, key, sum, entries,
// unreadable amounts. `key` is an expression over the date that is NULL
// exactly when the date cannot be read, so the NULL group counts those.
QByteArray groupedSelect(const TableColumns &t, int kind, const QByteArray &key, const QByteArray &where)
{
    // The readers in byMonth(), byItem() and byYear() use these columns by position, from 0 for
    // the kind to 4 for the unreadable amounts, so a changed order must be changed there too. The
    // CASE without ELSE gives NULL, which count() skips, so only unreadable amounts are counted.
    const QByteArray amount = QByteArray(t.amount);
    return "SELECT " + QByteArray::number(kind) + ", " + key + " AS k, sum(" + amount + "), count(*), count(CASE WHEN unreadable_amount(" + amount
           + ") THEN 1 END) FROM " + t.table + (where.isEmpty() ? QByteArray() : " WHERE " + where) + " GROUP BY k";
}

// A function's argument read as the store reads a stored amount (the
// reading of sum(), year() and the grid).
StoredValue::Amount storedAmount(sqlite3_value *value)
{
    // The cell only points at its bytes, so the number has to live in a variable of the whole
    // function until StoredValue::amount() has read it.
    std::int64_t integer = 0;
    double real = 0;
    CellView cell;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        integer = sqlite3_value_int64(value);
        cell = {CellView::Integer, std::string_view(reinterpret_cast<const char *>(&integer), sizeof integer)};
        break;
    case SQLITE_FLOAT:
        real = sqlite3_value_double(value);
        cell = {CellView::Real, std::string_view(reinterpret_cast<const char *>(&real), sizeof real)};
        break;
    case SQLITE_TEXT:
        cell = {CellView::Text, std::string_view(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                                 std::size_t(sqlite3_value_bytes(value)))};
        break;
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(value));
        // SQLite returns a null pointer for a blob of length zero, so an empty string takes its
        // place.
        cell = {CellView::Blob, std::string_view(p ? p : "", std::size_t(sqlite3_value_bytes(value)))};
        break;
    }
    default:
        break;
    }
    return StoredValue::amount(cell);
}

// unreadable_amount(x): 1 when sum() leaves x out as no amount it can read.
void unreadableAmount(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, storedAmount(argv[0]).unreadable() ? 1 : 0);
}

} // namespace

QString Total::text() const { return Money::toText(units); }

QString Total::shown() const { return NumberText::general(NumberText::read(text())); }

// The conversion to double can round a large total; exact sums stay in units.
double Total::value() const { return double(units) / double(Money::Scale); }

QString Unreadable::note() const
{
    // A count of zero adds no part, and with both at zero the note is empty, without the leading
    // “注意：”.
    QStringList parts;
    if (dates != 0)
        parts << QStringLiteral("%1 条记录的日期为空或无法识别，不属于任何年月，未计入").arg(dates);
    if (amounts != 0)
        parts << QStringLiteral("%1 条记录的金额无法识别，按 0 计").arg(amounts);
    return parts.isEmpty() ? QString() : QStringLiteral("注意：") + parts.join(QStringLiteral("；")) + QStringLiteral("。");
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

bool MonthTotals::isEmpty() const
{
    // Entry counts are tested instead of totals, because a month whose amounts add up to zero
    // still has entries.
    for (int m = 0; m < 12; ++m)
        if (incomeEntries[std::size_t(m)] != 0 || expenseEntries[std::size_t(m)] != 0)
            return false;
    return true;
}

MonthTotals byMonth(LedgerConnection &connection, int year)
{
    auto part = [](const TableColumns &t, int kind) {
        // Entries without a readable date pass the filter whatever year is asked for, so that
        // their number can be reported with the result.
        const QByteArray date(t.date);
        return groupedSelect(t, kind, "month(" + date + ")", "year(" + date + ") = ?1 OR year(" + date + ") IS NULL");
    };
    Query q(connection, part(Gain, 0) + " UNION ALL " + part(Expen, 1));
    q.bind(1, year);
    MonthTotals result;
    result.year = year;
    while (q.next()) {
        const bool income = q.integer(0) == 0;
        // The group without a readable date has no month to go to. Its entries are only counted as
        // such, and its unreadable amounts are not added to the other count.
        if (q.isNull(1)) {
            result.unreadable.dates += q.count(3);
            continue;
        }
        const int month = q.integer(1);
        if (month < 1 || month > 12)
            continue; // month() gives nothing else
        // Each table gives at most one row per month, so assigning is enough. March, month 3, goes
        // to index 2.
        const auto m = std::size_t(month - 1);
        (income ? result.income : result.expense)[m] = q.total(2);
        (income ? result.incomeEntries : result.expenseEntries)[m] = q.count(3);
        result.unreadable.amounts += q.count(4);
    }
    return result;
}

ItemTotals byItem(LedgerConnection &connection, Kind kind, int year, int month, int top)
{
    const TableColumns &t = columnsOf(kind);
    const QByteArray date(t.date);
    // The NULL key is the group of entries whose date cannot be read; every
    // other entry has a text key, an empty one when it has no item.
    const QByteArray key =
        "CASE WHEN year(" + date + ") IS NULL THEN NULL ELSE coalesce(" + QByteArray(t.item) + ", '') END";
    // Month 0 stands for the whole year: ?2 = 0 lets through each entry of that year.
    const QByteArray where = "(year(" + date + ") = ?1 AND (?2 = 0 OR month(" + date + ") = ?2)) OR year(" + date + ") IS NULL";
    Query q(connection, groupedSelect(t, 0, key, where));
    q.bind(1, year);
    q.bind(2, month);

    ItemTotals result;
    result.kind = kind;
    result.year = year;
    result.month = month;
    QList<ItemTotal> items;
    while (q.next()) {
        if (q.isNull(1)) {
            result.unreadable.dates += q.count(3);
            continue;
        }
        ItemTotal item;
        item.item = q.text(1);
        item.total = q.total(2);
        item.entries = q.count(3);
        result.unreadable.amounts += q.count(4);
        result.total = result.total + item.total;
        items.append(item);
    }
    // Largest total first, as topItems() needs; equal totals are ordered by name, so the same data
    // gives the same list.
    std::sort(items.begin(), items.end(), [](const ItemTotal &a, const ItemTotal &b) {
        if (a.total.units != b.total.units)
            return a.total.units > b.total.units;
        return a.item < b.item;
    });
    result.items = topItems(std::move(items), top);
    return result;
}

QList<ItemTotal> topItems(QList<ItemTotal> items, int top)
{
    // The items must come sorted with the largest first. With 8 items and top 5 the first 4 stay
    // and the other 4 are merged, which makes 5 lines in all; a top of 1 or less leaves the list
    // whole.
    if (top > 1 && items.size() > top) {
        ItemTotal rest;
        rest.isRest = true;
        rest.item = QStringLiteral("其他");
        for (qsizetype i = top - 1; i < items.size(); ++i) {
            rest.total = rest.total + items[i].total;
            rest.entries += items[i].entries;
            ++rest.restItems;
        }
        items.resize(top - 1);
        // A kept item of the user's own may be called "其他" too.
        for (const ItemTotal &kept : items)
            if (kept.item == rest.item)
                rest.item = QStringLiteral("其他（另 %1 项）").arg(rest.restItems);
        items.append(rest);
    }
    return items;
}

YearTotals byYear(LedgerConnection &connection)
{
    auto part = [](const TableColumns &t, int kind) {
        return groupedSelect(t, kind, "year(" + QByteArray(t.date) + ")", {});
    };
    // Ordering by the key puts the income and expense rows of one year next to each other, which
    // the comparison with the last year below relies on.
    Query q(connection, part(Gain, 0) + " UNION ALL " + part(Expen, 1) + " ORDER BY 2");
    YearTotals result;
    while (q.next()) {
        if (q.isNull(1)) {
            result.unreadable.dates += q.count(3);
            continue;
        }
        const int year = q.integer(1);
        // A year with entries in only one table keeps an empty total on the other side.
        if (result.years.isEmpty() || result.years.last().year != year)
            result.years.append(YearTotal{year, {}, {}});
        (q.integer(0) == 0 ? result.years.last().income : result.years.last().expense) = q.total(2);
        result.unreadable.amounts += q.count(4);
    }
    return result;
}

QString itemLabel(const ItemTotal &item)
{
    if (item.isRest)
        return item.item;
    QString text = item.item;
    // The pair is replaced first, so that a Windows line end becomes one space and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (text.trimmed().isEmpty())
        return QStringLiteral("（无项目）");
    return text;
}

int registerFunctions(sqlite3 *db)
{
    // Marked deterministic, since the result depends on the argument alone.
    return sqlite3_create_function_v2(db, "unreadable_amount", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, unreadableAmount, nullptr, nullptr, nullptr);
}

} // namespace Aggregates
