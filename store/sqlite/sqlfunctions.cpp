#include "sqlfunctions.h"

#include "filesums.h"
#include "store/values/money.h"
#include "store/values/storedvalue.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace {

// A function argument as the store's readers take it.
CellView viewOf(sqlite3_value *value, std::int64_t &integer, double &real)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: integer = sqlite3_value_int64(value); return CellView::ofInteger(integer);
    case SQLITE_FLOAT: real = sqlite3_value_double(value); return CellView::ofReal(real);
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(value));
        return {CellView::Text, std::string_view(p, std::size_t(sqlite3_value_bytes(value)))};
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(value));
        return {CellView::Blob, std::string_view(p ? p : "", std::size_t(sqlite3_value_bytes(value)))};
    }
    default: return {};
    }
}

StoredValue::Date dateOf(sqlite3_value *value)
{
    std::int64_t i;
    double r;
    return StoredValue::date(viewOf(value, i, r));
}

ScanCounts *countsOf(sqlite3_context *ctx) { return static_cast<ScanCounts *>(sqlite3_user_data(ctx)); }

void yearFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const StoredValue::Date d = dateOf(argv[0]);
    if (d.unreadable() && countsOf(ctx))
        ++countsOf(ctx)->unreadableDates;
    if (d.month)
        sqlite3_result_int(ctx, d.year);
    else
        sqlite3_result_null(ctx);
}

void monthFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const StoredValue::Date d = dateOf(argv[0]);
    if (d.month)
        sqlite3_result_int(ctx, d.month);
    else
        sqlite3_result_null(ctx);
}

// sqlite3_aggregate_context() gives memory aligned for 8 bytes only, and
// an __int128 needs 16: the total is kept as bytes and copied in and out.
// SQLite zeroes the state when it makes it, which is a total of 0.
struct SumState {
    unsigned char total[sizeof(__int128)];
    long long count; // amounts present (non-NULL)
};

__int128 totalOf(const SumState *s)
{
    __int128 t;
    std::memcpy(&t, s->total, sizeof t);
    return t;
}

void addToTotal(SumState *s, __int128 units)
{
    const __int128 t = totalOf(s) + units;
    std::memcpy(s->total, &t, sizeof t);
}

// The amount of one value in units; false when the value is NULL or not
// an amount (which is counted, and adds nothing).
bool unitsOf(sqlite3_context *ctx, sqlite3_value *value, std::int64_t &units, bool count)
{
    std::int64_t i;
    double r;
    const StoredValue::Amount a = StoredValue::amount(viewOf(value, i, r));
    if (a.unreadable() && count && countsOf(ctx))
        ++countsOf(ctx)->unreadableAmounts;
    units = a.units.value_or(0);
    return bool(a.units);
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = static_cast<SumState *>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    std::int64_t u;
    if (unitsOf(ctx, argv[0], u, true)) {
        addToTotal(s, u);
        ++s->count;
    }
}

void sumInverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = static_cast<SumState *>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    std::int64_t u;
    if (unitsOf(ctx, argv[0], u, false)) {
        addToTotal(s, -__int128(u));
        --s->count;
    }
}

void sumResult(sqlite3_context *ctx)
{
    auto *s = static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->count == 0)
        return sqlite3_result_null(ctx);
    const std::string text = Money::format(totalOf(s));
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

int registerLedgerFunctions(sqlite3 *db, ScanCounts *counts)
{
    // Not SQLITE_DETERMINISTIC: year() counts what it cannot read, so SQLite
    // must call it once per row as written rather than fold calls together.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "year", 1, flags, counts, yearFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "month", 1, flags, counts, monthFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_window_function(db, "sum", 1, flags, counts, sumStep, sumResult, sumResult, sumInverse,
                                            nullptr);
    if (rc == SQLITE_OK)
        rc = FileSums::registerFunctions(db);
    return rc;
}
