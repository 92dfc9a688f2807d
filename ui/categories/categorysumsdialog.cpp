/*
 * Shows the sums by category for a kind, a year and a month in a window with its own fields. The
 * three fields are the only record of what is shown: reload reads them, asks CategorySums for the
 * totals and passes these to the tree and labels. Any change of a field or of the ledger leads
 * back to reload. Activating an item hands it, with the period in the fields, to the callback
 * given at construction.
 */
#include "categorysumsdialog.h"

#include "categorysumstree.h"

#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using Kind = Aggregates::Kind;

// The fields are filled before their signals are connected, so building them starts no read while
// the tree and labels don't exist yet. The first read is the explicit reload at the end.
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
    // The position of each entry equals its month number, with 0 for the whole year. setPeriod
    // relies on this when it uses the month as an index.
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

    m_tree = new CategorySumsTree(this);
    connect(m_tree, &CategorySumsTree::itemChosen, this, [this](const QString &item) {
        if (m_showEntries)
            m_showEntries(Kind(m_kind->currentData().toInt()), m_year->value(), m_month->currentData().toInt(), item);
    });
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
    // Without the blockers each field would start a read of its own with a mixed period. Going
    // from expense 2023 to income May 2024 would first read income for 2023. The single reload
    // below sees all three new values.
    const QSignalBlocker a(m_kind), b(m_year), c(m_month);
    m_kind->setCurrentIndex(m_kind->findData(int(kind)));
    m_year->setValue(year);
    // Out-of-range months are pulled to the nearest end: 13 becomes December, and -1 the whole
    // year.
    m_month->setCurrentIndex(std::clamp(month, 0, 12));
    reload();
}

void CategorySumsDialog::reload()
{
    // With the ledger closed, or after a failed read below, the method returns early and the
    // previous rows and total stay on display.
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
    m_tree->showTotals(totals);
    m_total->setText(tr("合计：%1").arg(totals.total.shown()));
    m_note->setText(totals.unreadable.note());
    m_note->setVisible(totals.unreadable.any());
}

void CategorySumsDialog::open(QTreeWidgetItem *row) { m_tree->open(row); }

QStringList CategorySumsDialog::lines() const { return m_tree->lines(); }
