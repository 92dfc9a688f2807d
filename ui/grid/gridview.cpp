/*
 * Makes a tree behave and paint as a data grid whose group rows are single bands. Groups are
 * recognised through GridModel; with another model, drawRow() and moveCursor() keep to plain rows.
 * Clicks, and cursor moves worked out by QTreeView, pass moveGuard when one is set, while keys are
 * first offered to requestFromKey(). The handlers for the current index and the selection call
 * QAbstractItemView directly, past QTreeView, and then send accessibility events whose child
 * numbers come from GridViewAccessible, so that events and interface count alike.
 */
#include "gridview.h"

#include "gridviewaccessible.h"
#include "gridviewkeys.h"

#include "gridmodel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

GridView::GridView(QWidget *parent) : QTreeView(parent)
{
    // Qt asks the factories for the most derived class first, so this one
    // is met before Qt's own for QTreeView.
    static const bool installed = [] {
        // The static's initializer runs once per process, so further views do not register the
        // factory again.
        QAccessible::installFactory(GridViewAccessible::factory);
        return true;
    }();
    Q_UNUSED(installed);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    // The focus frame marks the current cell, not the whole row, so the
    // column that ←/→ reach is seen.
    setAllColumnsShowFocus(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setIndentation(16);
    setExpandsOnDoubleClick(true);
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // As QTreeView does (without its focus on whole rows), but for the focus
    // event. A group row is one band across the view: all of it repaints.
    QAbstractItemView::currentChanged(current, previous);
    for (const QModelIndex &index : {previous, current})
        if (index.isValid() && index.data(GridModel::IsGroupRole).toBool()) {
            // visualRect() gives one cell's rectangle, so it is widened to the viewport to take in
            // the whole band.
            const QRect r = visualRect(index);
            viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
        }
    // childIndex() gives -1 for an index that is not shown, which Qt reads as the view itself.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(GridViewAccessible::childIndex(this, current));
        QAccessible::updateAccessibility(&event);
    }
}

void GridView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    for (auto [indexes, type] : {std::pair{selected.indexes(), QAccessible::SelectionAdd},
                                 std::pair{deselected.indexes(), QAccessible::SelectionRemove}}) {
        // One event for each direction, sent for the first index: selecting ten rows at once sends
        // a single SelectionAdd. An empty list or a row that is not shown gives -1 and sends
        // nothing.
        const int child = indexes.isEmpty() ? -1 : GridViewAccessible::childIndex(this, indexes.first());
        if (child < 0)
            continue;
        QAccessibleEvent event(this, type);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }
}

void GridView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *grid = qobject_cast<const GridModel *>(model());
    if (!grid || !grid->isGroup(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // A group row: one band across every column.
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    const QRect band(0, option.rect.top(), viewport()->width(), option.rect.height());
    painter->save();
    painter->fillRect(band,
                      selected ? option.palette.brush(QPalette::Highlight) : option.palette.brush(QPalette::Button));
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(band.bottomLeft(), band.bottomRight());
    painter->restore();

    const int level = index.data(GridModel::GroupLevelRole).toInt();
    const int x = columnViewportPosition(treePosition() < 0 ? 0 : treePosition());
    // The branch area grows with depth: with an indentation of 16, a group of level 0 gets 16
    // pixels and one of level 1 gets 32.
    const int indent = (level + 1) * indentation();
    const QRect branches(x, option.rect.top(), indent, option.rect.height());
    drawBranches(painter, branches, index);

    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
    QFont f = option.font;
    f.setBold(true);
    painter->setFont(f);
    // Leaves 4 pixels on either side of the text. With x 0, an indent of 32 and a viewport 400
    // wide, branches.right() is 31, so the text starts at 35 and is 399 - 31 - 8 = 360 wide.
    const QRect textRect(branches.right() + 4, option.rect.top(), band.right() - branches.right() - 8,
                         option.rect.height());
    const QString text = painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

void GridView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    // A refused press is accepted but never reaches QTreeView, so it changes neither the selection
    // nor the current index and opens no editor. A press on empty space does not ask the guard.
    if (target.isValid() && moveGuard && !moveGuard(target)) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const auto *grid = qobject_cast<const GridModel *>(model());
    const bool across = action == MoveLeft || action == MoveRight || action == MoveNext || action == MovePrevious;
    // Sideways moves on a leaf row are left to cellAlongRow() and skip the guard. On a group row
    // they go to QTreeView, which folds and unfolds it.
    if (across && current.isValid() && !(grid && grid->isGroup(current))) {
        const int step = action == MoveRight || action == MoveNext ? 1 : -1;
        return cellAlongRow(header(), current, step, action == MoveLeft || action == MoveRight);
    }
    const QModelIndex next = QTreeView::moveCursor(action, modifiers);
    // The guard is asked just for a real move. On refusal the current index is read again, after
    // the guard has run.
    if (next.isValid() && next != currentIndex() && moveGuard && !moveGuard(next))
        return currentIndex();
    return next;
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    // The editing state is passed along so that requestFromKey() can tell a key pressed during an
    // edit; what it does not take goes on to the tree.
    if (!requestFromKey(this, event, state() == QAbstractItemView::EditingState))
        QTreeView::keyPressEvent(event);
}

void GridView::contextMenuEvent(QContextMenuEvent *event) { requestMenu(this, event); }
