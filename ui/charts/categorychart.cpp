/*
 * Draws one level of a category tree as horizontal bars and lets the mouse and the keyboard move
 * between levels. Both choose() and goUp() change the level held in m_category and m_inUnfiled,
 * then call redraw(), which reads the sums, finds that level in them, fills m_bars and builds a
 * new chart. m_bars and m_picked count from the top bar while the chart's bar set counts from the
 * bottom, so indexes are turned over wherever the two meet. Period and kind are read from the
 * page's fields at each use and not stored here.
 */
#include "categorychart.h"

#include "chartspage.h"
#include "ledgercharts.h"

#include "store/categories/categories.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"

#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QCursor>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolTip>

using Kind = Aggregates::Kind;

CategoryChart::CategoryChart(LedgerConnection *connection, ChartsPage *page, std::function<bool()> available,
                             QWidget *parent)
    : QChartView(parent), m_connection(connection), m_page(page), m_available(std::move(available))
{
    setObjectName(QStringLiteral("CategoryChart"));
    setRenderHint(QPainter::Antialiasing);
    setFocusPolicy(Qt::StrongFocus);
    m_up = new QPushButton(tr("返回上一级"), this);
    m_up->setObjectName(QStringLiteral("CategoryChartUp"));
    m_up->hide();
    connect(m_up, &QPushButton::clicked, this, &CategoryChart::goUp);
    connect(page->yearField(), &QSpinBox::valueChanged, this, &CategoryChart::redrawIfShown);
    connect(page->monthField(), &QComboBox::currentIndexChanged, this, &CategoryChart::redrawIfShown);
    connect(page->kindField(), &QComboBox::currentIndexChanged, this, [this] {
        // The other kind has another tree: back to its top.
        m_category.reset();
        // Both level fields go together: with the flag left set, redraw() would find 未分类 again and
        // stay in it instead of returning to the top.
        m_inUnfiled = false;
        redrawIfShown();
    });
    connect(connection, &LedgerConnection::changed, this, &CategoryChart::redrawIfShown);
    connect(connection, &LedgerConnection::changedElsewhere, this, &CategoryChart::redrawIfShown);
}

Kind CategoryChart::kind() const { return m_page->kindField()->currentIndex() == 0 ? Kind::Expense : Kind::Income; }
int CategoryChart::year() const { return m_page->yearField()->value(); }
// The index serves as the month number: 0 is the whole year, 3 is March.
int CategoryChart::month() const { return m_page->monthField()->currentIndex(); }

void CategoryChart::showEvent(QShowEvent *event)
{
    QChartView::showEvent(event);
    // Changes that arrive while hidden are dropped by redrawIfShown() without a mark, so each
    // showing has to read the ledger anew.
    redraw();
}

void CategoryChart::redrawIfShown()
{
    if (isVisible())
        redraw();
}

void CategoryChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The button is a plain child outside any layout, so its place in the corner is set by hand.
    m_up->move(8, 8);
}

void CategoryChart::keyPressEvent(QKeyEvent *event)
{
    // Backspace is used up only when there was a level to leave; at the top it goes on to the base
    // class.
    if (event->key() == Qt::Key_Backspace && goUp())
        return;
    if (!m_bars.isEmpty()) {
        switch (event->key()) {
        // With nothing picked m_picked is -1, so Down gives 0, and Up gives max(0, -2) = 0 as
        // well. At the ends the pick stays put: with 3 bars and bar 2 picked, Down gives min(2, 3)
        // = 2.
        case Qt::Key_Down: pick(std::min(int(m_bars.size()) - 1, m_picked + 1)); return;
        case Qt::Key_Up: pick(std::max(0, m_picked - 1)); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_picked >= 0) {
                choose(m_picked);
                return;
            }
            break;
        default: break;
        }
    }
    QChartView::keyPressEvent(event);
}

