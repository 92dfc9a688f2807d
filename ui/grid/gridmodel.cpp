#include "gridmodel.h"

#include "dataset.h"
#include "datasource.h"
#include "errorreport.h"
#include "ledgererror.h"
#include "money.h"
#include "shorttext.h"
#include "unreadablecell.h"

#include <QColor>
#include <QLocale>

#include <algorithm>
#include <deque>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

constexpr QChar PathSeparator = QChar(0x1f);

bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *w : words)
        if (text.contains(QString::fromUtf16(w), Qt::CaseInsensitive))
            return true;
    return false;
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

GridModel::GridModel(DataSource *source, const QList<GridColumn> &columns, QObject *parent)
    : QAbstractItemModel(parent), m_source(source), m_columns(columns),
      m_collator(gridCollator())
{
    m_amountIndexOf.assign(std::size_t(m_columns.size()), -1);
    for (int c = 0; c < m_columns.size(); ++c) {
        const GridColumn &col = m_columns[c];
        GridColumn::Kind kind = col.kind;
        if (kind == GridColumn::Kind::Auto) {
            const QString names = col.field + QLatin1Char(' ') + col.header;
            if (col.amount)
                kind = GridColumn::Kind::Amount;
            else if (containsAny(names, {u"日期", u"时间", u"date"}))
                kind = GridColumn::Kind::Date;
            else if (containsAny(names, {u"备注", u"memo", u"remark"}))
                kind = GridColumn::Kind::Memo;
            else
                kind = GridColumn::Kind::Text;
        }
        m_kinds.push_back(kind);
        if (col.amount || kind == GridColumn::Kind::Amount) {
            m_amountIndexOf[std::size_t(c)] = int(m_amounts.size());
            AmountCache cache;
            cache.column = c;
            m_amounts.push_back(std::move(cache));
        }
    }
    m_totals.assign(m_amounts.size(), Agg());
    if (m_source)
        connect(m_source, &DataSource::datasetChanged, this, [this] { attach(); });
    attach();
}

GridModel::~GridModel() = default;

Dataset *GridModel::dataset() const { return m_dataset; }

void GridModel::dropKeys()
{
    for (auto &k : m_keys)
        k.reset();
}

GridColumn::Kind GridModel::kindOf(int column) const
{
    return column >= 0 && column < int(m_kinds.size()) ? m_kinds[std::size_t(column)] : GridColumn::Kind::Text;
}

int GridModel::fieldOf(int column) const
{
    return column >= 0 && column < int(m_fields.size()) ? m_fields[std::size_t(column)] : -1;
}

void GridModel::attach()
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = m_source ? m_source->dataset() : nullptr;
    if (m_dataset) {
        // The dataset reads what is typed into a cell by the column's kind,
        // as it reads the page's editors.
        for (int c = 0; c < m_columns.size(); ++c) {
            const GridColumn::Kind kind = m_kinds[std::size_t(c)];
            m_dataset->setFieldKind(m_columns[c].field, kind == GridColumn::Kind::Amount ? FieldKind::Amount
                                                         : kind == GridColumn::Kind::Date ? FieldKind::Date
                                                         : kind == GridColumn::Kind::Memo ? FieldKind::Memo
                                                                                          : FieldKind::Text);
        }
        connect(m_dataset, &Dataset::reset, this, &GridModel::onReset);
        connect(m_dataset, &Dataset::rowInserted, this, &GridModel::onRowInserted);
        connect(m_dataset, &Dataset::rowRemoved, this, &GridModel::onRowRemoved);
        connect(m_dataset, &Dataset::rowChanged, this, &GridModel::onRowChanged);
        connect(m_dataset, &Dataset::stateChanged, this, &GridModel::onStateChanged);
        connect(m_dataset, &QObject::destroyed, this, [this] { onReset(); });
    }
    onReset();
}

// ---- reading the dataset -------------------------------------------------

