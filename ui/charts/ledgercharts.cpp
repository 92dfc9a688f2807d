/*
 * Turns yearly, monthly and per-item totals into Qt charts, and the same totals into tooltips,
 * one-line summaries and tables of text. The month and year charts share one builder for two bar
 * sets and a line; the item chart is built separately from the same helpers. Both builders work in
 * one order: fill the sets while tracking the lowest and highest value, add the series, register
 * labels for tiny bars, then add and attach the axes. The labels get their place only when the
 * chart is laid out, which render() forces for a chart outside a view. A finished chart has no
 * parent, so the caller owns it.
 */
#include "ledgercharts.h"

#include "ui/common/windowfont.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace Aggregates;

namespace LedgerCharts {

namespace {

// Shared by all three chart builders, so that income and expense look the same in the month, year
// and item charts. Borders and small labels are darker shades derived from these.
const QColor IncomeColor(0x4c, 0xaf, 0x50);
const QColor ExpenseColor(0xe5, 0x73, 0x4f);
const QColor SurplusColor(0x1e, 0x5a, 0xa8);

// The title is escaped because Qt Charts shows it as rich text: a "<" in it would otherwise start
// a tag. Animations are off so that a chart drawn once, as render() does, shows its bars at full
// length at once.
QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title.toHtmlEscaped());
    chart->setTitleFont([] {
        QFont f = windowFont(15);
        f.setBold(true);
        return f;
    }());
    chart->legend()->setFont(windowFont(12));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(6, 6, 6, 6));
    return chart;
}

// The set has no parent here; the bar series it is appended to takes ownership.
QBarSet *newSet(const QString &name, const QColor &color)
{
    auto *set = new QBarSet(name);
    set->setColor(color);
    set->setBorderColor(color.darker(120));
    return set;
}

// The text of an axis value: digits grouped by thousands, with as many
// decimals as the step between ticks needs, and the unit ("1,500,000 元").
QString axisLabel(double value, int decimals)
{
    // A value that would round to zero is set to plain zero first. With 0 decimals the limit is
    // 0.5, with 1 decimal 0.05; so a tick that rounding left at -0.0000001 reads "0 元".
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0; // never "-0 元"
    return QLocale(QLocale::Chinese, QLocale::China).toString(value, 'f', decimals) + QStringLiteral(" 元");
}

// A value axis over [low, high] that always includes 0 and is never empty,
// with round tick values, each labelled as axisLabel() writes it.
QCategoryAxis *valueAxis(double low, double high)
{
    // Bars grow from 0, so 0 must lie in the range even when the amounts all have one sign. If
    // they are all zero, the range becomes 0 to 1, because the step computed below needs a width.
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    if (high - low < 1e-9)
        high = low + 1;
    // A temporary QValueAxis serves only to compute round limits and a tick count. For 0 to 1700
    // it gives 0 to 2000 with 5 ticks, hence a step of 500. The axis that is returned is a
    // QCategoryAxis, since that one accepts ready-made label texts.
    QValueAxis nice;
    nice.setRange(low, high);
    nice.applyNiceNumbers();
    const int ticks = std::max(nice.tickCount(), 2);
    const double step = (nice.max() - nice.min()) / (ticks - 1);
    // Finds the fewest decimals, at most 4, that write the step exactly. A step of 0.5 is not
    // whole, but 0.5 * 10 = 5 is, so decimals becomes 1; a step of 500 needs none. Too few would
    // give neighbouring ticks the same text, and QCategoryAxis needs its labels to differ. The
    // tolerance of 1e-6 absorbs floating-point error.
    int decimals = 0;
    while (decimals < 4
           && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    auto *axis = new QCategoryAxis;
    axis->setRange(nice.min(), nice.max());
    // The start value has to be set before the first append(), which opens its category there.
    // Each label then sits on its end value instead of between two values.
    axis->setStartValue(nice.min());
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int t = 0; t < ticks; ++t) {
        // The last tick takes the maximum itself, since min + t * step may miss it by a rounding
        // error and fall outside the range.
        const double value = t == ticks - 1 ? nice.max() : nice.min() + t * step;
        axis->append(axisLabel(value, decimals), value);
    }
    axis->setLabelsFont(windowFont(11));
    return axis;
}

