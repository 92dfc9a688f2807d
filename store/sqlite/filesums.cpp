// The file's chart sums (aggregates.h): SqliteBackend's monthTotals(),
// yearTotals() and itemTotals(), each one statement on the file with the
// SQL functions of filesums.h.
#include "filesums.h"

#include "aggregates.h"
#include "ledgerconnection.h"
#include "sqlitebackend.h"
#include "store/messages/message.h"
#include "store/values/money.h"
#include "store/values/storedvalue.h"
#include "storeinternal.h"

#include <QStringList>

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

using namespace Aggregates;

namespace {

using ErrorKind = LedgerError::Kind;

// One prepared statement, finalized on every path out.
class Query {
public:
    Query(LedgerConnection &connection, const QByteArray &sql) : m_connection(connection)
    {
        const int rc =
            sqlite3_prepare_v2(StoreInternal::handle(connection), sql.constData(), int(sql.size()), &m_st, nullptr);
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
        if (!readTotal(p, sqlite3_column_bytes(m_st, column), t.units))
            throw LedgerError(ErrorKind::Database, Message{MessageId::SumNotANumber, {text(column)}});
        return t;
    }

private:
    LedgerConnection &m_connection;
    sqlite3_stmt *m_st = nullptr;
};

// The grouped part of a statement over one table: kind, key, sum, entries,
// unreadable amounts, amounts present (not NULL; those sum() adds are the
// present ones less the unreadable ones). `key` is an expression over the
// date that is NULL exactly when the date cannot be read, so the NULL group
// counts those.
QByteArray groupedSelect(const TableColumns &t, int kind, const QByteArray &key, const QByteArray &where)
{
    const QByteArray amount = QByteArray(t.amount);
    return "SELECT " + QByteArray::number(kind) + ", " + key + " AS k, sum(" + amount
           + "), count(*), count(CASE WHEN unreadable_amount(" + amount + ") THEN 1 END), count(" + amount + ") FROM "
           + t.table + (where.isEmpty() ? QByteArray() : " WHERE " + where) + " GROUP BY k";
}

// A function's argument read as the store reads a stored amount (the
// reading of sum(), year() and the grid).
StoredValue::Amount storedAmount(sqlite3_value *value)
{
    std::int64_t integer = 0;
    double real = 0;
    CellView cell;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        integer = sqlite3_value_int64(value);
        cell = CellView::ofInteger(integer);
        break;
    case SQLITE_FLOAT:
        real = sqlite3_value_double(value);
        cell = CellView::ofReal(real);
        break;
    case SQLITE_TEXT:
        cell = {CellView::Text, std::string_view(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                                 std::size_t(sqlite3_value_bytes(value)))};
        break;
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(value));
        cell = {CellView::Blob, std::string_view(p ? p : "", std::size_t(sqlite3_value_bytes(value)))};
        break;
    }
    default: break;
    }
    return StoredValue::amount(cell);
}

// unreadable_amount(x): 1 when sum() leaves x out as no amount it can read.
void unreadableAmount(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, storedAmount(argv[0]).unreadable() ? 1 : 0);
}

// key_sums(key, amount): sum(amount), count(*) and the unreadable amounts
// for each integer key (NULL being a key of its own), in one pass and
// without the sort a GROUP BY makes: over every entry of a table that sort
// costs more than the reading. The amounts are read exactly as sum() reads
// them. The result is a text of lines "key units entries unreadable", the
// NULL key written as "-", keys in ascending order.
struct KeyBucket {
    __int128 units = 0;
    qint64 entries = 0;
    qint64 unreadable = 0;
};
struct KeySums {
    std::map<qint64, KeyBucket> keys;
    std::optional<KeyBucket> none;
};

void keySumsStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto **state = static_cast<KeySums **>(sqlite3_aggregate_context(ctx, sizeof(KeySums *)));
    if (!state)
        return sqlite3_result_error_nomem(ctx);
    if (!*state)
        *state = new KeySums;
    KeySums &sums = **state;
    KeyBucket *bucket = nullptr;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        if (!sums.none)
            sums.none.emplace();
        bucket = &*sums.none;
    } else {
        bucket = &sums.keys[sqlite3_value_int64(argv[0])];
    }
    ++bucket->entries;
    // Read as sum() reads it: what is not an amount adds nothing, and is counted.
    const StoredValue::Amount amount = storedAmount(argv[1]);
    bucket->units += amount.units.value_or(0);
    bucket->unreadable += amount.unreadable();
}

