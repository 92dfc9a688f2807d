#pragma once

#include "store/categories/importrules.h"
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

    // The ledger's rules for imported rows: each row's item is the item of
    // the first rule that matches the row's counterparty, goods or category
    // column (found by the plan's header, ImportRules::headersOf), now and
    // for every plan shown later; the 原因 column names the rule.
    void setRules(QList<ImportRule> rules);
    // The texts of a row that rules look at.
    RuleSubject subjectOf(int row) const;
    // The rule that gave the row its item, or nothing.
    const ImportRule *ruleOf(int row) const;

signals:
    // A row's tick or kind changed.
    void ticksChanged();
    // The user typed another item for a row (Qt::EditRole on 项目).
    void itemEdited(int row, const QString &item);

private:
    void applyRules();

    ImportPlan m_plan;
    QList<ImportRule> m_rules;
    std::vector<int> m_ruleOf;       // the index in m_rules for each row, -1 for none
    int m_columns[3] = {-1, -1, -1}; // counterparty, goods, category
};
