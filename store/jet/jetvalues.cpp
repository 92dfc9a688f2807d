/*
 * Carries stored numbers and dates into the ledger's form. Every number first becomes a plain
 * decimal text, floating ones through shortest() and Decimals digit by digit, so fromDecimalText()
 * alone decides how it is rounded and whether that is reported. Dates take their own path, through
 * a day count and the seconds of the day.
 */
#include "jetvalues.h"

#include "store/values/money.h"

#include <QDate>

#include <charconv>
#include <cmath>

namespace JetValues {

namespace {

// Rounds a plain decimal text ("-0.12345") to units; the rounded-from text
// is kept when decimals beyond the fourth were not all zero.
std::optional<Amount> fromDecimalText(const std::string &text)
{
    const auto units = Money::parseLenient(text);
    if (!units)
        return std::nullopt;
    Amount a;
    a.units = *units;
    if (!Money::parse(text)) {
        // More than four decimals. Trailing zeros beyond the fourth are no rounding.
        std::string trimmed = text;
        // 1.50000 trims to 1.5, which parses, so no rounding is recorded; 0.12345 keeps its fifth
        // decimal and is. Without a point the zeros belong to the whole number and must stay.
        if (trimmed.find('.') != std::string::npos) {
            while (!trimmed.empty() && trimmed.back() == '0')
                trimmed.pop_back();
            if (!trimmed.empty() && trimmed.back() == '.')
                trimmed.pop_back();
        }
        if (!Money::parse(trimmed))
            a.roundedFrom = QString::fromStdString(trimmed);
    }
    return a;
}

template<typename F>
std::string shortest(F value)
{
    // Fixed notation of a double can take over 300 characters (1e308, 1e-308).
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

} // namespace

QString shortestDecimal(double value) { return QString::fromStdString(shortest(value)); }

std::optional<Amount> fromDouble(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return std::nullopt;
    return fromDecimalText(shortest(value));
}

std::optional<Amount> fromSingle(float value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e15f)
        return std::nullopt;
    // Stays a float here: widened to double first, 0.1f would read 0.10000000149011612.
    return fromDecimalText(shortest(value));
}

std::optional<Amount> fromDecimal(bool negative, unsigned __int128 magnitude, int scale)
{
    if (scale < 0 || scale > 38)
        return std::nullopt;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        // Magnitude 5 with scale 3 becomes 0005, then 0.005, so a digit stands before the point.
        if (int(digits.size()) <= scale)
            digits.insert(0, std::size_t(scale - int(digits.size()) + 1), '0');
        digits.insert(digits.size() - std::size_t(scale), ".");
    }
    if (negative)
        digits.insert(0, "-");
    return fromDecimalText(digits);
}

std::optional<DateTime> fromJetDate(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3e6)
        return std::nullopt;
    // The whole part counts days from 1899-12-30, also below zero; the
    // fraction is the time of day in both directions.
    double whole;
    // -1.25 gives whole -1 and fraction 0.25: 06:00 on 1899-12-29.
    const double fraction = std::fabs(std::modf(value, &whole));
    qint64 days = qint64(whole);
    const double exactSeconds = fraction * 86400.0;
    qint64 seconds = qint64(std::llround(exactSeconds));
    DateTime d;
    // Few times are exact in binary, so half a millisecond of noise is tolerated.
    d.subSecond = std::fabs(exactSeconds - double(seconds)) > 0.0005;
    // 0.999999 of a day is 86399.91 seconds and rounds to 86400, midnight of the next day.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    const QDate date = QDate(1899, 12, 30).addDays(days);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    d.text = QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    if (seconds != 0)
        d.text += QString::asprintf(" %02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    return d;
}

} // namespace JetValues
