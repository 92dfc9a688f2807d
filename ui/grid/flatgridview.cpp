#include "flatgridview.h"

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
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}