void GridModel::resolveFields()
{
    m_fields.assign(std::size_t(m_columns.size()), -1);
    m_leafFlags.assign(std::size_t(m_columns.size()),
                       Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    if (!m_dataset || !m_dataset->isActive())
        return;
    for (int c = 0; c < m_columns.size(); ++c) {
        m_fields[std::size_t(c)] = m_dataset->fieldIndex(m_columns[c].field);
        if (m_dataset->canModify() && m_fields[std::size_t(c)] >= 0)
            m_leafFlags[std::size_t(c)] |= Qt::ItemIsEditable;
    }
}

bool GridModel::readUnits(int row, int field, std::int64_t &units) const
{
    if (field < 0 || !m_dataset)
        return false;
    std::optional<std::int64_t> u;
    if (m_dataset->isEditing() && row == m_dataset->currentRow())
        u = Money::unitsOf(m_dataset->value(row, field));
    else
        u = m_dataset->cell(row, field).amountUnits();
    units = u.value_or(0);
    return u.has_value();
}

bool GridModel::storedUnreadable(int row, int field) const
{
    return field >= 0 && m_dataset
        && UnreadableCell::of(m_dataset->cell(row, field), true, false) != UnreadableCell::What::None;
}

// Puts `row` into or out of the cache's unreadable rows by its stored value.
void GridModel::noteUnreadable(AmountCache &cache, int row)
{
    const auto at = std::lower_bound(cache.unreadable.begin(), cache.unreadable.end(), row);
    const bool listed = at != cache.unreadable.end() && *at == row;
    const bool is = storedUnreadable(row, fieldOf(cache.column));
    if (is && !listed)
        cache.unreadable.insert(at, row);
    else if (!is && listed)
        cache.unreadable.erase(at);
}

void GridModel::rebuildCaches()
{
    const int n = m_dataset && m_dataset->isActive() ? m_dataset->recordCount() : 0;
    const int pending = m_dataset && m_dataset->isEditing() ? m_dataset->currentRow() : -1;
    for (AmountCache &cache : m_amounts) {
        cache.units.assign(std::size_t(n), 0);
        cache.null.assign(std::size_t(n), 1);
        cache.unreadable.clear();
        const int field = fieldOf(cache.column);
        if (field < 0)
            continue;
        for (int r = 0; r < n; ++r) {
            std::int64_t u;
            const bool has = readUnits(r, field, u);
            if (has) {
                cache.units[std::size_t(r)] = u;
                cache.null[std::size_t(r)] = 0;
            }
            if ((!has || r == pending) && storedUnreadable(r, field))
                cache.unreadable.push_back(r);
        }
    }
}

int GridModel::unreadableShown(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return 0;
    const int a = m_amountIndexOf[std::size_t(column)];
    if (a < 0 || !m_dataset || !m_dataset->isActive())
        return 0;
    const int pending = m_dataset->isEditing() ? m_dataset->currentRow() : -1;
    int n = 0;
    for (int r : m_amounts[std::size_t(a)].unreadable)
        if (r != pending && r < int(m_posOf.size()) && m_posOf[std::size_t(r)] >= 0)
            ++n;
    return n;
}

// The text of a cell as the dataset gives it to every editor (typed text
// of the pending row, an amount in its canonical form); a memo shows on
// one line in its cell.
QString GridModel::cellText(int row, int column, bool forDisplay) const
{
    const int field = fieldOf(column);
    if (field < 0 || !m_dataset)
        return QString();
    const QString text = m_dataset->text(row, field);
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
    if (!index.isValid() || index.model() != this || m_grouping.isEmpty())
        return -1;
    const quintptr id = index.internalId();
    if (id == 0)
        return index.row() < int(m_top.size()) ? m_top[std::size_t(index.row())] : -1;
    const std::size_t parent = id - 1;
    if (parent >= m_groups.size())
        return -1;
    const Group &p = m_groups[parent];
    if (p.level + 1 >= m_grouping.size() || index.row() >= int(p.children.size()))
        return -1;
    return p.children[std::size_t(index.row())];
}

int GridModel::datasetRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    const quintptr id = index.internalId();
    if (id == 0) {
        if (!m_grouping.isEmpty() || index.row() >= int(m_order.size()))
            return -1;
        return m_order[std::size_t(index.row())];
    }
    const std::size_t parent = id - 1;
    if (parent >= m_groups.size() || m_grouping.isEmpty())
        return -1;
    const Group &p = m_groups[parent];
    if (p.level != m_grouping.size() - 1 || index.row() >= p.end - p.begin)
        return -1;
    return m_order[std::size_t(p.begin + index.row())];
}

bool GridModel::isGroup(const QModelIndex &index) const { return groupOf(index) >= 0; }

void GridModel::groupsChanged(int group)
{
    for (int g = group; g >= 0; g = m_groups[std::size_t(g)].parent)
        emit dataChanged(groupIndex(g, 0), groupIndex(g, int(m_columns.size()) - 1));
}

QModelIndex GridModel::groupIndex(int group, int column) const
{
    if (group < 0 || group >= int(m_groups.size()))
        return QModelIndex();
    const Group &g = m_groups[std::size_t(group)];
    return createIndex(g.row, column, quintptr(g.parent + 1));
}

int GridModel::leafGroupAt(int position) const
{
    if (m_leafGroups.empty())
        return -1;
    // The last group that begins at or before the position, skipping groups
    // left empty for a moment.
    auto it = std::upper_bound(m_leafGroups.begin(), m_leafGroups.end(), position,
                               [this](int pos, int g) { return pos < m_groups[std::size_t(g)].begin; });
    while (it != m_leafGroups.begin()) {
        --it;
        const Group &g = m_groups[std::size_t(*it)];
        if (g.begin <= position && position < g.end)
            return *it;
        if (g.end <= position)
            break;
    }
    return -1;
}

QModelIndex GridModel::indexOfDatasetRow(int row, int column) const
{
    if (row < 0 || row >= int(m_posOf.size()) || column < 0 || column >= m_columns.size())
        return QModelIndex();
    const int p = m_posOf[std::size_t(row)];
    if (p < 0)
        return QModelIndex();
    if (m_grouping.isEmpty())
        return createIndex(p, column, quintptr(0));
    const int g = leafGroupAt(p);
    if (g < 0)
        return QModelIndex();
    return createIndex(p - m_groups[std::size_t(g)].begin, column, quintptr(g + 1));
}

