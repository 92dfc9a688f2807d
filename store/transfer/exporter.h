#pragma once

#include "importplan.h"

#include <QString>

#include <optional>
#include <vector>

class LedgerConnection;

// Writes entries out as CSV or as an Excel workbook.
//
// CSV: UTF-8 with a byte order mark (so that spreadsheet programs show the
// Chinese right), every field quoted as RFC 4180 does it (libcsv), CR LF
// line ends, amounts exactly as stored in canonical form, ISO dates, and a
// header row of the pages' captions. Every cell that a spreadsheet would
// run as a formula (one that begins with = + - @, a tab or a carriage
// return: a text, or an amount or a date the program cannot read) gets a
// leading apostrophe (FormulaGuard), so that a spreadsheet shows it as text;
// the import takes the apostrophe off the item and the remark again. An
// amount the program reads is its canonical decimal, a number to a
// spreadsheet, negative ones too ("-12.5"), and never guarded.
// .xlsx (libxlsxwriter): the same columns, amounts as numbers that read back
// as exactly the stored decimal, shown with at least two decimals and all
// they have; an amount of more than 15 significant digits, more than a
// spreadsheet's number keeps, as its exact text. Dates as dates, texts
// guarded as in CSV, the captions in bold, and a sum row below (one per
// kind when both kinds are written): a formula over the entries' rows that
// a spreadsheet recalculates, its exact sum cached. A text longer than a
// cell holds (32,767 characters) is cut, ending in "…（已截短）".
// Both write to a temporary file beside the target and rename it, so that a
// failed export never leaves half a file in its place.
namespace Exporter {

enum class Kinds { Income, Expense, Both };
enum class Format { Csv, Xlsx };

struct Entry {
    EntryKind kind = EntryKind::Expense;
    QString amount; // canonical amount text, empty when the entry has none
    QString date;   // ISO date, or the stored text when it is not one
    QString item;
    QString remark;
};

// The entries of the ledger of one month, one year or all (year and month
// as the pages read them), by date and then as entered. Throws LedgerError.
std::vector<Entry> query(LedgerConnection &connection, Kinds kinds, std::optional<int> year = std::nullopt,
                         std::optional<int> month = std::nullopt);

// The header row for these kinds: 本次进帐, 进帐时间, 进帐项, 备注 (income),
// 消费金额, 消费日期, 消费项, 备注 (expense), or 收支, 金额, 日期, 项目, 备注.
QStringList captions(Kinds kinds);

// A default file name that says what is in it: "消费明细 2024年3月.xlsx",
// "收支明细 2024年.csv", "收入明细 全部.csv"; `what` is the part after the
// blank ("2024年3月", "全部", "当前列表").
QString defaultFileName(Kinds kinds, const QString &what, Format format);

struct Written {
    int shortenedTexts = 0; // texts cut to what a workbook's cell holds
};

// Writes the file. Throws TransferError naming the file when it cannot be
// written; the target is then left as it was.
Written write(const QString &path, Format format, Kinds kinds, const std::vector<Entry> &entries);

} // namespace Exporter
