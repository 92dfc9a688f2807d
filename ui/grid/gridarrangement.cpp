/*
 * Works out which dataset rows a grid shows, in what order, in which nested groups and with what
 * sums, and keeps that up to date as single rows change. reset() finds the fields, reads the
 * amounts into caches and calls rebuild(), which filters, sorts, groups and sums. The setters only
 * store a setting; the order follows at the next rebuild(). Between rebuilds a new row goes
 * through rowInserted() and then place(), a lost one through rowRemoved() and then take(), so that
 * the caller can act between the two steps. A position is an index into m_order, whose entries are
 * dataset rows; m_posOf is the inverse.
 */
#include "gridarrangement.h"

#include "keysort.h"
#include "store/dataset/dataset.h"
#include "store/values/money.h"
#include "store/values/storedvalue.h"
#include "ui/common/unreadablecell.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string_view>

namespace {

// pathOf() puts this after each key and groupAtPath() splits on it, so the two must agree.
constexpr QChar PathSeparator = QChar(0x1f);

} // namespace

GridArrangement::GridArrangement(std::vector<Column> columns)
    : m_columns(std::move(columns)), m_collator(gridCollator())
{
    // Maps a column to its place among the amount columns. With columns text, amount, text, amount
    // it becomes -1, 0, -1, 1, and m_amounts holds two caches.
    m_amountIndexOf.assign(m_columns.size(), -1);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].amount) {
            m_amountIndexOf[c] = int(m_amounts.size());
            AmountCache cache;
            cache.column = int(c);
            m_amounts.push_back(std::move(cache));
        }
    }
    m_totals.assign(m_amounts.size(), 0);
}

GridArrangement::~GridArrangement() = default;

int GridArrangement::fieldOf(int column) const
{
    // -1 covers both a column out of range and one given no field, as after reset() without an
    // active dataset, so callers need a single test.
    return column >= 0 && column < int(m_fields.size()) ? m_fields[std::size_t(column)] : -1;
}

int GridArrangement::amountIndexOf(int column) const
{
    return column >= 0 && column < int(m_amountIndexOf.size()) ? m_amountIndexOf[std::size_t(column)] : -1;
}

// Room for the rows still to come in a session, so that the first new entry
// does not copy a million numbers to a larger block; room that is never
// used is never touched, and costs no memory.
std::size_t GridArrangement::withRoom(int rows) { return std::size_t(rows) + std::size_t(rows) / 16 + 64; }

int GridArrangement::positionOf(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return -1;
    // While m_identity holds, m_posOf is empty and must not be read. Otherwise it gives -1 for a
    // row that the filters leave out.
    return m_identity ? row : m_posOf[std::size_t(row)];
}

std::vector<int> GridArrangement::order() const
{
    if (!m_implicitOrder)
        return m_order;
    std::vector<int> rows(static_cast<std::size_t>(m_rowCount));
    for (int r = 0; r < m_rowCount; ++r)
        rows[std::size_t(r)] = r;
    return rows;
}

void GridArrangement::writeOutOrder()
{
    if (!m_implicitOrder)
        return;
    // order() looks at m_implicitOrder, so the flag may be cleared only after this call.
    m_order = order();
    m_implicitOrder = false;
}

void GridArrangement::implicitIfIdentity()
{
    // The size test matters because a filtered order can be shorter than the dataset. A grouped
    // order stays written out, since the group code reads m_order directly. Swapping with an empty
    // vector gives the memory back, which clear() would not do.
    if (m_identity && m_grouping.isEmpty() && int(m_order.size()) == m_rowCount) {
        std::vector<int>().swap(m_order);
        m_implicitOrder = true;
    }
}

void GridArrangement::spellOut()
{
    if (!m_identity)
        return;
    // Both directions are written out so that they can then be edited apart from the dataset's
    // order. Whether the order is the dataset's again is found out by the next rebuild().
    writeOutOrder();
    m_posOf.resize(std::size_t(m_rowCount));
    for (int r = 0; r < m_rowCount; ++r)
        m_posOf[std::size_t(r)] = r;
    m_identity = false;
}

void GridArrangement::dropKeys()
{
    // Keys hold one id per row, so a row that comes, goes or changes makes them stale. The groups
    // keep their own references in m_levelKeys, so their texts can still be read until the next
    // rebuild().
    for (auto &k : m_keys)
        k.reset();
}

void GridArrangement::reset(const Dataset *dataset)
{
    m_dataset = dataset;
    dropKeys();
    m_fields.assign(m_columns.size(), -1);
    if (m_dataset && m_dataset->isActive())
        for (std::size_t c = 0; c < m_columns.size(); ++c)
            m_fields[c] = m_dataset->fieldIndex(m_columns[c].field);
    // The caches need the fields found above, and rebuild() sums from the caches, so this order
    // must stay.
    rebuildCaches();
    rebuild();
}

