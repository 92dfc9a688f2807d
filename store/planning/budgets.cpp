/*
 * Stores budgets in the ledger and works out, for a month or a year, what they allow against what
 * was spent. month() and year() read the budgets afresh through list(), turn each into item names
 * with itemsOf(), and add up with spentIn() the sums that one expenseByItem() query returned.
 * Months are handled as numbers of the form year * 100 + month, so comparing them compares dates.
 * Category budgets depend on a resolver given to setCategoryItems(), which readCategories() can
 * supply.
 */
#include "budgets.h"

#include "monthsums.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QString text(const char *source) { return QCoreApplication::translate("Budgets", source); }

qint64 intOf(const QVariant &value, qint64 otherwise)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return value.isValid() && ok ? n : otherwise;
}

// January steps back over the year's end: 202401 - 89 = 202312.
int previousMonth(int m) { return m % 100 == 1 ? m - 89 : m - 1; }

int monthsBetween(int from, int to) // to - from, in months
{
    // From 202311 to 202402: 1 * 12 + (2 - 11) = 3.
    return (to / 100 - from / 100) * 12 + (to % 100 - from % 100);
}

int startOf(const Budget &b) { return MonthSums::monthNumber(b.start.year(), b.start.month()); }

// Both ends count. An item without sums adds nothing, and a range with `from` after `to` gives 0.
// An item listed twice is added twice, which is why year() collects its items in sets first.
__int128 spentIn(const MonthSums::ItemMonths &sums, const QStringList &items, int from, int to)
{
    __int128 total = 0;
    for (const QString &item : items) {
        const auto found = sums.constFind(item);
        if (found == sums.constEnd())
            continue;
        for (auto m = found->lowerBound(from); m != found->cend() && m.key() <= to; ++m)
            total += m.value();
    }
    return total;
}

} // namespace

int BudgetLine::percent() const
{
    // Keeps the division below from a zero limit. The limit can also be negative, when earlier
    // overspending was carried into it.
    if (limit <= 0)
        return spent > 0 ? 100 : 0;
    const __int128 p = spent * 100 / limit;
    // Clamped while still 128 bits wide, since a tiny limit with large spending can give a
    // percentage that does not fit an int.
    return int(std::clamp<__int128>(p, -1000000, 1000000));
}

bool Budgets::Year::isEmpty() const
{
    for (int m = 0; m < 12; ++m)
        if (budget[std::size_t(m)] != 0 || spent[std::size_t(m)] != 0)
            return false;
    return true;
}

QList<Budget> Budgets::list() const
{
    QList<Budget> result;
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    for (const auto &row :
         backend.run(QStringLiteral("SELECT id, target_kind, item, category_id, span, amount, rollover, start_month "
                                    "FROM budget ORDER BY id"))) {
        Budget b;
        b.id = intOf(row[0], 0);
        b.target = row[1].toString() == QLatin1String("category") ? Budget::Target::Category : Budget::Target::Item;
        b.item = row[2].toString();
        b.category = intOf(row[3], 0);
        b.span = row[4].toString() == QLatin1String("year") ? Budget::Span::Year : Budget::Span::Month;
        b.amount = Money::unitsOf(row[5]).value_or(0);
        b.rollover = intOf(row[6], 0) != 0;
        // Only the year and month of the stored text are used: "2024-03" becomes 2024-03-01. A
        // text that gives no date falls back to January 2000, which is then also where rolling
        // over begins.
        b.start = QDate::fromString(row[7].toString().left(7) + QStringLiteral("-01"), Qt::ISODate);
        if (!b.start.isValid())
            b.start = QDate(2000, 1, 1);
        result.append(b);
    }
    return result;
}

QString Budgets::problem(const Budget &b) const
{
    if (b.target == Budget::Target::Item && b.item.trimmed().isEmpty())
        return text("请填写预算的项目。");
    // Asked before the category id, because without a resolver there is no category to choose
    // from. The first problem found is the one reported.
    if (b.target == Budget::Target::Category && !m_categoryItems)
        return text("这个账本还没有分类，请按项目设预算。");
    if (b.target == Budget::Target::Category && b.category == 0)
        return text("请选择预算的分类。");
    if (b.amount < 0)
        return text("预算金额不能是负数。");
    if (b.amount == 0)
        return text("预算金额应大于 0。");
    if (!b.start.isValid())
        return text("请填写预算从哪个月开始。");
    return {};
}

