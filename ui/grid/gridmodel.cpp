/*
 * Shows the rows of a dataset as a flat table or, when grouped, as a tree with the rows under the
 * innermost groups. m_arrangement holds which rows are shown, their order, the groups and the
 * sums, while m_model supplies and takes the cell texts. Changes reported by m_model reach the
 * onRow and onReset handlers, which update the arrangement between the begin and end calls that
 * views rely on. Sorting, filtering and group order go through arrange(), which keeps persistent
 * indexes on their rows; a new grouping resets the model. Outside columns follow the model's own
 * and bring their own values.
 */
#include "gridmodel.h"

#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "ui/common/errorreport.h"
#include "ui/common/shorttext.h"
#include "ui/common/unreadablecell.h"

#include <QColor>

#include <algorithm>

namespace {

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *w : words)
        if (text.contains(QString::fromUtf16(w), Qt::CaseInsensitive))
            return true;
    return false;
}

GridColumn::Kind resolvedKind(const GridColumn &col)
{
    // A kind set explicitly wins, then the amount flag, then words found in the field name or the
    // caption. Dates are tested before memos, so a caption such as "日期备注" makes a date column.
    if (col.kind != GridColumn::Kind::Auto)
        return col.kind;
    const QString names = col.field + QLatin1Char(' ') + col.header;
    if (col.amount)
        return GridColumn::Kind::Amount;
    if (containsAny(names, {u"日期", u"时间", u"date"}))
        return GridColumn::Kind::Date;
    if (containsAny(names, {u"备注", u"memo", u"remark"}))
        return GridColumn::Kind::Memo;
    return GridColumn::Kind::Text;
}

FieldKind fieldKindOf(GridColumn::Kind kind)
{
    switch (kind) {
    case GridColumn::Kind::Amount: return FieldKind::Amount;
    case GridColumn::Kind::Date: return FieldKind::Date;
    case GridColumn::Kind::Memo: return FieldKind::Memo;
    case GridColumn::Kind::Auto:
    case GridColumn::Kind::Text: break;
    }
    return FieldKind::Text;
}

// The result keeps the order of the columns, so a column number means the same in the arrangement
// as in the model. A column flagged as amount is summed even if its kind was set to something
// else.
std::vector<GridArrangement::Column> arrangedColumns(const QList<GridColumn> &columns)
{
    std::vector<GridArrangement::Column> arranged;
    for (const GridColumn &col : columns) {
        const GridColumn::Kind kind = resolvedKind(col);
        arranged.push_back({col.field, fieldKindOf(kind), col.amount || kind == GridColumn::Kind::Amount});
    }
    return arranged;
}

} // namespace

GridModel::GridModel(DataSource *source, const QList<GridColumn> &columns, QObject *parent)
    : QAbstractItemModel(parent), m_source(source), m_columns(columns), m_arrangement(arrangedColumns(columns))
{
    // The kinds must be ready before takeKinds() can run, whether from the signal or from the call
    // below.
    for (const GridColumn &col : m_columns)
        m_kinds.push_back(resolvedKind(col));
    m_model = DatasetModel::of(m_source);
    if (m_model) {
        connect(m_model, &DatasetModel::datasetAttached, this, &GridModel::takeKinds);
        connect(m_model, &QAbstractItemModel::modelReset, this, &GridModel::onReset);
        // Rows are entered one at a time in ascending order, so each number already counts the new
        // rows before it.
        connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                onRowInserted(row);
        });
        // Taken from the last to the first: for rows 3 to 5 the order is 5, 4, 3, so a removal
        // does not shift the numbers still to be handled.
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            for (int row = last; row >= first; --row)
                onRowRemoved(row);
        });
        connect(m_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last) {
                    for (int row = first.row(); row <= last.row(); ++row)
                        onRowChanged(row);
                });
        connect(m_model, &DatasetModel::stateChanged, this, &GridModel::onStateChanged);
        // A model made by an editor before this one may hold a dataset already.
        takeKinds(m_model->dataset());
    }
    // Runs without a dataset too, so that the flags and the arrangement are set up before a view
    // asks.
    onReset();
}

