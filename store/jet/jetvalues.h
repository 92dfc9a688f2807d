#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Jet's stored numbers and dates carried to the ledger's texts: amounts as
// exact decimals of at most four places (Money), dates as "YYYY-MM-DD", or
// "YYYY-MM-DD HH:MM:SS" when the time of day is not midnight.
namespace JetValues {

// An amount carried to units of 1/10000, and what it was before when that
// took a rounding (empty when it was exact).
struct Amount {
    std::int64_t units = 0;
    QString roundedFrom; // the exact decimal text of the stored value, when rounded
};

// A Double as the shortest decimal that reads back to the same double
// (0.1 is "0.1"), then rounded to four decimals, halves away from zero.
// Nothing for NaN, infinities and values beyond the range of an amount.
std::optional<Amount> fromDouble(double value);
// A Single likewise, from the shortest decimal of the float.
std::optional<Amount> fromSingle(float value);
// A Decimal (Numeric): a 128-bit magnitude with a scale, rounded likewise.
std::optional<Amount> fromDecimal(bool negative, unsigned __int128 magnitude, int scale);

// The shortest decimal text (no exponent) that reads back to the same double.
QString shortestDecimal(double value);

// A date-and-time value: days since 1899-12-30 in the whole part (negative
// before it), the time of day as the fraction's magnitude, whatever the
// sign. The time is rounded to the second; `subSecond` is set when that
// dropped a fraction of a second. Nothing outside the years 100 to 9999.
struct DateTime {
    QString text;
    bool subSecond = false;
};
std::optional<DateTime> fromJetDate(double value);

} // namespace JetValues
