#pragma once

#include "rowstore.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string_view>

// How the program reads an amount or a date as another program may have
// stored it. One reading for the sums of the statements (sum(), year(),
// month()) and for the grid, so that what the grid marks as unreadable is
// exactly what the sums leave out.
namespace StoredValue {

// An amount as stored: absent (NULL), an amount in units of 1/10000, or a
// value that is not an amount the program can hold. Unreadable are: a text
// that is not one decimal number ("abc", "1,234.50", ""), a number beyond
// ±922337203685477.5807 (text "1000000000000000", an INTEGER of a NUMERIC
// column, a REAL 1E300), and any blob. A text with more than four decimals
// or in exponent form is rounded to the unit.
struct Amount {
    bool null = false;
    std::optional<std::int64_t> units; // empty when null or unreadable

    bool unreadable() const { return !null && !units; }
};
Amount amount(const CellView &value);
// The one reading of "the units of a stored amount": amount(value).units.
inline std::optional<std::int64_t> unitsOf(const CellView &value) { return amount(value).units; }

// The calendar year and month of a stored date: a text beginning with four
// digits, '-', a month of one or two digits (1 to 12), and then nothing or
// '-' and the rest ("2024-03-05", "2024-3-5", "2024-03-05 10:30:00").
struct Date {
    bool null = false; // NULL, or a text of blanks only: no date at all
    int year = 0;
    int month = 0; // 0 when unreadable

    bool unreadable() const { return !null && month == 0; }
};
Date date(const CellView &value);

// A value read as text, as the grid compares, filters and groups a text
// or date column: empty (blank) for NULL and an empty text; a text or blob
// by its bytes; a number by the text Qt gives it ("12", "1.5"), made in
// `scratch` (so the bytes live as long as `scratch` and the value's store).
inline std::string_view text(const CellView &value, QByteArray &scratch);
// The text of an Integer or Real cell, made in `scratch`; empty for others.
std::string_view numberText(const CellView &value, QByteArray &scratch);

inline std::string_view text(const CellView &value, QByteArray &scratch)
{
    // Inline for the stored texts, which the grid reads a million at a
    // time; a plain string_view comes back in registers.
    if (value.type == CellView::Text || value.type == CellView::Blob)
        return value.bytes;
    return numberText(value, scratch);
}

// What view() makes a text's or a blob's view from, kept as long as the view.
struct Holder {
    QByteArray bytes;
};
// A value as Qt holds it seen as a stored cell, so that the readings above
// apply to a pending value as to a stored one: invalid or null is NULL, an
// integer type Integer, a floating type Real, a QByteArray a blob, anything
// else the UTF-8 of its text.
CellView view(const QVariant &value, Holder &holder);

} // namespace StoredValue
