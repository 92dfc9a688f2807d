// The charts page on the real window: the series against exact sums, an
// empty year, one kind only, drawing again after a post, hovering and
// clicking a bar, pictures and the printed report (rendered with pdftoppm).
#include "store/dataset/dataset.h"
#include "store/sqlite/aggregates.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/charts/chartspage.h"
#include "ui/charts/ledgercharts.h"
#include "ui/charts/ledgerreport.h"
#include "ui/pages/ledgerpage.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using Chart = ChartsPage::Chart;

namespace {

MainWindowOptions optionsFor(const LedgerFixture &fixture)
{
    return MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }};
}

template<typename Series>
Series *seriesOf(QChartView *view)
{
    for (QAbstractSeries *s : view->chart()->series())
        if (auto *typed = qobject_cast<Series *>(s))
            return typed;
    return nullptr;
}

QList<double> valuesOf(QBarSet *set)
{
    QList<double> v;
    for (int i = 0; i < set->count(); ++i)
        v << set->at(i);
    return v;
}

// The share of pixels of an image that are not (nearly) white.
double inkShare(const QImage &image)
{
    qint64 ink = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ink += qGray(line[x]) < 240;
    }
    return double(ink) / double(qint64(rgb.width()) * rgb.height());
}

// The fixture of most cases: 2024 with both kinds (March with the worked
// amounts), 2023 with expense only, a date with a time of day.
void fill(LedgerFixture &f)
{
    f.addIncome("1500", "2024-03-02", "工资", "");
    f.addIncome("200.5", "2024-03-20 18:30:00", "奖金", "");
    f.addIncome("0.1", "2024-07-01", "利息", "");
    f.addIncome("0.2", "2024-07-02", "利息", "");
    f.addExpense("350", "2024-03-05", "房租", "");
    f.addExpense("80", "2024-12-31", "餐饮", "");
    f.addExpense("12.34", "2023-05-06", "书", "");
}

} // namespace

class TestCharts : public QObject {
    Q_OBJECT

    ErrorCatcher m_errors;