// ---- reading the dataset -------------------------------------------------

bool GridArrangement::readUnits(int row, int field, std::int64_t &units) const
{
    // This early return leaves `units` untouched, which is why callers start it at 0. Past this
    // point a value that is no amount sets it to 0.
    if (field < 0 || !m_dataset)
        return false;
    StoredValue::Holder holder;
    const std::optional<std::int64_t> u = StoredValue::unitsOf(m_dataset->valueView(row, field, holder));
    units = u.value_or(0);
    return u.has_value();
}

// Looks at cell(), the stored value, whereas readUnits() takes valueView(), which for the row
// being edited gives what is typed.
bool GridArrangement::storedUnreadable(int row, int field) const
{
    return field >= 0 && m_dataset
           && UnreadableCell::of(m_dataset->cell(row, field), true, false) != UnreadableCell::What::None;
}

// Puts `row` into or out of the cache's unreadable rows by its stored value.
void GridArrangement::noteUnreadable(AmountCache &cache, int row)
{
    // The list is kept ascending and without duplicates, which this binary search and the
    // renumbering in rowInserted() and rowRemoved() rely on.
    const auto at = std::lower_bound(cache.unreadable.begin(), cache.unreadable.end(), row);
    const bool listed = at != cache.unreadable.end() && *at == row;
    const bool is = storedUnreadable(row, fieldOf(cache.column));
    if (is && !listed)
        cache.unreadable.insert(at, row);
    else if (!is && listed)
        cache.unreadable.erase(at);
}

void GridArrangement::rebuildCaches()
{
    const int n = m_dataset && m_dataset->isActive() ? m_dataset->recordCount() : 0;
    // The row being typed reads its typed value; what counts as unreadable
    // is what is stored.
    const int pending = m_dataset && m_dataset->isEditing() ? m_dataset->currentRow() : -1;
    for (AmountCache &cache : m_amounts) {
        cache.units.reset(std::size_t(n), withRoom(n));
        cache.unreadable.clear();
        const int field = fieldOf(cache.column);
        // A column without a field still has a cache of n rows, all without an amount, so indexing
        // it by row stays valid.
        if (field < 0)
            continue;
        // A column read a batch of rows at a time, as readUnits() reads one.
        StoredValue::Holder holder;
        // Reads 256 rows at a time; 600 rows are read as 256, 256 and 88.
        CellView batch[256];
        for (int first = 0; first < n; first += int(std::size(batch))) {
            const int count = std::min(int(std::size(batch)), n - first);
            m_dataset->valueViews(field, first, count, batch, holder);
            for (int i = 0; i < count; ++i) {
                const int r = first + i;
                const std::optional<std::int64_t> u = StoredValue::unitsOf(batch[i]);
                if (u)
                    cache.units.set(r, *u);
                // A value that reads as an amount needs no second look, except in the row being
                // edited: its typed value may be readable while the stored one is not. Rows are
                // visited in ascending order, so push_back keeps the list sorted.
                if ((!u || r == pending) && storedUnreadable(r, field))
                    cache.unreadable.push_back(r);
            }
        }
    }
}

int GridArrangement::unreadableShown(int column) const
{
    const int a = amountIndexOf(column);
    if (a < 0 || !m_dataset || !m_dataset->isActive())
        return 0;
    const int pending = m_dataset->isEditing() ? m_dataset->currentRow() : -1;
    int n = 0;
    // Rows hidden by a filter have position -1 and are not counted, nor is the row being edited.
    for (int r : m_amounts[std::size_t(a)].unreadable)
        if (r != pending && positionOf(r) >= 0)
            ++n;
    return n;
}

// ---- settings ------------------------------------------------------------

bool GridArrangement::setSort(int column, Qt::SortOrder order)
{
    // -1 is allowed and means no sorting; rebuild() sorts only for a column of 0 or more.
    if (column < -1 || column >= columnCount())
        return false;
    m_sortColumn = column;
    m_sortOrder = order;
    return true;
}

// Drops columns out of range and repeats, keeping the first of each. With four columns, 2, 9, 2, 0
// becomes 2, 0.
QList<int> GridArrangement::validGrouping(const QList<int> &columns) const
{
    QList<int> valid;
    for (int c : columns)
        if (c >= 0 && c < columnCount() && !valid.contains(c))
            valid << c;
    return valid;
}

bool GridArrangement::setGrouping(const QList<int> &columns)
{
    const QList<int> valid = validGrouping(columns);
    if (valid == m_grouping)
        return false;
    // Forgets the direction of a column that is no longer grouped, so grouping by it again does
    // not bring the old one back. erase() returns the next iterator, so the loop must not advance
    // after it.
    for (auto it = m_groupOrder.begin(); it != m_groupOrder.end();)
        it = valid.contains(it.key()) ? std::next(it) : m_groupOrder.erase(it);
    m_grouping = valid;
    return true;
}