GridModel::~GridModel() = default;

Dataset *GridModel::dataset() const { return m_dataset; }

GridColumn::Kind GridModel::kindOf(int column) const
{
    // Outside columns have no entry in m_kinds and count as text.
    return column >= 0 && column < int(m_kinds.size()) ? m_kinds[std::size_t(column)] : GridColumn::Kind::Text;
}

int GridModel::fieldOf(int column) const { return m_arrangement.fieldOf(column); }

// The dataset reads what is typed into a cell by the column's kind, as it
// reads the page's editors.
void GridModel::takeKinds(Dataset *dataset)
{
    if (!dataset)
        return;
    for (int c = 0; c < m_columns.size(); ++c)
        dataset->setFieldKind(m_columns[c].field, fieldKindOf(m_kinds[std::size_t(c)]));
}

// The text of a cell as the dataset gives it to every editor (typed text
// of the pending row, an amount in its canonical form); a memo shows on
// one line in its cell.
QString GridModel::cellText(int row, int column, bool forDisplay) const
{
    if (GridOutsideColumn *outside = outsideColumn(column))
        return outside->text(row);
    const int field = fieldOf(column);
    if (field < 0 || !m_model)
        return QString();
    const QString text = m_model->text(row, field);
    // Editors get the whole text; a shortened one would be written back and lose its end.
    if (!forDisplay)
        return text;
    // A cell shows no more than a column can: laying out a pasted million
    // characters at every paint would stall the window.
    if (kindOf(column) == GridColumn::Kind::Memo)
        return oneLine(ShortText::cut(text, ShortText::CellLimit));
    return ShortText::cut(text, ShortText::CellLimit);
}

// ---- the tree ------------------------------------------------------------

int GridModel::groupOf(const QModelIndex &index) const
{
    // An index stores its parent in internalId: 0 for the top level, otherwise the parent's group
    // number plus 1. While grouped, id 4 with row 2 means the third child of group 3. If that
    // parent is on the innermost level, its children are dataset rows, and the answer is -1.
    if (!index.isValid() || index.model() != this || !grouped())
        return -1;
    const auto &groups = m_arrangement.groups();
    const quintptr id = index.internalId();
    if (id == 0) {
        const auto &top = m_arrangement.topGroups();
        return index.row() < int(top.size()) ? top[std::size_t(index.row())] : -1;
    }
    const std::size_t parent = id - 1;
    if (parent >= groups.size())
        return -1;
    const GridArrangement::Group &p = groups[parent];
    if (p.level + 1 >= m_arrangement.grouping().size() || index.row() >= int(p.children.size()))
        return -1;
    return p.children[std::size_t(index.row())];
}

// The counterpart of groupOf(): at most one of the two gives a number for an index. Row 2 under an
// innermost group that begins at position 10 is position 12, which the arrangement maps to a
// dataset row. Group rows and stale indexes give -1.
int GridModel::datasetRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    const quintptr id = index.internalId();
    if (id == 0) {
        if (grouped() || index.row() >= m_arrangement.shownCount())
            return -1;
        return m_arrangement.shownRow(index.row());
    }
    const auto &groups = m_arrangement.groups();
    const std::size_t parent = id - 1;
    if (parent >= groups.size() || !grouped())
        return -1;
    const GridArrangement::Group &p = groups[parent];
    if (p.level != m_arrangement.grouping().size() - 1 || index.row() >= p.end - p.begin)
        return -1;
    return m_arrangement.shownRow(p.begin + index.row());
}

bool GridModel::isGroup(const QModelIndex &index) const { return groupOf(index) >= 0; }

void GridModel::groupsChanged(int group)
{
    // A row counts in its group and in all groups above it, so the whole chain of parents is
    // repainted. Group -1, as in a flat table, emits nothing.
    for (int g = group; g >= 0; g = m_arrangement.groups()[std::size_t(g)].parent)
        emit dataChanged(groupIndex(g, 0), groupIndex(g, columnCount() - 1));
}