// Writes the exact amount beside every bar that is not zero but too short
// to be seen at the chart's size, so that no amount vanishes beside large
// ones. A child of its chart; it places the labels again whenever the
// chart's plot area changes (a resize, a render into a page).
class SmallBarLabels : public QObject {
public:
    static constexpr double MinimumLength = 3; // pixels

    // Being a QObject child of the chart, this object is deleted with it and needs no other owner.
    explicit SmallBarLabels(QChart *chart) : QObject(chart), m_chart(chart)
    {
        connect(chart, &QChart::plotAreaChanged, this, &SmallBarLabels::place);
    }

    // Bar `index` of set `set` of `series`, which shows `amount`.
    void add(QAbstractBarSeries *series, int set, int index, const Total &amount, const QColor &color)
    {
        if (amount.units == 0)
            return;
        // The text on a light plate, above the bars and the surplus line.
        auto *plate = new QGraphicsRectItem(m_chart);
        plate->setPen(Qt::NoPen);
        plate->setBrush(QColor(255, 255, 255, 220));
        plate->setZValue(1000);
        plate->hide();
        auto *label = new QGraphicsSimpleTextItem(amount.shown(), plate);
        QFont font = windowFont(11);
        font.setBold(true);
        label->setFont(font);
        label->setBrush(color.darker(200));
        label->setPos(2, 0);
        // The plate is 4 pixels wider than the text, which starts at x = 2, leaving 2 pixels on
        // either side.
        plate->setRect(QRectF(QPointF(0, 0), label->boundingRect().size() + QSizeF(4, 0)));
        m_bars.append({series, set, index, amount.value(), plate});
    }

private:
    struct Bar {
        QAbstractBarSeries *series;
        int set;
        int index;
        double value;
        QGraphicsRectItem *label; // the plate, which holds the text
    };

    // Measures each bar in pixels on the current plot area and decides afresh whether it needs its
    // label. On a plot 200 pixels high for 0 to 2,000,000, an amount of 1,700 is 0.17 pixels long
    // and gets one; 30,000 is exactly 3 pixels and does not.
    void place()
    {
        for (const Bar &bar : m_bars) {
            const bool horizontal = bar.series->type() == QAbstractSeries::SeriesTypeHorizontalBar;
            // Where the bar stands across its category: the sets share the
            // bar width, side by side.
            const int sets = int(bar.series->barSets().size());
            // Category i is centred on i. With two sets and a bar width of 0.5, the bars of
            // category 3 are centred at 3 - 0.25 + 0.125 = 2.875 and 3 - 0.25 + 0.375 = 3.125.
            // With a single set the result is the index itself.
            const double across =
                bar.index - bar.series->barWidth() / 2 + (bar.set + 0.5) * bar.series->barWidth() / sets;
            // A horizontal series has its values along x and its categories along y, so the two
            // coordinates change places.
            auto at = [&](double value) {
                return m_chart->mapToPosition(horizontal ? QPointF(value, across) : QPointF(across, value), bar.series);
            };
            const QPointF base = at(0), end = at(bar.value);
            const QLineF length(base, end);
            bar.label->setVisible(length.length() < MinimumLength);
            if (!bar.label->isVisible())
                continue;
            const QRectF box = bar.label->boundingRect();
            QPointF topLeft;
            // The label goes just beyond the bar's end, on the side the bar points to: right or
            // left of a horizontal bar, above or below an upright one. Across the bar it is
            // centred.
            if (horizontal)
                topLeft = QPointF(bar.value < 0 ? end.x() - box.width() - 3 : end.x() + 3, end.y() - box.height() / 2);
            else
                topLeft = QPointF(end.x() - box.width() / 2, bar.value < 0 ? end.y() + 2 : end.y() - box.height() - 2);
            bar.label->setPos(topLeft);
        }
    }

    QChart *m_chart;
    QList<Bar> m_bars;
};