bool GridArrangement::setGroupOrder(int column, Qt::SortOrder order)
{
    if (!m_grouping.contains(column) || groupOrder(column) == order)
        return false;
    m_groupOrder.insert(column, order);
    return true;
}

bool GridArrangement::setFilter(int column, const std::optional<FilterValue> &value)
{
    if (column < 0 || column >= columnCount())
        return false;
    // Setting a filter returns true even if the value is the same as before; removing one returns
    // true only if there was one.
    if (value)
        m_filters.insert(column, *value);
    else if (!m_filters.remove(column))
        return false;
    return true;
}

bool GridArrangement::clearFilters()
{
    if (m_filters.isEmpty())
        return false;
    m_filters.clear();
    return true;
}

std::optional<GridArrangement::FilterValue> GridArrangement::filter(int column) const
{
    const auto it = m_filters.constFind(column);
    if (it == m_filters.constEnd())
        return std::nullopt;
    return *it;
}

// ---- arranging -----------------------------------------------------------

std::vector<int> GridArrangement::candidates(int exceptColumn) const
{
    const int n = m_rowCount;
    std::vector<int> rows;
    // For 1,000,000 rows this reserves 1,062,564 places: the rows, a sixteenth more and 64.
    rows.reserve(withRoom(n));
    struct Prepared {
        int field;
        int amount;
        bool blank;
        bool unreadable;
        bool date;
        std::int64_t units;
        bool unitsValid;
        QByteArray text;
    };
    std::vector<Prepared> filters;
    for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it) {
        // Filters on different columns must all hold. rebuild() passes -1, which excludes none;
        // filterChoices() passes its own column, so that its list also offers the values that
        // column's filter hides at the moment.
        if (it.key() == exceptColumn || fieldOf(it.key()) < 0)
            continue;
        Prepared p;
        p.field = fieldOf(it.key());
        p.amount = amountIndexOf(it.key());
        p.blank = it->blank;
        p.unreadable = it->unreadable;
        p.date = m_columns[std::size_t(it.key())].kind == FieldKind::Date;
        // The filter text is parsed and converted once here rather than for each row in the loop
        // below.
        const auto u = Money::parseLenient(it->text.toUtf8().toStdString());
        p.units = u.value_or(0);
        p.unitsValid = u.has_value();
        p.text = it->text.toUtf8();
        filters.push_back(std::move(p));
    }
    if (filters.empty()) {
        rows.resize(std::size_t(n));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    // The row being typed is always shown; the others are read as stored.
    const int pending = m_dataset && m_dataset->isEditing() ? m_dataset->currentRow() : -1;
    StoredValue::Holder holder;
    QByteArray scratch;
    for (int r = 0; r < n; ++r) {
        bool keep = true;
        if (r != pending) {
            for (const Prepared &f : filters) {
                const auto cell = [&] { return m_dataset->valueView(r, f.field, holder); };
                // Tested first because a filter for unreadable values carries blank = false and an
                // empty text, and would otherwise be compared as an ordinary value.
                if (f.unreadable) {
                    keep = UnreadableCell::of(cell(), f.amount >= 0, f.date) != UnreadableCell::What::None;
                } else if (f.amount >= 0 && f.blank) {
                    // The blanks, not the amounts that cannot be read.
                    keep = !m_amounts[std::size_t(f.amount)].units.has(r)
                           && UnreadableCell::of(cell(), true, false) == UnreadableCell::What::None;
                } else if (f.amount >= 0) {
                    // Amounts are compared by units, not by text, so two spellings of one amount
                    // both match. A filter text that is no amount matches no row.
                    const AmountCache &cache = m_amounts[std::size_t(f.amount)];
                    keep = cache.units.has(r) && f.unitsValid && cache.units.units(r) == f.units;
                } else {
                    // Other columns compare the exact UTF-8 bytes. An empty cell matches only the
                    // filter for blanks.
                    const std::string_view bytes = StoredValue::text(cell(), scratch);
                    keep = f.blank ? bytes.empty()
                                   : (!bytes.empty()
                                      && bytes == std::string_view(f.text.constData(), std::size_t(f.text.size())));
                }
                if (!keep)
                    break;
            }
        }
        if (keep)
            rows.push_back(r);
    }
    return rows;
}

std::shared_ptr<const ColumnKeys> GridArrangement::keysFor(int column) const
{
    // Keys are built when first asked for and then shared by sorting, grouping and the filter list
    // until dropKeys(). The caller gets a shared pointer, so the keys it holds outlive a drop.
    if (m_keys.size() != m_columns.size())
        m_keys.resize(m_columns.size());
    std::shared_ptr<const ColumnKeys> &slot = m_keys[std::size_t(column)];
    if (!slot) {
        ColumnSource source;
        source.dataset = m_dataset;
        source.rows = m_rowCount;
        source.field = fieldOf(column);
        source.date = m_columns[std::size_t(column)].kind == FieldKind::Date;
        const int a = amountIndexOf(column);
        if (a >= 0) {
            // An amount column gets its keys from the cached units, so the caches must be current
            // before keys are made.
            source.units = &m_amounts[std::size_t(a)].units;
        }
        slot = std::make_shared<const ColumnKeys>(makeColumnKeys(source, m_collator));
    }
    return slot;
}

