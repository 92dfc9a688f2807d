/*
 * Presents the grid's tree view to a screen reader as a flat table: the shown columns' headers
 * come first, then the cells of each shown row, a group row counting as one cell. TreeAccessible
 * answers the questions, taking positions from a Layout that is rebuilt on the first question
 * after a change. Its methods call refresh() before they use that layout, because a replaced model
 * or header is noticed there. Header and cell interfaces are made on demand, registered with
 * QAccessible and remembered by id until the model's rows change. factory() creates the whole for
 * a GridView, and childIndex() lets the view number its events the same way.
 */
#include "gridviewaccessible.h"

#include "gridmodel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <vector>

namespace GridViewAccessible {

namespace {

// Goes by the role alone, so rows of a model that does not know the role count as leaf rows.
bool isGroup(const QModelIndex &index) { return index.isValid() && index.data(GridModel::IsGroupRole).toBool(); }

// The rows the view shows now, top to bottom, and the columns it shows, in
// their visual order: read from the view when first asked after a change.
class Layout {
public:
    explicit Layout(const QTreeView *view) : m_view(view) {}

    // Just marks the layout as stale; the walk over the rows waits for the next question, so a
    // burst of changes costs one rebuild.
    void invalidate() { m_valid = false; }

    const std::vector<int> &columns() const { return ensure().m_columns; }
    int rowCount() const { return int(ensure().m_rows.size()); }
    // Does no range check: r must be a position from rowOf() or one tested against rowCount().
    QModelIndex row(int r) const { return ensure().m_rows[std::size_t(r)]; }
    // The position among the shown rows of the row of `index`, or -1.
    int rowOf(const QModelIndex &index) const
    {
        if (!index.isValid())
            return -1;
        // The map is keyed by the indexes of column 0, so an index of another column must be
        // brought there first. A row inside a folded group is not in the map and gives -1.
        const QModelIndex first = index.siblingAtColumn(0);
        const auto &self = ensure();
        const auto it = self.m_rowOf.constFind(first);
        return it == self.m_rowOf.constEnd() ? -1 : it.value();
    }
    // The position among the shown columns of model column `column`, or -1.
    int columnOf(int column) const
    {
        // Turns a model column into its place on screen; a hidden column is not in the list and
        // gives -1.
        const auto &c = columns();
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i] == column)
                return int(i);
        return -1;
    }
    // Children: the headers, then each row's cells.
    int childCount() const { return int(columns().size()) + ensure().m_childrenOfRows; }
    // With 3 columns shown and the rows group, leaf, leaf, the rows start at 0, 1 and 4 past the
    // headers. Row 1 thus begins at child 3 + 1 = 4, and there are 3 + 7 = 10 children.
    int firstChildOfRow(int r) const { return int(columns().size()) + ensure().m_firstChild[std::size_t(r)]; }
    int cellsOfRow(int r) const { return isGroup(row(r)) ? 1 : int(columns().size()); }
    // The row whose cells include child `child` (past the headers).
    int rowOfChild(int child) const
    {
        // The starts ascend, so the row is the last one that starts at or before the child. With 3
        // columns and starts 0, 1 and 4, child 6 is 3 past the headers: the first greater start is
        // that of row 2, so the child belongs to row 1.
        const auto &first = ensure().m_firstChild;
        const int past = child - int(columns().size());
        const auto it = std::upper_bound(first.begin(), first.end(), past);
        return int(it - first.begin()) - 1;
    }

private:
    // Rebuilds the layout if it is stale. It is const because the questions are; the const_cast
    // confines the writing to this cache.
    const Layout &ensure() const
    {
        if (m_valid)
            return *this;
        auto *self = const_cast<Layout *>(this);
        // Set before the walk, so that an invalidate() arriving meanwhile is not overwritten at
        // the end. Without a header or model the layout counts as valid and empty until it is next
        // invalidated.
        self->m_valid = true;
        self->m_columns.clear();
        self->m_rows.clear();
        self->m_rowOf.clear();
        self->m_firstChild.clear();
        self->m_childrenOfRows = 0;
        const QHeaderView *header = m_view->header();
        QAbstractItemModel *model = m_view->model();
        if (!header || !model)
            return *this;
        // Walks the visual positions but stores model columns. If column 2 was dragged to the
        // front and column 1 is hidden, the list is 2, 0. It must be complete before the rows are
        // walked, as a leaf row counts one child per column.
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (!header->isSectionHidden(logical))
                self->m_columns.push_back(logical);
        }
        // indexBelow() steps over what the view has laid out, so rows of folded groups are left
        // out.
        for (QModelIndex i = model->index(0, 0, m_view->rootIndex()); i.isValid(); i = m_view->indexBelow(i)) {
            self->m_rowOf.insert(i, int(m_rows.size()));
            self->m_rows.push_back(i);
            // Stored before the row's own cells are added, which makes it the number of cells in
            // the rows above.
            self->m_firstChild.push_back(m_childrenOfRows);
            self->m_childrenOfRows += isGroup(i) ? 1 : int(m_columns.size());
        }
        return *this;
    }

    const QTreeView *m_view;
    bool m_valid = false;
    std::vector<int> m_columns;
    // Plain indexes do not follow changes of the model, so the layout has to be invalidated
    // whenever rows come, go or move.
    std::vector<QModelIndex> m_rows;
    QHash<QModelIndex, int> m_rowOf;
    // Per shown row, the number of its first child counted from the end of the headers.
    std::vector<int> m_firstChild;
    int m_childrenOfRows = 0;
};

