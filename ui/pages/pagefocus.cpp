#include "pagefocus.h"

#include <QApplication>
#include <QEvent>
#include <QTabWidget>

namespace {

// Watches the pages. When the page that holds the focus is hidden because
// another page became current, the focus is let go silently before Qt
// passes it on; the tab widget's stack then gives it to the new page's
// control (the one that had it last there, or its first in the chain).
class PageFocus : public QObject {
public:
    explicit PageFocus(QTabWidget *pages) : QObject(pages), m_pages(pages) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            auto *page = static_cast<QWidget *>(watched);
            QWidget *focus = QApplication::focusWidget();
            // The tab bar has moved on already; the stack not yet.
            QWidget *next = m_pages->widget(m_pages->currentIndex());
            if (focus && page->isAncestorOf(focus) && next && next != page && m_pages->isVisible())
                focus->clearFocus();
        }
        return false;
    }

private:
    QTabWidget *m_pages;
};

} // namespace

void handFocusAcrossPages(QTabWidget *pages)
{
    auto *watcher = new PageFocus(pages);
    for (int i = 0; i < pages->count(); ++i)
        pages->widget(i)->installEventFilter(watcher);
}