QModelIndex GridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= m_columns.size())
        return QModelIndex();
    if (!parent.isValid()) {
        const int rows = m_grouping.isEmpty() ? int(m_order.size()) : int(m_top.size());
        return row < rows ? createIndex(row, column, quintptr(0)) : QModelIndex();
    }
    if (parent.column() != 0)
        return QModelIndex();
    const int g = groupOf(parent);
    if (g < 0)
        return QModelIndex();
    const Group &grp = m_groups[std::size_t(g)];
    const int rows = grp.level == m_grouping.size() - 1 ? grp.end - grp.begin : int(grp.children.size());
    return row < rows ? createIndex(row, column, quintptr(g + 1)) : QModelIndex();
}

QModelIndex GridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    const std::size_t g = child.internalId() - 1;
    if (g >= m_groups.size())
        return QModelIndex();
    return groupIndex(int(g), 0);
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_grouping.isEmpty() ? int(m_order.size()) : int(m_top.size());
    if (parent.column() != 0)
        return 0;
    const int g = groupOf(parent);
    if (g < 0)
        return 0;
    const Group &grp = m_groups[std::size_t(g)];
    return grp.level == m_grouping.size() - 1 ? grp.end - grp.begin : int(grp.children.size());
}

int GridModel::columnCount(const QModelIndex &) const { return int(m_columns.size()); }

