#include "categorysumstree.h"

#include <QHeaderView>

namespace {

enum Role { ItemRole = Qt::UserRole + 1 };

// The item texts at and under a row, at most `limit` of them.
void itemsAt(const QTreeWidgetItem *row, QVariantList &found, int limit)
{
    const QVariant own = row->data(0, ItemRole);
    if (own.isValid())
        found << own;
    for (int i = 0; i < row->childCount() && found.size() < limit; ++i)
        itemsAt(row->child(i), found, limit);
}

// The item text a row stands for: its own, or for a category the one item
// in it and under it; nothing for a category of none or several.
QVariant itemOf(const QTreeWidgetItem *row)
{
    QVariantList found;
    itemsAt(row, found, 2);
    return found.size() == 1 ? found.first() : QVariant();
}

} // namespace

CategorySumsTree::CategorySumsTree(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(3);
    setHeaderLabels({tr("分类与项目"), tr("金额"), tr("笔数")});
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setStretchLastSection(false);
    setAccessibleName(tr("按分类汇总"));
    // open() decides what a double click does; the view's own opening on a
    // double click would undo its toggle.
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *row) { open(row); });
}

void CategorySumsTree::showTotals(const CategoryTotals &totals)
{
    clear();
    QHash<qint64, QTreeWidgetItem *> rows;
    auto figures = [](QTreeWidgetItem *row, const Aggregates::Total &total, qint64 entries) {
        row->setText(1, total.shown());
        row->setText(2, QString::number(entries));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    };
    for (const CategoryTotal &c : totals.categories) {
        QTreeWidgetItem *parent = c.parent ? rows.value(*c.parent) : nullptr;
        auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        row->setText(0, c.name);
        QFont bold = row->font(0);
        bold.setBold(true);
        row->setFont(0, bold);
        figures(row, c.total, c.entries);
        if (c.id)
            rows.insert(*c.id, row);
        for (const Aggregates::ItemTotal &item : c.items) {
            auto *leaf = new QTreeWidgetItem(row);
            leaf->setText(0, Aggregates::itemLabel(item));
            leaf->setData(0, ItemRole, item.item);
            figures(leaf, item.total, item.entries);
        }
        row->setExpanded(c.depth == 0 && c.entries > 0);
    }
    resizeColumnToContents(1);
    resizeColumnToContents(2);
}

void CategorySumsTree::open(QTreeWidgetItem *row)
{
    if (!row)
        return;
    const QVariant item = itemOf(row);
    if (item.isValid())
        emit itemChosen(item.toString());
    else
        row->setExpanded(!row->isExpanded());
}

QStringList CategorySumsTree::lines() const
{
    QStringList list;
    for (QTreeWidgetItemIterator it(const_cast<CategorySumsTree *>(this)); *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        list << QString(depth * 2, u' ') + (*it)->text(0) + u' ' + (*it)->text(1) + u' ' + (*it)->text(2);
    }
    return list;
}
