#include "dbgrid.h"

#include "flatgridview.h"
#include "griddelegate.h"
#include "gridfilterbuttons.h"
#include "gridfilterpopup.h"
#include "gridfooter.h"
#include "gridheader.h"
#include "gridheadermenu.h"
#include "gridmodel.h"
#include "gridview.h"
#include "groupbybox.h"
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

DbGrid::DbGrid(DataSource *source, const QList<GridColumn> &columns, QWidget *parent)
    : QWidget(parent), m_source(source), m_columns(columns)
{
    const quintptr id = quintptr(this);
    m_model = new GridModel(source, columns, this);
    // A view moves its current index off rows that go (to the row above,
    // with several rows selectable): the dataset chooses the current row
    // after a delete itself, so that move is not the user's. Connected
    // before any view has the model, so it is heard before the views.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_removingRows = true; });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_removingRows = false;
        // The dataset's current row after the delete may keep its number
        // (the row below moved up into it): the view is put back on it here.
        const Dataset *ds = dataset();
        if (m_view && ds && ds->isActive()
            && m_model->datasetRow(m_view->selectionModel()->currentIndex()) != ds->currentRow())
            selectCurrent();
    });
    m_groupBox = new GroupByBox(m_model, id, this);
    m_groupBox->setObjectName(QStringLiteral("groupByBox"));
    m_views = new QStackedWidget(this);
    m_tree = new GridView(m_views);
    m_tree->setObjectName(QStringLiteral("gridView"));
    m_flat = new FlatGridView(m_views);
    m_flat->setObjectName(QStringLiteral("gridTable"));
    m_header = new GridHeader(id, this);
    m_header->setObjectName(QStringLiteral("gridHeader"));
    m_delegate = new GridDelegate(m_model, this);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connectView(m_tree);
    connectView(m_flat);
    m_views->addWidget(m_flat);
    m_views->addWidget(m_tree);
    m_footer = new GridFooter(m_model, m_header, m_flat, this);
    m_footer->setObjectName(QStringLiteral("gridFooter"));
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->setObjectName(QStringLiteral("gridScrollBar"));
    m_hbar->hide();
    useView(!m_model->grouping().isEmpty());

    // A date column of the default width is wide enough for a stored date
    // with its time of day ("2024-03-05 12:30:00"), shown whole.
    const int dateWidth = m_views->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16;
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].width >= 0)
            m_header->resizeSection(c, m_columns[c].width);
        else if (m_model->kindOf(c) == GridColumn::Kind::Date)
            m_header->resizeSection(c, std::max(m_header->sectionSize(c), dateWidth));

    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);
    inner->addWidget(m_groupBox);
    inner->addWidget(m_views, 1);
    inner->addWidget(m_footer);
    inner->addWidget(m_hbar);
    new GridFilterButtons(m_header, frame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    connect(m_header, &QHeaderView::geometriesChanged, this, [this] { syncScrollBar(); });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { updateTreePosition(); });
    connect(m_hbar, &QScrollBar::valueChanged, this,
            [this](int value) { m_view->horizontalScrollBar()->setValue(value); });
    connect(m_model, &GridModel::groupingChanged, this, &DbGrid::useView);
    connect(m_model, &GridModel::arranged, this, &DbGrid::afterArrange);
    connect(m_delegate, &GridDelegate::postRequested, this, &DbGrid::postRow);
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int column = m_header->logicalIndexAt(pos);
        if (column < 0)
            return;
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("gridHeaderMenu"));
        GridHeaderMenu::addColumnActions(&menu, this, column);
        menu.exec(m_header->viewport()->mapToGlobal(pos));
    });

    connect(m_header, &GridHeader::sortRequested, this, &DbGrid::headerClicked);
    connect(m_header, &GridHeader::filterButtonClicked, this, [this](int column) { showFilterPopup(column); });
    connect(m_header, &GridHeader::ungroupRequested, this, &DbGrid::ungroup);
    connect(m_groupBox, &GroupByBox::groupRequested, this, &DbGrid::groupBy);
    connect(m_groupBox, &GroupByBox::ungroupRequested, this, [this](int column) { ungroup(column); });
    connect(m_groupBox, &GroupByBox::ungroupAllRequested, this, &DbGrid::clearGrouping);
    connect(m_groupBox, &GroupByBox::groupOrderToggled, this, [this](int column) {
        m_model->setGroupOrder(column, m_model->groupOrder(column) == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder);
    });

    if (m_source)
        connect(m_source, &DataSource::datasetChanged, this, [this] { attachDataset(); });
    attachDataset();
    afterArrange();
}

