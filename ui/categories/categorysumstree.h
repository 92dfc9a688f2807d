#pragma once

#include "store/categories/categorysums.h"

#include <QTreeWidget>

// The sums of a period by category as a tree: each category (bold) with
// its total and count of entries, its sub-categories and the items filed
// directly under it. Activating a row (double click, Enter) asks for its
// entries: an item's, or a category's when it holds a single item; a
// category of several items opens or closes instead.
class CategorySumsTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CategorySumsTree(QWidget *parent = nullptr);

    // Shows these sums in place of the ones shown; top categories with
    // entries come opened.
    void showTotals(const CategoryTotals &totals);
    // The rows as text, one per line, indented by level: "餐饮 10.35 3".
    QStringList lines() const;
    // As a double click on the row.
    void open(QTreeWidgetItem *row);

signals:
    // The entries of this item text are asked for.
    void itemChosen(const QString &item);
};
