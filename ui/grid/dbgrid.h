#pragma once

#include "gridcolumn.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class DataSource;
class FlatGridView;
class Dataset;
class GridDelegate;
class GridFilterPopup;
class GridFooter;
class GridHeader;
class GridModel;
class GridOutsideColumn;
class GridView;
class GroupByBox;
class QAbstractItemView;
class QMenu;
class QModelIndex;
class QScrollBar;
class QStackedWidget;

// A data-bound grid over a data source's dataset, as one widget: from top
// to bottom the group-by box, the column headers, the rows (a tree when
// grouped), the footer with the sums of the amount columns over the rows
// shown, and the horizontal scroll bar. The view that shows the rows goes
// by the grid's accessible name, grouped or not (set the name before the
// grid is first grouped).
//
// The grid's current row is the dataset's: selecting a row makes it
// current (a pending change is posted first; when that fails the error is
// reported and the row being edited stays current), and a row made current
// elsewhere is selected here, alone. Shift and Ctrl with a click or the
// arrows select more rows (selectedKeys()); the current row is still the one
// clicked or moved to last, and "删除" still deletes only that one. Cells are edited in place through the data
// source (auto-edit). Insert or the menu's "添加" inserts a row, Delete or
// "删除" deletes the current one after Confirmation::confirmDelete, Ctrl+Enter
// posts and Esc cancels. Sorting, filtering and grouping never touch the
// dataset's order. Every action that can fail reports through ErrorReport.
class DbGrid : public QWidget {
    Q_OBJECT
public:
    DbGrid(DataSource *source, const QList<GridColumn> &columns, QWidget *parent = nullptr);

    // The view showing the rows now: flatView() or treeView().
    QAbstractItemView *view() const;
    GridView *treeView() const { return m_tree; }
    FlatGridView *flatView() const { return m_flat; }
    GridModel *model() const { return m_model; }
    GridHeader *header() const { return m_header; }
    GroupByBox *groupByBox() const { return m_groupBox; }
    GridFooter *footer() const { return m_footer; }
    GridDelegate *delegate() const { return m_delegate; }
    DataSource *dataSource() const { return m_source; }
    Dataset *dataset() const;
    const QList<GridColumn> &columns() const { return m_columns; }

    // The keys of the entries the grid shows now (after its header filter,
    // in every group), in the order shown: what a change to "these
    // entries" applies to.
    QList<qint64> shownKeys() const;
    // The keys of the entries selected (Shift and Ctrl with a click or the
    // arrows select several rows; group rows count for nothing), top to
    // bottom. The current row is the dataset's, whatever is selected.
    QList<qint64> selectedKeys() const;
    // Adds to the grid's context menu, after its own actions: called with
    // the menu each time it is made.
    using MenuExtension = std::function<void(QMenu *menu)>;
    void addMenuExtension(MenuExtension extension) { m_menuExtensions.push_back(std::move(extension)); }
    // Adds a column after the dataset's whose values the grid is given
    // (GridOutsideColumn), `width` pixels wide; it is hidden while the
    // column says it is not shown. Returns its column.
    int addOutsideColumn(GridOutsideColumn *column, int width = -1);

    // The footer text under the first amount column ("" when there is none).
    QString footerText() const;

    // Grouping, as the group-by box does it: group by a column at a level
    // (-1: innermost; a grouped column moves there), ungroup a column (and
    // show its header at a visual position, -1 where it was), ungroup all.
    void groupBy(int column, int level = -1);
    void ungroup(int column, int visualPosition = -1);
    void clearGrouping();

    // As a click on a column's header: sorts by it, or reverses its order.
    void headerClicked(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Opens the value list of a column under its header.
    GridFilterPopup *showFilterPopup(int column);

    // The record actions of the keys and the context menu.
    void insertRow();
    void deleteRow();
    void postRow();
    void cancelRow();
    void expandAll();
    void collapseAll();

    // The context menu: "添加", "删除", "保存", "取消", when grouped
    // "全部展开" and "全部折叠", then the commands of `column`, as the
    // header's own menu has them (GridHeaderMenu), unless it is -1.
    QMenu *createContextMenu(QWidget *parent, int column = -1);

private:
    bool m_selectPending = false;
    bool m_rowsChanged = false;       // rows came or went since the last selection
    bool m_removingRows = false;      // the model is removing rows: the view's moves are not the user's
    bool m_viewMoves = false;         // a click or key moves the view next: it selects for itself
    bool m_keepViewSelection = false; // the view chose the current row: its selection stays
    void attachDataset();
    void selectCurrent();
    void afterArrange();
    void onViewCurrentChanged(const QModelIndex &current);
    bool allowMove(const QModelIndex &target);
    void updateTreePosition();
    void syncScrollBar();
    // Shows the rows in the tree (grouped) or in the table.
    void useView(bool grouped);
    template<typename View>
    void connectView(View *view);

    DataSource *m_source;
    QList<GridColumn> m_columns;
    std::vector<MenuExtension> m_menuExtensions;
    GridModel *m_model;
    GroupByBox *m_groupBox;
    QStackedWidget *m_views;
    GridView *m_tree;
    FlatGridView *m_flat;
    QAbstractItemView *m_view = nullptr; // the one shown, with the model
    GridHeader *m_header;
    GridDelegate *m_delegate;
    GridFooter *m_footer;
    QScrollBar *m_hbar;
    Dataset *m_attached = nullptr;
    bool m_syncing = false;
};
