/*
 * Presents a search result as a table without copying any entry: a row leads through the result's
 * list of indexes to an entry in the shared snapshot, and sorting only reorders those indexes. The
 * sort column and order are remembered, so that setResult() can sort each new result the same way,
 * or arranger() can carry them to another thread. Snapshot and result belong together and are
 * replaced in one reset.
 */
#include "searchresultsmodel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

SearchResultsModel::SearchResultsModel(QObject *parent) : QAbstractTableModel(parent) {}

void SearchResultsModel::setResult(std::shared_ptr<const SearchSnapshot> snapshot, SearchResult result, bool sorted)
{
    beginResetModel();
    m_snapshot = std::move(snapshot);
    m_result = std::move(result);
    // A result sorted by arranger() is taken as it comes. Without a snapshot there is nothing to
    // sort by, and the table is empty.
    if (!sorted && m_snapshot)
        arrange(*m_snapshot, m_result.found, m_sortColumn, m_sortOrder);
    endResetModel();
}

std::function<void(const SearchSnapshot &, SearchResult &)> SearchResultsModel::arranger() const
{
    // Column and order are copied in and the model itself is not captured, so the function can run
    // while this thread uses the model.
    return [column = m_sortColumn, order = m_sortOrder](const SearchSnapshot &snapshot, SearchResult &result) {
        arrange(snapshot, result.found, column, order);
    };
}

// Needs a snapshot and a row below rowCount(). With found = {4, 0, 7}, row 1 shows entries()[0].
const SearchSnapshot::Entry &SearchResultsModel::entry(int row) const
{
    return m_snapshot->entries()[m_result.found[std::size_t(row)]];
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_snapshot ? 0 : int(m_result.found.size());
}

int SearchResultsModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // AccountColumn is 5 and the last column, so as a count it stands for the five columns before
    // it.
    return m_snapshot && !m_snapshot->accounts().empty() ? ColumnCount : AccountColumn;
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SearchSnapshot::Entry &e = entry(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case KindColumn: return e.income ? tr("收入") : tr("消费");
        case AmountColumn: return m_snapshot->amountText(e);
        case DateColumn: return m_snapshot->dateText(e);
        case ItemColumn: return m_snapshot->itemText(e);
        case RemarkColumn:
            // One line in the list; the whole remark in its tooltip.
            return role == Qt::DisplayRole ? m_snapshot->remarkText(e).replace(QLatin1Char('\n'), QLatin1Char(' '))
                                           : m_snapshot->remarkText(e);
        case AccountColumn: return m_snapshot->accountName(e);
        }
    } else if (role == Qt::TextAlignmentRole && index.column() == AmountColumn) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    } else if (role == Qt::ForegroundRole) {
        // A day of 0 means that no date could be read. It is marked only if some text is stored:
        // an entry with no date at all is not an error.
        const bool unreadable =
            (index.column() == AmountColumn && e.amountState == SearchSnapshot::AmountState::Unreadable)
            || (index.column() == DateColumn && e.day == 0 && !m_snapshot->dateText(e).isEmpty());
        if (unreadable)
            return QBrush(QColor(Qt::red));
    }
    return {};
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case KindColumn: return tr("类别");
    case AmountColumn: return tr("金额");
    case DateColumn: return tr("日期");
    case ItemColumn: return tr("项目");
    case RemarkColumn: return tr("备注");
    case AccountColumn: return tr("账户");
    }
    return {};
}

void SearchResultsModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    // Kept even without a snapshot, for the results still to come.
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_snapshot)
        arrange(*m_snapshot, m_result.found, m_sortColumn, m_sortOrder);
    emit layoutChanged();
}

void SearchResultsModel::arrange(const SearchSnapshot &snapshot, std::vector<std::uint32_t> &found, int column,
                                 Qt::SortOrder order)
{
    // Column -1 means unsorted: the entries stay in the order they were found.
    if (column < 0)
        return;
    const auto &entries = snapshot.entries();
    // Orders two indexes into the entries, not two rows. Where the column does not decide, the
    // smaller index comes first, so two different entries never compare as equal.
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        const SearchSnapshot::Entry &x = entries[a], &y = entries[b];
        switch (column) {
        case KindColumn:
            // 收入 before 消费.
            if (x.income != y.income)
                return x.income;
            break;
        case AmountColumn: {
            const bool xr = x.amountState == SearchSnapshot::AmountState::Readable;
            const bool yr = y.amountState == SearchSnapshot::AmountState::Readable;
            // In ascending order the readable amounts come first. Two unreadable ones have no
            // value to compare and fall through to the index.
            if (xr != yr)
                return xr;
            if (xr && x.units != y.units)
                return x.units < y.units;
            break;
        }
        case DateColumn:
            if ((x.day == 0) != (y.day == 0))
                return x.day != 0;
            if (x.day != y.day)
                return x.day < y.day;
            break;
        case AccountColumn:
            // As the accounts are listed: the default first, then by id.
            if (x.account != y.account)
                return x.account < y.account;
            break;
        case ItemColumn:
        case RemarkColumn: {
            const int stored = column == ItemColumn ? SearchSnapshot::ItemColumn : SearchSnapshot::RemarkColumn;
            // Compares the stored bytes, not by the rules of a language.
            const int c = snapshot.storedBytes(x, stored).compare(snapshot.storedBytes(y, stored));
            if (c != 0)
                return c < 0;
            break;
        }
        }
        return a < b; // as found: by kind, then as entered
    };
    // Descending swaps the arguments, which turns the tie-break round too: entries 3 and 8 with
    // equal amounts stand as 3, 8 ascending and as 8, 3 descending.
    if (order == Qt::AscendingOrder)
        std::stable_sort(found.begin(), found.end(), less);
    else
        std::stable_sort(found.begin(), found.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
}
