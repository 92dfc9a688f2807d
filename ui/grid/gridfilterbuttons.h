#pragma once

#include <QList>
#include <QObject>

class QWidget;

class GridHeader;
class QAbstractButton;

// The filter arrows of a grid's header as objects a screen reader finds:
// the header paints each arrow and takes the mouse itself, and what lies in
// a header is not in the accessible tree (the view shows its cells there),
// so over each arrow lies a button on `layer` (the widget around the view)
// that draws nothing and lets the mouse through, named
// "筛选 <caption>" (with ", 已筛选" while its filter is set). Its press
// action (or click()) opens the column's value list as the arrow does. The
// buttons follow the sections as they are resized, moved, hidden and
// scrolled; a section too narrow for its arrow, or an arrow outside the
// header's view, has its button hidden.
class GridFilterButtons : public QObject {
    Q_OBJECT
public:
    GridFilterButtons(GridHeader *header, QWidget *layer);

    // The button over a column's arrow (a logical index), or null.
    QAbstractButton *button(int column) const;

public slots:
    // Places and names the buttons anew.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshLater();

    GridHeader *m_header;
    QWidget *m_layer;
    bool m_pending = false;
    QList<QAbstractButton *> m_buttons;
};