bool GridModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QString GridModel::groupText(const QModelIndex &index) const
{
    const int g = groupOf(index);
    if (g < 0)
        return QString();
    const Group &grp = m_groups[std::size_t(g)];
    const int column = m_grouping[grp.level];
    QString text = m_columns[column].header + QStringLiteral(" : ")
                   + (grp.valueId == 0 ? QStringLiteral("(空白)")
                                       : oneLine(ShortText::cut(groupValue(g), ShortText::CellLimit)));
    QStringList parts;
    parts << QStringLiteral("%1 条").arg(grp.end - grp.begin);
    for (std::size_t a = 0; a < m_amounts.size(); ++a) {
        const QString sum = Money::toText(m_groupAgg[std::size_t(g) * m_amounts.size() + a].sum);
        if (m_amounts.size() == 1)
            parts << QStringLiteral("合计 %1").arg(sum);
        else
            parts << QStringLiteral("%1合计 %2").arg(m_columns[m_amounts[a].column].header, sum);
    }
    return text + QStringLiteral("  (") + parts.join(QStringLiteral("，")) + QLatin1Char(')');
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const int g = groupOf(index);
    if (g >= 0) {
        const Group &grp = m_groups[std::size_t(g)];
        switch (role) {
        case Qt::DisplayRole: return index.column() == 0 ? QVariant(groupText(index)) : QVariant();
        // The band may be too narrow for the whole text with its sums.
        case Qt::ToolTipRole: return ShortText::plainToolTip(groupText(index));
        case Qt::AccessibleTextRole: return groupText(index);
        case IsGroupRole: return true;
        case GroupLevelRole: return grp.level;
        case GroupColumnRole: return m_grouping[grp.level];
        case GroupValueRole: return groupValue(g);
        case GroupCountRole: return grp.end - grp.begin;
        case GroupSumRole: {
            if (m_amounts.empty())
                return QVariant();
            int a = m_amountIndexOf[std::size_t(index.column())];
            if (a < 0)
                a = 0;
            return Money::toText(m_groupAgg[std::size_t(g) * m_amounts.size() + std::size_t(a)].sum);
        }
        case DatasetRowRole: return -1;
        default: return QVariant();
        }
    }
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
    case Qt::ToolTipRole:
        if (const UnreadableCell::What what = unreadable(row, index.column()); what != UnreadableCell::What::None)
            return ShortText::plainToolTip(UnreadableCell::note(what));
        if (kindOf(index.column()) == GridColumn::Kind::Memo) {
            const QString t = cellText(row, index.column(), false);
            if (t.contains(QLatin1Char('\n')))
                return ShortText::plainToolTip(t);
        }
        // An amount the column is too narrow for shows with "…": the whole
        // amount is in its tooltip.
        if (m_amountIndexOf[std::size_t(index.column())] >= 0) {
            const QString t = cellText(row, index.column(), true);
            if (!t.isEmpty())
                return ShortText::plainToolTip(t);
        }
        return QVariant();
    case Qt::AccessibleTextRole:
        return cellText(row, index.column(), true);
    case Qt::TextAlignmentRole:
        if (m_amountIndexOf[std::size_t(index.column())] >= 0)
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
    return UnreadableCell::of(m_dataset->cell(row, field), m_amountIndexOf[std::size_t(column)] >= 0,
                              kindOf(column) == GridColumn::Kind::Date);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns[section].header;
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
    if (!m_grouping.isEmpty() && isGroup(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return m_leafFlags[std::size_t(index.column())];
}

void GridModel::writeText(const QModelIndex &index, const QString &text)
{
    int row = datasetRow(index);
    const int field = fieldOf(index.column());
    if (!m_dataset || !m_source || row < 0 || field < 0)
        throw LedgerError(LedgerError::Kind::State, QStringLiteral("请先选择一条记录再修改。"));
    if (m_dataset->currentRow() != row) {
        // A new entry nobody typed into goes on this move, and the rows
        // below it move up by one: the row is the current one after it.
        m_dataset->setCurrentRow(row);
        row = m_dataset->currentRow();
    }
    if (text == m_dataset->text(row, field))
        return;
    m_source->setFieldText(m_dataset->fieldName(field), text);
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    return ErrorReport::guard([&] { writeText(index, value.toString()); });
}

// ---- following the dataset -----------------------------------------------

void GridModel::onReset()
{
    beginResetModel();
    m_arrangeQueued = false;
    dropKeys();
    resolveFields();
    rebuildCaches();
    rebuild();
    m_dirty = false;
    endResetModel();
    emit totalsChanged();
    emit arranged();
}

void GridModel::addToAggregates(int position, int amountIndex, __int128 delta, int)
{
    if (delta == 0)
        return;
    m_totals[std::size_t(amountIndex)].sum += delta;
    if (m_grouping.isEmpty())
        return;
    for (int g = leafGroupAt(position); g >= 0; g = m_groups[std::size_t(g)].parent)
        m_groupAgg[std::size_t(g) * m_amounts.size() + std::size_t(amountIndex)].sum += delta;
}

void GridModel::onRowInserted(int row)
{
    if (!m_dataset || row < 0 || row > int(m_posOf.size()))
        return;
    dropKeys();
    const int n = int(m_posOf.size()) + 1;
    for (int &r : m_order)
        if (r >= row)
            ++r;
    m_posOf.insert(m_posOf.begin() + row, -1);
    for (AmountCache &cache : m_amounts) {
        std::int64_t u = 0;
        const bool has = readUnits(row, fieldOf(cache.column), u);
        cache.units.insert(cache.units.begin() + row, has ? u : 0);
        cache.null.insert(cache.null.begin() + row, has ? 0 : 1);
        for (auto it = std::lower_bound(cache.unreadable.begin(), cache.unreadable.end(), row);
             it != cache.unreadable.end(); ++it)
            ++*it;
        noteUnreadable(cache, row);
    }
    if (!trivial())
        m_dirty = true;

    // Next to the row it was inserted before, or after the one before it.
    int ref = -1;
    bool after = false;
    if (row + 1 < n && m_posOf[std::size_t(row + 1)] >= 0) {
        ref = m_posOf[std::size_t(row + 1)];
    } else if (row > 0 && m_posOf[std::size_t(row - 1)] >= 0) {
        ref = m_posOf[std::size_t(row - 1)];
        after = true;
    }

    QModelIndex parentIndex;
    int position;
    int group = -1;
    if (!m_grouping.isEmpty()) {
        group = ref >= 0 ? leafGroupAt(ref) : -1;
        if (group < 0) {
            arrange(true); // shows the new row, which is being inserted, in its group
            return;
        }
        position = after ? ref + 1 : ref;
        parentIndex = groupIndex(group);
        beginInsertRows(parentIndex, position - m_groups[std::size_t(group)].begin,
                        position - m_groups[std::size_t(group)].begin);
    } else {
        position = ref < 0 ? int(m_order.size()) : (after ? ref + 1 : ref);
        beginInsertRows(QModelIndex(), position, position);
    }
    for (int &p : m_posOf)
        if (p >= position)
            ++p;
    m_order.insert(m_order.begin() + position, row);
    m_posOf[std::size_t(row)] = position;
    if (group >= 0) {
        std::vector<char> ancestor(m_groups.size(), 0);
        for (int g = group; g >= 0; g = m_groups[std::size_t(g)].parent)
            ancestor[std::size_t(g)] = 1;
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            Group &grp = m_groups[g];
            if (ancestor[g]) {
                ++grp.end;
            } else if (grp.begin >= position) {
                ++grp.begin;
                ++grp.end;
            }
        }
    }
    for (std::size_t a = 0; a < m_amounts.size(); ++a)
        if (!m_amounts[a].null[std::size_t(row)])
            addToAggregates(position, int(a), m_amounts[a].units[std::size_t(row)], 1);
    endInsertRows();
    groupsChanged(group);
    emit totalsChanged();
}

void GridModel::onRowRemoved(int row)
{
    if (!m_dataset || row < 0 || row >= int(m_posOf.size()))
        return;
    dropKeys();
    const int position = m_posOf[std::size_t(row)];
    // The dataset has let the row go already: first map every other row to
    // its new number and the removed one to nothing, so that the model
    // reads right while the views hear of the removal.
    std::vector<std::int64_t> units(m_amounts.size(), 0);
    for (std::size_t a = 0; a < m_amounts.size(); ++a) {
        AmountCache &cache = m_amounts[a];
        if (!cache.null[std::size_t(row)])
            units[a] = cache.units[std::size_t(row)];
        else
            units[a] = 0;
        cache.units.erase(cache.units.begin() + row);
        cache.null.erase(cache.null.begin() + row);
        auto it = std::lower_bound(cache.unreadable.begin(), cache.unreadable.end(), row);
        if (it != cache.unreadable.end() && *it == row)
            it = cache.unreadable.erase(it);
        for (; it != cache.unreadable.end(); ++it)
            --*it;
    }
    m_posOf.erase(m_posOf.begin() + row);
    for (int &r : m_order) {
        if (r == row)
            r = -1;
        else if (r > row)
            --r;
    }
    if (position < 0) {
        return;
    }
    int group = -1;
    QModelIndex parentIndex;
    int rowInParent = position;
    if (!m_grouping.isEmpty()) {
        group = leafGroupAt(position);
        if (group >= 0) {
            parentIndex = groupIndex(group);
            rowInParent = position - m_groups[std::size_t(group)].begin;
        }
    }
    beginRemoveRows(parentIndex, rowInParent, rowInParent);
    for (std::size_t a = 0; a < m_amounts.size(); ++a)
        addToAggregates(position, int(a), -__int128(units[a]), -1);
    bool emptied = false;
    if (group >= 0) {
        std::vector<char> ancestor(m_groups.size(), 0);
        for (int g = group; g >= 0; g = m_groups[std::size_t(g)].parent)
            ancestor[std::size_t(g)] = 1;
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            Group &grp = m_groups[g];
            if (ancestor[g]) {
                --grp.end;
                emptied = emptied || grp.end == grp.begin;
            } else if (grp.begin > position) {
                --grp.begin;
                --grp.end;
            }
        }
    }
    m_order.erase(m_order.begin() + position);
    for (int &p : m_posOf)
        if (p > position)
            --p;
    endRemoveRows();
    if (emptied) {
        arrange(true); // drops the empty group
        return;
    }
    groupsChanged(group);
    emit totalsChanged();
}