    struct Window {
        explicit Window(LedgerFixture &f) : window(optionsFor(f))
        {
            window.resize(1000, 640);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            page = window.chartsPage();
            window.pages()->setCurrentWidget(page);
        }
        QChartView *view(Chart c) const
        {
            page->chartTabs()->setCurrentIndex(c);
            return page->view(c);
        }
        // The centre of a bar of the month or year chart in view coordinates:
        // two sets share a category, set 0 left of its centre, set 1 right.
        QPoint barCentre(Chart c, int set, int index, double value)
        {
            QChartView *v = view(c);
            auto *bars = seriesOf<QBarSeries>(v);
            const double x = index + (set == 0 ? -0.5 : 0.5) * bars->barWidth() / 2;
            const QPointF inChart = v->chart()->mapToPosition(QPointF(x, value / 2), bars);
            return v->mapFromScene(v->chart()->mapToScene(inChart));
        }
        MainWindow window;
        ChartsPage *page = nullptr;
    };

public:
    // For `--screenshots FOLDER` under a real display (scripts/screenshots):
    // saves each chart, the 统计 menu and the report's preview for a person
    // to look at.
    void saveScreenshots(const QString &folder)
    {
        LedgerFixture f;
        const char *items[] = {"房租", "餐饮",        "交通", "水电", "书",   "衣服",
                               "医疗", "<b>礼物</b>", "旅行", "通讯", "杂项", "宠物"};
        for (int i = 0; i < 300; ++i) {
            const QString date = QStringLiteral("%1-%2-%3")
                                     .arg(2021 + i / 75)
                                     .arg(1 + (i * 7) % 12, 2, 10, QLatin1Char('0'))
                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            f.addExpense(QString::number(40 + (i * 37) % 900 + 0.25 * (i % 4)), date, QString::fromUtf8(items[i % 12]),
                         "");
            if (i % 3 == 0)
                f.addIncome(QString::number(2500 + (i * 53) % 2000), date, i % 2 ? "工资" : "奖金", "");
        }
        f.addExpense("5", "", "餐饮", "");
        f.addIncome("0.01", "2024-02-10", "利息", ""); // a bar too short to see
        Window w(f);
        w.page->monthField()->setCurrentIndex(0);
        const char *names[] = {"chart-month.png", "chart-item.png", "chart-year.png"};
        for (Chart c : {Chart::ByMonth, Chart::ByItem, Chart::ByYear}) {
            w.view(c);
            QTest::qWait(100);
            w.window.grab().save(folder + QLatin1Char('/') + QLatin1String(names[c]));
        }
        // The amount written beside February's income bar, too short to see.
        QChartView *months = w.view(Chart::ByMonth);
        for (QGraphicsItem *plate : months->chart()->childItems())
            for (QGraphicsItem *item : plate->childItems())
                if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item); text && text->isVisible()) {
                    const QPoint at = months->mapFromScene(text->mapToScene(text->boundingRect().center()));
                    const QPixmap around = months->grab(QRect(at - QPoint(60, 40), QSize(120, 80)));
                    around.scaled(around.size() * 4).save(folder + QStringLiteral("/chart-small-bar-zoom.png"));
                }
        const QPixmap tabs = w.window.pages()->tabBar()->grab();
        tabs.scaled(tabs.size() * 4).save(folder + QStringLiteral("/tabs-zoom.png"));
        // The window at its designed size, before it is maximized.
        w.window.resize(857, 529);
        w.view(Chart::ByItem);
        QTest::qWait(200);
        w.window.grab().save(folder + QStringLiteral("/chart-item-small.png"));
        w.window.resize(1000, 640);
        w.view(Chart::ByMonth);
        QTest::qWait(100);
        QTest::mouseMove(w.page->view(Chart::ByMonth)->viewport(), w.barCentre(Chart::ByMonth, 0, 3, 2000));
        QTest::qWait(700);
        QPixmap shot = w.window.grab();
        if (QToolTip::isVisible())
            for (QWidget *tip : QApplication::topLevelWidgets())
                if (tip->inherits("QTipLabel") && tip->isVisible()) {
                    QPainter p(&shot);
                    p.drawPixmap(w.window.mapFromGlobal(tip->mapToGlobal(QPoint(0, 0))), tip->grab());
                }
        shot.save(folder + QStringLiteral("/chart-hover.png"));
        w.page->exportChart(folder + QStringLiteral("/chart-month.svg"));
        QSvgRenderer svg(folder + QStringLiteral("/chart-month.svg"));
        QImage drawn(svg.defaultSize(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter p(&drawn);
            svg.render(&p);
        }
        drawn.save(folder + QStringLiteral("/chart-month-svg.png"));

        // The menu 统计 and the print preview.
        w.window.statisticsMenu()->popup(w.window.mapToGlobal(QPoint(50, 20)));
        QTest::qWait(200);
        w.window.statisticsMenu()->grab().save(folder + QStringLiteral("/menu-statistics.png"));
        w.window.statisticsMenu()->close();
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
                poll.stop();
                dialog->resize(900, 700);
                QTest::qWait(500);
                dialog->grab().save(folder + QStringLiteral("/report-preview.png"));
                dialog->reject();
            }
        });
        poll.start(50);
        w.page->printAction()->trigger();
    }
