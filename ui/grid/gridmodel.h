#pragma once

#include "gridarrangement.h"
#include "gridcolumn.h"
#include "gridoutsidecolumn.h"
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "ui/common/datasetmodel.h"
#include "ui/common/unreadablecell.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Dataset;
class DataSource;

// The grid's model: the grid's arrangement laid over the source's one
// DatasetModel, the flat model the page's editors read and write too. One
// column per GridColumn (a field of the dataset), one leaf row per shown
// row of the dataset, read through the DatasetModel's typed accessors on
// demand (no object or QVariant per row). The rows' order, groups and sums
// are a GridArrangement's; this class only shows them as a Qt item model
// and tells the views of each change the DatasetModel reports.
//
// Editing: a cell's text goes to the DatasetModel (setData, through
// mapToSource), which hands it to the dataset; the dataset reads it by the
// field's kind and holds its refusal. Nothing here validates, so a text is
// read the same wherever it is typed, and an entry box shows what was typed
// into a cell at once (and the other way round).
//
// Tree shape: without grouping, every leaf row is a top-level row. With
// grouping, the top level holds the groups of the first grouping column, each
// group holds the groups of the next one, and the groups of the last one
// hold the leaf rows. An index's internalId is its parent's group number
// plus one (0: top level).
//
// Changes: an inserted row is put next to the row it was inserted before
// (inside that row's group); a changed row stays where it is while it is
// being edited; once the dataset is browsing again after a post or cancel,
// a non-trivial arrangement (sort, filter or grouping) is redone, queued to
// the event loop, so that a click that moved the current row finishes on
// the rows it was aimed at. The row being inserted or edited is always
// shown, whatever the filters.
class GridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        DatasetRowRole = Qt::UserRole + 1, // int: the dataset row of a leaf, -1 for a group
        IsGroupRole,                       // bool
        GroupLevelRole,                    // int: 0 for the top groups
        GroupColumnRole,                   // int: the model column a group is formed by
        GroupValueRole,                    // QString: the group's value as shown ("" for blanks)
        GroupCountRole,                    // int: rows in the group
        GroupSumRole,                      // QString: the group's sum of the column's amounts
    };

    using FilterValue = GridArrangement::FilterValue;
    using FilterChoice = GridArrangement::FilterChoice;

    GridModel(DataSource *source, const QList<GridColumn> &columns, QObject *parent = nullptr);
    ~GridModel() override;

    Dataset *dataset() const;
    DataSource *dataSource() const { return m_source; }
    // The flat model this one arranges (shared with the page's editors).
    DatasetModel *sourceModel() const { return m_model; }
    // The DatasetModel's cell of a leaf cell; invalid for a group, or a
    // column whose field the dataset lacks.
    QModelIndex mapToSource(const QModelIndex &index) const;
    const QList<GridColumn> &columns() const { return m_columns; }
    // Adds a column after the dataset's (see GridOutsideColumn); returns its
    // model column. The model does not own it.
    int addOutsideColumn(GridOutsideColumn *column);
    // The outside column at a model column, or null for a dataset's column.
    GridOutsideColumn *outsideColumn(int column) const;
    // The kind of a column, with GridColumn::Kind::Auto resolved.
    GridColumn::Kind kindOf(int column) const;
    // The dataset field a column shows, or -1 (closed dataset, unknown name).
    int fieldOf(int column) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Hands what the user typed into a leaf cell to the DatasetModel's
    // setData (it makes the row current, starts an edit, and lets a text
    // equal to what the cell shows change nothing); errors go to the
    // standard error report.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Rows and groups.
    bool isGroup(const QModelIndex &index) const;
    // The dataset row of a leaf index, -1 for a group or an invalid index.
    int datasetRow(const QModelIndex &index) const;
    // The leaf index of a dataset row, invalid when the row is not shown.
    QModelIndex indexOfDatasetRow(int row, int column = 0) const;
    // Dataset rows in the order shown (all leaves, collapsed groups included).
    std::vector<int> shownRows() const { return m_arrangement.order(); }

    // Sorting: by one column, or none (-1, the dataset's order).
    void sortBy(int column, Qt::SortOrder order);
    void clearSort() { sortBy(-1, Qt::AscendingOrder); }
    int sortColumn() const { return m_arrangement.sortColumn(); }
    Qt::SortOrder sortOrder() const { return m_arrangement.sortOrder(); }

    // Grouping: the model columns grouped by, outermost first.
    void setGrouping(const QList<int> &columns);
    QList<int> grouping() const { return m_arrangement.grouping(); }
    // The order of a grouping column's groups (ascending at first).
    void setGroupOrder(int column, Qt::SortOrder order);
    Qt::SortOrder groupOrder(int column) const { return m_arrangement.groupOrder(column); }

    // Value filters, one per column at most; all of them must hold.
    void setFilter(int column, const std::optional<FilterValue> &value);
    void clearFilters();
    std::optional<FilterValue> filter(int column) const;
    bool hasFilters() const;
    // The distinct values of a column among the rows that pass the other
    // columns' filters, in sort order: the blanks first, as "(空白)", when
    // there are any. "(全部)" is not among them; the caller adds it.
    QList<FilterChoice> filterChoices(int column) const;

    // The footer: the sum of an amount column over the rows shown, as
    // Money::toText gives it; empty for other columns, when no shown row
    // has an amount, and while the dataset is closed.
    QString footerText(int column) const;
    // The exact total in units, and whether any shown row had an amount.
    __int128 total(int column) const;
    // The rows shown whose stored amount in `column` cannot be read.
    int unreadableShown(int column) const { return m_arrangement.unreadableShown(column); }

    // The arrangement shown (read only: the setters above change it).
    const GridArrangement &arrangement() const { return m_arrangement; }

    // Redoes the arrangement now if one is queued (tests; the event loop
    // does it otherwise).
    void arrangeNow();

    // The texts of a group row: "进帐项 : 工资 (3 条, 合计 4500)".
    QString groupText(const QModelIndex &index) const;

