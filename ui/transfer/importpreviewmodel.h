#pragma once

#include "store/transfer/importplan.h"

#include <QAbstractTableModel>

// The rows of an import as the preview shows them: line, where the row goes
// (收入 / 消费 / 不导入, ticked or not), amount, date, item and remark as they
// will be stored, and the reason a row is left out or changed. The user
// ticks a row in or out, or picks its kind, in the 去向 column; rows that
// cannot be read cannot be ticked.
class ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Line, Where, Amount, Date, Item, Remark, Reason, ColumnCount };
    // On 去向: whether the row may go in as a transfer (ImportRow::transferOffered).
    static constexpr int TransferOfferedRole = Qt::UserRole + 1;

    explicit ImportPreviewModel(QObject *parent = nullptr);

    // Shows a new plan (the model keeps its own copy; pass one to move it in).
    void setPlan(ImportPlan plan);
    const ImportPlan &plan() const { return m_plan; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // 去向: Qt::CheckStateRole ticks the row; Qt::EditRole takes "收入",
    // "消费" (ticking the row as that kind) or "不导入".
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Ticks or unticks these rows (those that can be ticked); one signal for all.
    void setTicked(const QList<int> &rows, bool ticked);

signals:
    // A row's tick or kind changed.
    void ticksChanged();

private:
    ImportPlan m_plan;
};