void GridArrangement::rebuild()
{
    m_dirty = false;
    m_groups.clear();
    m_top.clear();
    m_leafGroups.clear();
    m_groupSums.clear();
    m_childLookup.clear();
    m_levelKeys.clear();
    m_totals.assign(m_amounts.size(), 0);
    const int n = m_dataset && m_dataset->isActive() ? m_dataset->recordCount() : 0;
    m_rowCount = n;
    // Starts from the state in which position and row are equal and nothing is stored; the steps
    // below give that up only where they find it untrue.
    std::vector<int>().swap(m_posOf);
    m_identity = true;
    std::vector<int>().swap(m_order);
    m_implicitOrder = false;
    if (n == 0)
        return;
    if (trivial()) {
        // Every row, in the dataset's order: nothing to spell out.
        m_implicitOrder = true;
        for (std::size_t a = 0; a < m_amounts.size(); ++a) {
            const AmountCache &cache = m_amounts[a];
            // 128 bits cannot overflow here: a row adds less than 2^63 in size and there are fewer
            // than 2^31 rows, so the sum stays below 2^94. The loop does not ask has(), so it
            // needs units() to give 0 for a row without an amount.
            __int128 sum = 0;
            for (int r = 0; r < n; ++r)
                sum += cache.units.units(r);
            m_totals[a] = sum;
        }
        return;
    }

    std::vector<int> rows = candidates(-1);

    // Sort: a key per row, then the permutation, ties in dataset order.
    if (m_sortColumn >= 0 && fieldOf(m_sortColumn) >= 0) {
        std::vector<KeyedRow> items;
        items.reserve(rows.size());
        // An amount column sorts by its units directly and needs no ColumnKeys. A row without an
        // amount takes INT64_MIN, which puts it before the amounts in ascending order.
        const int a = amountIndexOf(m_sortColumn);
        if (a >= 0) {
            const AmountCache &cache = m_amounts[std::size_t(a)];
            for (int r : rows)
                items.push_back({cache.units.has(r) ? cache.units.units(r) : INT64_MIN, r});
        } else {
            const std::shared_ptr<const ColumnKeys> held = keysFor(m_sortColumn);
            const ColumnKeys &keys = *held;
            // id names the row's distinct value and rank is that value's place in sorted order, so
            // comparing two texts comes down to comparing two integers.
            for (int r : rows)
                items.push_back({keys.rank[std::size_t(keys.id[std::size_t(r)])], r});
        }
        // `rows` ascend, so a stable sort leaves ties in dataset order.
        sortByKey(items, m_sortOrder == Qt::DescendingOrder);
        for (std::size_t i = 0; i < items.size(); ++i)
            rows[i] = items[i].row;
    }

    // Group: the ids of every level by hashing, then stable counting sorts
    // from the last level to the first, so each group is a contiguous range.
    const int levels = int(m_grouping.size());
    // All levels get their keys before any sorting; groupValue() and groupKey() read the same keys
    // later, by level.
    for (int l = 0; l < levels; ++l)
        m_levelKeys.push_back(keysFor(m_grouping[l]));
    for (int l = levels - 1; l >= 0; --l) {
        const ColumnKeys &k = *m_levelKeys[std::size_t(l)];
        const bool desc = groupOrder(m_grouping[l]) == Qt::DescendingOrder;
        const int d = k.count();
        // Counts each rank one slot higher, so that the running sum turns counts into start
        // places. Rows 4, 7, 9 with ranks 1, 0, 1 give 0, 1, 2, then 0, 1, 3, and are written out
        // as 7, 4, 9. Rows of equal rank keep their order, which preserves the column sort and the
        // deeper levels already done.
        std::vector<int> start(std::size_t(d) + 1, 0);
        auto rankOf = [&](int r) {
            const int rank = k.rank[std::size_t(k.id[std::size_t(r)])];
            // Descending order mirrors the rank instead of reversing the rows, so ties still keep
            // their order. With d = 3, rank 0 becomes 2.
            return desc ? d - 1 - rank : rank;
        };
        for (int r : rows)
            ++start[std::size_t(rankOf(r)) + 1];
        for (int i = 0; i < d; ++i)
            start[std::size_t(i) + 1] += start[std::size_t(i)];
        std::vector<int> sorted(rows.size());
        for (int r : rows)
            sorted[std::size_t(start[std::size_t(rankOf(r))]++)] = r;
        rows.swap(sorted);
    }

    m_order = std::move(rows);
    for (std::size_t p = 0; p < m_order.size() && m_identity; ++p)
        m_identity = m_order[p] == int(p);
    // Matching entries alone are not enough. If a filter keeps rows 0, 1 and 2 of 5, every
    // position equals its row, yet rows 3 and 4 are not shown and need -1 in m_posOf.
    m_identity = m_identity && int(m_order.size()) == n;
    if (!m_identity) {
        m_posOf.assign(std::size_t(n), -1);
        for (std::size_t p = 0; p < m_order.size(); ++p)
            m_posOf[std::size_t(m_order[p])] = int(p);
    }

    for (std::size_t a = 0; a < m_amounts.size(); ++a) {
        const AmountCache &cache = m_amounts[a];
        __int128 sum = 0;
        // Only the rows shown count, so the totals follow the filters.
        for (int r : m_order)
            sum += cache.units.units(r);
        m_totals[a] = sum;
    }
    if (levels == 0) {
        implicitIfIdentity();
        return;
    }

    // The group nodes, depth first.
    struct Span {
        int level, begin, end, parent;
    };
    // An explicit stack replaces recursion. A span is a range of positions still to be split at
    // one level; the first covers the whole order and has no parent.
    std::vector<Span> stack{{0, 0, int(m_order.size()), -1}};
    while (!stack.empty()) {
        const Span s = stack.back();
        stack.pop_back();
        const ColumnKeys &k = *m_levelKeys[std::size_t(s.level)];
        std::vector<Span> children;
        for (int i = s.begin; i < s.end;) {
            const int id = k.id[std::size_t(m_order[std::size_t(i)])];
            // The sorts above put equal values side by side within a span, so each run of one id
            // is a whole group.
            int j = i + 1;
            while (j < s.end && k.id[std::size_t(m_order[std::size_t(j)])] == id)
                ++j;
            Group g;
            g.parent = s.parent;
            g.level = s.level;
            g.begin = i;
            g.end = j;
            g.valueId = id;
            const int number = int(m_groups.size());
            // This may refer into m_groups, so it must be used up before the push_back on m_groups
            // below, which can move the elements and leave the reference dangling.
            std::vector<int> &siblings = s.parent < 0 ? m_top : m_groups[std::size_t(s.parent)].children;
            g.row = int(siblings.size());
            siblings.push_back(number);
            m_groups.push_back(std::move(g));
            if (s.level + 1 < levels)
                children.push_back({s.level + 1, i, j, number});
            i = j;
        }
        // Push in reverse so that groups are numbered in order of position.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        if (m_groups[g].level == levels - 1)
            m_leafGroups.push_back(int(g));
    // leafGroupAt() does a binary search by `begin`, so this list has to ascend by it.
    std::sort(m_leafGroups.begin(), m_leafGroups.end(),
              [this](int x, int y) { return m_groups[std::size_t(x)].begin < m_groups[std::size_t(y)].begin; });

    // Sums: each last-level group over its rows, then up the tree.
    const std::size_t amounts = m_amounts.size();
    // One flat table with a line per group: with 3 amount columns, group 2 and amount 1 are at 2 *
    // 3 + 1 = 7.
    m_groupSums.assign(m_groups.size() * amounts, 0);
    for (int g : m_leafGroups) {
        const Group &grp = m_groups[std::size_t(g)];
        for (std::size_t a = 0; a < amounts; ++a) {
            const AmountCache &cache = m_amounts[a];
            __int128 sum = 0;
            for (int p = grp.begin; p < grp.end; ++p) {
                const int r = m_order[std::size_t(p)];
                sum += cache.units.units(r);
            }
            m_groupSums[std::size_t(g) * amounts + a] = sum;
        }
    }
    // Children are numbered after their parents.
    for (std::size_t g = m_groups.size(); g-- > 0;) {
        // Walking backwards, a group's own sum is complete before it is added to its parent's.
        const int parent = m_groups[g].parent;
        if (parent >= 0)
            for (std::size_t a = 0; a < amounts; ++a)
                m_groupSums[std::size_t(parent) * amounts + a] += m_groupSums[g * amounts + a];
    }
}

// ---- groups --------------------------------------------------------------

int GridArrangement::leafGroupAt(int position) const
{
    // Without groups the answer is -1, as it is for a position that no group holds; loops that
    // climb from here then end at once.
    if (m_leafGroups.empty())
        return -1;
    // The last group that begins at or before the position, skipping groups
    // left empty for a moment.
    auto it = std::upper_bound(m_leafGroups.begin(), m_leafGroups.end(), position,
                               [this](int pos, int g) { return pos < m_groups[std::size_t(g)].begin; });
    while (it != m_leafGroups.begin()) {
        --it;
        const Group &g = m_groups[std::size_t(*it)];
        if (g.begin <= position && position < g.end)
            return *it;
        if (g.end <= position)
            break;
    }
    return -1;
}

__int128 GridArrangement::groupSum(int group, int amount) const
{
    return m_groupSums[std::size_t(group) * m_amounts.size() + std::size_t(amount)];
}

QString GridArrangement::groupValue(int group) const
{
    const Group &g = m_groups[std::size_t(group)];
    // Value id 0 stands for the blank, which has no text to show.
    if (g.valueId == 0 || std::size_t(g.level) >= m_levelKeys.size())
        return QString();
    const QString &t = m_levelKeys[std::size_t(g.level)]->text[std::size_t(g.valueId)];
    return m_columns[std::size_t(m_grouping[g.level])].kind == FieldKind::Memo ? oneLine(t) : t;
}

QString GridArrangement::groupKey(int group) const
{
    const Group &g = m_groups[std::size_t(group)];
    // The blank gets a mark of its own instead of an empty text. The full text is used here, not
    // the one-line form, so two memos that look alike on one line still have different keys.
    const QString value = g.valueId == 0 || std::size_t(g.level) >= m_levelKeys.size()
                              ? QStringLiteral("\x01")
                              : m_levelKeys[std::size_t(g.level)]->text[std::size_t(g.valueId)];
    // The column number is part of the key, so the same value grouped by another column does not
    // match: column 3 with value abc gives 3:abc.
    return QString::number(m_grouping[g.level]) + QLatin1Char(':') + value;
}

QString GridArrangement::pathOf(int group) const
{
    QString path;
    // Climbs from the group to the top, prepending, so the outermost key comes first. Each key
    // ends with a separator, hence the SkipEmptyParts in groupAtPath().
    for (int g = group; g >= 0; g = m_groups[std::size_t(g)].parent)
        path.prepend(groupKey(g) + PathSeparator);
    return path;
}

int GridArrangement::childByKey(int parent, const QString &key) const
{
    // The lookup for a parent is made on first use and kept until rebuild() clears it. place() and
    // take() change ranges but never renumber groups, so it stays right in between.
    auto it = m_childLookup.find(parent);
    if (it == m_childLookup.end()) {
        QHash<QString, int> lookup;
        const std::vector<int> &children = parent < 0 ? m_top : m_groups[std::size_t(parent)].children;
        lookup.reserve(qsizetype(children.size()));
        for (int c : children)
            lookup.insert(groupKey(c), c);
        it = m_childLookup.insert(parent, lookup);
    }
    return it->value(key, -1);
}

int GridArrangement::groupAtPath(const QString &path) const
{
    // Group numbers change with a rebuild() while a path does not, so a path can find a group
    // again afterwards. An empty path, or a key that is gone, gives -1.
    int group = -1;
    const QStringList keys = path.split(PathSeparator, Qt::SkipEmptyParts);
    for (const QString &key : keys) {
        group = childByKey(group, key);
        if (group < 0)
            return -1;
    }
    return group;
}

QList<GridArrangement::FilterChoice> GridArrangement::filterChoices(int column) const
{
    QList<FilterChoice> choices;
    if (column < 0 || column >= columnCount() || fieldOf(column) < 0)
        return choices;
    const std::vector<int> rows = candidates(column);
    const std::shared_ptr<const ColumnKeys> held = keysFor(column);
    const ColumnKeys &keys = *held;
    std::vector<char> seen(std::size_t(keys.count()), 0);
    for (int r : rows)
        seen[std::size_t(keys.id[std::size_t(r)])] = 1;
    // Turns rank around so that the values can be walked in sorted order: ranks 0, 3, 1, 2 for ids
    // 0 to 3 give the ids 0, 2, 3, 1. This needs the ranks to be a permutation of 0 to count() -
    // 1.
    std::vector<int> byRank(std::size_t(keys.count()));
    for (int id = 0; id < keys.count(); ++id)
        byRank[std::size_t(keys.rank[std::size_t(id)])] = id;
    const bool memo = m_columns[std::size_t(column)].kind == FieldKind::Memo;
    const bool amount = isAmount(column);
    const bool date = m_columns[std::size_t(column)].kind == FieldKind::Date;
    for (int id : byRank) {
        if (!seen[std::size_t(id)])
            continue;
        if (id == 0) {
            choices.push_front({QStringLiteral("(空白)"), FilterValue{true, QString()}});
            continue;
        }
        const QString &t = keys.text[std::size_t(id)];
        // An amount that cannot be read is found through the choice below.
        if (amount && !Money::parseLenient(t.toUtf8().toStdString()))
            continue;
        // The caption may be shortened to one line, but the filter keeps the full text, because
        // candidates() compares whole values.
        choices.push_back({memo ? oneLine(t) : t, FilterValue{false, t}});
    }
    if (amount || date) {
        const int field = fieldOf(column);
        for (int r : rows) {
            const UnreadableCell::What what = UnreadableCell::of(m_dataset->cell(r, field), amount, date);
            if (what != UnreadableCell::What::None) {
                // At most one such choice is added, with the caption taken from the first
                // unreadable row. It goes after the blank choice if there is one, otherwise to the
                // front.
                const int at = !choices.isEmpty() && choices.first().value.blank ? 1 : 0;
                choices.insert(at, {UnreadableCell::filterCaption(what), FilterValue{false, QString(), true}});
                break;
            }
        }
    }
    return choices;
}

// ---- following the dataset -----------------------------------------------

void GridArrangement::addToSums(int position, int amount, __int128 delta)
{
    if (delta == 0)
        return;
    // `delta` is the difference, not the new amount: 500 changed to 300 passes -200.
    m_totals[std::size_t(amount)] += delta;
    if (m_grouping.isEmpty())
        return;
    // The position must lie inside its group's range at this moment. That is why place() widens
    // the ranges before calling here and take() narrows them only afterwards.
    for (int g = leafGroupAt(position); g >= 0; g = m_groups[std::size_t(g)].parent)
        m_groupSums[std::size_t(g) * m_amounts.size() + std::size_t(amount)] += delta;
}

GridArrangement::Insertion GridArrangement::rowInserted(int row)
{
    Insertion ins;
    // `row` may equal m_rowCount, which is a row appended at the end.
    if (!m_dataset || row < 0 || row > m_rowCount)
        return ins;
    dropKeys();
    // Has to happen before m_rowCount grows: an implicit order would already include the new row,
    // while m_order must lack it until place() puts it in.
    writeOutOrder();
    // A row that goes into a group may leave the order other than the
    // dataset's: only an ungrouped identity stays one.
    if (!m_grouping.isEmpty())
        spellOut();
    const int n = ++m_rowCount;
    if (m_identity) {
        // The order goes on naming the rows the views know, renumbered: only
        // those from the new one on moved.
        for (std::size_t p = std::size_t(row); p < m_order.size(); ++p)
            ++m_order[p];
    } else {
        for (int &r : m_order)
            if (r >= row)
                ++r;
        // The new row has no position until place() gives it one.
        m_posOf.insert(m_posOf.begin() + row, -1);
    }
    for (AmountCache &cache : m_amounts) {
        std::int64_t u = 0;
        const bool has = readUnits(row, fieldOf(cache.column), u);
        cache.units.insert(row, has ? std::optional<std::int64_t>(u) : std::nullopt);
        // Rows from the new one on move up by one before the new row itself is judged: with 2, 5,
        // 9 listed, inserting row 5 gives 2, 6, 10.
        for (auto it = std::lower_bound(cache.unreadable.begin(), cache.unreadable.end(), row);
             it != cache.unreadable.end(); ++it)
            ++*it;
        noteUnreadable(cache, row);
    }
    // The row is put beside a neighbour and not where its values belong, so the order may differ
    // from what rebuild() would give.
    if (!trivial())
        m_dirty = true;
    ins.row = row;
    if (m_identity) {
        // Next to its neighbours in the dataset, which is where it stands.
        ins.position = row;
        return ins;
    }

    // Next to the row it was inserted before, or after the one before it.
    int ref = -1;
    bool after = false;
    // The rows are renumbered already, so the row it was inserted before is now row + 1. A
    // neighbour that is filtered out has position -1 and cannot serve as a reference.
    if (row + 1 < n && m_posOf[std::size_t(row + 1)] >= 0) {
        ref = m_posOf[std::size_t(row + 1)];
    } else if (row > 0 && m_posOf[std::size_t(row - 1)] >= 0) {
        ref = m_posOf[std::size_t(row - 1)];
        after = true;
    }
    if (!m_grouping.isEmpty()) {
        ins.group = ref >= 0 ? leafGroupAt(ref) : -1;
        if (ins.group < 0) {
            // With no visible neighbour there is no group to join. The caller has to rebuild, and
            // place() does nothing for such an insertion.
            ins.rebuild = true;
            return ins;
        }
        ins.position = after ? ref + 1 : ref;
    } else {
        ins.position = ref < 0 ? int(m_order.size()) : (after ? ref + 1 : ref);
    }
    return ins;
}

void GridArrangement::place(const Insertion &ins)
{
    if (ins.row < 0 || ins.rebuild)
        return;
    const int position = ins.position;
    m_order.insert(m_order.begin() + position, ins.row);
    if (!m_identity) {
        // Hidden rows hold -1, which is below any position, so they stay as they are.
        for (int &p : m_posOf)
            if (p >= position)
                ++p;
        m_posOf[std::size_t(ins.row)] = position;
    }
    if (ins.group >= 0) {
        std::vector<char> ancestor(m_groups.size(), 0);
        for (int g = ins.group; g >= 0; g = m_groups[std::size_t(g)].parent)
            ancestor[std::size_t(g)] = 1;
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            Group &grp = m_groups[g];
            // Ancestors are tested first because a row placed at the very start of its group must
            // widen that group, not push it along. With groups [0,3) and [3,6), placing at 3 in
            // the second gives [0,3) and [3,7).
            if (ancestor[g]) {
                ++grp.end;
            } else if (grp.begin >= position) {
                ++grp.begin;
                ++grp.end;
            }
        }
    }
    for (std::size_t a = 0; a < m_amounts.size(); ++a)
        if (m_amounts[a].units.has(ins.row))
            addToSums(position, int(a), m_amounts[a].units.units(ins.row));
    implicitIfIdentity();
}

