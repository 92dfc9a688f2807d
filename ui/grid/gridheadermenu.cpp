/*
 * Builds the column commands of a grid's menu. The check marks and enabled states are read from
 * the model and header once, while the entries are added, so the menu should be filled anew each
 * time it opens. Each action calls the grid or its model when triggered.
 */
#include "gridheadermenu.h"

#include "dbgrid.h"
#include "gridheader.h"
#include "gridmodel.h"

#include <QMenu>

void GridHeaderMenu::addColumnActions(QMenu *menu, DbGrid *grid, int column)
{
    GridModel *model = grid->model();
    if (column < 0 || column >= grid->columns().size())
        return;
    menu->addSection(grid->columns()[column].header);

    auto sortAction = [&](const QString &text, const char *name, Qt::SortOrder order) {
        // Captures by value, as the action fires after this function has returned. The grid as
        // context object ends the connection when the grid is destroyed.
        QAction *a = menu->addAction(text, grid, [model, column, order] { model->sortBy(column, order); });
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        // Column and order must both match, so at most one of the two entries is checked.
        a->setChecked(model->sortColumn() == column && model->sortOrder() == order);
    };
    sortAction(QStringLiteral("升序"), "columnSortAscending", Qt::AscendingOrder);
    sortAction(QStringLiteral("降序"), "columnSortDescending", Qt::DescendingOrder);

    QAction *filter = menu->addAction(QStringLiteral("筛选…"), grid, [grid, column] { grid->showFilterPopup(column); });
    filter->setObjectName(QStringLiteral("columnFilter"));
    filter->setCheckable(true);
    filter->setChecked(model->filter(column).has_value());

    const QList<int> grouping = model->grouping();
    int shown = 0;
    for (int c = 0; c < grid->columns().size(); ++c)
        shown += grid->header()->isSectionHidden(c) ? 0 : 1;
    QAction *group = menu->addAction(QStringLiteral("按此列分组"), grid, [grid, column] { grid->groupBy(column); });
    group->setObjectName(QStringLiteral("columnGroup"));
    // One column always stays to show the rows in.
    group->setEnabled(!grouping.contains(column) && shown > 1);
    QAction *ungroup = menu->addAction(QStringLiteral("取消分组"), grid, [grid] { grid->clearGrouping(); });
    ungroup->setObjectName(QStringLiteral("columnUngroup"));
    // Depends on any grouping at all, not on this column, because the command clears the whole of
    // it.
    ungroup->setEnabled(!grouping.isEmpty());
}
