/*
 * Turns sums by item into sums by category. fold() lays out one entry per category in tree order,
 * then adds each item to its own category and to those above it; itemsUnder() and topLevel() read
 * that result. All of it leans on parents standing before their children in the list.
 */
#include "categorysums.h"

#include <QHash>

#include <algorithm>

namespace CategorySums {

CategoryTotals byCategory(LedgerConnection &connection, Aggregates::Kind kind, int year, int month)
{
    const Categories categories(connection);
    return fold(Aggregates::byItem(connection, kind, year, month, 0), categories.list(kind), categories.filings(kind));
}

CategoryTotals fold(const Aggregates::ItemTotals &items, const QList<Category> &tree,
                    const QHash<QString, qint64> &filings)
{
    CategoryTotals result;
    result.kind = items.kind;
    result.year = items.year;
    result.month = items.month;
    result.total = items.total;
    result.unreadable = items.unreadable;

    // Maps a category id to its place in result.categories.
    QHash<qint64, qsizetype> index;
    for (const Category &c : tree) {
        CategoryTotal t;
        t.id = c.id;
        t.parent = c.parent;
        t.name = c.name;
        t.path = Categories::pathOf(tree, c.id);
        // The parent is found only if it came earlier; a category whose parent is not in the tree
        // counts as depth 0.
        if (c.parent && index.contains(*c.parent))
            t.depth = result.categories[index.value(*c.parent)].depth + 1;
        index.insert(c.id, result.categories.size());
        result.categories << t;
    }
    CategoryTotal unfiled;
    unfiled.name = unfiled.path = Categories::unfiledName();
    for (const Aggregates::ItemTotal &item : items.items) {
        const auto filed = filings.constFind(item.item);
        // Pointers into result.categories stay good because nothing is appended during this loop;
        // the unfiled entry is added after it.
        CategoryTotal *own =
            filed != filings.cend() && index.contains(*filed) ? &result.categories[index.value(*filed)] : &unfiled;
        own->items << item;
        // Up the tree: the category and each one above it.
        for (CategoryTotal *c = own; c;) {
            // An item of 10 filed under 餐饮 › 外卖 adds 10 to 外卖 and 10 to 餐饮, but is listed in the
            // items of 外卖 alone.
            c->total = c->total + item.total;
            c->entries += item.entries;
            c = c->parent && index.contains(*c->parent) ? &result.categories[index.value(*c->parent)] : nullptr;
        }
    }
    if (!unfiled.items.isEmpty())
        result.categories << unfiled;
    return result;
}

QStringList itemsUnder(const CategoryTotals &totals, std::optional<qint64> category)
{
    QStringList items;
    // Grows while the loop runs: with 1 wanted, category 3 under 1 is taken and added, so 5 under
    // 3 is taken later in the same pass.
    QList<std::optional<qint64>> wanted{category};
    for (const CategoryTotal &c : totals.categories) {
        const bool inside = category ? (c.id == category || (c.parent && wanted.contains(c.parent))) : !c.id;
        if (!inside)
            continue;
        if (c.id)
            wanted << c.id;
        for (const Aggregates::ItemTotal &i : c.items)
            items << i.item;
    }
    return items;
}

} // namespace CategorySums

QList<CategoryTotal> CategoryTotals::topLevel() const
{
    QList<CategoryTotal> list;
    for (const CategoryTotal &c : categories)
        if (c.depth == 0 && c.entries > 0)
            list << c;
    // Stable, so categories with equal totals keep their tree order.
    std::stable_sort(list.begin(), list.end(),
                     [](const CategoryTotal &a, const CategoryTotal &b) { return a.total.units > b.total.units; });
    return list;
}
