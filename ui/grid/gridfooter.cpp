/*
 * Paints the sums of a grid's amount columns in cells lined up with the header's sections. The
 * model's signals queue fitSums(), which widens sections too narrow for their sums and renews the
 * text for screen readers, while resizing, moving and scrolling only repaint. Measuring, painting,
 * tooltips and the spoken text all start from shownText(), so they agree on what a cell says.
 * Positions come from cellRect(), which joins the header's section offsets to the place where the
 * view's cells begin.
 */
#include "gridfooter.h"

#include "gridmodel.h"
#include "ui/common/shorttext.h"
#include "ui/common/unreadablecell.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <qdrawutil.h>

GridFooter::GridFooter(GridModel *model, QHeaderView *header, QAbstractScrollArea *view, QWidget *parent)
    : QWidget(parent), m_model(model), m_header(header), m_view(view)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto repaint = [this] { update(); };
    // New sums, once the model has settled in this pass of the event loop.
    auto refit = [this] { QMetaObject::invokeMethod(this, &GridFooter::fitSums, Qt::QueuedConnection); };
    connect(m_model, &GridModel::totalsChanged, this, refit);
    connect(m_model, &QAbstractItemModel::modelReset, this, refit);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, refit);
    connect(m_header, &QHeaderView::sectionResized, this, repaint);
    connect(m_header, &QHeaderView::sectionMoved, this, repaint);
    connect(m_header, &QHeaderView::geometriesChanged, this, repaint);
    // Lets setView() see no former view, as nothing is connected to this one yet.
    m_view = nullptr;
    setView(view);
}

void GridFooter::setView(QAbstractScrollArea *view)
{
    // The lambda connected below cannot be named for disconnecting, so everything from the old
    // scroll bar to this footer is dropped.
    if (m_view)
        disconnect(m_view->horizontalScrollBar(), nullptr, this, nullptr);
    m_view = view;
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    update();
}

QString GridFooter::text(int column) const { return m_model->footerText(column); }

bool GridFooter::isAmountColumn(int column) const
{
    // A column kept beside the dataset (GridModel::outsideColumn()) is never summed.
    if (column < 0 || column >= m_model->columns().size())
        return false;
    // The amount flag is enough by itself, even where the column is shown as another kind.
    return m_model->kindOf(column) == GridColumn::Kind::Amount || m_model->columns()[column].amount;
}

int GridFooter::unreadableCount(int column) const { return m_model->unreadableShown(column); }

QString GridFooter::shownText(int column) const
{
    const QString sum = text(column);
    const int unreadable = isAmountColumn(column) ? unreadableCount(column) : 0;
    if (unreadable == 0)
        return sum;
    // With 3 unreadable amounts and no sum this gives "0（不含 3 条无法识别的金额）"; without unreadable ones
    // an empty sum stays empty.
    return (sum.isEmpty() ? QStringLiteral("0") : sum) + QStringLiteral("（不含 %1 条无法识别的金额）").arg(unreadable);
}

// The 12 pixels cover the 10 that painting takes off the section's width, with 2 to spare: a text
// 80 wide asks for 92 and is then given 82.
int GridFooter::neededWidth(int column) const { return fontMetrics().horizontalAdvance(shownText(column)) + 12; }

QString GridFooter::paintedText(int column) const
{
    const QRect r = cellRect(column);
    return fontMetrics().elidedText(shownText(column), Qt::ElideRight, std::max(0, r.width() - 10));
}

void GridFooter::fitSums()
{
    QStringList whole;
    QStringList spoken;
    for (int column = 0; column < m_header->count(); ++column) {
        if (!isAmountColumn(column))
            continue;
        const QString t = shownText(column);
        if (!t.isEmpty())
            whole << QStringLiteral("%1合计 %2").arg(m_model->columns()[column].header, t);
        // No rows shown: an empty cell on screen, a sum of 0 aloud.
        spoken << QStringLiteral("%1 %2").arg(m_model->columns()[column].header, t.isEmpty() ? QStringLiteral("0") : t);
        // Sections are only widened, never narrowed. The resize signal leads to a repaint and not
        // back here, so a column the user narrows later stays so, its sum elided, until the model
        // next changes.
        if (!m_header->isSectionHidden(column) && m_header->sectionSize(column) < neededWidth(column))
            m_header->resizeSection(column, neededWidth(column));
    }
    // A screen reader reads the footer as text: "合计 本次进帐 1350.5".
    setAccessibleName(QStringLiteral("合计 ") + spoken.join(QStringLiteral("，")));
    setAccessibleDescription(whole.join(QStringLiteral("；")));
    update();
}

bool GridFooter::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int column = 0; column < m_header->count(); ++column) {
            if (!isAmountColumn(column) || !cellRect(column).contains(help->pos()))
                continue;
            QString tip = shownText(column);
            // The texts differ only when unreadable amounts were counted, so the hint on finding
            // them appears just then.
            if (tip != text(column))
                tip += QStringLiteral("\n在金额列表头的筛选中选“(无法识别的金额)”可以找到它们。");
            if (!tip.isEmpty()) {
                // Passing the cell's rectangle makes the tip close when the pointer leaves that
                // cell.
                QToolTip::showText(help->globalPos(), ShortText::plainToolTip(tip), this, cellRect(column));
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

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
    // The section position already includes scrolling and may be negative: an origin of 30 and a
    // position of -50 put the cell at -20.
    return QRect(originX() + m_header->sectionViewportPosition(column), 2, m_header->sectionSize(column), height() - 4);
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    const int left = originX();
    // Keeps cells scrolled partly out of view from being painted beyond the edges of the view's
    // own cells.
    p.setClipRect(QRect(left, 0, m_view->viewport()->width(), height()));
    for (int column = 0; column < m_header->count(); ++column) {
        const QRect r = cellRect(column);
        if (r.isNull())
            continue;
        if (!isAmountColumn(column))
            continue;
        const QString t = paintedText(column);
        const QRect cell = r.adjusted(1, 0, -1, 0);
        qDrawShadePanel(&p, cell, palette(), true, 1);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, t);
    }
}
