#include "gridfooter.h"

#include "gridmodel.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

GridFooter::GridFooter(GridModel *model, QHeaderView *header, QAbstractScrollArea *view, QWidget *parent)
    : QWidget(parent), m_model(model), m_header(header), m_view(view)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto repaint = [this] { update(); };
    connect(m_model, &GridModel::totalsChanged, this, repaint);
    connect(m_model, &QAbstractItemModel::modelReset, this, repaint);
    connect(m_header, &QHeaderView::sectionResized, this, repaint);
    connect(m_header, &QHeaderView::sectionMoved, this, repaint);
    connect(m_header, &QHeaderView::geometriesChanged, this, repaint);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

QString GridFooter::text(int column) const { return m_model->footerText(column); }

QSize GridFooter::sizeHint() const { return QSize(100, fontMetrics().height() + 10); }

int GridFooter::originX() const
{
    // Where the view's cells start, in this widget's coordinates.
    return m_view->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
}

QRect GridFooter::cellRect(int column) const
{
    if (column < 0 || column >= m_header->count() || m_header->isSectionHidden(column))
        return QRect();
    return QRect(originX() + m_header->sectionViewportPosition(column), 2, m_header->sectionSize(column), height() - 4);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    const int left = originX();
    p.setClipRect(QRect(left, 0, m_view->viewport()->width(), height()));
    for (int column = 0; column < m_header->count(); ++column) {
        const QRect r = cellRect(column);
        if (r.isNull())
            continue;
        if (m_model->kindOf(column) != GridColumn::Kind::Amount && !m_model->columns()[column].amount)
            continue;
        const QString t = text(column);
        const QRect cell = r.adjusted(1, 0, -1, 0);
        qDrawShadePanel(&p, cell, palette(), true, 1);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, t);
    }
}