QAbstractItemView *DbGrid::view() const { return m_view; }

template<typename View>
void DbGrid::connectView(View *view)
{
    view->setFrameShape(QFrame::NoFrame);
    // The footer sits between the rows and the scroll bar, so the view's own
    // horizontal bar stays hidden and the grid's follows it.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    QScrollBar *own = view->horizontalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this, view] {
        if (m_view == view)
            syncScrollBar();
    });
    connect(own, &QScrollBar::valueChanged, this, [this, view](int value) {
        if (m_view == view)
            m_hbar->setValue(value);
    });
    view->moveGuard = [this](const QModelIndex &target) { return allowMove(target); };
    connect(view, &View::insertRequested, this, &DbGrid::insertRow);
    connect(view, &View::deleteRequested, this, &DbGrid::deleteRow);
    connect(view, &View::postRequested, this, &DbGrid::postRow);
    connect(view, &View::cancelRequested, this, &DbGrid::cancelRow);
    connect(view, &View::menuRequested, this, [this, view](const QPoint &pos, bool byKeyboard) {
        if (!byKeyboard) {
            // A click on one of the rows selected keeps them selected: the
            // menu's commands may apply to them all.
            const QModelIndex at = view->indexAt(pos);
            if (at.isValid() && allowMove(at)) {
                if (view->selectionModel()->isSelected(at))
                    view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
                else
                    view->setCurrentIndex(at);
            }
        }
        const QModelIndex current = view->currentIndex();
        QMenu *menu = createContextMenu(this, current.isValid() && !m_model->isGroup(current) ? current.column() : -1);
        menu->exec(view->viewport()->mapToGlobal(pos));
        delete menu;
    });
}

void DbGrid::useView(bool grouped)
{
    QAbstractItemView *to = grouped ? static_cast<QAbstractItemView *>(m_tree) : m_flat;
    if (m_view == to)
        return;
    QAbstractItemView *from = m_view;
    // The view shown gets the focus of the one hidden and, with it, a
    // current row of its own choosing: that is not the dataset's to follow.
    QScopedValueRollback<bool> syncing(m_syncing, true);
    if (from) {
        // The header leaves with its state: the view it leaves gets a blank
        // one first (a view deletes the header it replaces when it is its
        // parent), and only then lets the model go, which resets its header.
        disconnect(m_header, nullptr, from, nullptr);
        m_header->setParent(this);
        if (from == m_tree)
            m_tree->setHeader(new QHeaderView(Qt::Horizontal));
        else
            m_flat->setHorizontalHeader(new QHeaderView(Qt::Horizontal));
        disconnect(from->selectionModel(), nullptr, this, nullptr);
        QItemSelectionModel *left = from->selectionModel();
        from->setModel(nullptr);
        // One view at a time has the delegate: a view hears every editor the
        // delegate closes, and would complain of the other view's.
        from->setItemDelegate(nullptr);
        if (left && left->parent() == from)
            left->deleteLater();
    }
    m_view = to;
    to->setModel(m_model);
    to->setItemDelegate(m_delegate);
    if (to == m_tree)
        m_tree->setHeader(m_header);
    else
        m_flat->setHorizontalHeader(m_header);
    m_header->setSelectionModel(to->selectionModel());
    m_header->setSortIndicatorShown(true); // a view hides it when it does not sort itself
    m_header->show();
    connect(to->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onViewCurrentChanged(current); });
    m_views->setCurrentWidget(to);
    // The view shown goes by the grid's name, grouped or not.
    if (!accessibleName().isEmpty())
        to->setAccessibleName(accessibleName());
    m_footer->setView(to);
    syncScrollBar();
    selectCurrent(); // over the focus's own choice of a current index
}

Dataset *DbGrid::dataset() const { return m_source ? m_source->dataset() : nullptr; }

void DbGrid::attachDataset()
{
    if (m_attached)
        disconnect(m_attached, nullptr, this, nullptr);
    m_attached = dataset();
    if (m_attached) {
        // Right after rows came or went, selecting would lay the whole view
        // out at once, which on a long list costs more than the insert that
        // changed the current row: the selection then follows on the next
        // pass of the event loop, where the view lays itself out anyway.
        connect(m_attached, &Dataset::currentChanged, this, [this] {
            if (!m_rowsChanged) {
                selectCurrent();
                return;
            }
            if (m_selectPending)
                return;
            m_selectPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_selectPending = false;
                    m_rowsChanged = false;
                    // By now the view may have moved to the row itself, with
                    // the rows it selected on the way.
                    QScopedValueRollback<bool> keep(m_keepViewSelection, true);
                    selectCurrent();
                },
                Qt::QueuedConnection);
        });
        connect(m_attached, &Dataset::rowInserted, this, [this] { m_rowsChanged = true; });
        connect(m_attached, &Dataset::rowRemoved, this, [this] { m_rowsChanged = true; });
        connect(m_attached, &QObject::destroyed, this, [this] { m_attached = nullptr; });
    }
    selectCurrent();
}

