#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Exact amounts of money, counted in units of 1/10000 (four decimal places,
// the scale of a currency column), so that sums never pick up binary rounding.
namespace Money {

inline constexpr std::int64_t Scale = 10000;

// The largest amount one entry can hold: 922337203685477.5807 (the int64 range).
inline constexpr std::int64_t MaxUnits = INT64_MAX;

// Reads what a user may type as an amount: an optional sign, digits, and an
// optional '.' with at most four decimals ("8500", "-12.34", ".5", "1.", "+3");
// blanks around the text are allowed. Returns nothing for any other text, for
// more than four decimals, and for amounts outside the int64 range of units.
std::optional<std::int64_t> parse(std::string_view text);
std::optional<std::int64_t> parse(const QString &text);

// Reads a stored amount for summing: like parse(), but a text with more than
// four decimals or in exponent form ("1e3") is rounded to the nearest unit
// (halves away from zero). Returns nothing for text that is not a number.
std::optional<std::int64_t> parseLenient(std::string_view text);

// Converts a floating-point amount to units, rounded to the nearest unit;
// nothing when it is not finite or out of range.
std::optional<std::int64_t> fromDouble(double value);

// Converts a whole amount (an integer another program stored) to units;
// nothing when it is out of range.
std::optional<std::int64_t> fromInteger(std::int64_t value);

// The units of an amount as it is stored, in any storage class: an integer
// is whole money, a real is rounded to the nearest unit, a text is read as
// parseLenient() reads it. Nothing for NULL, a blob, a text that is no
// number and an amount out of range. The one reading of a stored amount
// for the sums, the grid and the editors.
std::optional<std::int64_t> unitsOf(const QVariant &stored);

// The canonical text of an amount: an optional minus, the digits, and '.'
// with the decimals only when there are any, without trailing zeros
// ("8500", "0.01", "-12.34"). Takes a 128-bit total so that sums of many
// large amounts print exactly.
std::string format(__int128 units);
QString toText(__int128 units);

} // namespace Money
