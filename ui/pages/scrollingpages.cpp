#include "scrollingpages.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Room kept right of and below the last control of a page.
constexpr int Margin = 8;

QSize neededSize(QWidget *page)
{
    QSize need = page->minimumSizeHint().expandedTo(QSize(0, 0));
    for (QGroupBox *box : page->findChildren<QGroupBox *>()) {
        if (box->layout())
            continue;
        for (QWidget *control : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (control->isWindow())
                continue;
            const QPoint corner = box->mapTo(page, control->geometry().bottomRight());
            need = need.expandedTo(QSize(corner.x() + 1 + Margin, corner.y() + 1 + Margin));
        }
    }
    return need;
}

} // namespace

QScrollArea *scrollingPages(QTabWidget *pages)
{
    QSize need;
    for (int i = 0; i < pages->count(); ++i)
        need = need.expandedTo(neededSize(pages->widget(i)));
    const int frame = 2 * pages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, pages);
    pages->setMinimumSize(need.width() + frame, need.height() + pages->tabBar()->sizeHint().height() + frame);

    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("PageScroller"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // A click on a control that takes no focus (a navigator button) must not
    // hand the focus to the area, away from the editor being typed into.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidget(pages);
    return area;
}