QString DbGrid::footerText() const
{
    // Only the first amount column in the order of m_columns is used; the result is empty when
    // there is none.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_model->kindOf(c) == GridColumn::Kind::Amount)
            return m_model->footerText(c);
    return QString();
}

void DbGrid::selectCurrent()
{
    if (m_viewMoves)
        return;
    Dataset *ds = dataset();
    const int row = ds && ds->isActive() ? ds->currentRow() : -1;
    QItemSelectionModel *selection = m_view->selectionModel();
    QScopedValueRollback<bool> syncing(m_syncing, true);
    const QModelIndex target = m_model->indexOfDatasetRow(row);
    if (!target.isValid()) {
        if (m_model->datasetRow(selection->currentIndex()) >= 0 || !selection->currentIndex().isValid())
            selection->clear();
        return;
    }
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
        m_tree->expand(p);
    int column = selection->currentIndex().isValid() ? selection->currentIndex().column() : -1;
    if (column < 0 || m_header->isSectionHidden(column))
        column = m_header->logicalIndex(0);
    for (int v = 0; column >= 0 && m_header->isSectionHidden(column) && v < m_header->count(); ++v)
        column = m_header->logicalIndex(v);
    const QModelIndex cell = target.siblingAtColumn(std::max(0, column));
    // The view moved to this row itself (a click, a key, with Shift or Ctrl
    // to select several rows): the selection it made stays.
    if (m_keepViewSelection && selection->currentIndex().isValid()
        && m_model->datasetRow(selection->currentIndex()) == row) {
        m_view->scrollTo(selection->currentIndex());
        return;
    }
    if (selection->currentIndex() != cell || !selection->isSelected(cell))
        selection->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(cell);
}

void DbGrid::onViewCurrentChanged(const QModelIndex &current)
{
    if (m_syncing || m_removingRows)
        return;
    const int row = m_model->datasetRow(current);
    Dataset *ds = dataset();
    if (row < 0 || !ds || !ds->isActive() || row == ds->currentRow())
        return;
    bool moved = false;
    {
        QScopedValueRollback<bool> following(m_keepViewSelection, true);
        moved = ErrorReport::guard([&] { ds->setCurrentRow(row); });
    }
    if (!moved)
        selectCurrent(); // back to the row being edited, its values as they were typed
}

bool DbGrid::allowMove(const QModelIndex &target)
{
    if (m_syncing)
        return true; // the grid itself is moving the view, not the user
    const int row = m_model->datasetRow(target);
    Dataset *ds = dataset();
    if (row < 0 || !ds || !ds->isActive() || row == ds->currentRow())
        return true;
    const int rows = ds->recordCount();
    bool moved = false;
    {
        // The view moves to the row itself next, and selects as the click or
        // key says (one row, or more with Shift or Ctrl).
        QScopedValueRollback<bool> viewMoves(m_viewMoves, true);
        moved = ErrorReport::guard([&] { ds->setCurrentRow(row); });
    }
    if (!moved)
        return false;
    if (ds->recordCount() != rows) {
        // A new entry nobody typed into went on this move and the rows
        // moved under the pointer: the dataset has the row aimed at as
        // current; the view follows it instead of the place clicked.
        selectCurrent();
        return false;
    }
    return true;
}