void GridModel::onRowChanged(int row)
{
    if (!m_dataset || row < 0 || row >= int(m_posOf.size()))
        return;
    dropKeys();
    const int position = m_posOf[std::size_t(row)];
    bool sums = false;
    for (std::size_t a = 0; a < m_amounts.size(); ++a) {
        AmountCache &cache = m_amounts[a];
        noteUnreadable(cache, row);
        std::int64_t u = 0;
        const bool has = readUnits(row, fieldOf(cache.column), u);
        const bool had = !cache.null[std::size_t(row)];
        const std::int64_t old = had ? cache.units[std::size_t(row)] : 0;
        if (has == had && u == old)
            continue;
        cache.units[std::size_t(row)] = has ? u : 0;
        cache.null[std::size_t(row)] = has ? 0 : 1;
        if (position >= 0) {
            addToAggregates(position, int(a), __int128(has ? u : 0) - __int128(old), int(has) - int(had));
            sums = true;
        }
    }
    if (!trivial())
        m_dirty = true;
    if (position < 0)
        return;
    const QModelIndex first = indexOfDatasetRow(row, 0);
    emit dataChanged(first, first.siblingAtColumn(int(m_columns.size()) - 1));
    if (sums) {
        if (!m_grouping.isEmpty())
            groupsChanged(leafGroupAt(position));
        emit totalsChanged();
    }
}

void GridModel::onStateChanged()
{
    if (m_dataset && m_dataset->state() == Dataset::State::Browse && m_dirty && !trivial())
        queueArrange();
}

void GridModel::queueArrange()
{
    if (m_arrangeQueued)
        return;
    m_arrangeQueued = true;
    QMetaObject::invokeMethod(this, &GridModel::arrangeNow, Qt::QueuedConnection);
}

void GridModel::arrangeNow()
{
    if (!m_arrangeQueued)
        return;
    m_arrangeQueued = false;
    arrange(true);
}

// ---- arranging -----------------------------------------------------------

void GridModel::sortBy(int column, Qt::SortOrder order)
{
    if (column < -1 || column >= m_columns.size())
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    arrange(true);
}

void GridModel::setGrouping(const QList<int> &columns)
{
    QList<int> valid;
    for (int c : columns)
        if (c >= 0 && c < m_columns.size() && !valid.contains(c))
            valid << c;
    if (valid == m_grouping)
        return;
    for (auto it = m_groupOrder.begin(); it != m_groupOrder.end();)
        it = valid.contains(it.key()) ? std::next(it) : m_groupOrder.erase(it);
    // The tree's shape changes entirely: no index keeps its meaning.
    beginResetModel();
    m_grouping = valid;
    m_arrangeQueued = false;
    rebuild();
    m_dirty = false;
    endResetModel();
    emit groupingChanged(!m_grouping.isEmpty());
    emit totalsChanged();
    emit arranged();
}

void GridModel::setGroupOrder(int column, Qt::SortOrder order)
{
    if (!m_grouping.contains(column) || groupOrder(column) == order)
        return;
    m_groupOrder.insert(column, order);
    arrange(true);
}

void GridModel::setFilter(int column, const std::optional<FilterValue> &value)
{
    if (column < 0 || column >= m_columns.size())
        return;
    if (value)
        m_filters.insert(column, *value);
    else if (!m_filters.remove(column))
        return;
    arrange(true);
}

void GridModel::clearFilters()
{
    if (m_filters.isEmpty())
        return;
    m_filters.clear();
    arrange(true);
}

std::optional<GridModel::FilterValue> GridModel::filter(int column) const
{
    const auto it = m_filters.constFind(column);
    if (it == m_filters.constEnd())
        return std::nullopt;
    return *it;
}

bool GridModel::hasFilters() const { return !m_filters.isEmpty(); }