class TreeAccessible;

// A column's header cell.
class HeaderCellAccessible : public QAccessibleInterface {
public:
    HeaderCellAccessible(QTreeView *view, int column) : m_view(view), m_column(column) {}

    // The column is checked against the model as it is now, so a header cell that outlives its
    // column reports itself invalid.
    bool isValid() const override { return m_view && m_view->model() && m_column < m_view->model()->columnCount(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return QString();
        return m_view->model()->headerData(m_column, Qt::Horizontal).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        QHeaderView *header = m_view ? m_view->header() : nullptr;
        if (!header || !header->isVisible())
            return QRect();
        // The section's place in the header's viewport, which already takes horizontal scrolling
        // into account; it is then mapped to the screen, as accessibility rectangles are in global
        // coordinates.
        const QRect section(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                            header->height());
        return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override { return QAccessible::State(); }

private:
    // Turns null when the view is destroyed, which isValid() and rect() test before they use it.
    QPointer<QTreeView> m_view;
    int m_column;
};

// One cell: a leaf row's cell of one column, or a group row as a whole.
class CellAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
public:
    CellAccessible(QTreeView *view, const QModelIndex &index, const Layout *layout)
        : m_view(view), m_index(index), m_layout(layout)
    {
    }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    // With several base classes each interface lies at its own address inside the object, so the
    // pointer must be cast to the requested base before it becomes a void pointer.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        // The wording is the model's: the cell adds nothing to what the accessible roles return.
        case QAccessible::Name: return m_index.data(Qt::AccessibleTextRole).toString();
        case QAccessible::Description: return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default: return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        QRect r = m_view->visualRect(m_index);
        // A group is painted as a band over the whole width, so its rectangle covers the viewport
        // and not one column.
        if (group())
            r = QRect(0, r.top(), m_view->viewport()->width(), r.height());
        // A row that is folded away has no visual rectangle; the null rectangle returned here
        // makes state() report the cell as invisible.
        if (r.isEmpty())
            return QRect();
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // The viewport on the screen. A cell that is partly scrolled out still intersects it and
        // counts as visible.
        const QRect shown(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
        if (!m_view->isVisible() || !shown.intersects(rect()))
            s.invisible = true;
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        const QModelIndex current = m_view->currentIndex();
        // A plain copy, because QPersistentModelIndex has no siblingAtColumn().
        const QModelIndex self = m_index;
        // Rows are compared by their column 0. A leaf cell must also match the current column,
        // while a group has the focus whichever of its columns is current.
        s.focused = m_view->hasFocus() && current.isValid() && current.siblingAtColumn(0) == self.siblingAtColumn(0)
                    && (group() || current.column() == self.column());
        if (group()) {
            s.expandable = true;
            s.expanded = m_view->isExpanded(m_index);
            s.collapsed = !s.expanded;
        }
        return s;
    }

    // The table cell.
    bool isSelected() const override
    {
        // Selection is answered by row, so the cells of one leaf row agree with each other.
        return isValid() && m_view->selectionModel()
               && m_view->selectionModel()->isRowSelected(m_index.row(), m_index.parent());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    // The place among the shown columns, not the model column: it changes when the user moves a
    // column, and is -1 for a hidden one.
    int columnIndex() const override { return group() ? 0 : m_layout->columnOf(m_index.column()); }
    int rowIndex() const override { return m_layout->rowOf(m_index); }
    // A group's cell spans the shown columns, and at least one even if none is shown.
    int columnExtent() const override { return group() ? std::max<int>(int(m_layout->columns().size()), 1) : 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // The actions.
    QStringList actionNames() const override
    {
        if (group())
            return {toggleAction(), setFocusAction()};
        return {setFocusAction()};
    }
    void doAction(const QString &action) override
    {
        if (!isValid())
            return;
        // Toggling applies to groups and flips the present state. An action the cell does not
        // offer is ignored.
        if (action == toggleAction() && group())
            m_view->setExpanded(m_index, !m_view->isExpanded(m_index));
        else if (action == setFocusAction()) {
            m_view->setCurrentIndex(m_index);
            m_view->setFocus();
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QModelIndex index() const { return m_index; }

private:
    bool group() const { return isGroup(m_index); }

    QPointer<QTreeView> m_view;
    // Persistent, so the cell stays with its row when others are inserted above it. It turns
    // invalid when the row is removed, and isValid() then says so.
    QPersistentModelIndex m_index;
    // Belongs to the TreeAccessible that made the cell and must outlive it.
    const Layout *m_layout;
};

// The tree view as a table of the rows and columns it shows.
class TreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // Connects to the view's own signals; the model and the header are attached by the first
    // refresh().
    explicit TreeAccessible(QTreeView *view) : QAccessibleWidget(view, QAccessible::Tree), m_layout(view) { watch(); }
    // The cells point at m_layout, so they are deleted here, before the members go.
    ~TreeAccessible() override { dropCells(); }

    QTreeView *view() const { return static_cast<QTreeView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Name and description are given just as set on the widget, empty if unset, without the
    // substitutes QAccessibleWidget would look for, such as the tooltip.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return view()->accessibleName();
        if (t == QAccessible::Description)
            return view()->accessibleDescription();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override
    {
        refresh();
        return m_layout.childCount();
    }
    // Maps a flat child number to a header or cell, the reverse of indexOf(). With 3 columns and a
    // group above a leaf row, child 5 is past the headers, falls in row 1, which starts at 4, and
    // so is the cell in the second shown column.
    QAccessibleInterface *child(int index) const override
    {
        refresh();
        const int headers = int(m_layout.columns().size());
        if (index < 0 || index >= m_layout.childCount())
            return nullptr;
        if (index < headers)
            return header(m_layout.columns()[std::size_t(index)]);
        const int r = m_layout.rowOfChild(index);
        // A group has a single child, so it is returned before an offset within the row is worked
        // out.
        const QModelIndex row = m_layout.row(r);
        if (isGroup(row))
            return cell(row);
        const int c = index - m_layout.firstChildOfRow(r);
        return cell(row.siblingAtColumn(m_layout.columns()[std::size_t(c)]));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        refresh();
        if (!child)
            return -1;
        if (child->role() == QAccessible::ColumnHeader) {
            // Compares the registered interfaces to find the header's model column, then gives
            // that column's present place.
            for (const auto &[column, id] : m_headers)
                if (QAccessible::accessibleInterface(id) == child)
                    return m_layout.columnOf(column);
            return -1;
        }
        // The role decides the cast: of the children made here, the cells are the ones that report
        // TreeItem.
        if (child->role() == QAccessible::TreeItem)
            return indexOf(static_cast<const CellAccessible *>(child)->index());
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        // A group is brought to column 0, so that a point anywhere on its band yields the same
        // cell object.
        return index.isValid() ? cell(isGroup(index) ? index.siblingAtColumn(0) : index) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        return cell(isGroup(current) ? current.siblingAtColumn(0) : current);
    }

    // The child index of the cell that shows `index`.
    int indexOf(const QModelIndex &index) const
    {
        refresh();
        const int r = m_layout.rowOf(index);
        if (r < 0)
            return -1;
        // A group's column does not matter, as its one cell is the row's first child. For a leaf
        // row starting at child 4, the third shown column gives 4 + 2 = 6.
        if (isGroup(index))
            return m_layout.firstChildOfRow(r);
        const int c = m_layout.columnOf(index.column());
        return c < 0 ? -1 : m_layout.firstChildOfRow(r) + c;
    }

    // The table.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        refresh();
        if (row < 0 || row >= m_layout.rowCount() || column < 0 || column >= int(m_layout.columns().size()))
            return nullptr;
        const QModelIndex index = m_layout.row(row);
        // Both arguments are positions among what is shown. On a group row each column in range
        // yields the same spanning cell.
        return cell(isGroup(index) ? index : index.siblingAtColumn(m_layout.columns()[std::size_t(column)]));
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        // Spreads the selected rows into cells, one for a group and one per shown column for a
        // leaf. Going through child() creates and registers the cells not yet made.
        for (int r : selectedRows())
            for (int c = 0; c < m_layout.cellsOfRow(r); ++c)
                cells << child(m_layout.firstChildOfRow(r) + c);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        refresh();
        if (column < 0 || column >= int(m_layout.columns().size()) || !view()->model())
            return QString();
        // The position is turned into a model column first, as the user may have moved or hidden
        // columns.
        return view()->model()->headerData(m_layout.columns()[std::size_t(column)], Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override
    {
        refresh();
        return int(m_layout.columns().size());
    }
    int rowCount() const override
    {
        refresh();
        return m_layout.rowCount();
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (!view()->selectionModel())
            return rows;
        refresh();
        // Selected rows inside folded groups have no position and are left out. The selection
        // model lists rows in no promised order, hence the sort below.
        for (const QModelIndex &index : view()->selectionModel()->selectedRows())
            if (const int r = m_layout.rowOf(index); r >= 0)
                rows << r;
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int row) override
    {
        refresh();
        if (row < 0 || row >= m_layout.rowCount() || !view()->selectionModel())
            return false;
        // Goes through the view, so the row becomes current as well as selected.
        view()->setCurrentIndex(m_layout.row(row));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The event's details are not used: whatever changed, the layout and the cells are dropped and
    // made again on demand.
    void modelChange(QAccessibleTableModelChangeEvent *) override { changed(); }

private:
    // Follows the view's model (which the grid replaces) and what changes
    // the rows or columns it shows.
    void watch()
    {
        QTreeView *v = view();
        // Folding changes which rows are shown but not their indexes, so the layout goes stale
        // while the cells are kept. m_context is the receiver because this interface is no
        // QObject; its destruction ends the connections.
        QObject::connect(v, &QTreeView::expanded, &m_context, [this] { m_layout.invalidate(); });
        QObject::connect(v, &QTreeView::collapsed, &m_context, [this] { m_layout.invalidate(); });
    }
    void refresh() const
    {
        auto *self = const_cast<TreeAccessible *>(this);
        QTreeView *v = view();
        // The view has no signal for a replaced model, so it is compared on each question. m_model
        // starts out null, which makes the first call attach the model.
        if (v->model() != m_model) {
            self->changed();
            // Without this the former model, if still alive, would go on dropping the cells made
            // for the new one.
            if (m_model)
                QObject::disconnect(m_model, nullptr, &self->m_context, nullptr);
            self->m_model = v->model();
            if (QAbstractItemModel *model = v->model()) {
                QObject::connect(model, &QAbstractItemModel::modelReset, &self->m_context, [self] { self->changed(); });
                QObject::connect(model, &QAbstractItemModel::layoutChanged, &self->m_context,
                                 [self] { self->changed(); });
                QObject::connect(model, &QAbstractItemModel::rowsInserted, &self->m_context,
                                 [self] { self->changed(); });
                QObject::connect(model, &QAbstractItemModel::rowsRemoved, &self->m_context,
                                 [self] { self->changed(); });
                QObject::connect(model, &QAbstractItemModel::rowsMoved, &self->m_context, [self] { self->changed(); });
            }
        }
        // A new header affects places, not cells, which are kept by model index or model column;
        // marking the layout stale is enough.
        if (v->header() != m_header) {
            self->m_layout.invalidate();
            if (m_header)
                QObject::disconnect(m_header, nullptr, &self->m_context, nullptr);
            self->m_header = v->header();
            if (QHeaderView *h = v->header()) {
                QObject::connect(h, &QHeaderView::sectionMoved, &self->m_context,
                                 [self] { self->m_layout.invalidate(); });
                // Also needed for hiding and showing columns, which Qt reports as a change of the
                // section's size.
                QObject::connect(h, &QHeaderView::sectionResized, &self->m_context,
                                 [self] { self->m_layout.invalidate(); });
                QObject::connect(h, &QHeaderView::sectionCountChanged, &self->m_context,
                                 [self] { self->m_layout.invalidate(); });
            }
        }
    }
    void changed()
    {
        m_layout.invalidate();
        dropCells();
    }
    void dropCells()
    {
        // Deletes the interfaces through Qt's registry, which owns them. Pointers handed out
        // earlier are dead after this, so they must not be held across a change of the model.
        for (const auto &[index, id] : m_cells)
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
        for (const auto &[column, id] : m_headers)
            QAccessible::deleteAccessibleInterface(id);
        m_headers.clear();
    }

    QAccessibleInterface *cell(const QModelIndex &index) const
    {
        auto *self = const_cast<TreeAccessible *>(this);
        const auto found = m_cells.find(QPersistentModelIndex(index));
        // The id is looked up anew because the registry may have dropped the interface; in that
        // case a fresh one replaces the entry. Returning the known object keeps a cell's identity
        // stable between questions.
        if (found != m_cells.end())
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(found->second))
                return known;
        auto *made = new CellAccessible(view(), index, &m_layout);
        self->m_cells[QPersistentModelIndex(index)] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    QAccessibleInterface *header(int column) const
    {
        auto *self = const_cast<TreeAccessible *>(this);
        const auto found = m_headers.find(column);
        if (found != m_headers.end())
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(found->second))
                return known;
        auto *made = new HeaderCellAccessible(view(), column);
        // Kept by model column and not by position, so a header cell survives the moving of its
        // column.
        self->m_headers[column] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    Layout m_layout;
    QObject m_context; // the connections' lifetime
    QPointer<QAbstractItemModel> m_model;
    QPointer<QHeaderView> m_header;
    std::map<QPersistentModelIndex, QAccessible::Id> m_cells;
    std::map<int, QAccessible::Id> m_headers;
};

} // namespace

// Qt offers the class names from the most derived upwards; null for the others lets it go on to
// the next factory. The exact name is what justifies the cast to QTreeView.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className != QLatin1String("GridView") || !object || !object->isWidgetType())
        return nullptr;
    return new TreeAccessible(static_cast<QTreeView *>(object));
}

int childIndex(const QTreeView *view, const QModelIndex &index)
{
    // The view may be served by an interface of another kind, or none, so the cast is checked and
    // the answer is then -1. A group is looked up by its column 0.
    auto *tree = dynamic_cast<TreeAccessible *>(QAccessible::queryAccessibleInterface(const_cast<QTreeView *>(view)));
    return tree ? tree->indexOf(isGroup(index) ? index.siblingAtColumn(0) : index) : -1;
}

} // namespace GridViewAccessible