QModelIndex GridModel::groupIndex(int group, int column) const
{
    if (group < 0 || group >= int(m_arrangement.groups().size()))
        return QModelIndex();
    const GridArrangement::Group &g = m_arrangement.groups()[std::size_t(group)];
    // A top group has parent -1, which gives id 0, the same mark groupOf() reads as the top level.
    return createIndex(g.row, column, quintptr(g.parent + 1));
}

QModelIndex GridModel::indexOfDatasetRow(int row, int column) const
{
    if (column < 0 || column >= columnCount())
        return QModelIndex();
    // The position runs through the shown rows as one list, across all groups; it is negative for
    // a row that is not shown. In a tree it is made relative to the innermost group: position 12
    // in a group beginning at 10 is row 2.
    const int p = m_arrangement.positionOf(row);
    if (p < 0)
        return QModelIndex();
    if (!grouped())
        return createIndex(p, column, quintptr(0));
    const int g = m_arrangement.leafGroupAt(p);
    if (g < 0)
        return QModelIndex();
    return createIndex(p - m_arrangement.groups()[std::size_t(g)].begin, column, quintptr(g + 1));
}

QModelIndex GridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!parent.isValid())
        return row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Children hang under column 0 only, as parent() and rowCount() also hold. Views depend on the
    // three agreeing.
    if (parent.column() != 0)
        return QModelIndex();
    const int g = groupOf(parent);
    if (g < 0)
        return QModelIndex();
    return row < rowCount(parent) ? createIndex(row, column, quintptr(g + 1)) : QModelIndex();
}

QModelIndex GridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    const std::size_t g = child.internalId() - 1;
    if (g >= m_arrangement.groups().size())
        return QModelIndex();
    // The id names the parent group directly, for a row as for a subgroup, so no search is needed.
    return groupIndex(int(g), 0);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return grouped() ? int(m_arrangement.topGroups().size()) : m_arrangement.shownCount();
    if (parent.column() != 0)
        return 0;
    const int g = groupOf(parent);
    if (g < 0)
        return 0;
    const GridArrangement::Group &grp = m_arrangement.groups()[std::size_t(g)];
    // An innermost group counts its dataset rows, from begin up to but not including end; a group
    // further out counts its subgroups.
    return grp.level == m_arrangement.grouping().size() - 1 ? grp.end - grp.begin : int(grp.children.size());
}

int GridModel::columnCount(const QModelIndex &) const { return int(m_columns.size() + m_outside.size()); }

