#pragma once

#include <QTreeView>

#include <functional>

// The tree view of a data grid: leaf rows as cells, group rows painted
// across the whole width with their caption, value, count and sums. The
// record keys (Insert, Delete, Ctrl+Enter, Esc) become requests that the
// grid carries out on its dataset.
//
// Keys: ←/→ move the current cell between the shown columns of a row (on a
// group row they fold and unfold it), F2 or typing edits the current cell.
// In a cell editor Tab hands the text to the entry and goes on to the next
// column's editor of the same row (Shift+Tab to the previous); past the
// last or first column it closes the editor and stays on the row. Tab never
// moves to another row, so it never saves the entry: that takes Ctrl+Enter,
// "保存" or moving to another row. The Menu key and Shift+F10 ask for the
// context menu at the current cell.
//
// A screen reader finds it as GridViewAccessible describes.
class GridView : public QTreeView {
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);

    // Asked before a click or a cursor key moves the current row to another
    // index; returns false to keep the current one (for example because the
    // row being edited cannot be posted).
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
    // Qt's tree sends a screen reader the focus and selection as indexes of
    // its own accessible children; this view's accessible children are
    // GridViewAccessible's, so it sends theirs.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};
