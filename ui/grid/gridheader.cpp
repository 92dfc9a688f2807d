/*
 * Paints the header sections with a filter button at their right end and turns mouse input into
 * sort, filter, resize or drag. A press outside the resize edges and the filter button is
 * remembered in m_pressed and m_pressPos; a long enough move turns it into a drag, and a release
 * on the same section asks for a sort. Drags carry the column as text, which the drop side parses
 * before it shows m_dropMarker or acts. A header drop moves the section here, while sorting,
 * filtering and ungrouping are left to receivers of the signals.
 */
#include "gridheader.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {
// Painting and hit testing share this width and the limit of three times it (48 pixels), so a
// button is clickable exactly where it is drawn.
constexpr int ButtonWidth = 16;
}

QString GridHeader::mimeType() { return QStringLiteral("application/x-ledgora-grid-column"); }

QMimeData *GridHeader::columnMime(const QString &kind, quintptr grid, int column)
{
    auto *mime = new QMimeData;
    mime->setData(mimeType(), QStringLiteral("%1:%2:%3").arg(kind).arg(grid).arg(column).toUtf8());
    return mime;
}

bool GridHeader::readColumnMime(const QMimeData *mime, quintptr grid, QString *kind, int *column)
{
    // The outputs are written only on success, so callers must not read them after false. For grid
    // 77, "header:77:2" gives kind "header" and column 2, while "header:78:2" is refused. The
    // column is checked to be a number, not to lie in range; dropEvent() does that.
    if (!mime || !mime->hasFormat(mimeType()))
        return false;
    const QStringList parts = QString::fromUtf8(mime->data(mimeType())).split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[1].toULongLong() != grid)
        return false;
    bool ok = false;
    const int c = parts[2].toInt(&ok);
    if (!ok || (parts[0] != QLatin1String("header") && parts[0] != QLatin1String("group")))
        return false;
    *kind = parts[0];
    *column = c;
    return true;
}

GridHeader::GridHeader(quintptr grid, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(false); // moved by our own drag, which can also leave the header
    setHighlightSections(false);
    setSortIndicatorShown(true);
    // Section -1 means that no column shows a sort arrow at the start.
    setSortIndicator(-1, Qt::AscendingOrder);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAcceptDrops(true);
    // The viewport covers the sections, so drags arrive there first and it must accept them too.
    viewport()->setAcceptDrops(true);
}

QRect GridHeader::filterButtonRect(int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= count() || logicalIndex >= m_arrangedSections
        || isSectionHidden(logicalIndex))
        return QRect();
    const int size = sectionSize(logicalIndex);
    if (size < 3 * ButtonWidth)
        return QRect();
    // The position follows scrolling and section moves. A section 80 wide at x = 100 has its
    // button from 164 to 179.
    const int x = sectionViewportPosition(logicalIndex);
    return QRect(x + size - ButtonWidth, 0, ButtonWidth, height());
}

void GridHeader::setFilteredSections(const QSet<int> &sections)
{
    // An unchanged set neither repaints nor signals, so callers may set it as often as they like.
    if (sections == m_filtered)
        return;
    m_filtered = sections;
    viewport()->update();
    emit filteredSectionsChanged();
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    opt.state |= QStyle::State_Horizontal;
    // Qt's own header shows ascending as "SortDown"; so do we.
    opt.sortIndicator = QStyleOptionHeader::None;
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        opt.sortIndicator =
            sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    // m_pressed is reset when a release or a drag ends the press, and the next paint raises the
    // section again.
    if (logicalIndex == m_pressed)
        opt.state |= QStyle::State_Sunken;
    const bool button = rect.width() >= 3 * ButtonWidth;
    painter->save();
    if (!button) {
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        return;
    }
    // The label part ends before the button, so neither the text nor the sort arrow can run under
    // it.
    QStyleOptionHeader label = opt;
    label.rect = rect.adjusted(0, 0, -ButtonWidth, 0);
    // The style clips to what it draws; each part gets a painter state of its own.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &label, painter, this);
    painter->restore();
    painter->setClipRect(rect);

    // The button's ground is an empty section without text, icon, sort arrow or pressed look, so a
    // press on the label does not sink it. QRect::right() is the last pixel inside, hence the + 1:
    // in a section 80 wide from 0, the part starts at 79 - 16 + 1 = 64.
    QStyleOptionHeader arrow = opt;
    arrow.rect = QRect(rect.right() - ButtonWidth + 1, rect.top(), ButtonWidth, rect.height());
    arrow.text.clear();
    arrow.icon = QIcon();
    arrow.sortIndicator = QStyleOptionHeader::None;
    arrow.state &= ~QStyle::State_Sunken;
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &arrow, painter, this);
    painter->restore();
    painter->setClipRect(rect);

    const bool filtered = m_filtered.contains(logicalIndex);
    // A small drop-down button, framed so that it does not read as the sort arrow.
    const QRect box = arrow.rect.adjusted(2, 3, -3, -4);
    painter->setPen(palette().color(filtered ? QPalette::Highlight : QPalette::Mid));
    painter->setBrush(filtered ? palette().color(QPalette::Highlight).lighter(190) : palette().color(QPalette::Base));
    painter->drawRect(box);
    // An outline drawn with drawRect() reaches one pixel past the rectangle, so its middle lies
    // half a pixel further. A box from 66, 11 wide, has its centre at 71.5 and its outline's at
    // 72.
    const QPointF c = QRectF(box).center() + QPointF(0.5, 0.5);
    const qreal w = 3;
    QPolygonF triangle;
    triangle << QPointF(c.x() - w, c.y() - w / 2) << QPointF(c.x() + w, c.y() - w / 2)
             << QPointF(c.x(), c.y() + w / 2 + 1);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(filtered ? palette().color(QPalette::Highlight) : palette().color(QPalette::ButtonText));
    painter->drawPolygon(triangle);
    painter->restore();
}

void GridHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    if (m_dropMarker < 0)
        return;
    // The place a dropped column would go: a bar between two sections.
    int x = 0;
    // Holds the last shown section passed so far, -1 while there is none, or -2 once x is found.
    // If no shown section follows the marker, the bar goes to the right edge of the last one.
    int last = -1;
    for (int v = 0; v < count(); ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        if (v >= m_dropMarker) {
            x = sectionViewportPosition(logical);
            last = -2;
            break;
        }
        last = logical;
    }
    if (last >= 0)
        x = sectionViewportPosition(last) + sectionSize(last);
    QPainter p(viewport());
    p.fillRect(QRect(x - 1, 0, 3, height()), palette().color(QPalette::Highlight));
}

bool GridHeader::onHandle(int x) const
{
    // The edge between two sections can be gripped from both sides. With a grip of 4, a section
    // from 100 to 180 counts as handle above 176 and below 104; the first section has no left
    // neighbour to resize, so its left edge does not count.
    const int logical = logicalIndexAt(x);
    if (logical < 0)
        return false;
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int start = sectionViewportPosition(logical);
    const int end = start + sectionSize(logical);
    if (x > end - grip)
        return true;
    return x < start + grip && visualIndex(logical) > 0;
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Edges are tested before the filter button and go to QHeaderView, which does the resizing. A
    // press taken here is not passed on, so the move and release handlers must keep it from the
    // base class as well.
    if (event->button() == Qt::LeftButton && !onHandle(pos.x())) {
        const int logical = logicalIndexAt(pos.x());
        if (logical >= 0) {
            if (filterButtonRect(logical).contains(pos)) {
                emit filterButtonClicked(logical);
                event->accept();
                return;
            }
            m_pressed = logical;
            m_pressPos = pos;
            updateSection(logical);
            event->accept();
            return;
        }
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed >= 0) {
        if ((event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            startDrag(m_pressed);
        event->accept();
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed >= 0) {
        const int logical = m_pressed;
        // Cleared before the signal, so a receiver that repaints or rearranges the grid finds no
        // press pending. Releasing over another section or outside the header cancels the sort.
        m_pressed = -1;
        updateSection(logical);
        if (logicalIndexAt(event->position().toPoint().x()) == logical && rect().contains(event->position().toPoint()))
            emit sortRequested(logical, event->modifiers());
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void GridHeader::startDrag(int logicalIndex)
{
    // The press ends before the drag starts: the grabbed picture shows the section raised, and a
    // later release cannot sort.
    m_pressed = -1;
    updateSection(logicalIndex);
    // The drag takes ownership of the MIME data, and Qt deletes the drag object itself after
    // exec().
    auto *drag = new QDrag(this);
    drag->setMimeData(columnMime(QStringLiteral("header"), m_grid, logicalIndex));
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    drag->setPixmap(viewport()->grab(section));
    drag->setHotSpot(m_pressPos - section.topLeft());
    drag->exec(Qt::MoveAction);
}

int GridHeader::dropPosition(int x) const
{
    // The middle of each shown section divides "before it" from "after it". With two sections of
    // 100 pixels, x = 40 gives 0, x = 60 gives 1 and x = 170 gives 2, which is count() and means
    // the end.
    for (int v = 0; v < count(); ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        if (x < sectionViewportPosition(logical) + sectionSize(logical) / 2)
            return v;
    }
    return count();
}

void GridHeader::dragEnterEvent(QDragEnterEvent *event)
{
    QString kind;
    int column;
    if (!readColumnMime(event->mimeData(), m_grid, &kind, &column)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_dropMarker = dropPosition(event->position().toPoint().x());
    viewport()->update();
}

void GridHeader::dragMoveEvent(QDragMoveEvent *event)
{
    QString kind;
    int column;
    if (!readColumnMime(event->mimeData(), m_grid, &kind, &column)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const int marker = dropPosition(event->position().toPoint().x());
    // Move events come in a stream, so the header repaints only when the marker changes place.
    if (marker != m_dropMarker) {
        m_dropMarker = marker;
        viewport()->update();
    }
}

void GridHeader::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropMarker = -1;
    viewport()->update();
    event->accept();
}

void GridHeader::dropEvent(QDropEvent *event)
{
    // The marker goes first, so that it vanishes even when the drop is refused.
    m_dropMarker = -1;
    viewport()->update();
    QString kind;
    int column;
    if (!readColumnMime(event->mimeData(), m_grid, &kind, &column) || column < 0 || column >= count()) {
        event->ignore();
        return;
    }
    const int to = dropPosition(event->position().toPoint().x());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (kind == QLatin1String("group")) {
        emit ungroupRequested(column, to);
        return;
    }
    const int from = visualIndex(column);
    // The drop position counts the column where it still stands, but moveSection() wants its final
    // index. Dragging from 1 to before 3 gives 2; from 3 to before 1 gives 1; from 1 to before 1
    // or 2 leaves it in place.
    const int target = to > from ? to - 1 : to;
    if (target != from)
        moveSection(from, target);
}
