/*
 * Paints the grouping columns as stepped chips and turns clicks, drags and menu choices into
 * signals, without changing the model itself. m_columns is a copy of the model's grouping taken by
 * refresh(), which has to run again after the grouping changes. Painting, hit-testing and drop
 * places all derive from chipRect(), so they agree on where a chip is. A left press stores its
 * chip in m_pressed, which then becomes either a drag in the move event or an order toggle on
 * release. While a column is dragged over the box, m_dropMarker holds the level it would take.
 */
#include "groupbybox.h"

#include "gridheader.h"
#include "gridmodel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {
constexpr int Margin = 6;
constexpr int Gap = 10;
constexpr int SortSpace = 14;
} // namespace

GroupByBox::GroupByBox(GridModel *model, quintptr grid, QWidget *parent) : QWidget(parent), m_model(model), m_grid(grid)
{
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    refresh();
}

QString GroupByBox::hintText() { return QStringLiteral("拖动列标题到此处按该列分组"); }

int GroupByBox::chipHeight() const { return fontMetrics().height() + 8; }

// A level outside the grouping gives a null rectangle, which contains no point. Each chip starts
// after the widths of those before it and half a chip lower than the last: with a chip height of
// 24 and a first header 40 pixels wide, chip 0 is at (8, 6) and 70 wide, chip 1 at (88, 18). The
// width sum in the loop must match the one used for w, or chips would overlap.
QRect GroupByBox::chipRect(int level) const
{
    if (level < 0 || level >= m_columns.size())
        return QRect();
    const int h = chipHeight();
    int x = Margin + 2;
    for (int i = 0; i < level; ++i)
        x += fontMetrics().horizontalAdvance(m_model->columns()[m_columns[i]].header) + 16 + SortSpace + Gap;
    const int w = fontMetrics().horizontalAdvance(m_model->columns()[m_columns[level]].header) + 16 + SortSpace;
    return QRect(x, Margin + level * (h / 2), w, h);
}

QSize GroupByBox::sizeHint() const
{
    const int h = chipHeight();
    // An empty box keeps the height of one level, which leaves room for the hint and a place to
    // drop on. With chips 24 high, two levels need 12 + 24 + 12 = 48.
    const int levels = std::max<int>(1, int(m_columns.size()));
    return QSize(200, 2 * Margin + h + (levels - 1) * (h / 2));
}

QSize GroupByBox::minimumSizeHint() const { return QSize(50, sizeHint().height()); }

void GroupByBox::refresh()
{
    m_columns = m_model->grouping();
    // Read aloud: the hint while empty, else the grouping columns in order.
    QStringList headers;
    for (int column : m_columns)
        headers << m_model->columns()[column].header;
    setAccessibleName(headers.isEmpty() ? hintText() : QStringLiteral("分组: ") + headers.join(QStringLiteral(" > ")));
    // The height depends on the number of levels, so the layout has to ask for sizeHint() again.
    updateGeometry();
    update();
}

int GroupByBox::chipAt(const QPoint &pos) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (chipRect(i).contains(pos))
            return i;
    return -1;
}

// A chip's centre divides "before it" from "after it", so the result runs from 0 to the number of
// chips, the latter meaning innermost. With one chip from x 8 to 77, x 41 gives 0 and x 42 gives
// 1.
int GroupByBox::dropLevel(int x) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (x < chipRect(i).center().x())
            return i;
    return int(m_columns.size());
}

void GroupByBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
    if (m_columns.isEmpty()) {
        p.setPen(palette().color(QPalette::Light));
        p.drawText(rect().adjusted(Margin + 4, 0, -Margin, 0), Qt::AlignLeft | Qt::AlignVCenter, hintText());
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRect r = chipRect(i);
        if (i + 1 < m_columns.size()) {
            // A step line from this chip down to the next.
            const QRect next = chipRect(i + 1);
            p.setPen(palette().color(QPalette::Shadow));
            const int x = r.left() + 6;
            p.drawLine(x, r.bottom() + 1, x, next.center().y());
            p.drawLine(x, next.center().y(), next.left() - 1, next.center().y());
        }
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = r;
        opt.text = m_model->columns()[m_columns[i]].header;
        opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.orientation = Qt::Horizontal;
        opt.state |= QStyle::State_Raised | QStyle::State_Enabled | QStyle::State_Horizontal;
        if (i == m_pressed)
            opt.state |= QStyle::State_Sunken;
        // The arrow of the groups' order, as the header shows a sort.
        opt.sortIndicator = m_model->groupOrder(m_columns[i]) == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                    : QStyleOptionHeader::SortUp;
        p.save(); // the style leaves its clip behind
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        p.restore();
    }
    // The marker stands in the middle of the gap before its chip, after the last chip for a drop
    // at the end, or at the margin when there are no chips.
    if (m_dropMarker >= 0) {
        int x = Margin;
        if (m_dropMarker < m_columns.size())
            x = chipRect(m_dropMarker).left() - Gap / 2;
        else if (!m_columns.isEmpty())
            x = chipRect(int(m_columns.size()) - 1).right() + Gap / 2;
        p.fillRect(QRect(x - 1, Margin, 3, height() - 2 * Margin), palette().color(QPalette::Highlight));
    }
}

void GroupByBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = chipAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
        update();
    }
    event->accept();
}

void GroupByBox::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int level = m_pressed;
    const int column = m_columns[level];
    // Cleared before the drag starts, so that a later release does not also toggle the order, and
    // grab() below paints the chip raised instead of sunken.
    m_pressed = -1;
    update();
    auto *drag = new QDrag(this);
    drag->setMimeData(GridHeader::columnMime(QStringLiteral("group"), m_grid, column));
    drag->setPixmap(grab(chipRect(level)));
    drag->setHotSpot(m_pressPos - chipRect(level).topLeft());
    // Dropped where nothing takes it: out of the box, so ungrouped.
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction)
        emit ungroupRequested(column);
}

void GroupByBox::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release on the chip that was pressed counts as a click; sliding off it cancels.
    if (m_pressed >= 0 && chipAt(event->position().toPoint()) == m_pressed)
        emit groupOrderToggled(m_columns[m_pressed]);
    m_pressed = -1;
    update();
    event->accept();
}

void GroupByBox::contextMenuEvent(QContextMenuEvent *event)
{
    const int level = chipAt(event->pos());
    if (m_columns.isEmpty())
        return;
    QMenu menu(this);
    // Between chips the level is -1 and the menu offers only to ungroup everything.
    if (level >= 0) {
        const int column = m_columns[level];
        menu.addAction(QStringLiteral("取消按“%1”分组").arg(m_model->columns()[column].header), this,
                       [this, column] { emit ungroupRequested(column); });
    }
    menu.addAction(QStringLiteral("取消全部分组"), this, [this] { emit ungroupAllRequested(); });
    menu.exec(event->globalPos());
}

// Takes a drag or drop of one of this grid's columns as a move, and refuses anything else.
bool GroupByBox::acceptColumn(QDropEvent *event, int *column) const
{
    QString kind;
    // `kind` is read but not looked at, so headers and chips are taken alike.
    if (!GridHeader::readColumnMime(event->mimeData(), m_grid, &kind, column)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

void GroupByBox::dragEnterEvent(QDragEnterEvent *event)
{
    int column;
    if (!acceptColumn(event, &column))
        return;
    m_dropMarker = dropLevel(event->position().toPoint().x());
    update();
}

void GroupByBox::dragMoveEvent(QDragMoveEvent *event)
{
    int column;
    if (!acceptColumn(event, &column))
        return;
    const int marker = dropLevel(event->position().toPoint().x());
    // Moves arrive in quick succession; repaint only when the level changes.
    if (marker != m_dropMarker) {
        m_dropMarker = marker;
        update();
    }
}

void GroupByBox::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropMarker = -1;
    update();
    event->accept();
}

void GroupByBox::dropEvent(QDropEvent *event)
{
    // Cleared ahead of the check, so a refused drop leaves no marker either.
    m_dropMarker = -1;
    update();
    int column;
    if (!acceptColumn(event, &column))
        return;
    int level = dropLevel(event->position().toPoint().x());
    const int now = m_columns.indexOf(column);
    // With A, B, C grouped, dropping A between B and C gives level 2; once A is taken out that
    // place is level 1, giving B, A, C.
    if (now >= 0 && level > now)
        --level; // it leaves its own place first
    emit groupRequested(column, level);
}