GridArrangement::Removal GridArrangement::rowRemoved(int row)
{
    Removal rem;
    if (!m_dataset || row < 0 || row >= m_rowCount)
        return rem;
    dropKeys();
    writeOutOrder();
    // Read before the renumbering below, while `row` still names the removed row.
    rem.position = positionOf(row);
    // The dataset has let the row go already: every other row is mapped to
    // its new number and the removed one to nothing.
    rem.units.assign(m_amounts.size(), 0);
    for (std::size_t a = 0; a < m_amounts.size(); ++a) {
        AmountCache &cache = m_amounts[a];
        // Kept for take(), which has to subtract the amounts after the cache has dropped them.
        rem.units[a] = cache.units.units(row);
        cache.units.erase(row);
        auto it = std::lower_bound(cache.unreadable.begin(), cache.unreadable.end(), row);
        if (it != cache.unreadable.end() && *it == row)
            it = cache.unreadable.erase(it);
        for (; it != cache.unreadable.end(); ++it)
            --*it;
    }
    --m_rowCount;
    if (m_identity) {
        // Renumbered as below; only the rows after it moved.
        m_order[std::size_t(row)] = -1;
        for (std::size_t p = std::size_t(row) + 1; p < m_order.size(); ++p)
            --m_order[p];
    } else {
        // The order keeps its length, with -1 at the removed row's position, until take() closes
        // the gap. Removing row 2 from the order 3, 0, 2, 1 gives 2, 0, -1, 1.
        m_posOf.erase(m_posOf.begin() + row);
        for (int &r : m_order) {
            if (r == row)
                r = -1;
            else if (r > row)
                --r;
        }
    }
    if (rem.position >= 0 && !m_grouping.isEmpty())
        rem.group = leafGroupAt(rem.position);
    return rem;
}

