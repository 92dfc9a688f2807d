#pragma once

class QTabWidget;

// Moving to another page (Ctrl+Tab, a menu item, a click on a tab) while a
// control of the old page has the focus hands the focus straight to the new
// page's control. Qt on its own first moves it on to the next control in
// the chain outside the page being hidden (the tab bar) and only then into
// the new page: a screen reader would announce the tab bar in between.
// Applies to the pages `pages` holds now.
void handFocusAcrossPages(QTabWidget *pages);
