/*
 * Places a popup by global coordinates, using the anchor's screen without its taskbars and docks.
 */
#include "popupplacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

void showBelow(QWidget *popup, QWidget *anchor)
{
    // The size must be settled first, as both placement tests use it.
    popup->adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + popup->height() > room.bottom())
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - popup->height());
        // With room from 0 to 1919 and a popup 300 wide, x ends at most at 1619. The inner max
        // keeps the upper bound from falling below the lower, which std::clamp requires; a popup
        // wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
}
