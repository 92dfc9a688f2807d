/*
 * Both functions that choose a cell or a request only read their arguments and leave acting on the
 * result to the calling view.
 */
#include "gridviewkeys.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QKeyEvent>

GridKeyRequest gridKeyRequest(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Insert: return GridKeyRequest::Insert;
    case Qt::Key_Delete: return GridKeyRequest::Delete;
    case Qt::Key_Return:
    // Ctrl is tested as one bit, so Ctrl+Shift+Enter posts too, while F10 below needs Shift alone.
    case Qt::Key_Enter: return event->modifiers() & Qt::ControlModifier ? GridKeyRequest::Post : GridKeyRequest::None;
    case Qt::Key_Escape: return GridKeyRequest::Cancel;
    case Qt::Key_F10: return event->modifiers() == Qt::ShiftModifier ? GridKeyRequest::Menu : GridKeyRequest::None;
    default: return GridKeyRequest::None;
    }
}

QModelIndex cellAlongRow(const QHeaderView *header, const QModelIndex &current, int step, bool arrow)
{
    // Counts in visual positions, since columns may have been moved; `step` must not be 0, or a
    // hidden start would loop forever.
    for (int v = header->visualIndex(current.column()) + step; v >= 0 && v < header->count(); v += step) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            return current.siblingAtColumn(logical);
    }
    return arrow ? current : QModelIndex();
}

QPoint currentCellCentre(const QAbstractItemView *view)
{
    const QRect cell = view->visualRect(view->currentIndex());
    // With no current cell the rectangle is invalid, so the menu opens at the viewport's corner.
    return cell.isValid() ? cell.center() : QPoint(0, 0);
}
