#pragma once

#include <QWidget>

class GridModel;
class QHeaderView;
class QAbstractScrollArea;

// The footer row of a grid: one cell under each shown column, in the
// columns' order and widths, scrolled with them; an amount column's cell
// holds the sum of the amounts of the rows shown.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(GridModel *model, QHeaderView *header, QAbstractScrollArea *view, QWidget *parent = nullptr);

    // The text of a column's cell ("" for none).
    QString text(int column) const;
    // A column's cell, in widget coordinates; null when it is hidden.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int originX() const;

    GridModel *m_model;
    QHeaderView *m_header;
    QAbstractScrollArea *m_view;
};
