#pragma once

#include <QWidget>

class GridModel;
class QHeaderView;
class QAbstractScrollArea;

// The footer row of a grid: one cell under each shown column, in the
// columns' order and widths, scrolled with them; an amount column's cell
// holds the sum of the amounts of the rows shown.
//
// A sum is never shown cut without a sign: when a new sum does not fit,
// its column grows to fit it; when the user makes the column narrower, the
// sum is shortened with "…". The whole text is the cell's tooltip and part
// of the footer's accessible description; its accessible name reads the
// sums as text ("合计 本次进帐 1350.5"). A sum that had to leave out
// amounts it cannot read says so in its cell ("（不含 2 条无法识别的金额）").
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(GridModel *model, QHeaderView *header, QAbstractScrollArea *view, QWidget *parent = nullptr);

    // The view whose cells the footer lines up with (the grid swaps its
    // views when it is grouped or ungrouped).
    void setView(QAbstractScrollArea *view);

    // The sum of a column's cell ("" for none).
    QString text(int column) const;
    // The whole text of the cell: the sum and, when the shown rows hold
    // amounts that cannot be read, the note on them.
    QString shownText(int column) const;
    // What the cell paints: shownText(), shortened with "…" to its width.
    QString paintedText(int column) const;
    // A column's cell, in widget coordinates; null when it is hidden.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    int originX() const;
    bool isAmountColumn(int column) const;
    // The shown rows whose amount in this column cannot be read.
    int unreadableCount(int column) const;
    // After new sums: widens the columns whose sum does not fit.
    void fitSums();
    int neededWidth(int column) const;

    GridModel *m_model;
    QHeaderView *m_header;
    QAbstractScrollArea *m_view;
};
