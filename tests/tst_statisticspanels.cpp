// The panels beside the statistics page's boxes in the running window: in
// view at the window's first size and at a large one, the month's budgets,
// and the sums by category of the month chosen in 月统计 and of the year
// chosen in 年统计 (category › item, exact, with counts), which follow those
// fields and open an item's entries on its ledger page, filtered, on a
// double click; reached by the keyboard after the boxes. And the 图表
// page's chart by category, which goes down from a category to its items
// and from an item to its entries.
//
// `tst_statisticspanels --screenshots FOLDER` draws the page instead.

#include "store/categories/categories.h"
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/categories/categorysumspanel.h"
#include "ui/categories/categorysumstree.h"
#include "ui/charts/categorychart.h"
#include "ui/charts/chartspage.h"
#include "ui/grid/dbgrid.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/statisticspage.h"
#include "ui/planning/budgetpanel.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Kind = Aggregates::Kind;

namespace {

// A ledger of an older program (its items unfiled), then filed as a family
// would: 买菜 under 餐饮, 外卖店 under 餐饮 › 外卖, 物业费 left unfiled.
struct Household {
    LedgerFixture fixture;
    std::unique_ptr<MainWindow> window;

    explicit Household(QSize size = {})
    {
        fixture.dropOwnParts();
        fixture.addExpense("23.5", "2024-03-05", "买菜", QVariant());
        fixture.addExpense("12", "2024-03-06", "买菜", QVariant());
        fixture.addExpense("30", "2024-03-07", "外卖店", QVariant());
        fixture.addExpense("100.25", "2024-03-08", "物业费", QVariant());
        fixture.addExpense("7", "2024-04-02", "买菜", QVariant());
        fixture.addExpense("99", "2023-03-09", "买菜", QVariant());
        fixture.addIncome("8000.1", "2024-03-01", "工资", QVariant());
        window = std::make_unique<MainWindow>(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 20); }});
        if (size.isValid())
            window->resize(size);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window did not come up");
        Categories categories(*window->connection());
        const qint64 food = categories.add(Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
        const qint64 takeaway = categories.add(Kind::Expense, food, QStringLiteral("外卖"));
        categories.file(Kind::Expense, {QStringLiteral("买菜")}, food);
        categories.file(Kind::Expense, {QStringLiteral("外卖店")}, takeaway);
        fixture.exec(QStringLiteral("INSERT INTO budget (item, span, amount, rollover, start_month) VALUES "
                                    "('买菜', 'month', '50', 0, '2024-01')"));
        window->connection()->lookForChangesElsewhere();
        QCoreApplication::processEvents();
        window->pages()->setCurrentWidget(statistics());
    }
    StatisticsPage *statistics() const { return window->statisticsPage(); }
    CategorySumsPanel *sums() const { return window->findChild<CategorySumsPanel *>(); }
    BudgetPanel *budgets() const { return window->findChild<BudgetPanel *>(); }
    void chooseMonth(const char *year, const char *month) const
    {
        statistics()->monthYearField()->setEditText(QString::fromLatin1(year));
        statistics()->monthField()->setEditText(QString::fromLatin1(month));
    }
    void showSums(Kind kind, CategorySumsPanel::Period period) const
    {
        statistics()->panels()->setCurrentWidget(sums());
        sums()->kindField()->setCurrentIndex(sums()->kindField()->findData(int(kind)));
        sums()->periodField()->setCurrentIndex(int(period));
    }
    QTreeWidgetItem *row(const QString &text) const
    {
        return sums()->tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
    // As the user does it: a double click on the row.
    void doubleClick(QTreeWidgetItem *item) const
    {
        CategorySumsTree *tree = sums()->tree();
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
};

// The whole of `w` lies inside the page and clear of the three boxes.
void verifyBesideTheBoxes(const StatisticsPage *page, const QWidget *w)
{
    const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
    QVERIFY2(page->rect().contains(inPage), qPrintable(QStringLiteral("%1,%2 %3×%4 in %5×%6")
                                                           .arg(inPage.x())
                                                           .arg(inPage.y())
                                                           .arg(inPage.width())
                                                           .arg(inPage.height())
                                                           .arg(page->width())
                                                           .arg(page->height())));
    for (const char *box : {"RzGroupBox6", "RzGroupBox7", "RzGroupBox5"})
        QVERIFY(!page->findChild<QGroupBox *>(QLatin1String(box))->geometry().intersects(inPage));
}

} // namespace

