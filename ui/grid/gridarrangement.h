#pragma once

#include "amountcolumn.h"

#include "gridcolumnkeys.h"
#include "store/values/fieldkind.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Dataset;

// The arrangement of a data grid's rows over a dataset, with no model and
// no widget: a value filter per column, one sort column and a grouping by
// one or more columns, the group tree and the sums of the amount columns.
// It never changes the dataset; it maps positions to dataset rows.
//
// Order: the rows that pass every filter, sorted stably (ties keep the
// dataset's order; NULL amounts first when ascending), then grouped: the
// groups of each level in their column's order (blanks first when
// ascending), each group a contiguous range of the order. Without sort or
// grouping the order is the dataset's.
//
// Sums: each amount column's units are cached per dataset row, and the
// totals over the rows shown and the group sums are exact (128 bits). A
// row that comes, changes or goes adjusts them by its difference (O(depth))
// and keeps the order: a new row goes next to the row it was inserted
// before, a changed row stays where it is; rebuild() places them anew.
// The row being inserted or edited passes every filter and is read with
// its pending values.
class GridArrangement {
public:
    // One column: the dataset field it shows and how its values compare.
    // An amount column compares by value and is summed; a date column by
    // its text; a text or memo column by the grid's collation.
    struct Column {
        QString field;
        FieldKind kind = FieldKind::Text;
        bool amount = false;
    };

    // The value a column filter keeps: the blank rows (NULL or empty), the
    // rows whose amount or date cannot be read (`unreadable`), or the rows
    // whose value is `text` (an amount compares by its value).
    struct FilterValue {
        bool blank = false;
        QString text;
        bool unreadable = false;
        bool operator==(const FilterValue &o) const
        {
            return blank == o.blank && unreadable == o.unreadable && (blank || unreadable || text == o.text);
        }
    };
    // One entry of a column's filter list: what it shows and what it keeps.
    struct FilterChoice {
        QString display;
        FilterValue value;
    };

    // A group: a range [begin, end) of the order with one value of its
    // level's column. A parent's number is below its children's.
    struct Group {
        int parent = -1; // group number, -1 for the top level
        int level = 0;
        int row = 0; // row within its parent
        int begin = 0;
        int end = 0;
        int valueId = 0;           // in its level's column keys; 0 for the blanks
        std::vector<int> children; // groups of the next level (empty at the last level)
    };

    explicit GridArrangement(std::vector<Column> columns);
    ~GridArrangement();

    // Reads the dataset (or nothing) anew: fields, cached amounts, order.
    void reset(const Dataset *dataset);
    const Dataset *dataset() const { return m_dataset; }

    int columnCount() const { return int(m_columns.size()); }
    const Column &column(int column) const { return m_columns[std::size_t(column)]; }
    // The dataset field a column shows, or -1 (closed dataset, unknown name).
    int fieldOf(int column) const;
    bool isAmount(int column) const { return amountIndexOf(column) >= 0; }
    // Amount columns are numbered 0.. in column order.
    int amountCount() const { return int(m_amounts.size()); }
    int amountColumn(int amount) const { return m_amounts[std::size_t(amount)].column; }
    int amountIndexOf(int column) const;

