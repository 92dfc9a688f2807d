// The server's chart sums (aggregates.h): PgBackend's monthTotals(),
// yearTotals() and itemTotals().
#include "pgbackend.h"

#include "store/messages/message.h"
#include "store/sqlite/aggregates.h"

#include <map>

using namespace Aggregates;

namespace {

using ErrorKind = LedgerError::Kind;

// The sums on the server, which has not the file's functions key_sums()
// and unreadable_amount(): a plain GROUP BY per table, through the back
// end's read(), giving the rows "kind, key,
// sum, entries, amounts" (the amounts are exact NUMERICs there, so none
// is unreadable and every one present is added). `key` and `where` are
// written with "%d" for the date and "%i" for the item; parameters are named.
struct ServerRow {
    Kind kind;
    CellView key;
    Total total;
    qint64 entries;
    // `entries` counts all rows of the group, `amounts` just those whose amount is not NULL.
    qint64 amounts;
};

// Builds one SELECT per kind, joins them with UNION ALL and hands each row of the result to
// `take`. There is one row per kind and key, and their order is not fixed, so `take` must not rely
// on it.
template<typename Take>
void serverSums(LedgerBackend &backend, const QList<Kind> &kinds, const QByteArray &key, const QByteArray &where,
                const QHash<QString, QString> &parameters, Take take)
{
    QByteArray sql;
    for (Kind kind : kinds) {
        const TableColumns &t = columnsOf(kind);
        // Fresh copies for each kind, since the placeholders are replaced by that table's own
        // column names.
        QByteArray k = key, w = where;
        for (QByteArray *e : {&k, &w}) {
            e->replace("%d", t.date);
            e->replace("%i", t.item);
        }
        // Kind travels as 0 for income and 1 for expense and is read back below. GROUP BY 2 means
        // the second column, the key, so the expression need not be repeated.
        sql += (sql.isEmpty() ? "" : " UNION ALL ") + QByteArray("SELECT ") + (kind == Kind::Income ? "0" : "1")
               + " AS kind, " + k + " AS k, sum(" + t.amount + "), count(*), count(" + t.amount + ") FROM " + t.table
               + (w.isEmpty() ? QByteArray() : " WHERE " + w) + " GROUP BY 2";
    }
    std::vector<LedgerBackend::Field> fields;
    RowStore rows;
    backend.read(QString::fromUtf8(sql), parameters, fields, rows);
    for (int r = 0; r < rows.rowCount(); ++r) {
        ServerRow row{rows.cell(r, 0).integer() == 0 ? Kind::Income : Kind::Expense,
                      rows.cell(r, 1),
                      {},
                      rows.cell(r, 3).integer(),
                      rows.cell(r, 4).integer()};
        const CellView sum = rows.cell(r, 2);
        // The sum is NULL when no entry of the group has an amount; the total then keeps its
        // initial value. Otherwise the server's decimal text is parsed into units, and text that
        // does not parse throws instead of counting as zero.
        if (!sum.isNull()
            && !readTotal(reinterpret_cast<const unsigned char *>(sum.bytes.data()), int(sum.bytes.size()),
                          row.total.units))
            throw LedgerError(ErrorKind::Database, Message{MessageId::SumNotANumber, {sum.toVariant().toString()}});
        take(row);
    }
}

} // namespace

// Entries whose date gives no year become -1 in the filter and so pass for any `year`; their month
// is NULL, and they are counted as unreadable instead of summed.
MonthTotals PgBackend::monthTotals(int year)
{
    MonthTotals result;
    result.year = year;
    serverSums(*this, {Kind::Income, Kind::Expense}, "month(%d)", "coalesce(year(%d), -1) IN (:y, -1)",
               {{QStringLiteral("y"), QString::number(year)}}, [&](const ServerRow &row) {
                   if (row.key.isNull()) {
                       result.unreadable.dates += row.entries;
                       return;
                   }
                   const std::int64_t m = row.key.integer();
                   // The month is an array index below, January at 0, so anything outside 1 to 12
                   // is left out.
                   if (m < 1 || m > 12)
                       return;
                   const bool income = row.kind == Kind::Income;
                   (income ? result.income : result.expense)[std::size_t(m - 1)] = row.total;
                   (income ? result.incomeEntries : result.expenseEntries)[std::size_t(m - 1)] = row.entries;
               });
    return result;
}

// Income and expense of a year arrive as separate rows and meet in the map, which also sorts the
// years upwards. A year with just one of the two still gets its entry.
YearTotals PgBackend::yearTotals()
{
    YearTotals result;
    std::map<int, YearTotal> years;
    serverSums(*this, {Kind::Income, Kind::Expense}, "year(%d)", {}, {}, [&](const ServerRow &row) {
        if (row.key.isNull()) {
            result.unreadable.dates += row.entries;
            return;
        }
        YearTotal &y = years[int(row.key.integer())];
        y.year = int(row.key.integer());
        (row.kind == Kind::Income ? y.income : y.expense) = row.total;
    });
    for (const auto &[year, totals] : years)
        result.years.append(totals);
    return result;
}

// `month` 0 takes the whole year. The key is NULL only for a date without a year; an entry without
// an item gets '' instead, so that it forms a group of its own and is not mistaken for an
// unreadable date.
ItemTotals PgBackend::itemTotals(Kind kind, int year, int month)
{
    ItemTotals result;
    serverSums(*this, {kind}, "CASE WHEN year(%d) IS NULL THEN NULL ELSE coalesce(%i, '') END",
               "(year(%d) = :y AND (:m = 0 OR month(%d) = :m)) OR year(%d) IS NULL",
               {{QStringLiteral("y"), QString::number(year)}, {QStringLiteral("m"), QString::number(month)}},
               [&](const ServerRow &row) {
                   if (row.key.isNull()) {
                       result.unreadable.dates += row.entries;
                       return;
                   }
                   ItemTotal item;
                   item.item = row.key.toVariant().toString();
                   item.total = row.total;
                   // Counts the entries that have an amount, so one without an amount does not
                   // raise the number shown beside the total.
                   item.entries = row.amounts;
                   result.total = result.total + item.total;
                   result.items.append(item);
               });
    return result;
}