private slots:
    void cleanup() { QCOMPARE(m_errors.take(), QStringList()); }

    // The month chart's bars and line against the exact sums, for the year
    // of today; the year chart over both years; the tooltips' exact texts.
    void seriesMatchExactSums()
    {
        LedgerFixture f;
        fill(f);
        Window w(f);
        QChartView *months = w.view(Chart::ByMonth);
        auto *bars = seriesOf<QBarSeries>(months);
        QVERIFY(bars);
        QCOMPARE(bars->barSets().size(), 2);
        QCOMPARE(bars->barSets()[0]->label(), QStringLiteral("收入"));
        QList<double> income(12, 0.0), expense(12, 0.0);
        income[2] = 1700.5;
        income[6] = 0.3; // the exact sum 0.3, where doubles would add 0.1 + 0.2 to 0.30000000000000004
        expense[2] = 350;
        expense[11] = 80;
        QCOMPARE(valuesOf(bars->barSets()[0]), income);
        QCOMPARE(valuesOf(bars->barSets()[1]), expense);
        auto *line = seriesOf<QLineSeries>(months);
        QCOMPARE(line->count(), 12);
        QCOMPARE(line->at(2), QPointF(2, 1350.5));
        QCOMPARE(line->at(11), QPointF(11, -80));
        QCOMPARE(qobject_cast<QBarCategoryAxis *>(months->chart()->axes(Qt::Horizontal).first())->categories().first(),
                 QStringLiteral("1月"));

        const Aggregates::MonthTotals &t = w.page->monthTotals();
        QCOMPARE(LedgerCharts::monthTip(t, 0, 2), QStringLiteral("2024年3月\n收入：1700.5"));
        QCOMPARE(LedgerCharts::monthTip(t, 0, 6), QStringLiteral("2024年7月\n收入：0.3"));
        QCOMPARE(LedgerCharts::monthTip(t, 2, 11), QStringLiteral("2024年12月\n盈余：-80"));
        QVERIFY(w.page->note(Chart::ByMonth)->isHidden());

        // Hovering the March income bar shows its exact amount.
        QTest::mouseMove(months->viewport(), w.barCentre(Chart::ByMonth, 0, 2, 1700.5));
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QStringLiteral("收入：1700.5")));
        // And the December point of the surplus line, below the axis.
        const QPointF december = months->chart()->mapToPosition(QPointF(11, -80), line);
        QTest::mouseMove(months->viewport(), months->mapFromScene(months->chart()->mapToScene(december)));
        QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("2024年12月\n盈余：-80")));

        QChartView *years = w.view(Chart::ByYear);
        auto *yearBars = seriesOf<QBarSeries>(years);
        QCOMPARE(valuesOf(yearBars->barSets()[0]), (QList<double>{0, 1700.8}));
        QCOMPARE(valuesOf(yearBars->barSets()[1]), (QList<double>{12.34, 430}));
        QCOMPARE(LedgerCharts::yearTip(w.page->yearTotals(), 2, 1), QStringLiteral("2024年\n盈余：1270.8"));
        QCOMPARE(qobject_cast<QBarCategoryAxis *>(years->chart()->axes(Qt::Horizontal).first())->categories(),
                 (QStringList{"2023年", "2024年"}));
    }

    // A small amount beside large ones: its bar would be too short to see,
    // so its exact amount stands beside it, in the window and in the
    // report; the value axis groups thousands and says 元; 笔数 counts the
    // entries the sum adds, not those without an amount.
    void smallBesideLarge_data()
    {
        QTest::addColumn<int>("chart");
        QTest::addColumn<QString>("small");
        QTest::addColumn<QString>("large");
        QTest::newRow("每月收支") << int(Chart::ByMonth) << "0.01"
                                  << "3000000";
        QTest::newRow("按项目") << int(Chart::ByItem) << "0.37"
                                << "2000000";
        QTest::newRow("历年收支") << int(Chart::ByYear) << "0.5"
                                  << "3000000";
    }
    void smallBesideLarge()
    {
        QFETCH(int, chart);
        QFETCH(QString, small);
        QFETCH(QString, large);
        LedgerFixture f;
        f.addExpense("2000000", "2024-03-01", "房租", "");
        f.addExpense("0.37", "2024-03-02", "餐饮", "");
        f.addExpense(QVariant(), "2024-03-03", "餐饮", "");
        f.addExpense("abc", "2024-03-04", "餐饮", "");
        f.addIncome("3000000", "2024-05-01", "工资", "");
        f.addIncome("0.01", "2024-06-01", "利息", "");
        f.addIncome("0.5", "2023-06-01", "利息", "");
        Window w(f);
        QChartView *view = w.view(Chart(chart));
        QTest::qWait(50);

        // Labels written beside bars, as the chart shows them.
        auto texts = [](QChart *c) {
            QList<QGraphicsSimpleTextItem *> shown;
            QList<QGraphicsItem *> items = c->childItems();
            while (!items.isEmpty()) {
                QGraphicsItem *item = items.takeFirst();
                items << item->childItems();
                if (auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(item); text && text->isVisible())
                    shown << text;
            }
            return shown;
        };
        auto labels = [&](QChart *c) {
            QStringList shown;
            for (QGraphicsSimpleTextItem *text : texts(c))
                shown << text->text();
            return shown;
        };
        QVERIFY2(labels(view->chart()).contains(small), qPrintable(labels(view->chart()).join(' ')));
        QVERIFY(!labels(view->chart()).contains(large));
        // The label stands inside the plot, near the axis where the bar starts.
        for (QGraphicsSimpleTextItem *text : texts(view->chart()))
            QVERIFY(view->chart()
                        ->plotArea()
                        .adjusted(-4, -30, 40, 4)
                        .intersects(text->mapRectToItem(view->chart(), text->boundingRect())));

        // A larger window: the label stays while the bar is still too short.
        w.window.resize(1400, 900);
        QTest::qWait(50);
        QVERIFY(labels(view->chart()).contains(small));

        // The value axis, grouped by thousands, in 元.
        QCategoryAxis *axis = nullptr;
        for (QAbstractAxis *a : view->chart()->axes())
            if (auto *c = qobject_cast<QCategoryAxis *>(a))
                axis = c;
        QVERIFY(axis);
        const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(,\\d{3})*(\\.\\d+)? 元$"));
        for (const QString &label : axis->categoriesLabels())
            QVERIFY2(grouped.match(label).hasMatch(), qPrintable(label));
        QVERIFY(axis->categoriesLabels().join(' ').contains(QStringLiteral("000,000 元")));

        // The report's charts write the same label on the page.
        std::unique_ptr<QChart> printed(chart == Chart::ByMonth  ? LedgerCharts::monthChart(w.page->monthTotals())
                                        : chart == Chart::ByItem ? LedgerCharts::itemChart(w.page->itemTotals())
                                                                 : LedgerCharts::yearChart(w.page->yearTotals()));
        QImage page(700, 300, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        LedgerCharts::render(printed.get(), &painter, QRectF(0, 0, 700, 300));
        painter.end();
        QVERIFY2(labels(printed.get()).contains(small), qPrintable(labels(printed.get()).join(' ')));

        if (chart != Chart::ByItem)
            return;
        // 餐饮 holds one amount the sum adds, one entry without an amount
        // and one the store cannot read.
        const Aggregates::ItemTotal &meals = w.page->itemTotals().items[1];
        QCOMPARE(meals.item, QStringLiteral("餐饮"));
        QCOMPARE(meals.entries, 1);
        QCOMPARE(LedgerCharts::itemTip(w.page->itemTotals(), 1), QStringLiteral("2024年3月 支出\n餐饮：0.37（1 笔）"));
        QAbstractItemModel *table = w.page->table(Chart::ByItem)->model();
        QCOMPARE(table->index(1, 0).data().toString(), QStringLiteral("餐饮"));
        QCOMPARE(table->index(1, 1).data().toString(), QStringLiteral("1"));
    }

    // A year without entries draws twelve empty months and says so; a year
    // with expenses only draws no income.
    void emptyYearAndOneKind()
    {
        LedgerFixture f;
        fill(f);
        Window w(f);
        w.view(Chart::ByMonth);
        w.page->yearField()->setValue(2019);
        auto *bars = seriesOf<QBarSeries>(w.page->view(Chart::ByMonth));
        QCOMPARE(valuesOf(bars->barSets()[0]), QList<double>(12, 0.0));
        QCOMPARE(valuesOf(bars->barSets()[1]), QList<double>(12, 0.0));
        QCOMPARE(w.page->note(Chart::ByMonth)->text(), QStringLiteral("2019年没有收支记录。"));
        QVERIFY(w.page->note(Chart::ByMonth)->isVisibleTo(w.page));

        w.page->yearField()->setValue(2023);
        bars = seriesOf<QBarSeries>(w.page->view(Chart::ByMonth));
        QCOMPARE(valuesOf(bars->barSets()[0]), QList<double>(12, 0.0));
        QCOMPARE(bars->barSets()[1]->at(4), 12.34);
        QVERIFY(!w.page->note(Chart::ByMonth)->isVisibleTo(w.page));

        // By item: the month of today first, then the whole year and income.
        w.page->yearField()->setValue(2024);
        QChartView *items = w.view(Chart::ByItem);
        QCOMPARE(seriesOf<QHorizontalBarSeries>(items)->barSets()[0]->count(), 1);
        w.page->monthField()->setCurrentIndex(0);
        w.page->kindField()->setCurrentIndex(1);
        auto *set = seriesOf<QHorizontalBarSeries>(items)->barSets()[0];
        // Largest at the top, which is the last bar.
        QCOMPARE(valuesOf(set), (QList<double>{0.3, 200.5, 1500}));
        QCOMPARE(qobject_cast<QBarCategoryAxis *>(items->chart()->axes(Qt::Vertical).first())->categories(),
                 (QStringList{"利息", "奖金", "工资"}));
        QCOMPARE(LedgerCharts::itemTip(w.page->itemTotals(), 0), QStringLiteral("2024年 收入\n工资：1500（1 笔）"));
        w.page->yearField()->setValue(2023);
        QVERIFY(seriesOf<QHorizontalBarSeries>(items)->barSets()[0]->count() == 0);
        QCOMPARE(w.page->note(Chart::ByItem)->text(), QStringLiteral("2023年没有收入记录。"));
    }

    // An empty ledger: every chart draws, and says there is nothing yet.
    void emptyLedger()
    {
        LedgerFixture f;
        Window w(f);
        const QString notes[3] = {QStringLiteral("2024年没有收支记录。"), QStringLiteral("2024年3月没有支出记录。"),
                                  QStringLiteral("账本中还没有收支记录。")};
        for (Chart c : {Chart::ByMonth, Chart::ByItem, Chart::ByYear}) {
            QVERIFY(w.view(c)->chart());
            QCOMPARE(w.page->note(c)->text(), notes[c]);
            QVERIFY(inkShare(w.page->view(c)->grab().toImage()) > 0.005);
        }
    }

    // A post on the income page redraws the chart in view on the next pass
    // of the event loop; a chart out of view is drawn when it comes into view.
    void followsPostsAndDeletes()
    {
        LedgerFixture f;
        fill(f);
        Window w(f);
        w.view(Chart::ByMonth);
        Dataset *income = w.window.incomeList();
        income->append();
        income->setFieldValue(income->fieldIndex(QStringLiteral("本次进帐")), QStringLiteral("0.01"));
        income->setFieldValue(income->fieldIndex(QStringLiteral("进帐时间")), QDate(2024, 3, 9));
        income->post();
        auto marchIncome = [&] { return w.page->monthTotals().income[2].text(); };
        QTRY_COMPARE(marchIncome(), QStringLiteral("1700.51"));
        QCOMPARE(seriesOf<QBarSeries>(w.page->view(Chart::ByMonth))->barSets()[0]->at(2), 1700.51);

        // Out of view: nothing is read until the page is shown again.
        w.window.pages()->setCurrentWidget(w.window.incomePage());
        income->remove();
        QTest::qWait(50);
        QCOMPARE(marchIncome(), QStringLiteral("1700.51"));
        w.window.pages()->setCurrentWidget(w.page);
        QCOMPARE(marchIncome(), QStringLiteral("1700.5"));

        // The year chart, not yet shown, is read when its tab is opened.
        QVERIFY(w.page->yearTotals().years.isEmpty());
        w.view(Chart::ByYear);
        QCOMPARE(w.page->yearTotals().years.size(), 2);
    }

    // Clicking a month bar shows that month on its page, as "显示" would; a
    // year bar shows that year by month.
    void clickingBars()
    {
        LedgerFixture f;
        fill(f);
        Window w(f);
        QChartView *months = w.view(Chart::ByMonth);
        QTest::mouseClick(months->viewport(), Qt::LeftButton, {}, w.barCentre(Chart::ByMonth, 1, 11, 80));
        QCOMPARE(w.window.pages()->currentWidget(), w.window.expensePage());
        QCOMPARE(w.window.findChild<QLineEdit *>("Edit3")->text(), QStringLiteral("2024"));
        QCOMPARE(w.window.findChild<QComboBox *>("ComboBox4")->currentText(), QStringLiteral("12"));
        QCOMPARE(w.window.expenseList()->sql(), QStringList{Statements::text(Statement::ExpenseOfMonth)});
        QCOMPARE(w.window.expenseList()->recordCount(), 1);

        w.window.pages()->setCurrentWidget(w.page);
        QTest::mouseClick(w.view(Chart::ByMonth)->viewport(), Qt::LeftButton, {},
                          w.barCentre(Chart::ByMonth, 0, 2, 1700.5));
        QCOMPARE(w.window.pages()->currentWidget(), w.window.incomePage());
        QCOMPARE(w.window.findChild<QComboBox *>("ComboBox5")->currentText(), QStringLiteral("3"));
        QCOMPARE(w.window.incomeList()->recordCount(), 2);

        w.window.pages()->setCurrentWidget(w.page);
        w.view(Chart::ByYear);
        QTest::mouseClick(w.page->view(Chart::ByYear)->viewport(), Qt::LeftButton, {},
                          w.barCentre(Chart::ByYear, 1, 0, 12.34));
        QCOMPARE(w.page->chartTabs()->currentIndex(), int(Chart::ByMonth));
        QCOMPARE(w.page->year(), 2023);
        QCOMPARE(w.page->monthTotals().expense[4].text(), QStringLiteral("12.34"));
    }

    // Item names are the user's text: shown as they are, never as markup;
    // the top items, then "其他"; an entry the ledger cannot place is noted.
    void itemNamesAndNotes()
    {
        LedgerFixture f;
        for (int i = 0; i < 12; ++i)
            f.addExpense(QString::number(100 - i), "2024-03-01", QStringLiteral("项目%1").arg(i), "");
        f.addExpense("1", "2024-03-02", "<b>粗</b> & 细", "");
        f.addExpense("5", "不是日期", "餐饮", "");
        Window w(f);
        w.view(Chart::ByItem);
        const QStringList categories =
            qobject_cast<QBarCategoryAxis *>(w.page->view(Chart::ByItem)->chart()->axes(Qt::Vertical).first())
                ->categories();
        QCOMPARE(categories.size(), ChartsPage::TopItems);
        QCOMPARE(categories.first(), QStringLiteral("其他"));
        QCOMPARE(categories.last(), QStringLiteral("项目0"));
        const Aggregates::ItemTotal &rest = w.page->itemTotals().items.last();
        QCOMPARE(rest.restItems, 4);
        QCOMPARE(rest.total.text(), QStringLiteral("271")); // 91 + 90 + 89 + 1
        QCOMPARE(w.page->note(Chart::ByItem)->text(),
                 QStringLiteral("注意：1 条记录的日期为空或无法识别，不属于任何年月，未计入。"));

        w.page->monthField()->setCurrentIndex(0);
        // Every item in a report's list; the one with markup as plain text.
        f.exec("DELETE FROM expen WHERE 消费者 LIKE '项目%'");
        w.page->refresh();
        const QStringList plain =
            qobject_cast<QBarCategoryAxis *>(w.page->view(Chart::ByItem)->chart()->axes(Qt::Vertical).first())
                ->categories();
        QCOMPARE(plain, QStringList{QStringLiteral("&lt;b&gt;粗&lt;/b&gt; &amp; 细")});
        // Its tooltip holds the text escaped, so it shows as typed.
        QChartView *items = w.page->view(Chart::ByItem);
        auto *bars = seriesOf<QHorizontalBarSeries>(items);
        const QPointF bar = items->chart()->mapToPosition(QPointF(0.5, 0), bars);
        QTest::mouseMove(items->viewport(), items->mapFromScene(items->chart()->mapToScene(bar)));
        QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("&lt;b&gt;粗&lt;/b&gt; &amp; 细：1（1 笔）")));
        QVERIFY(!QToolTip::text().contains(QStringLiteral("<b>粗")));
        QCOMPARE(LedgerCharts::itemTip(w.page->itemTotals(), 0),
                 QStringLiteral("2024年 支出\n<b>粗</b> & 细：1（1 笔）"));
    }

    // An amount beyond the range of amounts (in a column that holds
    // numbers) is counted and noted, not an error; a chart the ledger cannot
    // be read for says so under itself, without a message box at every
    // change, and is drawn again once the ledger can be read.
    void unreadableAndUnreachable()
    {
        LedgerFixture f;
        f.exec(
            "DROP TABLE expen; CREATE TABLE expen (id INTEGER PRIMARY KEY, 消费金额 NUMERIC, 消费日期 TEXT, 消费者 TEXT, 备注 TEXT)");
        fill(f);
        f.addExpense(qlonglong(9000000000000000000LL), "2024-04-01", "错", "");
        Window w(f);
        w.view(Chart::ByMonth);
        QCOMPARE(w.page->note(Chart::ByMonth)->text(), QStringLiteral("注意：1 条记录的金额无法识别，按 0 计。"));
        QCOMPARE(w.page->monthTotals().expense[3].text(), QStringLiteral("0"));

        w.window.connection()->close();
        w.window.connection()->announceChange({QStringLiteral("expen")});
        QTRY_VERIFY(w.page->note(Chart::ByMonth)->text().startsWith(QStringLiteral("图表无法更新：")));
        w.window.connection()->open();
        w.window.connection()->announceChange({QStringLiteral("expen")});
        QTRY_COMPARE(w.page->note(Chart::ByMonth)->text(), QStringLiteral("注意：1 条记录的金额无法识别，按 0 计。"));
        QCOMPARE(w.page->monthTotals().expense[2].text(), QStringLiteral("350"));
    }

    // The chart in view as PNG and SVG files.
    void exportsPictures()
    {
        LedgerFixture f;
        fill(f);
        Window w(f);
        w.view(Chart::ByMonth);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("图.png"));
        const QString svg = dir.filePath(QStringLiteral("图.svg"));
        w.page->exportChart(png);
        w.page->exportChart(svg);
        QImage image(png);
        QCOMPARE(image.size(), w.page->view(Chart::ByMonth)->size());
        QVERIFY(inkShare(image) > 0.02);
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QLatin1String("<svg")));
        // The SVG draws the chart again: read back and painted, it has ink.
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QImage drawn(renderer.defaultSize(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        renderer.render(&painter);
        painter.end();
        QVERIFY(inkShare(drawn) > 0.02);
        // A folder that is not there: an error, and no file.
        QVERIFY_THROWS_EXCEPTION(LedgerError, w.page->exportChart(dir.filePath(QStringLiteral("无/图.png"))));
    }

    // The report as a PDF: two or more pages with ink on each, the CJK font
    // embedded; the print preview comes from 统计 > 打印报表… (Ctrl+P).
    void reportPdf()
    {
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        const QString pdffonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
        if (pdftoppm.isEmpty() || pdffonts.isEmpty())
            QFAIL("pdftoppm and pdffonts (poppler-utils) are needed: scripts/install-deps");
        LedgerFixture f;
        fill(f);
        for (int i = 0; i < 60; ++i) // a list of items longer than a page
            f.addExpense(QString::number(i + 1), "2024-05-01", QStringLiteral("杂项%1").arg(i), "");
        LedgerConnection connection;
        connection.setDatabaseName(f.path());
        connection.open();
        const LedgerReport::Data data = LedgerReport::collect(connection, 2024, 0);
        QCOMPARE(data.income().text(), QStringLiteral("1700.8"));
        QCOMPARE(data.expense().text(), QStringLiteral("2260"));
        QCOMPARE(data.expenseItems.items.size(), 62);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("报表.pdf"));
        LedgerReport::savePdf(data, pdf);
        QProcess fonts;
        fonts.start(pdffonts, {pdf});
        QVERIFY(fonts.waitForFinished(30000));
        const QString fontList = QString::fromUtf8(fonts.readAllStandardOutput());
        QVERIFY2(fontList.contains(QLatin1String("WenQuanYi")), qPrintable(fontList));
        for (const QString &row : fontList.split(QLatin1Char('\n')).mid(2))
            if (!row.trimmed().isEmpty())
                QVERIFY2(row.contains(QLatin1String(" yes ")), qPrintable(QStringLiteral("not embedded: ") + row));

        QProcess render;
        render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), pdf,
                                dir.filePath(QStringLiteral("page"))});
        QVERIFY(render.waitForFinished(60000));
        QCOMPARE(render.exitCode(), 0);
        const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
        QVERIFY2(pages.size() >= 3, qPrintable(pages.join(QLatin1Char(' '))));
        for (const QString &p : pages) {
            const QImage page(dir.filePath(p));
            QVERIFY(page.width() < page.height()); // A4 upright
            QVERIFY2(inkShare(page) > 0.01, qPrintable(p));
        }
        const QString keep = qEnvironmentVariable("LEDGORA_REPORT_PAGES");
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            QFile::remove(keep + QStringLiteral("/report.pdf"));
            QFile::copy(pdf, keep + QStringLiteral("/report.pdf"));
            QFile::remove(keep + QStringLiteral("/report-month.pdf"));
            LedgerReport::savePdf(LedgerReport::collect(connection, 2024, 3),
                                  keep + QStringLiteral("/report-month.pdf"));
        }

        // A month without entries still makes a report: its titles, zeros and
        // the notes that there is nothing to list.
        const LedgerReport::Data empty = LedgerReport::collect(connection, 2019, 2);
        QCOMPARE(empty.income().text(), QStringLiteral("0"));
        QVERIFY(empty.expenseItems.items.isEmpty());
        {
            QPdfWriter writer(dir.filePath(QStringLiteral("空.pdf")));
            QCOMPARE(LedgerReport::paint(empty, &writer), 2);
        }

        // A file that cannot be written is an error and leaves nothing.
        QVERIFY_THROWS_EXCEPTION(LedgerError, LedgerReport::savePdf(data, dir.filePath(QStringLiteral("无/报表.pdf"))));

        Window w(f);
        QVERIFY(w.window.statisticsMenu()->actions().contains(w.page->printAction()));
        QCOMPARE(w.page->printAction()->shortcut(), QKeySequence(QKeySequence::Print));
        // The report is read first (with a progress dialog when slow); the
        // preview comes after: wait for it, look at it, close it.
        bool previewed = false;
        int previewPages = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
                if (auto *preview = dialog->findChild<QPrintPreviewWidget *>())
                    previewPages = preview->pageCount();
                previewed = true;
                dialog->reject();
            }
        });
        poll.start(20);
        w.page->printAction()->trigger();
        QVERIFY(previewed);
        QVERIFY(previewPages >= 2);
    }
};

LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestCharts)
#include "tst_charts.moc"
