#pragma once

class QScrollArea;
class QTabWidget;

// Puts the page control into a scroll area that scrolls only when the window
// is smaller than the pages need, so that every control stays reachable in a
// small window (640 × 480 and less); focus moved by the keyboard scrolls the
// focused control into view. What the pages need is measured once, from the
// controls placed at fixed positions in their group boxes and from the
// minimum size of the pages' own layouts.
QScrollArea *scrollingPages(QTabWidget *pages);