int DbGrid::addOutsideColumn(GridOutsideColumn *column, int width)
{
    const int at = m_model->addOutsideColumn(column);
    m_header->setArrangedSections(int(m_columns.size()));
    if (width >= 0)
        m_header->resizeSection(at, width);
    // The selected row takes in the column: a selection of rows covers the
    // columns there were when it was made.
    const auto extendSelection = [this] {
        QItemSelectionModel *selection = m_view->selectionModel();
        if (selection && selection->currentIndex().isValid() && selection->isSelected(selection->currentIndex()))
            selection->select(selection->currentIndex(),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    const auto showOrHide = [this, column, at, extendSelection] {
        if (m_header->isSectionHidden(at) == column->shown()) {
            m_header->setSectionHidden(at, !column->shown());
            extendSelection();
        }
    };
    connect(column, &GridOutsideColumn::valuesChanged, this, showOrHide);
    m_header->setSectionHidden(at, !column->shown());
    extendSelection();
    return at;
}

// Brings the header, tree, group box and footer into line with the model after it was sorted,
// filtered or grouped, then restores the current row.
void DbGrid::afterArrange()
{
    const QList<int> grouping = m_model->grouping();
    // A grouped column leaves the header and returns when it is ungrouped. groupBy relies on this
    // when it counts the visible columns.
    for (int c = 0; c < m_columns.size(); ++c)
        m_header->setSectionHidden(c, grouping.contains(c));
    m_tree->setRootIsDecorated(!grouping.isEmpty());
    if (m_model->sortColumn() >= 0)
        m_header->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    else
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
    QSet<int> filtered;
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_model->filter(c))
            filtered.insert(c);
    m_header->setFilteredSections(filtered);
    m_groupBox->refresh();
    updateTreePosition();
    m_footer->update();

    const QModelIndex current = m_view->selectionModel()->currentIndex();
    Dataset *ds = dataset();
    const int row = ds && ds->isActive() ? ds->currentRow() : -1;
    // The current index is set again only if it shows another row than the dataset's. A current
    // group row stays current, although it has no dataset row, and is only scrolled into view.
    if (!m_model->isGroup(current) && m_model->datasetRow(current) != row)
        selectCurrent();
    else if (current.isValid())
        m_view->scrollTo(current);
}

// Puts the branches and indentation of the tree in the first visible column. They would otherwise
// disappear with a grouped column, or stay behind when the user drags the sections into another
// order.
void DbGrid::updateTreePosition()
{
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(logical)) {
            if (m_tree->treePosition() != logical)
                m_tree->setTreePosition(logical);
            return;
        }
    }
}

void DbGrid::syncScrollBar()
{
    QScrollBar *own = m_view->horizontalScrollBar();
    // The range goes before the value, because a scroll bar forces its value into the range it has
    // at that moment.
    m_hbar->setRange(own->minimum(), own->maximum());
    m_hbar->setPageStep(own->pageStep());
    m_hbar->setSingleStep(own->singleStep());
    m_hbar->setValue(own->value());
    m_hbar->setVisible(own->maximum() > own->minimum());
}

// Groups by a column, or moves one already grouped to another level. A negative level, or one past
// the end, puts it innermost.
void DbGrid::groupBy(int column, int level)
{
    if (column < 0 || column >= m_columns.size())
        return;
    QList<int> grouping = m_model->grouping();
    if (!grouping.contains(column)) {
        // A column already grouped is hidden, so moving it takes nothing from view and needs no
        // count.
        int shown = 0;
        for (int c = 0; c < m_columns.size(); ++c)
            shown += m_header->isSectionHidden(c) ? 0 : 1;
        if (shown <= 1)
            return; // keep one column to show the rows in
    }
    // The level counts in the list without the column: moving 3 to level 2 in [3, 1, 4] first
    // leaves [1, 4], then gives [1, 4, 3].
    grouping.removeAll(column);
    if (level < 0 || level > grouping.size())
        level = int(grouping.size());
    grouping.insert(level, column);
    m_model->setGrouping(grouping);
}

// Takes a column out of the grouping and, given a position of zero or more, moves it there in the
// header. A column that is not grouped changes nothing.
void DbGrid::ungroup(int column, int visualPosition)
{
    QList<int> grouping = m_model->grouping();
    if (!grouping.removeAll(column))
        return;
    m_model->setGrouping(grouping);
    if (visualPosition >= 0) {
        const int from = m_header->visualIndex(column);
        // The position is a gap between sections as they stand, and taking the section out shifts
        // those behind it one to the left. From 1 to gap 4 it ends at 3; from 3 to gap 0 it ends
        // at 0.
        int to = visualPosition > from ? visualPosition - 1 : visualPosition;
        to = std::clamp(to, 0, m_header->count() - 1);
        if (from != to)
            m_header->moveSection(from, to);
    }
}

void DbGrid::clearGrouping() { m_model->setGrouping({}); }

