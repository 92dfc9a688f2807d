/*
 * Fills a panel with a text about the month of `today` and a table of the chosen month's budgets.
 * showMonth() reads both, keeps the texts in m_aheadText and m_summary, and calls arrange(), which
 * decides by the panel's height what is visible and composes the label. resizeEvent() calls
 * arrange() again, so resizing reads nothing from the ledger. A failed read replaces the texts
 * with the error and empties the table.
 */
#include "budgetpanel.h"

#include "store/planning/budgets.h"
#include "store/planning/monthahead.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { Name, Limit, Spent, Left, Bar, Columns };

} // namespace

BudgetPanel::BudgetPanel(LedgerConnection &connection, Budgets &budgets, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_budgets(budgets)
{
    setObjectName(QStringLiteral("BudgetPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_ahead = new QLabel(this);
    m_ahead->setObjectName(QStringLiteral("MonthAhead"));
    m_ahead->setTextFormat(Qt::PlainText);
    m_ahead->setWordWrap(true);
    layout->addWidget(m_ahead);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    m_table = new QTableWidget(0, Columns, this);
    m_table->setObjectName(QStringLiteral("BudgetTable"));
    m_table->setHorizontalHeaderLabels({tr("预算"), tr("额度"), tr("已花"), tr("剩余"), tr("")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);
}

// One line of text plus the layout's margins of 4 above and below. Without this the hint would
// come from the layout with its table, and the panel could not shrink to its one-line form.
QSize BudgetPanel::minimumSizeHint() const { return {0, m_ahead->fontMetrics().height() + 8}; }

void BudgetPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void BudgetPanel::arrange()
{
    // The table needs a few rows to be of use; below that, one line.
    const bool whole = height() >= 6 * m_ahead->fontMetrics().height() + 40;
    // With a line height of 16 the table needs 6 * 16 + 40 = 136 pixels; at 135 the title and the
    // table are hidden.
    m_title->setVisible(whole);
    m_table->setVisible(whole);
    m_ahead->setWordWrap(whole);
    // The summary leads only in the one-line form, as the table shows the same in full. With no
    // budgets, or after a failed read, it is empty and no stray separator appears.
    m_ahead->setText(whole || m_summary.isEmpty() ? m_aheadText : m_summary + tr("；") + m_aheadText);
}

void BudgetPanel::showMonth(int year, int month, QDate today)
{
    m_title->setText(tr("%1 年 %2 月的预算").arg(year).arg(month));
    try {
        const MonthAhead ahead = MonthAhead::of(m_connection, today);
        QString text =
            tr("本月（%1 年 %2 月）至今：收入 %3，消费 %4；尚待记入的定期记录：收入 %5，消费 %6；"
               "月底结余预计 %7。")
                .arg(ahead.year)
                .arg(ahead.month)
                .arg(Money::toText(ahead.incomeEntered), Money::toText(ahead.expenseEntered),
                     Money::toText(ahead.incomeDue), Money::toText(ahead.expenseDue), Money::toText(ahead.surplus()));
        if (ahead.amountsAsked > 0)
            text += tr("（另有 %1 笔每次询问金额的定期记录未计入。）").arg(ahead.amountsAsked);
        m_aheadText = text;
        const QList<BudgetLine> lines = m_budgets.month(year, month);
        int near = 0, over = 0;
        // A budget counts once: 120 percent as over only, 85 as near, 79 as neither.
        for (const BudgetLine &line : lines) {
            if (line.percent() >= 100)
                ++over;
            else if (line.percent() >= 80)
                ++near;
        }
        m_summary = lines.isEmpty() ? QString()
                                    : tr("%1 年 %2 月预算 %3 项：%4 项已超出，%5 项已用去八成以上")
                                          .arg(year)
                                          .arg(month)
                                          .arg(lines.size())
                                          .arg(over)
                                          .arg(near);
        m_table->setRowCount(int(lines.size()));
        // Has to follow both texts, which arrange() puts into the label.
        arrange();
        for (int row = 0; row < lines.size(); ++row) {
            const BudgetLine &line = lines[row];
            const QString span = line.budget.span == Budget::Span::Year ? tr("（全年）") : QString();
            // setItem() and setCellWidget() delete what the cell held before, so rows reused from
            // an earlier month need no clearing.
            m_table->setItem(row, Name, new QTableWidgetItem(line.name + span));
            for (auto [column, units] : {std::pair{Limit, line.limit}, {Spent, line.spent}, {Left, line.left()}}) {
                auto *cell = new QTableWidgetItem(Money::toText(units));
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (column == Left && units < 0)
                    cell->setForeground(QColor(0xb0, 0, 0));
                m_table->setItem(row, column, cell);
            }
            auto *bar = new QProgressBar(m_table);
            bar->setRange(0, 100);
            // The value is clamped to the bar's range while the text keeps the true figure: 130
            // percent gives a full bar reading 130%.
            bar->setValue(std::clamp(line.percent(), 0, 100));
            bar->setFormat(tr("%1%").arg(line.percent()));
            bar->setAccessibleName(tr("%1 已花 %2%").arg(line.name).arg(line.percent()));
            if (line.percent() >= 100)
                bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #c0392b; }"));
            else if (line.percent() >= 80)
                bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #e67e22; }"));
            m_table->setCellWidget(row, Bar, bar);
        }
        // The bar column is left out: it is the last section and stretches over the remaining
        // width.
        for (int column = Name; column < Bar; ++column)
            m_table->resizeColumnToContents(column);
    } catch (const LedgerError &e) {
        m_aheadText = tr("预算和本月展望读不出来：%1").arg(e.message());
        m_summary.clear();
        // No rows of an earlier month stay under the error.
        m_table->setRowCount(0);
        arrange();
    }
}
