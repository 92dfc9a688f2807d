#pragma once

class DbGrid;
class QMenu;

// The column commands of a data grid as menu entries, for the header's
// context menu and the keyboard's (the Menu key or Shift+F10 in the rows,
// which acts on the current cell's column): "升序" and "降序" sort by the
// column (checked while the rows are sorted so), "筛选…" opens its value
// list, "按此列分组" groups by it and "取消分组" ends all grouping.
namespace GridHeaderMenu {

// Adds the entries for `column` (a logical index) under a section titled
// with its caption. Nothing for a column the grid lacks.
void addColumnActions(QMenu *menu, DbGrid *grid, int column);

} // namespace GridHeaderMenu
