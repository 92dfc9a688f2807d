#pragma once

#include <QString>

// The texts in which the program shows numbers (the statistics page's sums
// and surplus) and reads them back. Both directions ignore the process's
// C locale: the decimal separator is always '.'.
namespace NumberText {

// The general number format of the statistics page.
// The value is rounded to 15 significant digits, deciding on its exact
// decimal expansion; an exact half rounds away from zero. The result has no
// thousands separator and no trailing zeros after the '.', and no '.' at all
// when there is no fraction ("1350.5", "-80", "0.00009").
// When the rounded magnitude is 1E15 or more, or below 0.00001, the text is
// mantissa + "E" + exponent, without plus sign or leading zeros in the
// exponent ("1E15", "1E-6", "-1.23456789012346E17").
// Zero and negative zero give "0"; NaN gives "NAN", infinities "INF"/"-INF".
QString general(long double value);

// Reads a number text as strtold does in the C locale, straight into long
// double (never through double). Blanks before and after the number are
// allowed; reads back every text that general() makes, as well as plain
// input like "1700.5", "-80" or "1.5e-7".
// Throws LedgerError of kind BadValue, with a message that quotes the text,
// when the text is empty or not entirely one number ("", "abc", "1,5").
long double read(const QString &text);

// The surplus of two shown texts: the exact decimal difference of the two
// texts (no binary rounding: 1234567.8 - 1234567.7 is 0.1), shown as
// general() shows a number: 15 significant digits, halves away from zero,
// the same switch to exponent form. Each text is a decimal with an optional
// exponent, as general() writes it ("1350.5", "1E15", "-1.5E-7"); throws
// LedgerError of kind BadValue, quoting the text, for any other (an empty
// label, "abc").
QString surplus(const QString &income, const QString &expense);

} // namespace NumberText
