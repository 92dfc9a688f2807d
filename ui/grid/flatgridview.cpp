/*
 * Shows the rows as a plain table that carries out no record action itself: clicks and cursor
 * moves up or down ask moveGuard first, while keys and menu events go to the helpers of
 * gridviewkeys.h, with QTableView handling a key they do not take. While no guard is set, moves
 * are let through.
 */
#include "flatgridview.h"

#include "gridviewkeys.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

FlatGridView::FlatGridView(QWidget *parent) : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Rows of one height, as in the tree: the vertical header is only the
    // rows' bookkeeping here, never shown nor sized to contents.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void FlatGridView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    // A click on empty space has no target and skips the guard. A refused click ends here, so
    // neither the current cell nor the selection changes.
    if (target.isValid() && moveGuard && !moveGuard(target)) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

QModelIndex FlatGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const bool across = action == MoveLeft || action == MoveRight || action == MoveNext || action == MovePrevious;
    if (across && current.isValid()) {
        const int step = action == MoveRight || action == MoveNext ? 1 : -1;
        // A move along the row stays on the same record, so the guard is not asked.
        return cellAlongRow(horizontalHeader(), current, step, action == MoveLeft || action == MoveRight);
    }
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    // Asked only once the target is known and differs from the current cell; returning the current
    // index keeps the cursor in place.
    if (next.isValid() && next != currentIndex() && moveGuard && !moveGuard(next))
        return currentIndex();
    return next;
}

void FlatGridView::keyPressEvent(QKeyEvent *event)
{
    if (!requestFromKey(this, event, state() == QAbstractItemView::EditingState))
        QTableView::keyPressEvent(event);
}

void FlatGridView::contextMenuEvent(QContextMenuEvent *event) { requestMenu(this, event); }
