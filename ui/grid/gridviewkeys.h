#pragma once

#include <QModelIndex>
#include <QPoint>

class QAbstractItemView;
class QHeaderView;
class QKeyEvent;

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
