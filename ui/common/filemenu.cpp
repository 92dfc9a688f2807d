/*
 * Finds the menu by object name among the menu bar's direct children, or makes it there.
 */
#include "filemenu.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

QMenu *fileMenu(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    if (auto *menu = bar->findChild<QMenu *>(QStringLiteral("FileMenu"), Qt::FindDirectChildrenOnly))
        return menu;
    auto *menu = new QMenu(QStringLiteral("文件(&F)"), bar);
    menu->setObjectName(QStringLiteral("FileMenu"));
    const QList<QAction *> existing = bar->actions();
    // A null action makes insertMenu() append, which suits an empty bar.
    bar->insertMenu(existing.isEmpty() ? nullptr : existing.first(), menu);
    return menu;
}
