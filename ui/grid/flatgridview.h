#pragma once

#include <QTableView>

#include <functional>

// The view of a data grid that is not grouped: one row per shown entry, in
// a table. A tree view lays every row out again whenever one row comes or
// goes (a walk over all of them); a table keeps only the rows' heights in
// its vertical header, so a new entry in a list of a million costs about a
// millisecond instead of a frame or more. The grid swaps this view for the
// tree (GridView) when it is grouped, and back.
//
// Its behaviour matches GridView's leaf rows: whole rows selected, the same
// edit triggers, a move guard asked before a click or a cursor key leaves
// the current row, and the record keys (Insert, Delete, Ctrl+Enter, Esc)
// turned into requests that the grid carries out on its dataset; ←/→ and
// Tab move along the row in the columns' shown order (Tab stops at the
// row's ends, so it never saves), and the Menu key or Shift+F10 asks for
// the context menu at the current cell.
class FlatGridView : public QTableView {
    Q_OBJECT
public:
    explicit FlatGridView(QWidget *parent = nullptr);

    // Asked before a click or a cursor key moves the current row to another
    // index; returns false to keep the current one.
    std::function<bool(const QModelIndex &)> moveGuard;

signals:
    void insertRequested();
    void deleteRequested();
    void postRequested();
    void cancelRequested();
    // The context menu is asked for at `pos` (viewport coordinates): by the
    // mouse where it was clicked, by the keyboard at the current cell.
    void menuRequested(const QPoint &pos, bool byKeyboard);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};
