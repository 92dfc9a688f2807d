#pragma once

class QMainWindow;
class QMenu;

// The menu 文件(&F) of a main window, objectName "FileMenu", first in its
// menu bar. Made on the first call; every caller that adds items to it
// (backups, imports) gets the same menu.
QMenu *fileMenu(QMainWindow *window);