QString GridModel::groupValue(int group) const
{
    const Group &g = m_groups[std::size_t(group)];
    if (g.valueId == 0 || std::size_t(g.level) >= m_levelKeys.size())
        return QString();
    const QString &t = m_levelKeys[std::size_t(g.level)]->text[std::size_t(g.valueId)];
    return kindOf(m_grouping[g.level]) == GridColumn::Kind::Memo ? oneLine(t) : t;
}

QString GridModel::groupKey(int group) const
{
    const Group &g = m_groups[std::size_t(group)];
    const QString value = g.valueId == 0 || std::size_t(g.level) >= m_levelKeys.size()
                              ? QStringLiteral("\x01")
                              : m_levelKeys[std::size_t(g.level)]->text[std::size_t(g.valueId)];
    return QString::number(m_grouping[g.level]) + QLatin1Char(':') + value;
}

QString GridModel::pathOf(int group) const
{
    QString path;
    for (int g = group; g >= 0; g = m_groups[std::size_t(g)].parent)
        path.prepend(groupKey(g) + PathSeparator);
    return path;
}

int GridModel::childByKey(int parent, const QString &key) const
{
    auto it = m_childLookup.find(parent);
    if (it == m_childLookup.end()) {
        QHash<QString, int> lookup;
        const std::vector<int> &children = parent < 0 ? m_top : m_groups[std::size_t(parent)].children;
        lookup.reserve(qsizetype(children.size()));
        for (int c : children)
            lookup.insert(groupKey(c), c);
        it = m_childLookup.insert(parent, lookup);
    }
    return it->value(key, -1);
}

GridModel::Identity GridModel::identityOf(const QModelIndex &index) const
{
    Identity id;
    const int g = groupOf(index);
    if (g >= 0)
        id.path = pathOf(g);
    else
        id.row = datasetRow(index);
    return id;
}

QModelIndex GridModel::indexOfIdentity(const Identity &id, int column) const
{
    if (!id.path.isEmpty()) {
        int group = -1;
        const QStringList keys = id.path.split(PathSeparator, Qt::SkipEmptyParts);
        for (const QString &key : keys) {
            group = childByKey(group, key);
            if (group < 0)
                return QModelIndex();
        }
        return groupIndex(group, column);
    }
    return indexOfDatasetRow(id.row, column);
}

