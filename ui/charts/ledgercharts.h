#pragma once

#include "store/sqlite/aggregates.h"

#include <QList>
#include <QString>
#include <QStringList>

class QChart;
class QPainter;
class QRectF;

// The three charts of the ledger, made from the exact sums of Aggregates.
// Bar heights are doubles; every figure a user reads (the tooltips, the
// report's tables) comes from the exact totals, in the general number format.
// The value axis reads "1,500,000 元" (thousands grouped, the unit), and a
// bar that is not zero but too short to be seen beside large ones has its
// exact amount written beside it (a QGraphicsSimpleTextItem of the chart).
// Texts that come from the ledger (item names) are escaped, since Qt Charts
// shows its labels as rich text.
namespace LedgerCharts {

// Series names, also the legend's texts.
inline const QString IncomeName = QStringLiteral("收入");
inline const QString ExpenseName = QStringLiteral("支出");
inline const QString SurplusName = QStringLiteral("盈余");

// "2024年3月" or, for month 0, "2024年".
QString periodText(int year, int month);

// Income and expense of each month of the year as bars (a QBarSeries with
// the sets 收入 and 支出, categories "1月" to "12月") and the surplus as a
// line (a QLineSeries 盈余 with one point per month, x = month - 1).
QChart *monthChart(const Aggregates::MonthTotals &totals);

// The items of a period as horizontal bars (a QHorizontalBarSeries with one
// set), the largest at the top; its "其他" bar last.
QChart *itemChart(const Aggregates::ItemTotals &totals);

// Income and expense of every year as bars, the surplus as a line, like
// monthChart(); categories "2023年", ...
QChart *yearChart(const Aggregates::YearTotals &totals);

// What hovering shows, as plain text: the period, the series and the exact
// amount ("2024年3月\n收入：1700.5"). `series` 0 is income, 1 expense, 2 surplus.
QString monthTip(const Aggregates::MonthTotals &totals, int series, int month);
QString yearTip(const Aggregates::YearTotals &totals, int series, int index);
QString itemTip(const Aggregates::ItemTotals &totals, int index);

// What a chart shows, in one line a screen reader can say: the period and
// its totals ("2024年 每月收支：全年收入 1700.8，支出 430，盈余 1270.8").
QString monthSummary(const Aggregates::MonthTotals &totals);
QString itemSummary(const Aggregates::ItemTotals &totals);
QString yearSummary(const Aggregates::YearTotals &totals);

// A chart's figures as a table of texts (amounts in the general number
// format), for the table beside the chart and for the report.
struct Table {
    QStringList header;
    QList<QStringList> rows;
};
// 月份, 收入, 支出, 盈余: "1月" to "12月", then "全年".
Table monthTable(const Aggregates::MonthTotals &totals);
// 项目, 笔数, 金额: every item of `totals`, then "合计".
Table itemTable(const Aggregates::ItemTotals &totals);
// 年份, 收入, 支出, 盈余: every year.
Table yearTable(const Aggregates::YearTotals &totals);

// Draws a chart that no view shows into `target` of a painter (a PDF page,
// an image), laid out at `target`'s size.
void render(QChart *chart, QPainter *painter, const QRectF &target);

} // namespace LedgerCharts