    // The settings. Each returns whether it changed anything; call
    // rebuild() after a change.
    bool setSort(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // The grouping columns that count: invalid and repeated ones dropped.
    QList<int> validGrouping(const QList<int> &columns) const;
    // Groups by validGrouping(columns); forgets the group order of the
    // columns no longer grouped by.
    bool setGrouping(const QList<int> &columns);
    const QList<int> &grouping() const { return m_grouping; }
    bool setGroupOrder(int column, Qt::SortOrder order);
    Qt::SortOrder groupOrder(int column) const { return m_groupOrder.value(column, Qt::AscendingOrder); }
    bool setFilter(int column, const std::optional<FilterValue> &value);
    bool clearFilters();
    std::optional<FilterValue> filter(int column) const;
    bool hasFilters() const { return !m_filters.isEmpty(); }
    // No sort, no filter, no grouping: the order is the dataset's.
    bool trivial() const { return m_sortColumn < 0 && m_grouping.isEmpty() && m_filters.isEmpty(); }

    // Arranges every row anew from the settings.
    void rebuild();
    // Rows came or changed since the last rebuild under a non-trivial
    // arrangement: they may stand where a rebuild would not put them.
    bool dirty() const { return m_dirty; }

    // Dataset rows in the order shown: how many, the one at a position, and
    // all of them (a copy, made for the caller).
    int shownCount() const { return m_implicitOrder ? m_rowCount : int(m_order.size()); }
    int shownRow(int position) const { return m_implicitOrder ? position : m_order[std::size_t(position)]; }
    std::vector<int> order() const;
    // The position of a dataset row in order(), or -1.
    int positionOf(int row) const;
    int rowsKnown() const { return m_rowCount; }

    // The groups (empty without grouping).
    const std::vector<Group> &groups() const { return m_groups; }
    const std::vector<int> &topGroups() const { return m_top; }
    // The last-level group holding a position, or -1.
    int leafGroupAt(int position) const;
    // A group's value as shown ("" for the blanks; a memo on one line).
    QString groupValue(int group) const;
    // A group's path from the top, the same across rebuilds while its
    // values stay; and the group at a path, or -1.
    QString pathOf(int group) const;
    int groupAtPath(const QString &path) const;
    // The exact sum of an amount column over a group's rows.
    __int128 groupSum(int group, int amount) const;

    // The exact sum of an amount column over the rows shown.
    __int128 total(int amount) const { return m_totals[std::size_t(amount)]; }
    // The rows shown whose stored amount in `column` cannot be read (the row
    // being typed left out): the footer names their number beside the sum.
    int unreadableShown(int column) const;

    // The distinct values of a column among the rows that pass the other
    // columns' filters, in sort order: the blanks first, as "(空白)", when
    // there are any, then the unreadable amounts or dates, when there are
    // any. "(全部)" is not among them.
    QList<FilterChoice> filterChoices(int column) const;

    // Following the dataset, one row at a time. Each first renumbers (the
    // dataset has the row already or has let it go), then says where the
    // row is, so that a model can announce it before it is placed or taken.

    // Where a row that came is to go: position in order(), and its group.
    // `rebuild` when it belongs to no group yet: rebuild() places it.
    struct Insertion {
        int row = -1;
        int position = -1;
        int group = -1;
        bool rebuild = false;
    };
    Insertion rowInserted(int row);
    void place(const Insertion &insertion);

    // Where a row that went was shown (position -1: it was not).
    struct Removal {
        int position = -1;
        int group = -1;
        std::vector<std::int64_t> units; // per amount column, 0 for NULL
    };
    Removal rowRemoved(int row);
    // Takes it out; returns whether a group was left empty (rebuild()
    // drops it).
    bool take(const Removal &removal);

    // A row's values changed: its position (-1 when not shown) and whether
    // the sums changed.
    struct Change {
        int position = -1;
        bool sums = false;
    };
    Change rowChanged(int row);

private:
    struct AmountCache {
        int column = -1;
        AmountColumn units; // per dataset row
        // The dataset rows, ascending, whose stored value is not NULL and not
        // an amount: few or none in a ledger, so that the footer's note of
        // them costs nothing per row at a paint.
        std::vector<int> unreadable;
    };

    bool readUnits(int row, int field, std::int64_t &units) const;
    bool storedUnreadable(int row, int field) const;
    void noteUnreadable(AmountCache &cache, int row);
    void rebuildCaches();
    std::vector<int> candidates(int exceptColumn) const;
    std::shared_ptr<const ColumnKeys> keysFor(int column) const;
    void dropKeys();
    QString groupKey(int group) const;
    int childByKey(int parent, const QString &key) const;
    void addToSums(int position, int amount, __int128 delta);
    static std::size_t withRoom(int rows);
    // Fills m_posOf from an identity order, before a step that may break it.
    void spellOut();
    // Writes out the order while it is implicit, before a step that
    // renumbers or moves its rows; lets it go again once it is the
    // dataset's own order with nothing pending.
    void writeOutOrder();
    void implicitIfIdentity();

    std::vector<Column> m_columns;
    const Dataset *m_dataset = nullptr;
    std::vector<int> m_fields;          // per column
    std::vector<AmountCache> m_amounts; // one per amount column
    std::vector<int> m_amountIndexOf;   // per column: index into m_amounts or -1

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<int> m_grouping;
    QHash<int, Qt::SortOrder> m_groupOrder;
    QHash<int, FilterValue> m_filters;
    bool m_dirty = false;

    // The order shown. While it is the dataset's own (every row, in order:
    // nothing filtered, sorted or grouped away from it) positions are rows
    // and m_posOf is left empty, which saves a number per row and lets a
    // new or removed row renumber only the rows after it.
    // The dataset rows in the order shown; empty while m_implicitOrder: the
    // order is then the dataset's own, all m_rowCount rows, and a million
    // rows need no 4 MB to say so.
    std::vector<int> m_order;
    bool m_implicitOrder = false;
    std::vector<int> m_posOf; // dataset row -> position in m_order, or -1; empty while m_identity
    bool m_identity = true;
    int m_rowCount = 0; // the dataset rows known
    std::vector<Group> m_groups;
    std::vector<int> m_top;                                     // top-level groups
    std::vector<int> m_leafGroups;                              // last-level groups by position
    std::vector<__int128> m_groupSums;                          // per group and amount column
    std::vector<__int128> m_totals;                             // per amount column
    std::vector<std::shared_ptr<const ColumnKeys>> m_levelKeys; // the keys the groups were made from
    mutable QHash<int, QHash<QString, int>> m_childLookup;      // parent -> key -> group, made on demand

    QCollator m_collator;
    mutable std::vector<std::shared_ptr<const ColumnKeys>> m_keys; // per column, built on demand
};
