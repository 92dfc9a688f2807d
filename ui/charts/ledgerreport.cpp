/*
 * Collects a period's sums from the ledger and paints them as a paged report, on any paged device
 * or into a PDF file. collect() reads everything into a Data value first; paint() then only
 * formats that value, so drawing needs no connection. Inside paint() one Writer keeps the current
 * height on the page: each block asks for room, draws itself and moves the height down, and a page
 * change writes the footer of the page being left. savePdf() sets up the PDF device, calls paint()
 * and puts the file in place only once that has succeeded.
 */
#include "ledgerreport.h"

#include "ledgercharts.h"
#include "store/values/ledgererror.h"
#include "ui/common/programname.h"
#include "ui/common/windowfont.h"

#include <QChart>
#include <QDate>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <memory>

using namespace Aggregates;

namespace LedgerReport {

namespace {

// The report is laid out in pixels of 96 per inch, whatever the device's
// resolution; the painter scales them.
constexpr double LayoutDpi = 96.0;
// Heights in layout units. RowHeight is also the height of the strip at the foot of each page kept
// for the page number.
constexpr double RowHeight = 20;
constexpr double ChartHeight = 300;

// Draws the report from the top of the first page down, starting a new
// page whenever the next block would not fit.
class Writer {
public:
    // The painter must already be active. Its scale is changed here, so a painter may be given to
    // one Writer only. At 300 dots per inch the factor is 300 / 96 = 3.125, and an A4 page with 15
    // mm margins measures about 680 by 1009 units. The same factor serves both directions.
    Writer(QPagedPaintDevice *device, QPainter *painter) : m_device(device), m_painter(painter)
    {
        m_scale = device->logicalDpiX() / LayoutDpi;
        m_width = device->width() / m_scale;
        m_height = device->height() / m_scale;
        m_painter->scale(m_scale, m_scale);
    }

    int pages() const { return m_page; }
    double width() const { return m_width; }

    // Starts a new page if a block of this height would reach into the footer strip. On a page
    // 1009 units high the limit is 989: a chart of 300 at height 700 would end at 1000 and moves
    // on. Callers must read m_y after this call, since it may have gone back to 0.
    void ensure(double height)
    {
        if (m_y + height > m_height - RowHeight) // room for the page number
            newPage();
    }

    void newPage()
    {
        // The footer comes first, while the device is still on the old page and m_page still has
        // its number.
        footer();
        m_device->newPage();
        ++m_page;
        m_y = 0;
    }

    // The last page is not followed by newPage(), so its footer has to be drawn here, before the
    // painter ends.
    void finish() { footer(); }

    void text(const QString &text, int pixelSize, bool bold = false, const QColor &color = Qt::black)
    {
        QFont f = windowFont(pixelSize);
        f.setBold(bold);
        m_painter->setFont(f);
        // The text is measured in a box far higher than a page, so that its wrapped height is
        // known before a page is chosen for it.
        const QRectF box(0, m_y, m_width, 10000);
        const QRectF used = m_painter->boundingRect(box, Qt::TextWordWrap, text);
        ensure(used.height() + 4);
        m_painter->setPen(color);
        m_painter->drawText(QRectF(0, m_y, m_width, used.height()), Qt::TextWordWrap, text);
        m_y += used.height() + 4;
    }

    // Does not check for the page's end; the next block does that when it asks for room.
    void gap(double height) { m_y += height; }

    // A table: the header row, then the rows; columns after the first are
    // right-aligned figures. `boldRows` are drawn bold (totals, the chosen month).
    void table(const QStringList &header, const QList<QStringList> &rows, const QList<double> &widths,
               const QList<int> &boldRows = {})
    {
        auto row = [&](const QStringList &cells, bool bold, bool shaded) {
            // Room is asked for before the font and pens are set, because a page change draws the
            // footer, which sets its own.
            ensure(RowHeight);
            QFont f = windowFont(12);
            f.setBold(bold);
            m_painter->setFont(f);
            const QFontMetricsF metrics(f);
            double x = 0;
            const double total = [&] {
                double w = 0;
                for (double c : widths)
                    w += c;
                return w;
            }();
            if (shaded)
                m_painter->fillRect(QRectF(0, m_y, total, RowHeight), QColor(0xee, 0xee, 0xee));
            m_painter->setPen(QColor(0xbb, 0xbb, 0xbb));
            m_painter->drawLine(QPointF(0, m_y + RowHeight), QPointF(total, m_y + RowHeight));
            m_painter->setPen(Qt::black);
            // Stops at the shorter of the two lists, so a cell without a width is not drawn. Text
            // that does not fit is shortened with an ellipsis: a column of 100 leaves 92 for it, 4
            // being kept free on each side.
            for (qsizetype c = 0; c < cells.size() && c < widths.size(); ++c) {
                const QRectF cell(x + 4, m_y, widths[c] - 8, RowHeight);
                const QString shown = metrics.elidedText(cells[c], Qt::ElideRight, cell.width());
                m_painter->drawText(cell, (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, shown);
                x += widths[c];
            }
            m_y += RowHeight;
        };
        // Asks for two rows at once, so that the header does not stand alone at the foot of a
        // page.
        ensure(RowHeight * 2);
        row(header, true, true);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // The same test as in ensure(), made here first so that the header can be repeated on
            // the new page; the row then finds its room. The numbers in boldRows count the data
            // rows only, without the header.
            if (m_y + RowHeight > m_height - RowHeight) {
                newPage();
                row(header, true, true);
            }
            row(rows[r], boldRows.contains(int(r)), false);
        }
        m_y += 8;
    }