void GridModel::arrange(bool notify)
{
    QModelIndexList before;
    std::vector<Identity> ids;
    if (notify) {
        emit layoutAboutToBeChanged();
        before = persistentIndexList();
        ids.reserve(std::size_t(before.size()));
        for (const QModelIndex &i : before)
            ids.push_back(identityOf(i));
    }
    rebuild();
    m_dirty = false;
    m_arrangeQueued = false;
    if (notify) {
        QModelIndexList after;
        after.reserve(before.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            after << indexOfIdentity(ids[i], before[qsizetype(i)].column());
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }
    emit totalsChanged();
    emit arranged();
}

std::vector<int> GridModel::candidates(int exceptColumn) const
{
    const int n = int(m_posOf.size());
    std::vector<int> rows;
    rows.reserve(std::size_t(n));
    struct Prepared {
        int column;
        int field;
        int amount;
        bool blank;
        bool unreadable;
        bool date;
        std::int64_t units;
        bool unitsValid;
        QByteArray text;
    };
    std::vector<Prepared> filters;
    for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it) {
        if (it.key() == exceptColumn || fieldOf(it.key()) < 0)
            continue;
        Prepared p;
        p.column = it.key();
        p.field = fieldOf(it.key());
        p.amount = m_amountIndexOf[std::size_t(it.key())];
        p.blank = it->blank;
        p.unreadable = it->unreadable;
        p.date = kindOf(it.key()) == GridColumn::Kind::Date;
        const auto u = Money::parseLenient(it->text.toUtf8().toStdString());
        p.units = u.value_or(0);
        p.unitsValid = u.has_value();
        p.text = it->text.toUtf8();
        filters.push_back(std::move(p));
    }
    if (filters.empty()) {
        rows.resize(std::size_t(n));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    const int pending = m_dataset && m_dataset->isEditing() ? m_dataset->currentRow() : -1;
    for (int r = 0; r < n; ++r) {
        bool keep = true;
        if (r != pending) {
            for (const Prepared &f : filters) {
                if (f.unreadable) {
                    keep = UnreadableCell::of(m_dataset->cell(r, f.field), f.amount >= 0, f.date)
                        != UnreadableCell::What::None;
                } else if (f.amount >= 0 && f.blank) {
                    // The blanks, not the amounts that cannot be read.
                    keep = m_amounts[std::size_t(f.amount)].null[std::size_t(r)] != 0
                        && UnreadableCell::of(m_dataset->cell(r, f.field), true, false) == UnreadableCell::What::None;
                } else if (f.amount >= 0) {
                    const AmountCache &cache = m_amounts[std::size_t(f.amount)];
                    const bool null = cache.null[std::size_t(r)];
                    keep = f.blank ? null : (!null && f.unitsValid && cache.units[std::size_t(r)] == f.units);
                } else {
                    const CellView c = m_dataset->cell(r, f.field);
                    bool blank = false;
                    std::string_view bytes;
                    QByteArray converted;
                    if (c.type == CellView::Null) {
                        blank = true;
                    } else if (c.type == CellView::Text || c.type == CellView::Blob) {
                        bytes = c.bytes;
                        blank = bytes.empty();
                    } else {
                        converted = c.toVariant().toString().toUtf8();
                        bytes = std::string_view(converted.constData(), std::size_t(converted.size()));
                    }
                    keep = f.blank ? blank
                                   : (!blank && bytes == std::string_view(f.text.constData(), std::size_t(f.text.size())));
                }
                if (!keep)
                    break;
            }
        }
        if (keep)
            rows.push_back(r);
    }
    return rows;
}

std::shared_ptr<const ColumnKeys> GridModel::keysFor(int column) const
{
    if (m_keys.size() != std::size_t(m_columns.size()))
        m_keys.resize(std::size_t(m_columns.size()));
    std::shared_ptr<const ColumnKeys> &slot = m_keys[std::size_t(column)];
    if (!slot)
        slot = std::make_shared<const ColumnKeys>(makeKeys(column));
    return slot;
}

ColumnKeys GridModel::makeKeys(int column) const
{
    ColumnSource source;
    source.dataset = m_dataset;
    source.rows = int(m_posOf.size());
    source.field = fieldOf(column);
    source.date = kindOf(column) == GridColumn::Kind::Date;
    const int a = column >= 0 ? m_amountIndexOf[std::size_t(column)] : -1;
    if (a >= 0) {
        source.units = &m_amounts[std::size_t(a)].units;
        source.null = &m_amounts[std::size_t(a)].null;
    }
    return makeColumnKeys(source, m_collator);
}

void GridModel::rebuild()
{
    m_groups.clear();
    m_top.clear();
    m_leafGroups.clear();
    m_groupAgg.clear();
    m_childLookup.clear();
    m_levelKeys.clear();
    m_totals.assign(m_amounts.size(), Agg());
    const int n = m_dataset && m_dataset->isActive() ? m_dataset->recordCount() : 0;
    m_posOf.assign(std::size_t(n), -1);
    m_order.clear();
    if (n == 0)
        return;

    std::vector<int> rows = candidates(-1);

    // Sort: a key per row, then the permutation, ties in dataset order.
    if (m_sortColumn >= 0 && fieldOf(m_sortColumn) >= 0) {
        struct Item {
            std::int64_t key;
            int row;
        };
        std::vector<Item> items;
        items.reserve(rows.size());
        const int a = m_amountIndexOf[std::size_t(m_sortColumn)];
        if (a >= 0) {
            const AmountCache &cache = m_amounts[std::size_t(a)];
            for (int r : rows)
                items.push_back({cache.null[std::size_t(r)] ? INT64_MIN : cache.units[std::size_t(r)], r});
        } else {
            const std::shared_ptr<const ColumnKeys> held = keysFor(m_sortColumn);
            const ColumnKeys &keys = *held;
            for (int r : rows)
                items.push_back({keys.rank[std::size_t(keys.id[std::size_t(r)])], r});
        }
        if (m_sortOrder == Qt::AscendingOrder)
            std::sort(items.begin(), items.end(),
                      [](const Item &x, const Item &y) { return x.key != y.key ? x.key < y.key : x.row < y.row; });
        else
            std::sort(items.begin(), items.end(),
                      [](const Item &x, const Item &y) { return x.key != y.key ? x.key > y.key : x.row < y.row; });
        for (std::size_t i = 0; i < items.size(); ++i)
            rows[i] = items[i].row;
    }

    // Group: the ids of every level by hashing, then stable counting sorts
    // from the last level to the first, so each group is a contiguous range.
    const int levels = int(m_grouping.size());
    std::vector<std::shared_ptr<const ColumnKeys>> &levelKeys = m_levelKeys;
    levelKeys.clear();
    for (int l = 0; l < levels; ++l)
        levelKeys.push_back(keysFor(m_grouping[l]));
    for (int l = levels - 1; l >= 0; --l) {
        const ColumnKeys &k = *levelKeys[std::size_t(l)];
        const bool desc = groupOrder(m_grouping[l]) == Qt::DescendingOrder;
        const int d = k.count();
        std::vector<int> start(std::size_t(d) + 1, 0);
        auto rankOf = [&](int r) {
            const int rank = k.rank[std::size_t(k.id[std::size_t(r)])];
            return desc ? d - 1 - rank : rank;
        };
        for (int r : rows)
            ++start[std::size_t(rankOf(r)) + 1];
        for (int i = 0; i < d; ++i)
            start[std::size_t(i) + 1] += start[std::size_t(i)];
        std::vector<int> sorted(rows.size());
        for (int r : rows)
            sorted[std::size_t(start[std::size_t(rankOf(r))]++)] = r;
        rows.swap(sorted);
    }

    m_order = std::move(rows);
    for (std::size_t p = 0; p < m_order.size(); ++p)
        m_posOf[std::size_t(m_order[p])] = int(p);

    for (std::size_t a = 0; a < m_amounts.size(); ++a) {
        const AmountCache &cache = m_amounts[a];
        __int128 sum = 0;
        for (int r : m_order)
            if (!cache.null[std::size_t(r)])
                sum += cache.units[std::size_t(r)];
        m_totals[a].sum = sum;
    }
    if (levels == 0)
        return;

    // The group nodes, depth first.
    struct Span {
        int level, begin, end, parent;
    };
    std::vector<Span> stack{{0, 0, int(m_order.size()), -1}};
    while (!stack.empty()) {
        const Span s = stack.back();
        stack.pop_back();
        const ColumnKeys &k = *levelKeys[std::size_t(s.level)];
        std::vector<Span> children;
        for (int i = s.begin; i < s.end;) {
            const int id = k.id[std::size_t(m_order[std::size_t(i)])];
            int j = i + 1;
            while (j < s.end && k.id[std::size_t(m_order[std::size_t(j)])] == id)
                ++j;
            Group g;
            g.parent = s.parent;
            g.level = s.level;
            g.begin = i;
            g.end = j;
            g.valueId = id;
            const int number = int(m_groups.size());
            std::vector<int> &siblings = s.parent < 0 ? m_top : m_groups[std::size_t(s.parent)].children;
            g.row = int(siblings.size());
            siblings.push_back(number);
            m_groups.push_back(std::move(g));
            if (s.level + 1 < levels)
                children.push_back({s.level + 1, i, j, number});
            i = j;
        }
        // Push in reverse so that groups are numbered in order of position.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        if (m_groups[g].level == levels - 1)
            m_leafGroups.push_back(int(g));
    std::sort(m_leafGroups.begin(), m_leafGroups.end(),
              [this](int x, int y) { return m_groups[std::size_t(x)].begin < m_groups[std::size_t(y)].begin; });

    // Sums: each last-level group over its rows, then up the tree.
    const std::size_t amounts = m_amounts.size();
    m_groupAgg.assign(m_groups.size() * amounts, Agg());
    for (int g : m_leafGroups) {
        const Group &grp = m_groups[std::size_t(g)];
        for (std::size_t a = 0; a < amounts; ++a) {
            const AmountCache &cache = m_amounts[a];
            __int128 sum = 0;
            for (int p = grp.begin; p < grp.end; ++p) {
                const int r = m_order[std::size_t(p)];
                if (!cache.null[std::size_t(r)])
                    sum += cache.units[std::size_t(r)];
            }
            m_groupAgg[std::size_t(g) * amounts + a].sum = sum;
        }
    }
    // Children are numbered after their parents.
    for (std::size_t g = m_groups.size(); g-- > 0;) {
        const int parent = m_groups[g].parent;
        if (parent >= 0)
            for (std::size_t a = 0; a < amounts; ++a)
                m_groupAgg[std::size_t(parent) * amounts + a].sum += m_groupAgg[g * amounts + a].sum;
    }
}

QList<GridModel::FilterChoice> GridModel::filterChoices(int column) const
{
    QList<FilterChoice> choices;
    if (column < 0 || column >= m_columns.size() || fieldOf(column) < 0)
        return choices;
    const std::vector<int> rows = candidates(column);
    const std::shared_ptr<const ColumnKeys> held = keysFor(column);
    const ColumnKeys &keys = *held;
    std::vector<char> seen(std::size_t(keys.count()), 0);
    for (int r : rows)
        seen[std::size_t(keys.id[std::size_t(r)])] = 1;
    std::vector<int> byRank(std::size_t(keys.count()));
    for (int id = 0; id < keys.count(); ++id)
        byRank[std::size_t(keys.rank[std::size_t(id)])] = id;
    const bool memo = kindOf(column) == GridColumn::Kind::Memo;
    const bool amount = m_amountIndexOf[std::size_t(column)] >= 0;
    const bool date = kindOf(column) == GridColumn::Kind::Date;
    for (int id : byRank) {
        if (!seen[std::size_t(id)])
            continue;
        if (id == 0) {
            choices.push_front({QStringLiteral("(空白)"), FilterValue{true, QString()}});
            continue;
        }
        const QString &t = keys.text[std::size_t(id)];
        // An amount that cannot be read is found through the choice below.
        if (amount && !Money::parseLenient(t.toUtf8().toStdString()))
            continue;
        choices.push_back({memo ? oneLine(t) : t, FilterValue{false, t}});
    }
    if (amount || date) {
        const int field = fieldOf(column);
        for (int r : rows) {
            const UnreadableCell::What what = UnreadableCell::of(m_dataset->cell(r, field), amount, date);
            if (what != UnreadableCell::What::None) {
                const int at = !choices.isEmpty() && choices.first().value.blank ? 1 : 0;
                choices.insert(at, {UnreadableCell::filterCaption(what), FilterValue{false, QString(), true}});
                break;
            }
        }
    }
    return choices;
}

QString GridModel::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const int a = m_amountIndexOf[std::size_t(column)];
    if (a < 0 || !m_dataset || !m_dataset->isActive() || m_order.empty())
        return QString();
    return Money::toText(m_totals[std::size_t(a)].sum);
}

__int128 GridModel::total(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return 0;
    const int a = m_amountIndexOf[std::size_t(column)];
    return a < 0 ? 0 : m_totals[std::size_t(a)].sum;
}
