/*
 * Converts amounts between text, numbers and whole counts of 1/10000. parse() and parseLenient()
 * share parseDecimal(), which tries the quick parseUsual() first and then a 128-bit reading;
 * parseLenient() alone goes on to strtold_l() for what that leaves. format() makes the canonical
 * text from units. A text or number that cannot be converted gives an empty optional, not an
 * exception.
 */
#include "money.h"

#include "storedvalue.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Money {

namespace {

// The "C" locale, made once: the process runs in the user's locale, and a
// German one would read "1.5e3" only up to the '.' and take "1,5" as 1.5.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's bytes, valid only as long as they are.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The usual amount text ("8065.97", "-12"): a sign, up to 14 digits, and up
// to 4 after a point, nothing around. Read in 64 bits (at most 10^18 units,
// inside the range), it gives what the general reading below gives; false
// for any other text, which that reading takes.
bool parseUsual(std::string_view s, std::int64_t &out)
{
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        i = 1;
    std::uint64_t units = 0;
    const std::size_t whole = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        units = units * 10 + unsigned(s[i] - '0');
    std::size_t digits = i - whole;
    // A long run of digits may have wrapped units by now; unsigned wrapping is well defined, and
    // the value is dropped here. Leading zeros count towards the 14.
    if (digits > 14)
        return false;
    int places = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && places < 4; ++i, ++places)
            units = units * 10 + unsigned(s[i] - '0');
        digits += std::size_t(places);
    }
    // A fifth decimal stops the loop above and leaves i short of the end, so such a text is turned
    // down here, as are "", "-" and ".".
    if (digits == 0 || i != s.size())
        return false;
    // Missing decimals are filled up: "12.3" has given 123 with one place, and becomes 123000
    // units.
    for (; places < 4; ++places)
        units *= 10;
    out = negative ? -std::int64_t(units) : std::int64_t(units);
    return true;
}

// Parses sign, integer digits, fraction digits. With `round`, extra decimals
// round the result; without it they make the text invalid.
std::optional<std::int64_t> parseDecimal(std::string_view s, bool round)
{
    std::int64_t usual;
    if (parseUsual(s, usual))
        return usual;
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    unsigned __int128 units = 0;
    std::size_t digits = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        units = units * 10 + unsigned(s[i] - '0');
        // Checking after each digit keeps the next multiplication within 128 bits however long the
        // text is. The exact limit can only be tested once the decimals are in.
        if (units > (unsigned __int128)(MaxUnits) + 1)
            return std::nullopt;
    }
    units *= Scale;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // The weight of the next decimal in units: 1000, 100, 10, 1, then 0 once four decimals are
        // taken.
        std::int64_t place = Scale / 10;
        bool roundUp = false;
        bool first = true;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
            const int d = s[i] - '0';
            if (place > 0) {
                units += (unsigned __int128)(d)*place;
                place /= 10;
            } else {
                if (!round)
                    return std::nullopt;
                // Only the fifth decimal decides the rounding: "1.23456" gives 12345 units, then
                // 12346. The sign is applied later, so halves move away from zero and "-0.00005"
                // becomes -1 unit.
                if (first)
                    roundUp = d >= 5;
                first = false;
            }
        }
        if (roundUp)
            ++units;
    }
    if (digits == 0 || i != s.size())
        return std::nullopt;
    // The negative side reaches one unit further, to "-922337203685477.5808". Its magnitude does
    // not fit in an int64, so it is returned as INT64_MIN instead of being cast and negated.
    const unsigned __int128 limit = negative ? (unsigned __int128)(MaxUnits) + 1 : (unsigned __int128)(MaxUnits);
    if (units > limit)
        return std::nullopt;
    if (negative)
        return units == (unsigned __int128)(MaxUnits) + 1 ? INT64_MIN : -(std::int64_t)units;
    return (std::int64_t)units;
}

} // namespace

std::optional<std::int64_t> parse(std::string_view text) { return parseDecimal(text, false); }

std::optional<std::int64_t> parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::optional<std::int64_t> parseLenient(std::string_view text)
{
    if (auto exact = parseDecimal(text, true))
        return exact;
    // Exponent forms and the like, as another program may have stored them.
    const std::string s(trim(text));
    if (s.empty())
        return std::nullopt;
    char *end = nullptr;
    const long double v = strtold_l(s.c_str(), &end, cLocale());
    // The number must take up the whole text: "1.5e3" gives 15000000 units, "1.5e3x" nothing.
    if (end != s.c_str() + s.size())
        return std::nullopt;
    const long double scaled = std::round(v * Scale);
    // The bound lies a little inside the int64 range, so the cast below cannot overflow;
    // infinities and NaN are turned away as well.
    if (!std::isfinite(scaled) || scaled > 9.2e18L || scaled < -9.2e18L)
        return std::nullopt;
    return (std::int64_t)scaled;
}

std::optional<std::int64_t> fromDouble(double value)
{
    // Rounding removes the binary error of the double: 0.1 comes to exactly 1000 units.
    const long double scaled = std::round((long double)value * Scale);
    if (!std::isfinite(scaled) || scaled > 9.2e18L || scaled < -9.2e18L)
        return std::nullopt;
    return (std::int64_t)scaled;
}

std::optional<std::int64_t> fromInteger(std::int64_t value)
{
    // Dividing the limit, rather than multiplying the value first, avoids overflow in the test
    // itself.
    if (value > MaxUnits / Scale || value < -(MaxUnits / Scale))
        return std::nullopt;
    return value * Scale;
}

std::optional<std::int64_t> unitsOf(const QVariant &stored)
{
    StoredValue::Holder holder;
    return StoredValue::unitsOf(StoredValue::view(stored, holder));
}

std::string format(__int128 units)
{
    const bool negative = units < 0;
    // Adding 1 before negating keeps the smallest 128-bit value from overflowing: -5 goes to -4,
    // 4, then 5.
    unsigned __int128 u = negative ? (unsigned __int128)(-(units + 1)) + 1 : (unsigned __int128)units;
    unsigned __int128 whole = u / Scale;
    unsigned frac = unsigned(u % Scale);
    std::string digits;
    // Runs at least once, so that an amount below one still gets its "0" before the point.
    do {
        digits.insert(digits.begin(), char('0' + int(whole % 10)));
        whole /= 10;
    } while (whole != 0);
    std::string out = negative ? "-" + digits : digits;
    if (frac != 0) {
        char buf[5];
        // Filled from the right to keep leading zeros: 100 units become "0100", trimmed below to
        // "01" for "0.01". As frac is not zero, the trimming stops at a digit.
        for (int k = 3; k >= 0; --k) {
            buf[k] = char('0' + frac % 10);
            frac /= 10;
        }
        int len = 4;
        while (buf[len - 1] == '0')
            --len;
        out += '.';
        out.append(buf, std::size_t(len));
    }
    return out;
}

QString toText(__int128 units) { return QString::fromStdString(format(units)); }

} // namespace Money