void CategoryChart::redraw()
{
    const QString kindName = kind() == Kind::Income ? LedgerCharts::IncomeName : LedgerCharts::ExpenseName;
    const QString period = LedgerCharts::periodText(year(), month());
    QString trouble;
    // Emptied before reading, so a failed read shows no bars. m_totals is not assigned when
    // byCategory() throws, so the level is then looked up in the sums read last.
    m_bars.clear();
    if (!m_connection->isOpen() || (m_available && !m_available()))
        trouble = tr("这个账本没有分类。");
    else {
        try {
            m_totals = CategorySums::byCategory(*m_connection, kind(), year(), month());
        } catch (const LedgerError &e) {
            trouble = tr("按分类的图读不出来：%1").arg(e.message());
        }
    }
    // The level shown: the top, or the category gone down to while it
    // still stands.
    const CategoryTotal *at = nullptr;
    // An empty m_category equals the empty id of 未分类, so it must be tested for a value first;
    // otherwise the top level would be taken for 未分类. The pointer leads into m_totals and holds
    // until that is assigned again.
    for (const CategoryTotal &c : m_totals.categories)
        if ((m_inUnfiled && !c.id) || (m_category && c.id == m_category))
            at = &c;
    if (!at) {
        m_category.reset();
        m_inUnfiled = false;
    }
    if (trouble.isEmpty()) {
        if (!at) {
            for (const CategoryTotal &c : m_totals.topLevel())
                m_bars << Bar{c.name, c.total, c.entries, false, c.id, {}};
        } else {
            // The at->id test keeps 未分类 from collecting categories whose parent is empty like its
            // own id. Sub-categories without entries get no bar.
            for (const CategoryTotal &c : m_totals.categories)
                // Among items, a sub-category is marked as one to go down to.
                if (at->id && c.parent == at->id && c.entries > 0)
                    m_bars << Bar{c.name + QStringLiteral(" ›"), c.total, c.entries, false, c.id, {}};
            for (const Aggregates::ItemTotal &item : at->items)
                m_bars << Bar{Aggregates::itemLabel(item), item.total, item.entries, true, {}, item.item};
            // The two groups are merged by amount; being stable, the sort leaves a sub-category
            // ahead of an item with the same amount.
            std::stable_sort(m_bars.begin(), m_bars.end(),
                             [](const Bar &a, const Bar &b) { return a.total.units > b.total.units; });
        }
    }
    // Drawn as the chart by item draws its bars, from sums of the same kind.
    Aggregates::ItemTotals shown;
    shown.kind = kind();
    shown.year = year();
    shown.month = month();
    for (const Bar &bar : m_bars)
        shown.items << Aggregates::ItemTotal{bar.label, bar.total, bar.entries, false, 0};
    QChart *chart = LedgerCharts::itemChart(shown);
    const QString where = at ? QStringLiteral(" › ") + (at->path.isEmpty() ? at->name : at->path) : QString();
    QString title = tr("%1 %2按分类%3").arg(period, kindName, where);
    if (!trouble.isEmpty())
        title = trouble;
    else if (m_bars.isEmpty())
        title += tr("（这段时间没有记录）");
    // A chart title is read as HTML, so names with < or & are escaped here; the spoken name below
    // takes the plain text.
    chart->setTitle(title.toHtmlEscaped());
    QStringList spoken;
    for (const Bar &bar : m_bars)
        spoken << bar.label + QLatin1Char(' ') + bar.total.shown();
    setAccessibleName(title + (spoken.isEmpty() ? QString() : tr("：") + spoken.join(tr("，"))));
    // The view gives up its former chart when it gets a new one, so that chart is deleted here,
    // along with its series and their connections.
    QChart *old = this->chart();
    setChart(chart);
    delete old;
    m_picked = -1;
    setAccessibleDescription(QString());
    m_up->setVisible(at != nullptr);
    m_up->raise();
    if (auto *series =
            chart->series().isEmpty() ? nullptr : qobject_cast<QHorizontalBarSeries *>(chart->series().first());
        series && !series->barSets().isEmpty()) {
        // The bars run bottom up: bar i is bars()[size - 1 - i].
        QBarSet *set = series->barSets().first();
        // With 5 bars, the chart's bar 4 is the top one: 5 - 1 - 4 = 0. choose() ignores an index
        // out of range.
        connect(set, &QBarSet::clicked, this, [this](int bar) { choose(int(m_bars.size()) - 1 - bar); });
        connect(set, &QBarSet::hovered, this, [this](bool on, int bar) {
            const int index = int(m_bars.size()) - 1 - bar;
            if (!on || index < 0 || index >= m_bars.size()) {
                QToolTip::hideText();
                return;
            }
            const Bar &b = m_bars[index];
            // Rich text, so that an item's own text is shown as it is.
            QToolTip::showText(
                QCursor::pos(),
                tr("<p>%1<br>%2，%3 笔</p>").arg(b.label.toHtmlEscaped(), b.total.shown()).arg(b.entries), this);
        });
    }
}

void CategoryChart::choose(int index)
{
    if (index < 0 || index >= m_bars.size())
        return;
    // A copy, because a slot of itemChosen or redraw() may empty m_bars while the bar's values are
    // still in use.
    const Bar bar = m_bars[index];
    if (bar.isItem) {
        emit itemChosen(kind(), year(), month(), bar.item);
        return;
    }
    m_category = bar.category;
    // A category bar without an id stands for 未分类, so exactly one of the two level fields is set
    // after going down.
    m_inUnfiled = !bar.category;
    redraw();
}

void CategoryChart::pick(int index)
{
    auto *series =
        chart()->series().isEmpty() ? nullptr : qobject_cast<QHorizontalBarSeries *>(chart()->series().first());
    if (!series || series->barSets().isEmpty() || index < 0 || index >= m_bars.size())
        return;
    m_picked = index;
    QBarSet *set = series->barSets().first();
    // The bar picked before is released first, so that one bar at a time has the darker colour.
    set->deselectAllBars();
    set->setSelectedColor(set->color().darker(140));
    set->selectBar(int(m_bars.size()) - 1 - index);
    const Bar &bar = m_bars[index];
    setAccessibleDescription(tr("%1 %2，%3 笔").arg(bar.label, bar.total.shown()).arg(bar.entries));
}

bool CategoryChart::goUp()
{
    if (!m_category && !m_inUnfiled)
        return false;
    // Left empty for 未分类, and for a category missing from the sums, so both lead to the top. From
    // category 7 with parent 3, the level becomes 3.
    std::optional<qint64> parent;
    for (const CategoryTotal &c : m_totals.categories)
        if (m_category && c.id == m_category)
            parent = c.parent;
    m_category = parent;
    m_inUnfiled = false;
    redraw();
    return true;
}
