#pragma once

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QModelIndex>
#include <QPoint>

class QAbstractItemView;
class QHeaderView;

// What the grid's two views (the flat table and the grouped tree) share in
// how they answer the keyboard, so that both shapes of a grid behave alike.

// What a key pressed outside a cell editor asks of the grid: the record keys
// Insert, Delete, Ctrl+Enter and Esc, and Shift+F10 for the context menu.
enum class GridKeyRequest { None, Insert, Delete, Post, Cancel, Menu };
GridKeyRequest gridKeyRequest(const QKeyEvent *event);

// Where ←/→ (`arrow`) or Tab and Shift+Tab go from `current`: the cell of
// the next shown column of the same row, `step` (+1 or -1) on in the
// header's shown order. Past the row's end an arrow stays on `current` and
// Tab gives an invalid index (its editor closes and the row stays), so
// neither ever moves to another row.
QModelIndex cellAlongRow(const QHeaderView *header, const QModelIndex &current, int step, bool arrow);

// The centre of the view's current cell in viewport coordinates, where the
// keyboard's context menu opens.
QPoint currentCellCentre(const QAbstractItemView *view);

// A key pressed outside a cell editor (`editing` false) that is one of the
// record keys becomes the view's request signal (insertRequested() ...,
// menuRequested() at the current cell) and is accepted; returns whether it
// was one. The view passes every other key on to its base class.
template<class View>
bool requestFromKey(View *view, QKeyEvent *event, bool editing)
{
    const GridKeyRequest request = editing ? GridKeyRequest::None : gridKeyRequest(event);
    switch (request) {
    case GridKeyRequest::None: return false;
    case GridKeyRequest::Insert: emit view->insertRequested(); break;
    case GridKeyRequest::Delete: emit view->deleteRequested(); break;
    case GridKeyRequest::Post: emit view->postRequested(); break;
    case GridKeyRequest::Cancel: emit view->cancelRequested(); break;
    case GridKeyRequest::Menu: emit view->menuRequested(currentCellCentre(view), true); break;
    }
    event->accept();
    return true;
}

// The context menu the view is asked for: the Menu key arrives with the
// mouse pointer's place, but the menu belongs at the current cell.
template<class View>
void requestMenu(View *view, QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit view->menuRequested(currentCellCentre(view), true);
    else
        emit view->menuRequested(event->pos(), false);
    event->accept();
}