bool GridArrangement::take(const Removal &rem)
{
    const int position = rem.position;
    // A row that was filtered out had no position and added nothing to the sums.
    if (position < 0)
        return false;
    for (std::size_t a = 0; a < m_amounts.size(); ++a)
        addToSums(position, int(a), -__int128(rem.units[a]));
    bool emptied = false;
    if (rem.group >= 0) {
        std::vector<char> ancestor(m_groups.size(), 0);
        for (int g = rem.group; g >= 0; g = m_groups[std::size_t(g)].parent)
            ancestor[std::size_t(g)] = 1;
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            Group &grp = m_groups[g];
            if (ancestor[g]) {
                --grp.end;
                // An emptied group stays in m_groups with begin == end. The result tells the
                // caller that this happened, at whatever level.
                emptied = emptied || grp.end == grp.begin;
            } else if (grp.begin > position) {
                --grp.begin;
                --grp.end;
            }
        }
    }
    m_order.erase(m_order.begin() + position);
    if (!m_identity)
        for (int &p : m_posOf)
            if (p > position)
                --p;
    implicitIfIdentity();
    return emptied;
}

GridArrangement::Change GridArrangement::rowChanged(int row)
{
    Change change;
    if (!m_dataset || row < 0 || row >= m_rowCount)
        return change;
    dropKeys();
    change.position = positionOf(row);
    for (std::size_t a = 0; a < m_amounts.size(); ++a) {
        AmountCache &cache = m_amounts[a];
        // Done before the test that skips unchanged units, since a blank can turn into an
        // unreadable value while the units stay the same.
        noteUnreadable(cache, row);
        std::int64_t u = 0;
        const bool has = readUnits(row, fieldOf(cache.column), u);
        const bool had = cache.units.has(row);
        const std::int64_t old = cache.units.units(row);
        if (has == had && u == old)
            continue;
        cache.units.set(row, has ? std::optional<std::int64_t>(u) : std::nullopt);
        if (change.position >= 0) {
            // Subtracts the old amount and adds the new one in a single step, widened first so
            // that the difference cannot overflow. A hidden row updates its cache only.
            addToSums(change.position, int(a), __int128(has ? u : 0) - __int128(old));
            change.sums = true;
        }
    }
    // The row keeps its position here even if its new value belongs elsewhere; m_dirty records
    // that until the next rebuild().
    if (!trivial())
        m_dirty = true;
    return change;
}