QBarCategoryAxis *categoryAxis(const QStringList &categories)
{
    auto *axis = new QBarCategoryAxis;
    axis->append(categories);
    axis->setLabelsFont(windowFont(11));
    return axis;
}

// Bars of income and expense with the surplus as a line over the same
// categories; the shape of the month and the year charts.
QChart *incomeExpenseChart(const QString &title, const QStringList &categories, const QList<Total> &income,
                           const QList<Total> &expense)
{
    QChart *chart = newChart(title);
    QBarSet *in = newSet(IncomeName, IncomeColor);
    QBarSet *out = newSet(ExpenseName, ExpenseColor);
    auto *line = new QLineSeries;
    line->setName(SurplusName);
    QPen pen(SurplusColor, 2);
    line->setPen(pen);
    line->setPointsVisible(true);
    // Both limits start at 0 and also take in the surplus, which can lie below every bar: income
    // 100 and expense 300 give a low of -200.
    double low = 0, high = 0;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        // The surplus is subtracted as exact totals and converted to double only afterwards.
        const double a = income[i].value(), b = expense[i].value(), s = (income[i] - expense[i]).value();
        *in << a;
        *out << b;
        // The x value is the category's index, which puts the point in the middle of its group of
        // bars.
        line->append(double(i), s);
        low = std::min({low, a, b, s});
        high = std::max({high, a, b, s});
    }
    auto *bars = new QBarSeries;
    bars->append(in);
    bars->append(out);
    chart->addSeries(bars);
    chart->addSeries(line);
    auto *small = new SmallBarLabels(chart);
    // The set numbers 0 and 1 follow the order in which the sets were appended to the series
    // above.
    for (qsizetype i = 0; i < categories.size(); ++i) {
        small->add(bars, 0, int(i), income[i], IncomeColor);
        small->add(bars, 1, int(i), expense[i], ExpenseColor);
    }
    QBarCategoryAxis *x = categoryAxis(categories);
    QCategoryAxis *y = valueAxis(low, high);
    // An axis can be attached to a series only after both have been added to the chart, which then
    // owns them. Bars and line share the same two axes, so they are drawn to one scale.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    return chart;
}

// Any number other than 0 and 1 counts as the surplus, the same fallback monthTip() and yearTip()
// use to pick the amount.
QString seriesName(int series) { return series == 0 ? IncomeName : series == 1 ? ExpenseName : SurplusName; }

} // namespace

QString periodText(int year, int month)
{
    return month == 0 ? QStringLiteral("%1年").arg(year) : QStringLiteral("%1年%2月").arg(year).arg(month);
}

// The totals are copied into lists because the shared builder takes any number of categories:
// twelve here, as many as there are years in yearChart().
QChart *monthChart(const MonthTotals &totals)
{
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QStringLiteral("%1月").arg(m);
    return incomeExpenseChart(QStringLiteral("%1 每月收支").arg(periodText(totals.year, 0)), months,
                              QList<Total>(totals.income.begin(), totals.income.end()),
                              QList<Total>(totals.expense.begin(), totals.expense.end()));
}

QChart *yearChart(const YearTotals &totals)
{
    QStringList years;
    QList<Total> income, expense;
    for (const YearTotal &y : totals.years) {
        years << periodText(y.year, 0);
        income << y.income;
        expense << y.expense;
    }
    return incomeExpenseChart(QStringLiteral("历年收支"), years, income, expense);
}

