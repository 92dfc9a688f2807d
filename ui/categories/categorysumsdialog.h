#pragma once

#include "categorysumstree.h"
#include "store/categories/categorysums.h"

#include <QDialog>

#include <functional>

class LedgerConnection;
class QComboBox;
class QLabel;
class QSpinBox;
class QTreeWidgetItem;

// 统计 › 按分类汇总…: the income or expense of a year or of one of its months
// by category (CategorySums: each category with everything under it, exact
// as every sum), down to the items of each category; a double click on an
// item shows its entries of the period on its ledger page (the page's
// month, or every entry for a whole year, filtered to the item). Read again
// whenever the ledger changes.
class CategorySumsDialog : public QDialog {
    Q_OBJECT
public:
    // What a double click on an item asks for: its entries of the period
    // (month 0: the whole year).
    using ShowEntries = std::function<void(Aggregates::Kind kind, int year, int month, const QString &item)>;

    CategorySumsDialog(LedgerConnection *connection, int year, ShowEntries showEntries, QWidget *parent = nullptr);

    void setPeriod(Aggregates::Kind kind, int year, int month);
    CategorySumsTree *tree() const { return m_tree; }
    QLabel *totalLabel() const { return m_total; }
    // The rows as text, one per line, indented by level: "餐饮 10.35 3".
    QStringList lines() const;
    // As a double click on the row.
    void open(QTreeWidgetItem *row);

private:
    void reload();

    LedgerConnection *m_connection;
    ShowEntries m_showEntries;
    QComboBox *m_kind;
    QSpinBox *m_year;
    QComboBox *m_month;
    CategorySumsTree *m_tree;
    QLabel *m_total;
    QLabel *m_note;
};