void keySumsFinal(sqlite3_context *ctx)
{
    auto **state = static_cast<KeySums **>(sqlite3_aggregate_context(ctx, 0));
    if (!state || !*state)
        return sqlite3_result_null(ctx);
    std::string text;
    auto line = [&](const std::string &key, const KeyBucket &b) {
        text += key + ' ' + Money::format(b.units) + ' ' + std::to_string(b.entries) + ' '
                + std::to_string(b.unreadable) + '\n';
    };
    if ((*state)->none)
        line("-", *(*state)->none);
    for (const auto &[key, bucket] : (*state)->keys)
        line(std::to_string(key), bucket);
    delete *state;
    *state = nullptr;
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

// One key_sums() line of a result: the key (none for the NULL key) and its bucket.
struct KeyLine {
    std::optional<int> key;
    Total total;
    qint64 entries = 0;
    qint64 unreadable = 0;
};

// A statement of one key_sums() over each table, income first: "SELECT 0,
// key_sums(...) FROM gain WHERE ... UNION ALL SELECT 1, ...". `key` and
// `where` are expressions over the date column, written with "%d".
QByteArray keySumsSelect(const QByteArray &key, const QByteArray &where)
{
    auto part = [&](const TableColumns &t, int kind) {
        const QByteArray date(t.date);
        QByteArray k = key, w = where;
        k.replace("%d", date);
        w.replace("%d", date);
        return "SELECT " + QByteArray::number(kind) + ", key_sums(" + k + ", " + QByteArray(t.amount) + ") FROM "
               + t.table + (w.isEmpty() ? QByteArray() : " WHERE " + w);
    };
    return part(columnsOf(Kind::Income), 0) + " UNION ALL " + part(columnsOf(Kind::Expense), 1);
}

// Runs such a statement and hands each line to `take` with its kind.
template<typename Take>
void readKeySums(Query &q, Take take)
{
    while (q.next()) {
        if (q.isNull(1))
            continue; // nothing matched in that table
        const Kind kind = q.integer(0) == 0 ? Kind::Income : Kind::Expense;
        for (const QString &line : q.text(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(' '));
            KeyLine l;
            const QByteArray units = f.value(1).toLatin1();
            bool ok = f.size() == 4
                      && readTotal(reinterpret_cast<const unsigned char *>(units.constData()), int(units.size()),
                                   l.total.units);
            if (ok && f[0] != QLatin1String("-"))
                l.key = f[0].toInt(&ok);
            l.entries = f.value(2).toLongLong();
            l.unreadable = f.value(3).toLongLong();
            if (!ok)
                throw LedgerError(ErrorKind::Database, Message{MessageId::GroupSumUnreadable, {line}});
            take(kind, l);
        }
    }
}

} // namespace

MonthTotals SqliteBackend::monthTotals(int year)
{
    LedgerConnection &connection = m_connection;
    // year() is read once per entry; -1 stands for a date it cannot read.
    Query q(connection, keySumsSelect("month(%d)", "ifnull(year(%d), -1) IN (?1, -1)"));
    q.bind(1, year);
    MonthTotals result;
    result.year = year;
    readKeySums(q, [&](Kind kind, const KeyLine &l) {
        if (!l.key) {
            result.unreadable.dates += l.entries;
            return;
        }
        if (*l.key < 1 || *l.key > 12)
            return; // month() gives nothing else
        const auto m = std::size_t(*l.key - 1);
        const bool income = kind == Kind::Income;
        (income ? result.income : result.expense)[m] = l.total;
        (income ? result.incomeEntries : result.expenseEntries)[m] = l.entries;
        result.unreadable.amounts += l.unreadable;
    });
    return result;
}

ItemTotals SqliteBackend::itemTotals(Kind kind, int year, int month)
{
    ItemTotals result;
    const TableColumns &t = columnsOf(kind);
    const QByteArray date(t.date);
    // The NULL key is the group of entries whose date cannot be read; every
    // other entry has a text key, an empty one when it has no item.
    const QByteArray key =
        "CASE WHEN year(" + date + ") IS NULL THEN NULL ELSE coalesce(" + QByteArray(t.item) + ", '') END";
    const QByteArray where =
        "(year(" + date + ") = ?1 AND (?2 = 0 OR month(" + date + ") = ?2)) OR year(" + date + ") IS NULL";
    Query q(m_connection, groupedSelect(t, 0, key, where));
    q.bind(1, year);
    q.bind(2, month);
    while (q.next()) {
        if (q.isNull(1)) {
            result.unreadable.dates += q.count(3);
            continue;
        }
        ItemTotal item;
        item.item = q.text(1);
        item.total = q.total(2);
        item.entries = q.count(5) - q.count(4);
        result.unreadable.amounts += q.count(4);
        result.total = result.total + item.total;
        result.items.append(item);
    }
    return result;
}

YearTotals SqliteBackend::yearTotals()
{
    LedgerConnection &connection = m_connection;
    Query q(connection, keySumsSelect("year(%d)", {}));
    YearTotals result;
    std::map<int, YearTotal> years;
    readKeySums(q, [&](Kind kind, const KeyLine &l) {
        if (!l.key) {
            result.unreadable.dates += l.entries;
            return;
        }
        YearTotal &y = years[*l.key];
        y.year = *l.key;
        (kind == Kind::Income ? y.income : y.expense) = l.total;
        result.unreadable.amounts += l.unreadable;
    });
    for (const auto &[year, totals] : years)
        result.years.append(totals);
    return result;
}

int FileSums::registerFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "unreadable_amount", 1, flags, nullptr, unreadableAmount, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "key_sums", 2, flags, nullptr, nullptr, keySumsStep, keySumsFinal, nullptr);
    return rc;
}
