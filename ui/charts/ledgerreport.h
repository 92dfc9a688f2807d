#pragma once

#include "store/categories/categorysums.h"
#include "store/sqlite/aggregates.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class LedgerConnection;
class QPagedPaintDevice;

// The printable report of one month or one year: the period's totals and
// surplus, the year's table by month, the period's tables by item (expense
// and income, every item), and the charts by month and by item. It is drawn
// on any paged device: a QPrinter for the print preview, a QPdfWriter for a
// PDF file, whose fonts (the CJK window font) are embedded by Qt.
namespace LedgerReport {

// A table another feature adds to the report (the budgets of the period):
// after its title, the header and the rows; columns after the first are
// right-aligned figures.
struct Section {
    QString title;
    QStringList header;
    QList<QStringList> rows;
    QString note; // a line under the table, or empty
};

struct Data {
    int year = 0;
    int month = 0; // 0 for the whole year
    Aggregates::MonthTotals months;
    Aggregates::ItemTotals expenseItems;
    Aggregates::ItemTotals incomeItems;
    QList<Section> sections;
    // The period's sums by category, when the ledger has the categories:
    // the report then shows them before the items.
    std::optional<CategoryTotals> expenseCategories;
    std::optional<CategoryTotals> incomeCategories;

    Aggregates::Total income() const;
    Aggregates::Total expense() const;
    // Entries of the period, or of its year by month, that could not be placed.
    Aggregates::Unreadable unreadable() const;
};

// Reads the report's figures: three statements. `step` is called before
// each with 0, 1, 2 (for a progress display). With `byCategory` the sums by
// item are folded into the ledger's categories too (the part "categories",
// which the caller found available). Throws LedgerError.
Data collect(LedgerConnection &connection, int year, int month, const std::function<void(int step)> &step = {},
             bool byCategory = false);

// Draws the report page after page; returns the number of pages.
int paint(const Data &data, QPagedPaintDevice *device);

// Writes the report as an A4 PDF file (written whole or not at all). Throws
// LedgerError when the file cannot be written.
void savePdf(const Data &data, const QString &path);

} // namespace LedgerReport
