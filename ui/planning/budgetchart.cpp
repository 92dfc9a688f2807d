/*
 * Draws twelve months of budget and spending as pairs of bars. Showing the view and, while it is
 * visible, changing the year field both lead to redraw(), which reads the year from the shared
 * Budgets, builds a complete new chart and swaps it in. A LedgerError ends up as the chart's
 * title, over an empty plot.
 */
#include "budgetchart.h"

#include "store/planning/budgets.h"
#include "store/values/ledgererror.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QSpinBox>
#include <QValueAxis>

BudgetChart::BudgetChart(Budgets &budgets, QSpinBox *yearField, QWidget *parent)
    : QChartView(parent), m_budgets(budgets), m_year(yearField)
{
    setObjectName(QStringLiteral("BudgetChart"));
    setRenderHint(QPainter::Antialiasing);
    // A hidden chart skips the work; showEvent() reads the year anew anyway.
    connect(m_year, &QSpinBox::valueChanged, this, [this] {
        if (isVisible())
            redraw();
    });
}

void BudgetChart::showEvent(QShowEvent *event)
{
    QChartView::showEvent(event);
    redraw();
}

void BudgetChart::redraw()
{
    const int year = m_year->value();
    auto *chart = new QChart;
    chart->setTitle(tr("%1 年预算与支出").arg(year));
    try {
        const Budgets::Year figures = m_budgets.year(year);
        auto *budget = new QBarSet(tr("预算"));
        auto *spent = new QBarSet(tr("支出"));
        budget->setColor(QColor(0x4a, 0x90, 0xd9));
        spent->setColor(QColor(0xe6, 0x7e, 0x22));
        double top = 0;
        for (int m = 0; m < 12; ++m) {
            const double b = double(figures.budget[std::size_t(m)]) / 10000.0;
            const double s = double(figures.spent[std::size_t(m)]) / 10000.0;
            *budget << b;
            *spent << s;
            top = std::max({top, b, s});
        }
        auto *series = new QBarSeries;
        series->append(budget);
        series->append(spent);
        chart->addSeries(series);
        auto *months = new QBarCategoryAxis;
        for (int m = 1; m <= 12; ++m)
            months->append(tr("%1月").arg(m));
        chart->addAxis(months, Qt::AlignBottom);
        series->attachAxis(months);
        auto *amounts = new QValueAxis;
        // A tenth of headroom: a top of 2000 gives an axis to 2200. With nothing above zero the
        // axis runs to 1, so that it still has an extent.
        amounts->setRange(0, top > 0 ? top * 1.1 : 1);
        amounts->setLabelFormat(QStringLiteral("%.0f"));
        chart->addAxis(amounts, Qt::AlignLeft);
        series->attachAxis(amounts);
        if (figures.isEmpty())
            chart->setTitle(tr("%1 年没有预算（在“统计”菜单的“预算…”中设定）").arg(year));
    } catch (const LedgerError &e) {
        chart->setTitle(tr("预算读不出来：%1").arg(e.message()));
    }
    // setChart() gives the previous chart back to the caller, so it is deleted here, once the view
    // has let go of it.
    QChart *old = this->chart();
    setChart(chart);
    delete old;
}