int GridModel::addOutsideColumn(GridOutsideColumn *column)
{
    // Outside columns are appended after the existing ones, so the number returned here and
    // captured below stays that of this column.
    const int at = columnCount();
    beginInsertColumns(QModelIndex(), at, at);
    m_outside.append(column);
    // The flags have to exist before endInsertColumns(), because views may ask flags() at once and
    // get none for a column beyond the list. The editable flag is missing here since flags()
    // decides it for each row.
    m_leafFlags.push_back(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    endInsertColumns();
    // A change of its values repaints the column; the rows stay where they are.
    connect(column, &GridOutsideColumn::valuesChanged, this, [this, at] {
        const int rows = rowCount();
        // Without rows there is no valid index to name in the signal.
        if (rows > 0)
            emit dataChanged(index(0, at), index(rows - 1, at));
        // The caption is read from the outside column too, so views are told to fetch it again.
        emit headerDataChanged(Qt::Horizontal, at, at);
    });
    return at;
}

GridOutsideColumn *GridModel::outsideColumn(int column) const
{
    // Null for the model's own columns and for numbers out of range, so the result doubles as the
    // test for an outside column.
    const int outside = column - int(m_columns.size());
    return outside >= 0 && outside < m_outside.size() ? m_outside[outside].data() : nullptr;
}

bool GridModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QString GridModel::groupText(const QModelIndex &index) const
{
    const int g = groupOf(index);
    if (g < 0)
        return QString();
    const GridArrangement::Group &grp = m_arrangement.groups()[std::size_t(g)];
    // The group's level picks the column it groups by; the level counts from 0 at the top.
    const int column = m_arrangement.grouping()[grp.level];
    QString text = m_columns[column].header + QStringLiteral(" : ")
                   + (grp.valueId == 0 ? QStringLiteral("(空白)")
                                       : oneLine(ShortText::cut(m_arrangement.groupValue(g), ShortText::CellLimit)));
    QStringList parts;
    parts << QStringLiteral("%1 条").arg(grp.end - grp.begin);
    const int amounts = m_arrangement.amountCount();
    for (int a = 0; a < amounts; ++a) {
        const QString sum = Money::toText(m_arrangement.groupSum(g, a));
        // With a single amount column the sum needs no name, as in "(3 条，合计 1350.5)". With
        // several, each sum carries its column's caption.
        if (amounts == 1)
            parts << QStringLiteral("合计 %1").arg(sum);
        else
            parts << QStringLiteral("%1合计 %2").arg(m_columns[m_arrangement.amountColumn(a)].header, sum);
    }
    return text + QStringLiteral("  (") + parts.join(QStringLiteral("，")) + QLatin1Char(')');
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const int g = groupOf(index);
    if (g >= 0) {
        const GridArrangement::Group &grp = m_arrangement.groups()[std::size_t(g)];
        switch (role) {
        // The whole text sits in column 0 and the other cells stay empty, while the tooltip and
        // the accessible text answer in each column.
        case Qt::DisplayRole: return index.column() == 0 ? QVariant(groupText(index)) : QVariant();
        // The band may be too narrow for the whole text with its sums.
        case Qt::ToolTipRole: return ShortText::plainToolTip(groupText(index));
        case Qt::AccessibleTextRole: return groupText(index);
        case IsGroupRole: return true;
        case GroupLevelRole: return grp.level;
        case GroupColumnRole: return m_arrangement.grouping()[grp.level];
        case GroupValueRole: return m_arrangement.groupValue(g);
        case GroupCountRole: return grp.end - grp.begin;
        case GroupSumRole: {
            if (m_arrangement.amountCount() == 0)
                return QVariant();
            // A column without amounts has index -1, which becomes 0: asked there, the role gives
            // the sum of the first amount column.
            const int a = std::max(m_arrangement.amountIndexOf(index.column()), 0);
            return Money::toText(m_arrangement.groupSum(g, a));
        }
        case DatasetRowRole: return -1;
        default: return QVariant();
        }
    }
    // An index that is neither a group nor a shown row, such as one kept past a change, yields
    // nothing.
    const int row = datasetRow(index);
    if (row < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return cellText(row, index.column(), true);
    case Qt::EditRole: return cellText(row, index.column(), false);
    case Qt::ForegroundRole:
        if (unreadable(row, index.column()) != UnreadableCell::What::None)
            return QColor(Qt::red);
        return QVariant();
    // The note on an unreadable value comes before the two other tooltips, so it is not hidden by
    // the cell's own text.
    case Qt::ToolTipRole:
        if (const UnreadableCell::What what = unreadable(row, index.column()); what != UnreadableCell::What::None)
            return ShortText::plainToolTip(UnreadableCell::note(what));
        if (kindOf(index.column()) == GridColumn::Kind::Memo) {
            // The unshortened text is read here because the display form has already lost its line
            // breaks.
            const QString t = cellText(row, index.column(), false);
            if (t.contains(QLatin1Char('\n')))
                return ShortText::plainToolTip(t);
        }
        // An amount the column is too narrow for shows with "…": the whole
        // amount is in its tooltip.
        if (m_arrangement.isAmount(index.column())) {
            const QString t = cellText(row, index.column(), true);
            if (!t.isEmpty())
                return ShortText::plainToolTip(t);
        }
        return QVariant();
    case Qt::AccessibleTextRole: return cellText(row, index.column(), true);
    case Qt::TextAlignmentRole:
        if (m_arrangement.isAmount(index.column()))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case DatasetRowRole: return row;
    case IsGroupRole: return false;
    default: return QVariant();
    }
}

UnreadableCell::What GridModel::unreadable(int row, int column) const
{
    const int field = fieldOf(column);
    // The row being typed shows what the user typed; it is checked when posted.
    if (field < 0 || !m_dataset || (m_dataset->isEditing() && row == m_dataset->currentRow()))
        return UnreadableCell::What::None;
    // Whether a column holds amounts is asked of the arrangement rather than of its kind, so
    // columns that carry just the amount flag are checked as well.
    return UnreadableCell::of(m_dataset->cell(row, field), m_arrangement.isAmount(column),
                              kindOf(column) == GridColumn::Kind::Date);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    // An outside column's caption is fetched at each call, so it can change; one that no longer
    // exists gives an empty caption.
    if (role == Qt::DisplayRole)
        return section < m_columns.size() ? m_columns[section].header
                                          : (outsideColumn(section) ? outsideColumn(section)->header() : QString());
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    // The tree view asks this of every row each time it lays the rows out
    // (a million times at a million entries): the leaves' flags are made
    // once per opening of the dataset.
    if (!index.isValid() || index.column() < 0 || index.column() >= int(m_leafFlags.size()))
        return Qt::NoItemFlags;
    if (grouped() && isGroup(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (GridOutsideColumn *outside = outsideColumn(index.column())) {
        // Whether an outside cell can be edited may differ from row to row, so it is asked each
        // time instead of being kept in m_leafFlags.
        const int row = datasetRow(index);
        return m_leafFlags[std::size_t(index.column())]
               | (row >= 0 && outside->editable(row) ? Qt::ItemIsEditable : Qt::NoItemFlags);
    }
    return m_leafFlags[std::size_t(index.column())];
}

QModelIndex GridModel::mapToSource(const QModelIndex &index) const
{
    // Group rows have no dataset row and therefore no source index, which setData() uses to refuse
    // them.
    const int row = datasetRow(index);
    const int field = fieldOf(index.column());
    if (!m_model || row < 0 || field < 0)
        return QModelIndex();
    return m_model->index(row, field);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // Outside columns come first because their values are stored by the column itself, not in a
    // dataset field.
    if (GridOutsideColumn *outside = outsideColumn(index.column())) {
        const int row = datasetRow(index);
        return row >= 0 && outside->setText(row, value.toString());
    }
    const QModelIndex cell = mapToSource(index);
    // With no cell to write to, the error is raised inside guard() and its result becomes the
    // answer of this method.
    if (!cell.isValid())
        return ErrorReport::guard(
            [] { throw LedgerError(LedgerError::Kind::State, QStringLiteral("请先选择一条记录再修改。")); });
    // No dataChanged is emitted here: onRowChanged() does that when m_model reports the change,
    // and refreshes the sums if needed.
    return m_model->setData(cell, value, role);
}

// ---- following the dataset -----------------------------------------------

void GridModel::onReset()
{
    beginResetModel();
    // The dataset pointer is taken anew at each reset, and everything that depends on it is
    // rebuilt before endResetModel() lets the views read again.
    m_dataset = m_model ? m_model->dataset() : nullptr;
    // A queued arrangeNow() finds the flag cleared and does nothing, as the reset arranges the
    // rows itself.
    m_arrangeQueued = false;
    m_leafFlags.assign(std::size_t(columnCount()), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    m_arrangement.reset(m_dataset);
    // Cells become editable only if the dataset can be modified and the column has a field in it.
    // This is why the flags have to be made again at each opening.
    if (m_dataset && m_dataset->canModify())
        for (int c = 0; c < m_columns.size(); ++c)
            if (fieldOf(c) >= 0)
                m_leafFlags[std::size_t(c)] |= Qt::ItemIsEditable;
    endResetModel();
    // Both signals come after the reset has ended, so that receivers read the finished
    // arrangement.
    emit totalsChanged();
    emit arranged();
}

void GridModel::onRowInserted(int row)
{
    if (!m_dataset)
        return;
    const GridArrangement::Insertion ins = m_arrangement.rowInserted(row);
    // A negative row means there is nothing to insert into the view.
    if (ins.row < 0)
        return;
    if (ins.rebuild) {
        arrange(); // shows the new row, which is being inserted, in its group
        return;
    }
    if (ins.group >= 0) {
        // Views count rows within their parent, so the overall position is made relative: position
        // 12 in a group beginning at 10 is row 2.
        const int inGroup = ins.position - m_arrangement.groups()[std::size_t(ins.group)].begin;
        beginInsertRows(groupIndex(ins.group), inGroup, inGroup);
    } else {
        beginInsertRows(QModelIndex(), ins.position, ins.position);
    }
    // The row is placed only after beginInsertRows(), since Qt requires rowCount() to give the old
    // count until then.
    m_arrangement.place(ins);
    endInsertRows();
    // The counts and sums in the group texts changed along the whole chain of parents.
    groupsChanged(ins.group);
    emit totalsChanged();
}

void GridModel::onRowRemoved(int row)
{
    if (!m_dataset)
        return;
    // The dataset has let the row go already: the arrangement first maps
    // every other row to its new number and the removed one to nothing, so
    // that the model reads right while the views hear of the removal.
    const GridArrangement::Removal rem = m_arrangement.rowRemoved(row);
    // A row that was not shown has no position, so the views have nothing to remove.
    if (rem.position < 0)
        return;
    QModelIndex parentIndex;
    int rowInParent = rem.position;
    if (rem.group >= 0) {
        parentIndex = groupIndex(rem.group);
        rowInParent = rem.position - m_arrangement.groups()[std::size_t(rem.group)].begin;
    }
    beginRemoveRows(parentIndex, rowInParent, rowInParent);
    // The row count drops between the begin and end calls, as Qt requires. The result tells
    // whether the group lost its last row; its own line then has to go too, which arrange() does
    // as a layout change.
    const bool emptied = m_arrangement.take(rem);
    endRemoveRows();
    if (emptied) {
        arrange(); // drops the empty group
        return;
    }
    groupsChanged(rem.group);
    emit totalsChanged();
}

void GridModel::onRowChanged(int row)
{
    if (!m_dataset)
        return;
    // The row keeps its place even if its sort or group value changed, so it does not jump away
    // under the cursor. onStateChanged() sees to the new order later.
    const GridArrangement::Change change = m_arrangement.rowChanged(row);
    if (change.position < 0)
        return;
    const QModelIndex first = indexOfDatasetRow(row, 0);
    emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    // Totals and group lines are refreshed only when the change touched a sum.
    if (change.sums) {
        if (grouped())
            groupsChanged(m_arrangement.leafGroupAt(change.position));
        emit totalsChanged();
    }
}

void GridModel::onStateChanged()
{
    // Rearranging waits until the dataset is back in Browse, so a row being typed stays where it
    // is. An arrangement that is not dirty, or is trivial, is left alone.
    if (m_dataset && m_dataset->state() == Dataset::State::Browse && m_arrangement.dirty() && !m_arrangement.trivial())
        queueArrange();
}

void GridModel::queueArrange()
{
    if (m_arrangeQueued)
        return;
    m_arrangeQueued = true;
    // Queued, so it runs from the event loop after the dataset's current work has returned. The
    // flag merges several state changes into one rearrangement.
    QMetaObject::invokeMethod(this, &GridModel::arrangeNow, Qt::QueuedConnection);
}

void GridModel::arrangeNow()
{
    // The flag may have been cleared in the meantime by arrange(), onReset() or setGrouping(),
    // which have already done the work.
    if (!m_arrangeQueued)
        return;
    m_arrangeQueued = false;
    arrange();
}

// ---- arranging -----------------------------------------------------------

GridModel::Identity GridModel::identityOf(const QModelIndex &index) const
{
    // Group numbers and positions are made anew by a rebuild, so a group is remembered by its path
    // and a row by its number in the dataset, which a rebuild leaves as it is.
    Identity id;
    const int g = groupOf(index);
    if (g >= 0)
        id.path = m_arrangement.pathOf(g);
    else
        id.row = datasetRow(index);
    return id;
}

QModelIndex GridModel::indexOfIdentity(const Identity &id, int column) const
{
    if (!id.path.isEmpty()) {
        // A group that no longer exists, or a row now filtered out, gives an invalid index, and a
        // persistent index to it becomes invalid too.
        const int group = m_arrangement.groupAtPath(id.path);
        return group < 0 ? QModelIndex() : groupIndex(group, column);
    }
    return indexOfDatasetRow(id.row, column);
}

void GridModel::arrange()
{
    emit layoutAboutToBeChanged();
    // Read after layoutAboutToBeChanged(), because views and selections may create persistent
    // indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<Identity> ids;
    ids.reserve(std::size_t(before.size()));
    // The identities have to be taken before rebuild(): the ids in the old indexes point into the
    // old list of groups.
    for (const QModelIndex &i : before)
        ids.push_back(identityOf(i));
    m_arrangement.rebuild();
    // This rebuild covers any queued one, which then finds nothing to do.
    m_arrangeQueued = false;
    QModelIndexList after;
    after.reserve(before.size());
    // The two lists must match entry by entry, so an index that found no new place still adds an
    // invalid one. Columns do not change.
    for (std::size_t i = 0; i < ids.size(); ++i)
        after << indexOfIdentity(ids[i], before[qsizetype(i)].column());
    changePersistentIndexList(before, after);
    // Views are told of the new layout before the sums and arranged(), so receivers of those
    // already see the rows in place.
    emit layoutChanged();
    emit totalsChanged();
    emit arranged();
}

void GridModel::sortBy(int column, Qt::SortOrder order)
{
    // Outside columns are not known to the arrangement and cannot be sorted by.
    if (outsideColumn(column))
        return;
    if (m_arrangement.setSort(column, order))
        arrange();
}

void GridModel::setGrouping(const QList<int> &columns)
{
    // The request is compared in its validated form, so asking again for the grouping in force
    // avoids a reset, which would cost the views their selection and expanded groups.
    if (m_arrangement.validGrouping(columns) == m_arrangement.grouping())
        return;
    // The tree's shape changes entirely: no index keeps its meaning.
    beginResetModel();
    m_arrangement.setGrouping(columns);
    // A rebuild queued under the old grouping is dropped, since the next line does it within the
    // reset.
    m_arrangeQueued = false;
    m_arrangement.rebuild();
    endResetModel();
    emit groupingChanged(grouped());
    emit totalsChanged();
    emit arranged();
}

void GridModel::setGroupOrder(int column, Qt::SortOrder order)
{
    // As with sorting and filters, the rows are rebuilt only if the arrangement answers true;
    // otherwise no view is disturbed.
    if (m_arrangement.setGroupOrder(column, order))
        arrange();
}

void GridModel::setFilter(int column, const std::optional<FilterValue> &value)
{
    if (m_arrangement.setFilter(column, value))
        arrange();
}

void GridModel::clearFilters()
{
    if (m_arrangement.clearFilters())
        arrange();
}

std::optional<GridModel::FilterValue> GridModel::filter(int column) const { return m_arrangement.filter(column); }

bool GridModel::hasFilters() const { return m_arrangement.hasFilters(); }

QList<GridModel::FilterChoice> GridModel::filterChoices(int column) const
{
    return m_arrangement.filterChoices(column);
}

QString GridModel::footerText(int column) const
{
    const int a = m_arrangement.amountIndexOf(column);
    // Empty text, rather than a zero, for a column without amounts, a closed dataset or a grid
    // that shows no rows.
    if (a < 0 || !m_dataset || !m_dataset->isActive() || m_arrangement.shownCount() == 0)
        return QString();
    return Money::toText(m_arrangement.total(a));
}

__int128 GridModel::total(int column) const
{
    const int a = m_arrangement.amountIndexOf(column);
    // Gives 0 for a column without amounts as well as for a sum of zero; footerText() tells the
    // two apart when there are rows.
    return a < 0 ? 0 : m_arrangement.total(a);
}
