/*
 * Shows the sums by category beside the statistics page, for periods handed in from outside
 * through setPeriods. The user picks the kind and which of the two periods counts, and period()
 * turns that into a year and month. Every change goes through refresh, which marks the contents
 * stale and reads at once only if the panel is visible; otherwise showEvent does the read later.
 * Problems are written in the total label instead of a message box.
 */
#include "categorysumspanel.h"

#include "categorysumstree.h"

#include "store/categories/categorysums.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Kind = Aggregates::Kind;

CategorySumsPanel::CategorySumsPanel(LedgerConnection *connection, ShowEntries showEntries, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_showEntries(std::move(showEntries))
{
    setObjectName(QStringLiteral("CategorySumsPanel"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("CategorySumsKind"));
    m_kind->addItem(tr("消费"), int(Kind::Expense));
    m_kind->addItem(tr("收入"), int(Kind::Income));
    m_kind->setAccessibleName(tr("收入或消费"));
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("CategorySumsPeriod"));
    // The two entries must stand in the order of the Period enum, since its values are used as
    // positions in the box. Their texts are empty until setPeriods, called at the end of the
    // constructor, fills them.
    m_period->addItem(QString(), int(Month));
    m_period->addItem(QString(), int(Year));
    m_period->setAccessibleName(tr("月统计的月份或年统计的年份"));
    auto *top = new QHBoxLayout;
    top->addWidget(m_kind);
    top->addWidget(m_period, 1);

    m_tree = new CategorySumsTree(this);
    m_tree->setObjectName(QStringLiteral("CategorySumsTree"));
    connect(m_tree, &CategorySumsTree::itemChosen, this, [this](const QString &item) {
        const auto [year, month] = period();
        // A period not yet known has year 0, and no entries are asked for then.
        if (m_showEntries && year > 0)
            m_showEntries(Kind(m_kind->currentData().toInt()), year, month, item);
    });
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("CategorySumsTotal"));
    m_total->setTextFormat(Qt::PlainText);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->hide();
    auto *hint = new QLabel(tr("双击一个项目，在账本页上查看它这段时间的记录。"), this);
    hint->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_total);
    layout->addWidget(m_note);
    layout->addWidget(hint);
    setTabOrder(m_kind, m_period);
    setTabOrder(m_period, m_tree);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &CategorySumsPanel::refresh);
    connect(m_period, &QComboBox::currentIndexChanged, this, &CategorySumsPanel::refresh);
    connect(connection, &LedgerConnection::changed, this, &CategorySumsPanel::refresh);
    connect(connection, &LedgerConnection::changedElsewhere, this, &CategorySumsPanel::refresh);
    setPeriods(0, 0, 0);
}

// An invalid month is stored as 0. With (2024, 13, 2023) the monthly entry reads as not chosen,
// while the yearly one still offers 2023. Renaming the entries doesn't change the chosen index, so
// refresh has to be called here.
void CategorySumsPanel::setPeriods(int monthYear, int month, int year)
{
    m_monthYear = monthYear;
    m_month = month >= 1 && month <= 12 ? month : 0;
    m_year = year;
    m_period->setItemText(Month, m_monthYear > 0 && m_month > 0
                                     ? tr("%1 年 %2 月（月统计）").arg(m_monthYear).arg(m_month)
                                     : tr("月统计的月份（未选好）"));
    m_period->setItemText(Year, m_year > 0 ? tr("%1 年全年（年统计）").arg(m_year) : tr("年统计的年份（未选好）"));
    refresh();
}

void CategorySumsPanel::choose(Kind kind, Period period)
{
    // Both boxes are silenced so that changing kind and period together causes one refresh, not
    // one for each box.
    const QSignalBlocker a(m_kind), b(m_period);
    m_kind->setCurrentIndex(m_kind->findData(int(kind)));
    m_period->setCurrentIndex(int(period));
    refresh();
}

std::pair<int, int> CategorySumsPanel::period() const
{
    if (m_period->currentIndex() == Year)
        return {m_year, 0};
    // An unknown month also makes the year 0, so callers need to test only the year. March 2024
    // gives {2024, 3}; a missing month gives {0, 0}.
    return {m_month > 0 ? m_monthYear : 0, m_month};
}

void CategorySumsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        reload();
}

// Several ledger changes while the panel is hidden cost a single read when it is next shown.
void CategorySumsPanel::refresh()
{
    m_stale = true;
    if (isVisible())
        reload();
}

void CategorySumsPanel::reload()
{
    // Cleared before reading, so a failed read is not repeated at each show but waits for the next
    // refresh.
    m_stale = false;
    const auto [year, month] = period();
    CategoryTotals totals;
    QString trouble;
    if (!m_connection->isOpen())
        trouble = tr("没有打开账本。");
    else if (year <= 0)
        trouble = tr("请先在左边选好年份和月份。");
    else {
        try {
            totals = CategorySums::byCategory(*m_connection, Kind(m_kind->currentData().toInt()), year, month);
        } catch (const LedgerError &e) {
            trouble = tr("按分类汇总读不出来：%1").arg(e.message());
        }
    }
    // The tree is emptied so that rows of an earlier period don't stay beside the message, which
    // takes the place of the total.
    if (!trouble.isEmpty()) {
        m_tree->clear();
        m_total->setText(trouble);
        m_note->hide();
        return;
    }
    m_tree->showTotals(totals);
    m_total->setText(tr("合计：%1").arg(totals.total.shown()));
    m_note->setText(totals.unreadable.note());
    m_note->setVisible(totals.unreadable.any());
}