    // A chart across the page, drawn as vectors.
    void chart(QChart *chart, double height = ChartHeight)
    {
        // Takes ownership of the chart and deletes it on return. This works because render()
        // removes the chart from its temporary scene before that scene is destroyed.
        std::unique_ptr<QChart> owned(chart);
        ensure(height);
        LedgerCharts::render(chart, m_painter, QRectF(0, m_y, m_width, height));
        m_y += height + 8;
    }

private:
    void footer()
    {
        m_painter->setFont(windowFont(10));
        m_painter->setPen(Qt::gray);
        m_painter->drawText(QRectF(0, m_height - RowHeight, m_width, RowHeight), Qt::AlignCenter,
                            QStringLiteral("第 %1 页").arg(m_page));
    }

    QPagedPaintDevice *m_device;
    QPainter *m_painter;
    double m_scale = 1;
    double m_width = 0;
    double m_height = 0;
    double m_y = 0;
    int m_page = 1;
};

// Room for every bar's label: Qt Charts shortens a label that is taller
// than its bar's share of the axis.
double itemChartHeight(const ItemTotals &items) { return std::max(160.0, 90.0 + 30.0 * double(items.items.size())); }

// The period's sums by category: each category (with everything under it,
// indented by level), the top ones in bold; categories without entries
// are left out.
void categorySection(Writer &w, const CategoryTotals &totals, const QString &title)
{
    QList<QStringList> rows;
    QList<int> bold;
    for (const CategoryTotal &c : totals.categories) {
        if (c.entries == 0)
            continue;
        // The number is taken from the rows written so far, not from the list of categories,
        // because skipped categories would shift it.
        if (c.depth == 0)
            bold << int(rows.size());
        rows << QStringList{QString(c.depth * 2, QChar(0x3000)) + c.name, c.total.shown(), QString::number(c.entries)};
    }
    if (rows.isEmpty())
        return;
    w.text(title, 15, true);
    bold << int(rows.size());
    // The total is not added up from the rows: a category's sum already contains those below it,
    // so they would count twice.
    rows << QStringList{QStringLiteral("合计"), totals.total.shown(), QString()};
    w.table({QStringLiteral("分类"), QStringLiteral("金额"), QStringLiteral("笔数")}, rows, {w.width() - 260, 160, 100},
            bold);
}

void itemSection(Writer &w, const ItemTotals &items, const QString &title)
{
    w.text(title, 15, true);
    if (items.items.isEmpty()) {
        w.text(QStringLiteral("本期没有%1记录。")
                   .arg(items.kind == Kind::Income ? LedgerCharts::IncomeName : LedgerCharts::ExpenseName),
               12);
        w.gap(8);
        return;
    }
    const LedgerCharts::Table table = LedgerCharts::itemTable(items);
    // The widths follow the column order of itemTable(), item, count, amount, and add up to the
    // full page width. The last row, the total, is bold.
    w.table(table.header, table.rows, {w.width() - 260, 100, 160}, {int(table.rows.size() - 1)});
}

} // namespace

// Month 0 means the whole year. Otherwise months run from 1 to 12 and the array from 0, so March
// is element 2. There is no range check here.
Total Data::income() const { return month == 0 ? months.incomeOfYear() : months.income[std::size_t(month - 1)]; }

Total Data::expense() const { return month == 0 ? months.expenseOfYear() : months.expense[std::size_t(month - 1)]; }

Unreadable Data::unreadable() const
{
    // Dates are counted over both tables by the month sums; amounts of the
    // period by the item sums, which cover exactly the period.
    Unreadable u;
    u.dates = months.unreadable.dates;
    u.amounts = expenseItems.unreadable.amounts + incomeItems.unreadable.amounts;
    return u;
}

// Calls step, if one is given, with 0, 1 and 2 just before each of the three reads; the category
// sums have no step of their own. These are folded from the item sums, so both item lists must be
// read first. Without byCategory they stay unset, and paint() leaves those sections out.
Data collect(LedgerConnection &connection, int year, int month, const std::function<void(int)> &step, bool byCategory)
{
    Data data;
    data.year = year;
    data.month = month;
    if (step)
        step(0);
    data.months = byMonth(connection, year);
    if (step)
        step(1);
    data.expenseItems = byItem(connection, Kind::Expense, year, month, 0);
    if (step)
        step(2);
    data.incomeItems = byItem(connection, Kind::Income, year, month, 0);
    if (byCategory) {
        const Categories categories(connection);
        data.expenseCategories =
            CategorySums::fold(data.expenseItems, categories.list(Kind::Expense), categories.filings(Kind::Expense));
        data.incomeCategories =
            CategorySums::fold(data.incomeItems, categories.list(Kind::Income), categories.filings(Kind::Income));
    }
    return data;
}

// Returns the number of pages. Throws a LedgerError if the painter cannot start on the device.
int paint(const Data &data, QPagedPaintDevice *device)
{
    QPainter painter;
    if (!painter.begin(device))
        throw LedgerError(LedgerError::Kind::Database, QStringLiteral("无法开始绘制报表。"));
    painter.setRenderHint(QPainter::Antialiasing);
    Writer w(device, &painter);
    const QString period = LedgerCharts::periodText(data.year, data.month);

    w.text(QStringLiteral("收支报表　%1").arg(period), 22, true);
    w.text(QStringLiteral("%1 制表于 %2")
               .arg(programName(), QDate::currentDate().toString(QStringLiteral("yyyy年M月d日"))),
           11, false, Qt::darkGray);
    w.gap(8);

    w.text(QStringLiteral("本期合计"), 15, true);
    w.table({QStringLiteral("项目"), QStringLiteral("金额")},
            {{QStringLiteral("收入"), data.income().shown()},
             {QStringLiteral("支出"), data.expense().shown()},
             {QStringLiteral("盈余"), (data.income() - data.expense()).shown()}},
            {160, 200}, {2});
    const QString note = data.unreadable().note();
    if (!note.isEmpty())
        w.text(note, 12, false, QColor(0xb0, 0x30, 0x20));

    w.text(QStringLiteral("%1 每月收支").arg(LedgerCharts::periodText(data.year, 0)), 15, true);
    const LedgerCharts::Table months = LedgerCharts::monthTable(data.months);
    // Row 12 of monthTable() is the whole year. A chosen month is bold as well: March, month 3, is
    // row 2.
    QList<int> bold{12};
    if (data.month != 0)
        bold << data.month - 1;
    const double figure = (w.width() - 120) / 3;
    w.table(months.header, months.rows, {120, figure, figure, figure}, bold);
    w.chart(LedgerCharts::monthChart(data.months));

    w.newPage();
    if (data.expenseCategories)
        categorySection(w, *data.expenseCategories, QStringLiteral("%1 支出按分类").arg(period));
    if (data.incomeCategories)
        categorySection(w, *data.incomeCategories, QStringLiteral("%1 收入按分类").arg(period));
    itemSection(w, data.expenseItems, QStringLiteral("%1 支出按项目").arg(period));
    if (!data.expenseItems.items.isEmpty()) {
        // The table above lists the period's items in full; the chart works on a copy whose list
        // has gone through topItems(), so data stays unchanged. The chart's height follows the
        // length of that copy.
        ItemTotals top = data.expenseItems;
        top.items = topItems(top.items, 10);
        w.chart(LedgerCharts::itemChart(top), itemChartHeight(top));
    }
    itemSection(w, data.incomeItems, QStringLiteral("%1 收入按项目").arg(period));
    if (!data.incomeItems.items.isEmpty()) {
        ItemTotals top = data.incomeItems;
        top.items = topItems(top.items, 10);
        w.chart(LedgerCharts::itemChart(top), itemChartHeight(top));
    }
    for (const Section &section : data.sections) {
        w.text(section.title, 15, true);
        QList<double> widths;
        // The first column gets 40 percent of the page and the others share the rest equally: at a
        // width of 680, three columns get 272, 204 and 204.
        const double first = w.width() * 0.4;
        for (qsizetype c = 0; c < section.header.size(); ++c)
            widths << (c == 0 ? first
                              : (w.width() - first) / double(std::max<qsizetype>(1, section.header.size() - 1)));
        // Without rows the note takes the table's place; with rows it follows below in grey, if
        // there is one.
        if (section.rows.isEmpty())
            w.text(section.note, 12);
        else
            w.table(section.header, section.rows, widths);
        if (!section.rows.isEmpty() && !section.note.isEmpty())
            w.text(section.note, 12, false, Qt::darkGray);
    }
    w.finish();
    painter.end();
    return w.pages();
}

void savePdf(const Data &data, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If paint()
    // throws, commit() is not reached and a file already at this path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw LedgerError(LedgerError::Kind::ReadOnly,
                          QStringLiteral("无法写入文件“%1”：%2。").arg(path, file.errorString()));
    {
        // The inner block ends the writer's life before commit(), since it writes into the file
        // through a pointer. Page size, margins and resolution must be set before paint(), where
        // Writer reads them once to compute its scale and page size.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("收支报表 %1").arg(LedgerCharts::periodText(data.year, data.month)));
        writer.setCreator(programName());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        paint(data, &writer);
    }
    // commit() also reports failure if an earlier write went wrong, such as on a full disk, so
    // errors during painting surface here.
    if (!file.commit())
        throw LedgerError(LedgerError::Kind::ReadOnly,
                          QStringLiteral("无法写入文件“%1”：%2。").arg(path, file.errorString()));
}

} // namespace LedgerReport