class TestStatisticsPanels : public QObject {
    Q_OBJECT
    QTemporaryDir config;

    // The bars of the chart as "label amount", top first.
    static QStringList barsOf(const CategoryChart *chart)
    {
        QStringList list;
        for (const CategoryChart::Bar &bar : chart->bars())
            list << bar.label + QLatin1Char(' ') + bar.total.shown();
        return list;
    }
    // A click on the middle of the bar `index` (top first), as the user
    // gives it.
    static void clickBar(CategoryChart *chart, int index)
    {
        auto *series = qobject_cast<QHorizontalBarSeries *>(chart->chart()->series().value(0));
        QVERIFY(series);
        const int bar = int(chart->bars().size()) - 1 - index;
        const double value = series->barSets().first()->at(bar);
        const QPointF inScene = chart->chart()->mapToPosition(QPointF(value / 2, bar), series);
        QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, chart->mapFromScene(inScene));
    }

public:
    void saveScreenshots(const QString &folder)
    {
        for (const QSize size : {QSize(), QSize(1600, 1000)}) {
            Household home(size);
            home.chooseMonth("2024", "3");
            home.statistics()->monthButton()->click();
            const QString suffix = QStringLiteral("%1x%2").arg(home.window->width()).arg(home.window->height());
            QTest::qWait(100);
            home.window->grab().save(folder + QStringLiteral("/statistics-budgets-%1.png").arg(suffix));
            home.showSums(Kind::Expense, CategorySumsPanel::Month);
            QTest::qWait(100);
            home.window->grab().save(folder + QStringLiteral("/statistics-categories-%1.png").arg(suffix));
            ChartsPage *charts = home.window->chartsPage();
            home.window->pages()->setCurrentWidget(charts);
            charts->yearField()->setValue(2024);
            charts->monthField()->setCurrentIndex(3);
            auto *chart = charts->findChild<CategoryChart *>();
            charts->chartTabs()->setCurrentWidget(chart);
            QTest::qWait(200);
            home.window->grab().save(folder + QStringLiteral("/charts-categories-%1.png").arg(suffix));
            chart->choose(1);
            QTest::qWait(200);
            home.window->grab().save(folder + QStringLiteral("/charts-categories-down-%1.png").arg(suffix));
            // A sum that left an entry out, with its note.
            home.fixture.addIncome("十元", "2024-03-02", "红包", QVariant());
            home.window->pages()->setCurrentWidget(home.statistics());
            home.statistics()->overallButton()->click();
            QTest::qWait(100);
            home.window->grab().save(folder + QStringLiteral("/statistics-note-%1.png").arg(suffix));
        }
    }

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }

    // At the window's first size and at a large one, the boxes keep their
    // places and the panels stand whole beside them, the month's budget
    // first: its spent and left, and the month ahead.
    void panelsInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("first size") << QSize();
        QTest::newRow("large") << QSize(1600, 1000);
    }
    void panelsInView()
    {
        QFETCH(QSize, size);
        Household home(size);
        if (!size.isValid())
            QCOMPARE(home.window->size(), QSize(857, 529));
        StatisticsPage *page = home.statistics();
        QCOMPARE(page->findChild<QGroupBox *>("RzGroupBox7")->pos(), QPoint(0, 150));
        QCOMPARE(page->findChild<QGroupBox *>("RzGroupBox5")->pos(), QPoint(0, 300));
        QVERIFY(page->monthButton()->isVisible());
        QVERIFY(page->panels()->isVisible());
        QCOMPARE(page->panels()->currentWidget(), home.budgets());
        verifyBesideTheBoxes(page, page->panels());
        QVERIFY(page->panels()->width() >= 300);

        home.chooseMonth("2024", "3");
        BudgetPanel *budgets = home.budgets();
        QVERIFY(budgets->table()->isVisible());
        QCOMPARE(budgets->table()->rowCount(), 1);
        QCOMPARE(budgets->table()->item(0, 0)->text(), QStringLiteral("买菜"));
        QCOMPARE(budgets->table()->item(0, 2)->text(), QStringLiteral("35.5"));
        QCOMPARE(budgets->table()->item(0, 3)->text(), QStringLiteral("14.5"));
        QVERIFY(budgets->aheadLabel()->isVisible());
        QVERIFY2(budgets->aheadLabel()->text().contains(QStringLiteral("消费 165.75")),
                 qPrintable(budgets->aheadLabel()->text()));

        home.showSums(Kind::Expense, CategorySumsPanel::Month);
        QVERIFY(home.sums()->tree()->isVisible());
        verifyBesideTheBoxes(page, home.sums()->tree());
        QVERIFY(home.sums()->tree()->viewport()->height() > 4 * home.sums()->tree()->fontMetrics().height());
    }

    // A note of entries a sum left out widens the boxes to show it whole
    // where the page has room, and the panels keep a usable width.
    void notesWidenTheBoxes_data() { panelsInView_data(); }
    void notesWidenTheBoxes()
    {
        QFETCH(QSize, size);
        Household home(size);
        home.fixture.addIncome("十元", "2024-03-02", "红包", QVariant());
        StatisticsPage *page = home.statistics();
        QTest::mouseClick(page->overallButton(), Qt::LeftButton);
        auto *note = page->findChild<QLabel *>("l1Note");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains(QStringLiteral("收入进帐")), qPrintable(note->text()));
        auto *box = page->findChild<QGroupBox *>("RzGroupBox6");
        QVERIFY(box->width() > 460);
        QVERIFY(page->panels()->width() >= 320);
        QVERIFY(!box->geometry().intersects(page->panels()->geometry()));
        if (size.isValid())
            QVERIFY(note->geometry().right() < box->width());
        QCOMPARE(note->toolTip(), page->findChild<QLabel *>("l1")->accessibleDescription());
    }

    // The sums of the month and the year chosen in the boxes, category ›
    // item, as the entries add up; a change of a field is followed.
    void sumsFollowTheBoxes()
    {
        Household home;
        home.chooseMonth("2024", "3");
        home.statistics()->yearField()->setEditText(QStringLiteral("2024"));
        home.showSums(Kind::Expense, CategorySumsPanel::Month);
        QCOMPARE(home.sums()->tree()->lines(),
                 (QStringList{"餐饮 65.5 3", "  买菜 35.5 2", "  外卖 30 1", "    外卖店 30 1", "未分类 100.25 1",
                              "  物业费 100.25 1"}));
        QCOMPARE(home.sums()->totalLabel()->text(), QStringLiteral("合计：165.75"));
        QCOMPARE(home.sums()->periodField()->currentText(), QStringLiteral("2024 年 3 月（月统计）"));

        home.statistics()->monthField()->setEditText(QStringLiteral("4"));
        QCOMPARE(home.sums()->tree()->lines().value(0), QStringLiteral("餐饮 7 1"));
        QCOMPARE(home.sums()->totalLabel()->text(), QStringLiteral("合计：7"));

        home.showSums(Kind::Expense, CategorySumsPanel::Year);
        QCOMPARE(home.sums()->tree()->lines(),
                 (QStringList{"餐饮 72.5 4", "  买菜 42.5 3", "  外卖 30 1", "    外卖店 30 1", "未分类 100.25 1",
                              "  物业费 100.25 1"}));
        home.statistics()->yearField()->setEditText(QStringLiteral("2023"));
        QCOMPARE(home.sums()->tree()->lines().value(0), QStringLiteral("餐饮 99 1"));
        QCOMPARE(home.sums()->totalLabel()->text(), QStringLiteral("合计：99"));

        home.statistics()->monthField()->setEditText(QStringLiteral("3"));
        home.showSums(Kind::Income, CategorySumsPanel::Month);
        QCOMPARE(home.sums()->tree()->lines(), (QStringList{"未分类 8000.1 1", "  工资 8000.1 1"}));

        // An entry added elsewhere counts at once.
        home.showSums(Kind::Expense, CategorySumsPanel::Month);
        home.fixture.exec(
            QStringLiteral("insert into expen (消费金额, 消费日期, 消费者) values (0.1, '2024-03-09', '外卖店')"));
        home.window->connection()->lookForChangesElsewhere();
        QTRY_COMPARE(home.sums()->tree()->lines().value(0), QStringLiteral("餐饮 65.6 4"));

        // A field that names no month says so, and shows no sums.
        home.statistics()->monthField()->setEditText(QStringLiteral("13"));
        QCOMPARE(home.sums()->tree()->topLevelItemCount(), 0);
        QCOMPARE(home.sums()->totalLabel()->text(), QStringLiteral("请先在左边选好年份和月份。"));
    }

    // A double click on an item, or on a category of one item, shows its
    // entries of the month on its ledger page, filtered to it.
    void doubleClickOpensTheEntries_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("entries");
        QTest::newRow("item") << QStringLiteral("买菜") << QStringLiteral("买菜") << 2;
        QTest::newRow("sub-item") << QStringLiteral("外卖店") << QStringLiteral("外卖店") << 1;
        QTest::newRow("category of one item") << QStringLiteral("外卖") << QStringLiteral("外卖店") << 1;
        QTest::newRow("unfiled") << QStringLiteral("物业费") << QStringLiteral("物业费") << 1;
    }
    void doubleClickOpensTheEntries()
    {
        QFETCH(QString, row);
        QFETCH(QString, item);
        QFETCH(int, entries);
        Household home;
        home.chooseMonth("2024", "3");
        home.showSums(Kind::Expense, CategorySumsPanel::Month);
        QTreeWidgetItem *target = home.row(row);
        QVERIFY(target);
        home.doubleClick(target);
        LedgerPage *expenses = home.window->expensePage();
        QCOMPARE(home.window->pages()->currentWidget(), expenses);
        QCOMPARE(expenses->monthField()->currentText(), QStringLiteral("3"));
        QCOMPARE(expenses->yearField()->text(), QStringLiteral("2024"));
        const QList<qint64> shown = expenses->grid()->shownKeys();
        QCOMPARE(shown.size(), entries);
        for (qint64 key : shown)
            QCOMPARE(home.fixture.rows(QStringLiteral("select 消费者 from expen where id = %1").arg(key))
                         .value(0)
                         .value(0)
                         .toString(),
                     item);
    }

    // A category of several items opens and closes instead.
    void doubleClickOnACategoryOfSeveralItems()
    {
        Household home;
        home.chooseMonth("2024", "3");
        home.showSums(Kind::Expense, CategorySumsPanel::Month);
        QTreeWidgetItem *food = home.row(QStringLiteral("餐饮"));
        QVERIFY(food->isExpanded());
        home.doubleClick(food);
        QCOMPARE(home.window->pages()->currentWidget(), home.statistics());
        QVERIFY(!food->isExpanded());
    }

    // After the year's "确定" the Tab key goes on into the panels, then
    // into the sums' fields and tree; each goes by a name.
    void reachedByTheKeyboard()
    {
        Household home;
        StatisticsPage *page = home.statistics();
        page->panels()->setCurrentWidget(home.sums());
        page->yearButton()->setFocus(Qt::TabFocusReason);
        QWidget *focus = nullptr;
        bool inPanels = false, inTree = false;
        for (int step = 0; step < 12 && !inTree; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focus = QApplication::focusWidget();
            inPanels = inPanels || page->panels()->isAncestorOf(focus);
            inTree = focus == home.sums()->tree();
        }
        QVERIFY(inPanels);
        QVERIFY(inTree);
        QCOMPARE(page->panels()->accessibleName(), QStringLiteral("预算与分类"));
        QCOMPARE(home.sums()->tree()->accessibleName(), QStringLiteral("按分类汇总"));
        QCOMPARE(home.sums()->kindField()->accessibleName(), QStringLiteral("收入或消费"));
        QVERIFY(!home.sums()->periodField()->accessibleName().isEmpty());
        // Enter on an item opens its entries, as a double click does.
        home.chooseMonth("2024", "3");
        home.sums()->tree()->setCurrentItem(home.row(QStringLiteral("物业费")));
        QTest::keyClick(home.sums()->tree(), Qt::Key_Return);
        QCOMPARE(home.window->pages()->currentWidget(), home.window->expensePage());
    }

    // 图表 › 按分类: a bar per top category, largest first; a click on a
    // category goes down to its sub-categories and items, 返回上一级 back up,
    // a click on an item opens its entries of the period, filtered.
    void chartGoesDownToTheEntries()
    {
        Household home(QSize(1200, 800));
        ChartsPage *charts = home.window->chartsPage();
        home.window->pages()->setCurrentWidget(charts);
        charts->yearField()->setValue(2024);
        charts->monthField()->setCurrentIndex(3);
        charts->kindField()->setCurrentIndex(0);
        auto *chart = charts->findChild<CategoryChart *>();
        QVERIFY(chart);
        charts->chartTabs()->setCurrentWidget(chart);
        QVERIFY(chart->isVisible());
        QCOMPARE(barsOf(chart), (QStringList{"未分类 100.25", "餐饮 65.5"}));
        QVERIFY(!chart->upButton()->isVisible());
        QVERIFY2(chart->accessibleName().contains(QStringLiteral("支出按分类")), qPrintable(chart->accessibleName()));

        clickBar(chart, 1);
        QCOMPARE(barsOf(chart), (QStringList{"买菜 35.5", "外卖 › 30"}));
        QVERIFY(chart->upButton()->isVisible());
        clickBar(chart, 1);
        QCOMPARE(barsOf(chart), (QStringList{"外卖店 30"}));
        QTest::mouseClick(chart->upButton(), Qt::LeftButton);
        QCOMPARE(barsOf(chart), (QStringList{"买菜 35.5", "外卖 › 30"}));
        // The chart follows the page's period.
        charts->monthField()->setCurrentIndex(0);
        QCOMPARE(barsOf(chart), (QStringList{"买菜 42.5", "外卖 › 30"}));
        charts->monthField()->setCurrentIndex(3);

        // By the keyboard: ↓ picks the top bar, Enter goes down to it,
        // Backspace back up.
        chart->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chart, Qt::Key_Down);
        QTest::keyClick(chart, Qt::Key_Down);
        QCOMPARE(chart->pickedBar(), 1);
        QCOMPARE(chart->accessibleDescription(), QStringLiteral("外卖 › 30，1 笔"));
        QTest::keyClick(chart, Qt::Key_Return);
        QCOMPARE(barsOf(chart), (QStringList{"外卖店 30"}));
        QTest::keyClick(chart, Qt::Key_Backspace);
        QCOMPARE(barsOf(chart), (QStringList{"买菜 35.5", "外卖 › 30"}));

        clickBar(chart, 0);
        LedgerPage *expenses = home.window->expensePage();
        QCOMPARE(home.window->pages()->currentWidget(), expenses);
        QCOMPARE(expenses->monthField()->currentText(), QStringLiteral("3"));
        QCOMPARE(expenses->grid()->shownKeys().size(), 2);
    }
};

LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestStatisticsPanels)

#include "tst_statisticspanels.moc"