qint64 Budgets::save(const Budget &b)
{
    // Checked before the transaction is opened, so a refused budget touches nothing in the ledger.
    if (const QString why = problem(b); !why.isEmpty())
        throw LedgerError(LedgerError::Kind::BadValue, why);
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    LedgerBackend::Transaction transaction(backend);
    const bool item = b.target == Budget::Target::Item;
    // The order must match the columns of both statements below; the UPDATE adds the id at the end
    // for its WHERE. The column of the other target is written as null, so changing a budget from
    // item to category clears the old item.
    std::vector<QVariant> values{QString::fromLatin1(item ? "item" : "category"),
                                 item ? QVariant(b.item) : QVariant(),
                                 item ? QVariant() : QVariant(qlonglong(b.category)),
                                 QString::fromLatin1(b.span == Budget::Span::Year ? "year" : "month"),
                                 Money::toText(b.amount),
                                 qlonglong(b.rollover ? 1 : 0),
                                 b.start.toString(QStringLiteral("yyyy-MM"))};
    qint64 id = b.id;
    if (id == 0) {
        const auto rows =
            backend.run(QStringLiteral("INSERT INTO budget (target_kind, item, category_id, span, amount, "
                                       "rollover, start_month) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                        values);
        id = rows.empty() ? 0 : intOf(rows.front().front(), 0);
    } else {
        values.emplace_back(qlonglong(id));
        qint64 changed = 0;
        backend.run(
            QStringLiteral("UPDATE budget SET target_kind = ?, item = ?, category_id = ?, span = ?, amount = ?, "
                           "rollover = ?, start_month = ? WHERE id = ?"),
            values, &changed);
        // No row changed means the id is no longer there. The throw comes before commit(), and the
        // caller learns of it instead of believing the change was stored.
        if (changed == 0)
            throw LedgerError(LedgerError::Kind::Conflict, text("这个预算已被另一个程序删除。"));
    }
    transaction.commit();
    return id;
}

void Budgets::remove(qint64 id)
{
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    LedgerBackend::Transaction transaction(backend);
    // An id that no longer exists deletes nothing and is not reported.
    backend.run(QStringLiteral("DELETE FROM budget WHERE id = ?"), {qlonglong(id)});
    transaction.commit();
}

Budgets::LedgerCategories Budgets::readCategories(LedgerConnection &connection)
{
    LedgerBackend &backend = StoreInternal::backend(connection);
    struct Node {
        qint64 parent = 0;
        QString name;
    };
    QHash<qint64, Node> nodes;
    QList<qint64> order;
    // `parent IS NOT NULL` sorts as 0 for top categories, which puts them ahead of the nested
    // ones.
    for (const auto &row : backend.run(QStringLiteral("SELECT id, parent, name FROM category WHERE kind = 'expense' "
                                                      "ORDER BY parent IS NOT NULL, position, id"))) {
        const qint64 id = intOf(row[0], 0);
        nodes.insert(id, {intOf(row[1], 0), row[2].toString()});
        order.append(id);
    }
    QHash<qint64, QStringList> filed;
    for (const auto &row :
         backend.run(QStringLiteral("SELECT item, category FROM item_category WHERE kind = 'expense'")))
        filed[intOf(row[1], 0)].append(row[0].toString());
    // The path of a category, and whether it is `top` or below it; a loop
    // that the shell may have left ends the walk.
    auto path = [nodes](qint64 id) {
        QStringList names;
        for (int depth = 0; id != 0 && nodes.contains(id) && depth < 16; ++depth) {
            // The walk goes from the category up to its top, so each name goes in front of those
            // already found.
            names.prepend(nodes[id].name);
            id = nodes[id].parent;
        }
        return names.join(QStringLiteral(" › "));
    };
    auto under = [nodes](qint64 id, qint64 top) {
        for (int depth = 0; id != 0 && depth < 16; ++depth) {
            if (id == top)
                return true;
            // An id without a node yields a default Node whose parent is 0, which ends the walk.
            id = nodes.value(id).parent;
        }
        return false;
    };
    LedgerCategories categories;
    for (qint64 id : order)
        categories.paths.append({id, path(id)});
    // The lambda holds copies of the tables, so it works after this function has returned but does
    // not see later changes to the categories; those need another readCategories().
    categories.items = [nodes, filed, path, under](qint64 category, QString *name) {
        *name = nodes.contains(category) ? path(category) : text("（已删除的分类）");
        QStringList items;
        // Climbs from each category that has items instead of descending the tree. Since under()
        // accepts the id itself first, items still filed under a deleted category are found too.
        // The order of the items follows the hash and means nothing.
        for (auto it = filed.cbegin(); it != filed.cend(); ++it)
            if (under(it.key(), category))
                items += it.value();
        return items;
    };
    return categories;
}

QStringList Budgets::itemsOf(const Budget &b, QString *name) const
{
    if (b.target == Budget::Target::Item) {
        *name = b.item;
        return {b.item};
    }
    // Without a resolver the budget still gets a line, labelled by its id, with no items and so
    // nothing spent.
    if (!m_categoryItems) {
        *name = text("分类 %1").arg(b.category);
        return {};
    }
    return m_categoryItems(b.category, name);
}

QList<BudgetLine> Budgets::month(int year, int month) const
{
    const int target = MonthSums::monthNumber(year, month);
    const int january = MonthSums::monthNumber(year, 1);
    QList<Budget> counted;
    // The first pass picks the budgets that count and lowers `first` to the earliest month any of
    // them needs, so that a single query covers them all.
    int first = target;
    for (const Budget &b : list()) {
        const int start = startOf(b);
        const bool yearly = b.span == Budget::Span::Year;
        // A yearly budget counts for the whole of its starting year, even in months before its
        // start; a monthly one only from its start month.
        if (yearly ? start / 100 > year : start > target)
            continue;
        counted.append(b);
        // For target 202405, a monthly budget rolling over since 202311 needs sums from 202311,
        // and a yearly one without rollover from 202401.
        first = std::min(first, b.rollover ? (yearly ? start / 100 * 100 + 1 : start) : (yearly ? january : target));
    }
    QList<BudgetLine> lines;
    if (counted.isEmpty())
        return lines;
    const MonthSums::ItemMonths sums = MonthSums::expenseByItem(StoreInternal::backend(m_connection), first, target);
    for (const Budget &b : counted) {
        BudgetLine line;
        line.budget = b;
        const QStringList items = itemsOf(b, &line.name);
        const int start = startOf(b);
        if (b.span == Budget::Span::Month) {
            line.spent = spentIn(sums, items, target, target);
            line.limit = b.amount;
            // All allowances so far minus what earlier months spent: 100 a month since January,
            // with 250 spent by the end of February, leaves 100 * 3 - 250 = 50 for March. Widening
            // before the multiplication avoids 64-bit overflow.
            if (b.rollover && start < target)
                line.limit = __int128(b.amount) * (monthsBetween(start, target) + 1)
                             - spentIn(sums, items, start, previousMonth(target));
        } else {
            line.spent = spentIn(sums, items, january, target);
            line.limit = b.amount;
            const int startYear = start / 100;
            // The same by whole years: 1200 from 2023 with 1000 spent that year allows 1200 * 2 -
            // 1000 = 1400 in 2024. The starting year brings its full amount whatever its start
            // month.
            if (b.rollover && startYear < year)
                line.limit = __int128(b.amount) * (year - startYear + 1)
                             - spentIn(sums, items, startYear * 100 + 1, MonthSums::monthNumber(year - 1, 12));
        }
        lines.append(line);
    }
    return lines;
}

Budgets::Year Budgets::year(int year) const
{
    Year result;
    result.year = year;
    const QList<Budget> all = list();
    if (all.isEmpty())
        return result;
    const MonthSums::ItemMonths sums = MonthSums::expenseByItem(
        StoreInternal::backend(m_connection), MonthSums::monthNumber(year, 1), MonthSums::monthNumber(year, 12));
    // An item two budgets name (its own and its category's) is spent once.
    std::array<QSet<QString>, 12> items;
    for (const Budget &b : all) {
        QString name;
        const QStringList budgetItems = itemsOf(b, &name);
        const int start = startOf(b);
        for (int m = 1; m <= 12; ++m) {
            const int key = MonthSums::monthNumber(year, m);
            if (b.span == Budget::Span::Month ? start > key : start / 100 > year)
                continue;
            // Rollover plays no part here; each month gets the plain amount. The twelfth is a
            // whole-number division: 10000 units give 833 a month.
            result.budget[std::size_t(m - 1)] += b.span == Budget::Span::Month ? __int128(b.amount) : b.amount / 12;
            for (const QString &item : budgetItems)
                items[std::size_t(m - 1)].insert(item);
        }
    }
    // Runs only after all budgets have added their items, so that each month's set is complete
    // before it is summed.
    for (int m = 1; m <= 12; ++m) {
        const int key = MonthSums::monthNumber(year, m);
        result.spent[std::size_t(m - 1)] = spentIn(sums, items[std::size_t(m - 1)].values(), key, key);
    }
    return result;
}