signals:
    // The footer values changed.
    void totalsChanged();
    // The rows were arranged anew (sort, filter, grouping, reset).
    void arranged();
    // The grouping was set, with or without groups: sent right after the
    // model's reset and before arranged(), so that a view of the other shape
    // can take over before anything asks for rows. (Before the reset, a tree
    // shown would lay out every row of the flat list it still has.)
    void groupingChanged(bool grouped);

private:
    struct Identity {
        int row = -1; // dataset row of a leaf
        QString path; // path of a group, empty for a leaf
    };

    void onReset();
    void takeKinds(Dataset *dataset);
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void onStateChanged();

    // Whether the stored cell of a dataset row cannot be read as its
    // column's amount or date (never for the row being typed).
    UnreadableCell::What unreadable(int row, int column) const;
    void queueArrange();
    // Rebuilds the arrangement as a layout change that keeps selection,
    // current and expanded groups on the same rows and groups.
    void arrange();
    Identity identityOf(const QModelIndex &index) const;
    QModelIndex indexOfIdentity(const Identity &id, int column) const;
    int groupOf(const QModelIndex &index) const; // the group an index stands for, or -1
    QModelIndex groupIndex(int group, int column = 0) const;
    // Tells the views that a group row and every group above it changed
    // (their counts or sums); nothing for -1.
    void groupsChanged(int group);
    QString cellText(int row, int column, bool forDisplay) const;
    bool grouped() const { return !m_arrangement.grouping().isEmpty(); }

    QPointer<DataSource> m_source;
    QPointer<DatasetModel> m_model;
    QPointer<Dataset> m_dataset; // the model's, as of its last reset
    QList<GridColumn> m_columns;
    QList<QPointer<GridOutsideColumn>> m_outside; // model columns from m_columns.size() on
    std::vector<Qt::ItemFlags> m_leafFlags;       // per model column, for the leaf rows
    std::vector<GridColumn::Kind> m_kinds;        // per model column
    GridArrangement m_arrangement;
    bool m_arrangeQueued = false;
};
