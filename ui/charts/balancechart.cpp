/*
 * Draws the month-end balances of a year as one line per account and a dashed line for their sum,
 * with the same figures in a table. refresh() rebuilds both from the account book: at once when
 * the year changes, and after a change of the book at once if visible, otherwise on the next show,
 * by way of m_stale. Amounts stay whole units until they are drawn; only the points of the lines
 * are doubles.
 */
#include "balancechart.h"

#include "store/accounts/accountbook.h"
#include "store/schema/ledgerschema.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

BalanceChart::BalanceChart(AccountBook *book, const QDate &today, const LedgerSchema *schema, QWidget *parent)
    : QWidget(parent), m_book(book), m_schema(schema), m_today(today)
{
    setObjectName(QStringLiteral("BalanceChart"));
    m_year = new QSpinBox(this);
    m_year->setObjectName(QStringLiteral("balanceYear"));
    m_year->setRange(1900, 9999);
    // Set before valueChanged is connected, so refresh() does not run while the view, table and
    // note are still missing.
    m_year->setValue(today.year());
    m_view = new QChartView(this);
    m_view->setObjectName(QStringLiteral("balanceView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("balanceTable"));
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("balanceNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("年份："), this));
    top->addWidget(m_year);
    top->addStretch();
    auto *body = new QHBoxLayout;
    body->addWidget(m_view, 3);
    body->addWidget(m_table, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    layout->addWidget(m_note);
    connect(m_year, &QSpinBox::valueChanged, this, &BalanceChart::refresh);
    connect(book, &AccountBook::changed, this, [this] {
        m_stale = true;
        if (isVisible())
            refresh();
    });
}

void BalanceChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void BalanceChart::refresh()
{
    // Cleared before reading, so a failed read is not tried again at each show but waits for the
    // next change of the book or the year.
    m_stale = false;
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(tr("%1年 每月月末账户余额").arg(m_year->value()));
    m_table->clear();
    m_table->setRowCount(0);
    // Without a schema the accounts are taken to be available.
    if (m_schema && !m_schema->available("accounts")) {
        const QString why = m_schema->message();
        m_note->setText(why.isEmpty() ? tr("这个账本还没有使用账户：在“编辑 → 账户 → 账户管理…”中开始使用。") : why);
        m_view->setChart(chart);
        return;
    }
    try {
        // Months are named by their first day. With today in May, the current year runs from 1
        // January to 1 May, five rows; a past year runs to 1 December, twelve rows.
        const QDate first(m_year->value(), 1, 1);
        // A year under way ends with this month: what is to come has no balance yet.
        const QDate last = m_year->value() == m_today.year() ? QDate(m_today.year(), m_today.month(), 1)
                                                             : QDate(m_year->value(), 12, 1);
        const auto months =
            last < first ? decltype(m_book->monthEndBalances(first, last))() : m_book->monthEndBalances(first, last);
        const QList<AccountBook::Account> accounts = m_book->accounts();
        QStringList header{tr("月份")};
        for (const AccountBook::Account &a : accounts)
            header << a.name;
        header << tr("合计");
        m_table->setColumnCount(int(header.size()));
        m_table->setHorizontalHeaderLabels(header);
        m_table->setRowCount(int(months.size()));
        std::vector<QLineSeries *> lines;
        for (const AccountBook::Account &a : accounts) {
            auto *line = new QLineSeries;
            // The legend renders series names as HTML, so a name with < or & is escaped here; the
            // table header takes it as it is.
            line->setName(a.name.toHtmlEscaped());
            lines.push_back(line);
        }
        auto *totalLine = new QLineSeries;
        totalLine->setName(tr("合计"));
        QPen pen = totalLine->pen();
        pen.setWidth(3);
        pen.setStyle(Qt::DashLine);
        totalLine->setPen(pen);
        // Starting both at 0 keeps the zero line in the picture: balances from 1200 to 3000 give
        // an axis from 0, not from 1200.
        double low = 0, high = 0;
        for (std::size_t m = 0; m < months.size(); ++m) {
            // Summed in whole units rather than from the doubles, so the total in the table is
            // exact.
            __int128 total = 0;
            m_table->setItem(int(m), 0, new QTableWidgetItem(tr("%1月").arg(m + 1)));
            for (int a = 0; a < accounts.size(); ++a) {
                const __int128 units = months[m].value(accounts[a].id);
                total += units;
                const double y = double(units) / double(Money::Scale);
                lines[std::size_t(a)]->append(double(m), y);
                low = std::min(low, y);
                high = std::max(high, y);
                auto *item = new QTableWidgetItem(Money::toText(units));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // Column 0 is the month, so account a stands in column a + 1; with three accounts
                // the total takes column 4, the last.
                m_table->setItem(int(m), a + 1, item);
            }
            const double y = double(total) / double(Money::Scale);
            totalLine->append(double(m), y);
            low = std::min(low, y);
            high = std::max(high, y);
            auto *item = new QTableWidgetItem(Money::toText(total));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(int(m), int(header.size()) - 1, item);
        }
        auto *x = new QCategoryAxis;
        x->setStartValue(-0.5);
        // A category is appended with its upper end, so January spans -0.5 to 0.5 and its label is
        // centred under the point at x = 0. All twelve months are laid out even when the lines
        // stop earlier.
        for (int m = 0; m < 12; ++m)
            x->append(tr("%1月").arg(m + 1), m + 0.5);
        x->setRange(-0.5, 11.5);
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
        auto *y = new QValueAxis;
        // With no balances, or all of them zero, low and high are both 0; the axis then runs from
        // 0 to 1 instead of having no height.
        y->setRange(low, high > low ? high : low + 1);
        y->applyNiceNumbers();
        y->setLabelFormat(QStringLiteral("%.0f"));
        y->setTitleText(tr("元"));
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        lines.push_back(totalLine);
        // A series can be attached only to axes of the chart it is in, so the axes are added
        // first, then each series, then its attachments.
        for (QLineSeries *line : lines) {
            chart->addSeries(line);
            line->attachAxis(x);
            line->attachAxis(y);
        }
        m_table->resizeColumnsToContents();
        m_note->setText(tr("转账只在账户之间移动余额，不改变合计。没有指明账户的记录都记在默认账户名下。"));
    } catch (const LedgerError &e) {
        // Both reads of the book come before the table is filled and the series are added, so a
        // failed read leaves an empty table and a chart with only its title.
        m_note->setText(tr("账户余额图没有画出来：%1").arg(e.message()));
    }
    m_view->setChart(chart);
}
