#include "flatgridview.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

FlatGridView::FlatGridView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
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
        // Along the row, in the columns' shown order; Tab (MoveNext,
        // MovePrevious) ends at the row's ends instead of wrapping.
        const int step = action == MoveRight || action == MoveNext ? 1 : -1;
        const QHeaderView *h = horizontalHeader();
        for (int v = h->visualIndex(current.column()) + step; v >= 0 && v < h->count(); v += step) {
            const int logical = h->logicalIndex(v);
            if (!h->isSectionHidden(logical))
                return current.siblingAtColumn(logical);
        }
        return action == MoveLeft || action == MoveRight ? current : QModelIndex();
    }
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (next.isValid() && next != currentIndex() && moveGuard && !moveGuard(next))
        return currentIndex();
    return next;
}

void FlatGridView::keyPressEvent(QKeyEvent *event)
{
    if (state() != QAbstractItemView::EditingState) {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        switch (event->key()) {
        case Qt::Key_Insert:
            emit insertRequested();
            event->accept();
            return;
        case Qt::Key_Delete:
            emit deleteRequested();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (ctrl) {
                emit postRequested();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            emit cancelRequested();
            event->accept();
            return;
        case Qt::Key_F10:
            if (event->modifiers() == Qt::ShiftModifier) {
                emit menuRequested(currentCellCentre(), true);
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

QPoint FlatGridView::currentCellCentre() const
{
    const QRect cell = visualRect(currentIndex());
    return cell.isValid() ? cell.center() : QPoint(0, 0);
}

void FlatGridView::contextMenuEvent(QContextMenuEvent *event)
{
    // The Menu key arrives here with the mouse pointer's place; the menu
    // belongs at the current cell instead.
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit menuRequested(currentCellCentre(), true);
    else
        emit menuRequested(event->pos(), false);
    event->accept();
}
