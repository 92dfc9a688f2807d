#pragma once

#include <QList>
#include <QPoint>
#include <QWidget>

class GridModel;
class QDropEvent;

// The strip above a grid's headers that shows its grouping: one chip per
// grouping column, outermost first, set down in steps. A header dropped
// here groups by its column (at the place it is dropped); a chip dragged
// within the box changes the grouping order, dragged onto the header row
// or out of the box it ungroups; a click on a chip reverses the order of
// its groups. Empty, it reads "拖动列标题到此处按该列分组".
class GroupByBox : public QWidget {
    Q_OBJECT
public:
    GroupByBox(GridModel *model, quintptr grid, QWidget *parent = nullptr);

    static QString hintText();

    // The chip of a grouping level, in widget coordinates.
    QRect chipRect(int level) const;
    // The grouping level a drop at x would take.
    int dropLevel(int x) const;
    bool acceptColumn(QDropEvent *event, int *column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Reads the grouping anew from the model.
    void refresh();

signals:
    void groupRequested(int column, int level);
    void ungroupRequested(int column);
    void ungroupAllRequested();
    void groupOrderToggled(int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int chipHeight() const;
    int chipAt(const QPoint &pos) const;

    GridModel *m_model;
    quintptr m_grid;
    QList<int> m_columns;
    int m_pressed = -1; // level
    QPoint m_pressPos;
    int m_dropMarker = -1;
};
