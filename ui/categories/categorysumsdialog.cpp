#include "categorysumsdialog.h"

#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

using Kind = Aggregates::Kind;

namespace {
enum Role { ItemRole = Qt::UserRole + 1 };
}

CategorySumsDialog::CategorySumsDialog(LedgerConnection *connection, int year, ShowEntries showEntries, QWidget *parent)
    : QDialog(parent), m_connection(connection), m_showEntries(std::move(showEntries))
{
    setWindowTitle(tr("按分类汇总"));
    setObjectName(QStringLiteral("categorySumsDialog"));
    m_kind = new QComboBox(this);
    m_kind->addItem(tr("消费"), int(Kind::Expense));
    m_kind->addItem(tr("收入"), int(Kind::Income));
    m_kind->setAccessibleName(tr("收入或消费"));
    m_year = new QSpinBox(this);
    m_year->setRange(1900, 9999);
    m_year->setValue(year);
    m_year->setAccessibleName(tr("年份"));
    m_month = new QComboBox(this);
    m_month->addItem(tr("全年"), 0);
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(tr("%1 月").arg(m), m);
    m_month->setAccessibleName(tr("月份"));
    auto *top = new QHBoxLayout;
    top->addWidget(m_kind);
    top->addWidget(m_year);
    top->addWidget(new QLabel(tr("年"), this));
    top->addWidget(m_month);
    top->addStretch();

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({tr("分类与项目"), tr("金额"), tr("笔数")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setAccessibleName(tr("按分类汇总"));
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *row) { open(row); });
    m_total = new QLabel(this);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_total);
    layout->addWidget(m_note);
    layout->addWidget(new QLabel(tr("双击一个项目，在账本页上查看它这段时间的记录。"), this));
    layout->addWidget(close);
    resize(520, 520);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &CategorySumsDialog::reload);
    connect(m_year, &QSpinBox::valueChanged, this, &CategorySumsDialog::reload);
    connect(m_month, &QComboBox::currentIndexChanged, this, &CategorySumsDialog::reload);
    connect(connection, &LedgerConnection::changed, this, &CategorySumsDialog::reload);
    connect(connection, &LedgerConnection::changedElsewhere, this, &CategorySumsDialog::reload);
    reload();
}

void CategorySumsDialog::setPeriod(Kind kind, int year, int month)
{
    const QSignalBlocker a(m_kind), b(m_year), c(m_month);
    m_kind->setCurrentIndex(m_kind->findData(int(kind)));
    m_year->setValue(year);
    m_month->setCurrentIndex(std::clamp(month, 0, 12));
    reload();
}

void CategorySumsDialog::reload()
{
    if (!m_connection->isOpen())
        return;
    const Kind kind = Kind(m_kind->currentData().toInt());
    CategoryTotals totals;
    try {
        totals = CategorySums::byCategory(*m_connection, kind, m_year->value(), m_month->currentData().toInt());
    } catch (const LedgerError &e) {
        ErrorReport::show(e.message(), e.detail());
        return;
    }
    m_tree->clear();
    QHash<qint64, QTreeWidgetItem *> rows;
    auto figures = [](QTreeWidgetItem *row, const Aggregates::Total &total, qint64 entries) {
        row->setText(1, total.shown());
        row->setText(2, QString::number(entries));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    };
    for (const CategoryTotal &c : totals.categories) {
        QTreeWidgetItem *parent = c.parent ? rows.value(*c.parent) : nullptr;
        auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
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
    m_tree->resizeColumnToContents(1);
    m_total->setText(tr("合计：%1").arg(totals.total.shown()));
    m_note->setText(totals.unreadable.note());
    m_note->setVisible(totals.unreadable.any());
}

void CategorySumsDialog::open(QTreeWidgetItem *row)
{
    if (!row || !row->data(0, ItemRole).isValid()) {
        if (row)
            row->setExpanded(!row->isExpanded());
        return;
    }
    if (m_showEntries)
        m_showEntries(Kind(m_kind->currentData().toInt()), m_year->value(), m_month->currentData().toInt(),
                      row->data(0, ItemRole).toString());
}

QStringList CategorySumsDialog::lines() const
{
    QStringList list;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        list << QString(depth * 2, u' ') + (*it)->text(0) + u' ' + (*it)->text(1) + u' ' + (*it)->text(2);
    }
    return list;
}
