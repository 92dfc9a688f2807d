/*
 * Keeps a list of invisible buttons, indexed by logical column, in step with the arrows a grid
 * header paints. Header events, section signals and horizontal scrolling lead to refreshLater(),
 * which folds a burst of them into one refresh() on a later pass of the event loop. Construction
 * and a change of the filtered sections run refresh() at once. It first matches the list's length
 * to the section count, then places, shows and names the buttons.
 */
#include "gridfilterbuttons.h"

#include "gridheader.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

namespace {

// A button that only stands for the arrow the header paints.
class ArrowStandIn : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

GridFilterButtons::GridFilterButtons(GridHeader *header, QWidget *layer)
    : QObject(header), m_header(header), m_layer(layer)
{
    auto later = [this] { refreshLater(); };
    header->installEventFilter(this);
    // Scrolling is followed only if the header already sits in its view here; the parent is not
    // looked at again.
    if (auto *view = qobject_cast<QAbstractScrollArea *>(header->parentWidget()))
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(header, &QHeaderView::sectionResized, this, later);
    connect(header, &QHeaderView::sectionMoved, this, later);
    connect(header, &QHeaderView::sectionCountChanged, this, later);
    connect(header, &QHeaderView::geometriesChanged, this, later);
    connect(header, &GridHeader::filteredSectionsChanged, this, &GridFilterButtons::refresh);
    refresh();
}

void GridFilterButtons::refreshLater()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a change refresh() itself sets off can queue another
        // pass instead of being dropped.
        m_pending = false;
        refresh();
    });
}

bool GridFilterButtons::eventFilter(QObject *watched, QEvent *event)
{
    // The header moves within the grid when the group-by box grows.
    if (watched == m_header
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        refreshLater();
    return QObject::eventFilter(watched, event);
}

QAbstractButton *GridFilterButtons::button(int column) const { return m_buttons.value(column); }

void GridFilterButtons::refresh()
{
    const int count = m_header->count();
    // Buttons come and go only at the end of the list, so the column each one captured stays its
    // index: with 3 buttons and 5 sections, columns 3 and 4 are added.
    while (m_buttons.size() < count) {
        const int column = int(m_buttons.size());
        auto *b = new ArrowStandIn(m_layer);
        b->setObjectName(QStringLiteral("filterButton%1").arg(column));
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QAbstractButton::clicked, m_header, [this, column] { emit m_header->filterButtonClicked(column); });
        m_buttons.append(b);
    }
    while (m_buttons.size() > count)
        delete m_buttons.takeLast();
    const QAbstractItemModel *model = m_header->model();
    for (int column = 0; column < count; ++column) {
        QAbstractButton *b = m_buttons[column];
        // An arrow scrolled out of the header's view has no button either;
        // its column's commands stay in the header's context menu.
        const QRect arrow = m_header->filterButtonRect(column);
        const bool shown = !arrow.isNull() && m_header->viewport()->rect().contains(arrow);
        b->setVisible(shown);
        if (!shown)
            continue;
        // mapTo() needs the layer to be an ancestor of the header's viewport.
        b->setGeometry(QRect(m_header->viewport()->mapTo(m_layer, arrow.topLeft()), arrow.size()));
        b->raise();
        const QString caption = model ? model->headerData(column, Qt::Horizontal).toString() : QString();
        const QString name = QStringLiteral("筛选 ") + caption
                             + (m_header->filteredSections().contains(column) ? QStringLiteral("，已筛选") : QString());
        // Setting a name notifies screen readers, so an unchanged one is not set again at each
        // scroll step.
        if (b->accessibleName() != name)
            b->setAccessibleName(name);
    }
}
