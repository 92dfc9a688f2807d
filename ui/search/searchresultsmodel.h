#pragma once

#include "store/search/searcher.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>

// The entries a search found, as the search window lists them: 类别 (收入
// or 消费), 金额, 日期, 项目, 备注, and 账户 when the ledger's accounts are
// in use (the snapshot has them; else there is no such column). Sortable by any column (sort()); an
// amount by its value, a date by its day, a text by its characters. An
// amount or a date that cannot be read is shown as stored, in red, and
// sorts after the readable ones.
class SearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { KindColumn, AmountColumn, DateColumn, ItemColumn, RemarkColumn, AccountColumn, ColumnCount };

    explicit SearchResultsModel(QObject *parent = nullptr);

    // Shows a result (of this snapshot), sorted as the list is sorted
    // unless `sorted` says that arranger() has sorted it already.
    void setResult(std::shared_ptr<const SearchSnapshot> snapshot, SearchResult result, bool sorted = false);
    // What sorts a result as the list is sorted now, to run on another
    // thread (a sort of a million entries takes longer than a frame).
    std::function<void(const SearchSnapshot &, SearchResult &)> arranger() const;
    // Sorts the entries found by a column (Column) in that order.
    static void arrange(const SearchSnapshot &snapshot, std::vector<std::uint32_t> &found, int column,
                        Qt::SortOrder order);
    const SearchResult &result() const { return m_result; }
    const std::shared_ptr<const SearchSnapshot> &snapshot() const { return m_snapshot; }

    // The entry shown in a row (the result's order once sorted).
    const SearchSnapshot::Entry &entry(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::shared_ptr<const SearchSnapshot> m_snapshot;
    SearchResult m_result;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
