#pragma once

#include <QTreeView>

#include <functional>

// The tree view of a data grid: leaf rows as cells, group rows painted
// across the whole width with their caption, value, count and sums. The
// record keys (Insert, Delete, Ctrl+Enter, Esc) become requests that the
// grid carries out on its dataset.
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

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};
