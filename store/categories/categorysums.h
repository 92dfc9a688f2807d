#pragma once

#include "categories.h"

#include "store/sqlite/aggregates.h"

#include <QList>
#include <QString>

#include <optional>

// The sums of a month or a year by category: each category's total holds
// the entries of its own items and of every category under it, exact as
// every sum of the ledger (Aggregates). The items of each category are
// kept, so that a view can go down from a category to its items and from
// an item to its entries.
struct CategoryTotal {
    std::optional<qint64> id; // nothing for 未分类
    std::optional<qint64> parent;
    QString name;            // "外卖"; "未分类"
    QString path;            // "餐饮 › 外卖"
    int depth = 0;           // 0 for a top category and 未分类
    Aggregates::Total total; // its items and every category under it
    qint64 entries = 0;
    QList<Aggregates::ItemTotal> items; // filed directly under it, largest first
};

struct CategoryTotals {
    Aggregates::Kind kind = Aggregates::Kind::Expense;
    int year = 0;
    int month = 0; // 0: the whole year
    // Every category in tree order (parents first, siblings by position),
    // those without entries in the period too, then 未分类 (when it has
    // entries).
    QList<CategoryTotal> categories;
    Aggregates::Total total;
    Aggregates::Unreadable unreadable;

    // The top categories and 未分类 with entries, largest first, for a chart.
    QList<CategoryTotal> topLevel() const;
};

namespace CategorySums {

// One pass over the entries of the period (Aggregates::byItem), then the
// items folded into their categories. Throws LedgerError.
CategoryTotals byCategory(LedgerConnection &connection, Aggregates::Kind kind, int year, int month);

// The same from sums by item and the tree already read (for a view that
// has them, and for the benchmark).
CategoryTotals fold(const Aggregates::ItemTotals &items, const QList<Category> &tree,
                    const QHash<QString, qint64> &filings);

// The item texts under a category and every category below it (nothing:
// the unfiled ones among `known`), for opening the list filtered to them.
QStringList itemsUnder(const CategoryTotals &totals, std::optional<qint64> category);

} // namespace CategorySums