QChart *itemChart(const ItemTotals &totals)
{
    const QString kind = totals.kind == Kind::Income ? IncomeName : ExpenseName;
    QChart *chart = newChart(QStringLiteral("%1 %2按项目").arg(periodText(totals.year, totals.month), kind));
    QBarSet *set = newSet(kind, totals.kind == Kind::Income ? IncomeColor : ExpenseColor);
    // Horizontal bars run from the bottom up: the list goes in reversed, so
    // the largest item stands at the top and "其他" at the bottom.
    QStringList labels;
    double low = 0, high = 0;
    for (qsizetype i = totals.items.size() - 1; i >= 0; --i) {
        const ItemTotal &item = totals.items[i];
        // The comparison is made on the escaped text, the form the axis receives. Two items that
        // both read "Tea" become "Tea" and "Tea ". Without the blank the axis would hold fewer
        // categories than the set has bars, and labels would stand beside the wrong bars.
        QString label = itemLabel(item);
        // Categories must differ; two items may look alike once line breaks are blanks.
        while (labels.contains(label.toHtmlEscaped()))
            label += QLatin1Char(' ');
        labels << label.toHtmlEscaped();
        const double v = item.total.value();
        *set << v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    auto *bars = new QHorizontalBarSeries;
    bars->append(set);
    bars->setBarWidth(0.7);
    chart->addSeries(bars);
    auto *small = new SmallBarLabels(chart);
    // The bar's index is counted from the other end because the set was filled in reverse: of 3
    // items, item 0 is bar 2.
    for (qsizetype i = 0; i < totals.items.size(); ++i)
        small->add(bars, 0, int(totals.items.size() - 1 - i), totals.items[i].total,
                   totals.kind == Kind::Income ? IncomeColor : ExpenseColor);
    chart->legend()->setVisible(false);
    QBarCategoryAxis *y = categoryAxis(labels);
    QCategoryAxis *x = valueAxis(low, high);
    // The last value label stands centred on the right end of the plot:
    // room for its half, so that it is not cut off.
    const QString last = x->categoriesLabels().value(x->count() - 1);
    // A last label 80 pixels wide needs a right margin of 80 / 2 + 4 = 44; a short one keeps the
    // margin from newChart().
    QMargins margins = chart->margins();
    margins.setRight(std::max(margins.right(), QFontMetrics(x->labelsFont()).horizontalAdvance(last) / 2 + 4));
    chart->setMargins(margins);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(y);
    bars->attachAxis(x);
    return chart;
}

// Here month counts from 0, while periodText() counts from 1 and takes 0 for the whole year; hence
// month + 1, so that 2 reads "3月". An index out of range gives an empty text.
QString monthTip(const MonthTotals &totals, int series, int month)
{
    if (month < 0 || month >= 12)
        return {};
    const auto m = std::size_t(month);
    const Total t = series == 0 ? totals.income[m] : series == 1 ? totals.expense[m] : totals.surplus(month);
    return QStringLiteral("%1\n%2：%3").arg(periodText(totals.year, month + 1), seriesName(series), t.shown());
}

QString yearTip(const YearTotals &totals, int series, int index)
{
    if (index < 0 || index >= totals.years.size())
        return {};
    const YearTotal &y = totals.years[index];
    const Total t = series == 0 ? y.income : series == 1 ? y.expense : y.surplus();
    return QStringLiteral("%1\n%2：%3").arg(periodText(y.year, 0), seriesName(series), t.shown());
}

// The index refers to the list of items, not to the bar: itemChart() stacks the bars in reverse,
// so with 3 items the top bar is bar 2 but item 0.
QString itemTip(const ItemTotals &totals, int index)
{
    if (index < 0 || index >= totals.items.size())
        return {};
    const ItemTotal &item = totals.items[index];
    QString tip = QStringLiteral("%1 %2\n%3：%4（%5 笔）")
                      .arg(periodText(totals.year, totals.month),
                           totals.kind == Kind::Income ? IncomeName : ExpenseName, itemLabel(item), item.total.shown())
                      .arg(item.entries);
    if (item.isRest)
        tip += QStringLiteral("\n其余 %1 个项目之和").arg(item.restItems);
    return tip;
}

QString monthSummary(const MonthTotals &totals)
{
    const QString title = QStringLiteral("%1 每月收支").arg(periodText(totals.year, 0));
    if (totals.isEmpty())
        return title + QStringLiteral("：没有收支记录");
    const Total in = totals.incomeOfYear(), out = totals.expenseOfYear();
    return title + QStringLiteral("：全年收入 %1，支出 %2，盈余 %3").arg(in.shown(), out.shown(), (in - out).shown());
}

QString itemSummary(const ItemTotals &totals)
{
    const QString kind = totals.kind == Kind::Income ? IncomeName : ExpenseName;
    const QString title = QStringLiteral("%1 %2按项目").arg(periodText(totals.year, totals.month), kind);
    if (totals.items.isEmpty())
        return title + QStringLiteral("：没有%1记录").arg(kind);
    // The rest entry is one element standing for several items: 10 items and a rest of 5 make 11
    // elements, and 11 + 5 - 1 = 15 items.
    qsizetype count = totals.items.size();
    if (totals.items.last().isRest)
        count += totals.items.last().restItems - 1;
    // Takes the first item as the largest, so the list must come sorted with the largest first.
    const ItemTotal &largest = totals.items.first();
    // The item name goes in with the last arg() call, together with the amounts, so a "%3" inside
    // a name is not taken for a placeholder.
    return title
           + QStringLiteral("：%1 个项目，合计 %2，最多的是“%3” %4")
                 .arg(count)
                 .arg(totals.total.shown(), itemLabel(largest), largest.total.shown());
}

QString yearSummary(const YearTotals &totals)
{
    if (totals.years.isEmpty())
        return QStringLiteral("历年收支：账本中还没有收支记录");
    Total in, out;
    for (const YearTotal &y : totals.years) {
        in = in + y.income;
        out = out + y.expense;
    }
    // Relies on the years being in ascending order. A single year is named alone; 2022 to 2024
    // reads "2022年至2024年".
    const int first = totals.years.first().year, last = totals.years.last().year;
    const QString years =
        first == last ? periodText(first, 0) : QStringLiteral("%1至%2").arg(periodText(first, 0), periodText(last, 0));
    return QStringLiteral("历年收支：%1，收入合计 %2，支出合计 %3").arg(years, in.shown(), out.shown());
}

Table monthTable(const MonthTotals &totals)
{
    Table table{{QStringLiteral("月份"), IncomeName, ExpenseName, SurplusName}, {}};
    for (int m = 0; m < 12; ++m)
        table.rows << QStringList{QStringLiteral("%1月").arg(m + 1), totals.income[std::size_t(m)].shown(),
                                  totals.expense[std::size_t(m)].shown(), totals.surplus(m).shown()};
    // The year's total is row 12, after the months in rows 0 to 11. The report's paint() picks its
    // bold rows by these numbers, so the order must stay.
    table.rows << QStringList{QStringLiteral("全年"), totals.incomeOfYear().shown(), totals.expenseOfYear().shown(),
                              (totals.incomeOfYear() - totals.expenseOfYear()).shown()};
    return table;
}

Table itemTable(const ItemTotals &totals)
{
    Table table{{QStringLiteral("项目"), QStringLiteral("笔数"), QStringLiteral("金额")}, {}};
    for (const ItemTotal &i : totals.items)
        table.rows << QStringList{itemLabel(i), QString::number(i.entries), i.total.shown()};
    // The total stays the last row, which the report's itemSection() prints in bold.
    table.rows << QStringList{QStringLiteral("合计"), QString(), totals.total.shown()};
    return table;
}

Table yearTable(const YearTotals &totals)
{
    Table table{{QStringLiteral("年份"), IncomeName, ExpenseName, SurplusName}, {}};
    for (const YearTotal &y : totals.years)
        table.rows << QStringList{periodText(y.year, 0), y.income.shown(), y.expense.shown(), y.surplus().shown()};
    return table;
}

// Puts the chart into a temporary scene of the target's size, so it is drawn without stretching.
// Activating the layout sets the plot area, which also makes SmallBarLabels place its labels
// before anything is painted.
void render(QChart *chart, QPainter *painter, const QRectF &target)
{
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), target.size()));
    // The chart lays itself out when its layout is next activated.
    if (chart->layout())
        chart->layout()->activate();
    scene.render(painter, target, QRectF(QPointF(0, 0), target.size()));
    // A scene deletes the items it still holds when it is destroyed. Taking the chart out gives it
    // back to the caller, who deletes it; left in, it would be deleted twice.
    scene.removeItem(chart);
}

} // namespace LedgerCharts
