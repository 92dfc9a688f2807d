#pragma once

#include <QList>
#include <QString>

#include <array>

class LedgerConnection;

// The sums behind the charts and the printed report. Each call is one
// statement on the ledger (a single pass over each table it reads, grouped by
// the ledger's year() and month(), which read "YYYY-MM-DD" with or without a
// time of day) and sums with the ledger's exact sum(): every figure is exact
// to the last of its four decimals. Throws LedgerError when the ledger
// rejects the statement (for example an amount out of range).
//
// An entry whose date year() cannot read (empty, or not a date) belongs to
// no month and no year; one whose amount the store cannot read (a text that
// is no number, an amount out of range: StoredValue) adds nothing to a sum.
// Neither is dropped in silence: each result counts them, so that a chart
// can say how many it could not place.
//
// Each sum is made by the ledger's back end in its own dialect
// (LedgerBackend::monthTotals(), yearTotals(), itemTotals()): the file's
// with the SQLite functions key_sums() and unreadable_amount(), the
// server's with a plain GROUP BY per table (its amounts are exact NUMERICs,
// so none is ever unreadable there). The figures are the same.
namespace Aggregates {

enum class Kind { Income, Expense };

// An exact amount in units of 1/10000, as sum() gives it.
struct Total {
    __int128 units = 0;

    // The exact decimal text ("1700.5", "-80", "0").
    QString text() const;
    // The text shown to the user: the general number format of the
    // statistics page (at most 15 significant digits).
    QString shown() const;
    // For drawing only (bar heights, axis ranges); never for a shown figure.
    double value() const;

    friend Total operator-(Total a, Total b) { return {a.units - b.units}; }
    friend Total operator+(Total a, Total b) { return {a.units + b.units}; }
    friend bool operator==(Total a, Total b) { return a.units == b.units; }
};

// Entries a result leaves out or counts as zero.
struct Unreadable {
    qint64 dates = 0;   // entries of the table(s) read whose date is empty or unreadable
    qint64 amounts = 0; // entries of the period whose amount the store cannot read

    bool any() const { return dates != 0 || amounts != 0; }
    // One Chinese sentence for under a chart, empty when there is nothing to say.
    QString note() const;
};

// Income and expense of each month of one year (index 0 is January).
struct MonthTotals {
    int year = 0;
    std::array<Total, 12> income{};
    std::array<Total, 12> expense{};
    std::array<qint64, 12> incomeEntries{};
    std::array<qint64, 12> expenseEntries{};
    Unreadable unreadable;

    Total surplus(int month) const { return income[std::size_t(month)] - expense[std::size_t(month)]; }
    Total incomeOfYear() const;
    Total expenseOfYear() const;
    bool isEmpty() const;
};

// One bar of the by-item chart.
struct ItemTotal {
    QString item; // as stored; empty for entries without an item
    Total total;
    // The entries `total` adds up: not those without an amount, nor those
    // whose amount the store cannot read (which Unreadable counts).
    qint64 entries = 0;
    // The "其他" bar: the items after the top ones, `restItems` of them.
    bool isRest = false;
    int restItems = 0;
};

// The items of one kind in a month or a whole year, largest total first.
struct ItemTotals {
    Kind kind = Kind::Expense;
    int year = 0;
    int month = 0; // 1 to 12, or 0 for the whole year
    QList<ItemTotal> items;
    Total total; // of every entry of the period, rest included
    Unreadable unreadable;
};

// Income and expense of one year.
struct YearTotal {
    int year = 0;
    Total income;
    Total expense;
    Total surplus() const { return income - expense; }
};

// Every year that has entries, earliest first.
struct YearTotals {
    QList<YearTotal> years;
    Unreadable unreadable;
};

MonthTotals byMonth(LedgerConnection &connection, int year);

// With `top` > 1 and more items than that, the first top - 1 items stand as
// they are and the rest are summed into one "其他" entry; with `top` 0 every
// item is listed. Items with equal totals come in the
// order of their text.
ItemTotals byItem(LedgerConnection &connection, Kind kind, int year, int month, int top);

// The same fold on a list already in that order, for a result read with
// every item.
QList<ItemTotal> topItems(QList<ItemTotal> items, int top);

YearTotals byYear(LedgerConnection &connection);

// The text of an item as a label: "（无项目）" for an empty one, line breaks
// as blanks.
QString itemLabel(const ItemTotal &item);

// For the back ends that make the sums: the columns of the table of a kind,
// quoted as the statements name them, and the reading of the canonical text
// that sum() returns (sign, digits, up to four decimals) into units (the
// total of many entries may exceed 64 bits); false when it is no such text.
struct TableColumns {
    const char *table;
    const char *amount;
    const char *date;
    const char *item;
};
const TableColumns &columnsOf(Kind kind);
bool readTotal(const unsigned char *text, int size, __int128 &units);

} // namespace Aggregates
