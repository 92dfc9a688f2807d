/*
 * Supplies SQLite with callbacks that pick year and month out of date text and that add amounts
 * exactly, as whole units in 128 bits. Both date functions share one scanner and give NULL when it
 * refuses a value. For a sum, SQLite keeps one state per group: steps add to it, the inverse takes
 * out rows that leave a window frame, and the result is formatted from it without changing it.
 */
#include "sqlfunctions.h"

#include "money.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace {

// Reads "YYYY-MM-DD" (one or two digits for month and day) into year and month.
bool readDate(sqlite3_value *value, int &year, int &month)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return false;
    // Fetched before the length, because the fetch may convert the text and so change its byte
    // count.
    const auto *p = sqlite3_value_text(value);
    const int n = sqlite3_value_bytes(value);
    int i = 0;
    int y = 0;
    int yd = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9' && yd < 4; ++i, ++yd)
        y = y * 10 + (p[i] - '0');
    // Needs exactly four digits: "24-01-05" stops after two, and in "20245-01" a fifth digit
    // stands where the '-' should be.
    if (yd != 4 || i >= n || p[i] != '-')
        return false;
    ++i;
    int m = 0;
    int md = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9' && md < 2; ++i, ++md)
        m = m * 10 + (p[i] - '0');
    // The month ends the text or is followed by '-': "2024-3-05" gives 3, while "2024-123" reads
    // 12, meets the 3 and is refused, as is month 13.
    if (md == 0 || m < 1 || m > 12 || (i < n && p[i] != '-'))
        return false;
    year = y;
    month = m;
    return true;
}

void yearFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    int y, m;
    if (readDate(argv[0], y, m))
        sqlite3_result_int(ctx, y);
    else
        sqlite3_result_null(ctx);
}

void monthFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    int y, m;
    if (readDate(argv[0], y, m))
        sqlite3_result_int(ctx, m);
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

// The amount of one value in units; false when the value is NULL. Text that
// is not a number adds nothing, as with the built-in sum().
bool unitsOf(sqlite3_context *ctx, sqlite3_value *value, std::int64_t &units)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER: {
        const auto u = Money::fromInteger(sqlite3_value_int64(value));
        // Out of range fails the statement through ctx; units still becomes 0, so the caller adds
        // a defined number.
        if (!u)
            sqlite3_result_error(ctx, "amount out of range", -1);
        units = u.value_or(0);
        return true;
    }
    case SQLITE_FLOAT: {
        const auto u = Money::fromDouble(sqlite3_value_double(value));
        if (!u)
            sqlite3_result_error(ctx, "amount out of range", -1);
        units = u.value_or(0);
        return true;
    }
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const auto u = Money::parseLenient(std::string_view(p, std::size_t(sqlite3_value_bytes(value))));
        units = u.value_or(0);
        return true;
    }
    // A blob counts as an amount that is present but worth 0, so a group of blobs does not sum to
    // NULL.
    default:
        units = 0;
        return true;
    }
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = static_cast<SumState *>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    std::int64_t u;
    if (unitsOf(ctx, argv[0], u)) {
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
    if (unitsOf(ctx, argv[0], u)) {
        // Widened before the sign is turned, since the negative of the smallest 64-bit number does
        // not fit in 64 bits.
        addToTotal(s, -__int128(u));
        --s->count;
    }
}

void sumResult(sqlite3_context *ctx)
{
    // Size 0 asks for the state without making one: it is null when no row was stepped. The count
    // then tells amounts that cancel to 0 from no amounts at all.
    auto *s = static_cast<SumState *>(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->count == 0)
        return sqlite3_result_null(ctx);
    const std::string text = Money::format(totalOf(s));
    sqlite3_result_text(ctx, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

int registerLedgerFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "year", 1, flags, nullptr, yearFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "month", 1, flags, nullptr, monthFunction, nullptr, nullptr, nullptr);
    // sumResult serves as both the final and the running value, which works because it leaves the
    // state as it is.
    if (rc == SQLITE_OK)
        rc = sqlite3_create_window_function(db, "sum", 1, flags, nullptr, sumStep, sumResult, sumResult, sumInverse,
                                            nullptr);
    return rc;
}