void DbGrid::headerClicked(int column, Qt::KeyboardModifiers modifiers)
{
    // Ctrl with a click removes the sorting altogether, whichever column was clicked. Otherwise a
    // new column starts ascending and the one already sorted by turns round.
    if (modifiers & Qt::ControlModifier) {
        m_model->clearSort();
        return;
    }
    if (m_model->sortColumn() == column)
        m_model->sortBy(column, m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    else
        m_model->sortBy(column, Qt::AscendingOrder);
}

GridFilterPopup *DbGrid::showFilterPopup(int column)
{
    if (column < 0 || column >= m_columns.size())
        return nullptr;
    auto *popup = new GridFilterPopup(m_model, column, this);
    const int x = m_header->sectionViewportPosition(column);
    // Makes the popup at least as wide as its column, and never narrower than it was.
    popup->resize(std::max(popup->width(), m_header->sectionSize(column)), popup->height());
    popup->move(m_header->viewport()->mapToGlobal(QPoint(x, m_header->height())));
    popup->show();
    popup->list()->setFocus();
    return popup;
}

void DbGrid::insertRow()
{
    Dataset *ds = dataset();
    if (!ds)
        return;
    ErrorReport::guard([&] { ds->insert(); });
}

void DbGrid::deleteRow()
{
    Dataset *ds = dataset();
    if (!ds || !ds->isActive() || ds->currentRow() < 0)
        return;
    const QModelIndex current = m_view->currentIndex();
    // The dataset keeps its current row while a group row is selected in the view, so without this
    // test an entry the user is not pointing at would be deleted.
    if (m_model->isGroup(current))
        return;
    if (!Confirmation::confirmDelete(this))
        return;
    ErrorReport::guard([&] { ds->remove(); });
}

void DbGrid::postRow()
{
    if (Dataset *ds = dataset())
        ErrorReport::guard([&] { ds->post(); });
}

void DbGrid::cancelRow()
{
    if (Dataset *ds = dataset())
        ErrorReport::guard([&] { ds->cancel(); });
}

// Acts on the tree even while the flat view is shown; the context menu offers it only when there
// is a grouping.
void DbGrid::expandAll() { m_tree->expandAll(); }

void DbGrid::collapseAll() { m_tree->collapseAll(); }

QMenu *DbGrid::createContextMenu(QWidget *parent, int column)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("gridMenu"));
    Dataset *ds = dataset();
    const bool modifiable = ds && ds->canModify();
    QAction *add = menu->addAction(QStringLiteral("添加"), this, &DbGrid::insertRow);
    add->setObjectName(QStringLiteral("gridInsert"));
    add->setShortcut(QKeySequence(Qt::Key_Insert));
    add->setEnabled(modifiable);
    QAction *remove = menu->addAction(QStringLiteral("删除"), this, &DbGrid::deleteRow);
    remove->setObjectName(QStringLiteral("gridDelete"));
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setEnabled(modifiable && ds->currentRow() >= 0 && !m_model->isGroup(m_view->currentIndex()));
    menu->addSeparator();
    QAction *post = menu->addAction(QStringLiteral("保存"), this, &DbGrid::postRow);
    post->setObjectName(QStringLiteral("gridPost"));
    post->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    post->setEnabled(ds && ds->isEditing());
    QAction *cancel = menu->addAction(QStringLiteral("取消"), this, &DbGrid::cancelRow);
    cancel->setObjectName(QStringLiteral("gridCancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel->setEnabled(ds && ds->isEditing());
    if (!m_model->grouping().isEmpty()) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("全部展开"), this, &DbGrid::expandAll)
            ->setObjectName(QStringLiteral("gridExpandAll"));
        menu->addAction(QStringLiteral("全部折叠"), this, &DbGrid::collapseAll)
            ->setObjectName(QStringLiteral("gridCollapseAll"));
    }
    GridHeaderMenu::addColumnActions(menu, this, column);
    for (const MenuExtension &extension : m_menuExtensions)
        extension(menu);
    return menu;
}

QList<qint64> DbGrid::selectedKeys() const
{
    QList<qint64> keys;
    const Dataset *ds = dataset();
    if (!ds || ds->keyField() < 0 || !m_view->selectionModel())
        return keys;
    QList<QModelIndex> rows = m_view->selectionModel()->selectedRows();
    // In the order shown, top to bottom.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return m_view->visualRect(a).top() < m_view->visualRect(b).top();
    });
    for (const QModelIndex &index : rows) {
        const int row = m_model->datasetRow(index);
        const QVariant key = row >= 0 ? ds->value(row, ds->keyField()) : QVariant();
        if (key.isValid())
            keys << key.toLongLong();
    }
    return keys;
}

QList<qint64> DbGrid::shownKeys() const
{
    QList<qint64> keys;
    const Dataset *ds = dataset();
    if (!ds || ds->keyField() < 0)
        return keys;
    m_model->arrangeNow();
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            const QModelIndex index = m_model->index(r, 0, parent);
            if (m_model->isGroup(index)) {
                walk(index);
                continue;
            }
            const int row = m_model->datasetRow(index);
            const QVariant key = row >= 0 ? ds->value(row, ds->keyField()) : QVariant();
            if (key.isValid())
                keys << key.toLongLong();
        }
    };
    walk({});
    return keys;
}
