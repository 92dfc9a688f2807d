#pragma once

#include <QString>

class QAccessibleInterface;
class QModelIndex;
class QObject;
class QTreeView;

// What a screen reader finds in a grid's tree view, the grid grouped by a
// column. Qt's own interface for a tree gives every row a cell for every
// column of the model: a group row, painted as one band, came out as one
// cell per column with the same text, and the grouped column, hidden on
// screen, as cells without a place on it. Here the view, a table of role
// Tree, has as children the headers of the columns shown (in their visual
// order), then row by row as the view shows them: a group row as one cell
// across every shown column (its caption, value, count and sums), a leaf
// row as one cell per shown column. Cells report their row and column
// among those shown, their extent, place, selection, focus and, for a
// group, whether it is expanded; a group's toggle action folds or unfolds
// it, and every cell's "set focus" makes it the current one.
namespace GridViewAccessible {

// The factory GridView installs: the interface above for a GridView.
QAccessibleInterface *factory(const QString &className, QObject *object);

// The index among the view's accessible children of the cell that shows
// `index` (a group row's one cell for any of its columns); -1 when the
// view does not show it. For the focus and selection events of the view.
int childIndex(const QTreeView *view, const QModelIndex &index);

} // namespace GridViewAccessible
