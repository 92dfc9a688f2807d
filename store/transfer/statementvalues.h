#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

// Reading the amounts and dates that statements and spreadsheets write.
// Nothing here goes through a floating-point number: an amount is read
// digit by digit into units of 1/10000 (see Money).
namespace StatementValues {

// What a cell is in its file: a text (every cell of a CSV), or a number
// (a workbook's number cell, Sheet::isNumber).
enum class CellKind { Text, Number };

// Full-width digits, letters and signs ("１２３．４５", "－", "（）") as
// their ASCII forms; the ideographic space as a blank.
QString narrow(const QString &text);

// An amount as statements write it: "1234.56", "1,234.56", "¥1,234.56",
// "￥28.16", "28.16元", full-width digits, a leading minus or plus, or the
// amount in parentheses for a negative one ("(12.00)"). Blanks anywhere
// outside the digits are allowed. Nothing for any other text, for more than
// four decimals, and for amounts beyond ±922337203685477.5807: a layout may
// turn a negative amount into a positive one of the other kind, so both
// signs have the range of Money's positive amounts.
std::optional<std::int64_t> amount(const QString &text);

// A date as statements write it: "2024-03-05", "2024/3/5", "2024.3.5",
// "2024年3月5日", each with or without a time after it ("2024-03-05 18:40:12",
// "2024/3/5 8:05"), "20240305"; or, for a workbook's number cell only, the
// day number of the 1900 date system, with or without a time of day as its
// fraction ("45356", "45356.77"), from 10000 to 99999 (1927-05-18 to
// 2173-10-13), so that a year or a small number is never read as a day.
// Nothing for any other text and for days that do not exist (2023-02-29).
std::optional<QDate> date(const QString &text, CellKind cell = CellKind::Text);

} // namespace StatementValues
