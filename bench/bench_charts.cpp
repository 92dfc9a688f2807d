// Times each chart of the charts page from the press to the chart painted,
// on a ledger of 1,000,000 entries (or --entries N), and sets each figure
// beside its target of 300 ms. Run it pinned to one core:
//
//   taskset -c 0 build-bench/bench/bench_charts [--entries 1000000] [--runs 5] [--keep FILE]
//
// The ledger: half income, half expense, dates over the twenty years 2005 to
// 2024 (every tenth with a time of day, as converted ledgers have them),
// thirty items of each kind, amounts with two decimals. A press is what the
// user does: a new year (the chart by month), a new month (by item), the tab
// (all years), and a change announced by a post (the chart by month again);
// each is timed through the chart's query, its series and a synchronous
// repaint of the view, on the offscreen platform.
#include "bench/support/benchledger.h"
#include "bench/support/errorboxes.h"
#include "store/sqlite/ledgerconnection.h"
#include "ui/charts/chartspage.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using BenchLedger::fail;

// Half income, half expense over twenty years, a tenth with a time of day;
// thirty items of each kind; no remarks.
void makeLedger(const QString &path, int entries)
{
    const char *incomeItems[] = {"工资", "奖金", "利息", "兼职", "报销", "红包", "租金", "分红", "稿费", "补贴"};
    const char *expenseItems[] = {"房租", "餐饮", "交通", "水电", "书",   "衣服", "医疗", "礼物", "旅行", "通讯",
                                  "宠物", "家具", "学费", "保险", "燃气", "物业", "理发", "电影", "健身", "零食"};
    std::mt19937_64 rng(20240315);
    const QDate first(2005, 1, 1);
    const qint64 days = first.daysTo(QDate(2024, 12, 31)) + 1;
    BenchLedger::make(path, entries, [&](int i) {
        const int kind = i % 2;
        const qint64 day = qint64(double(i) / entries * double(days));
        std::string date = first.addDays(day).toString(Qt::ISODate).toStdString();
        if (i % 10 == 0)
            date += " 12:30:00";
        const std::string amount =
            std::to_string(rng() % (kind ? 50000 : 800000)) + "." + std::to_string(10 + rng() % 90);
        // Thirty items of each kind: the named ones, then numbered ones.
        const unsigned pick = unsigned(rng() % 30);
        const std::string item = kind == 0
                                     ? (pick < 10 ? std::string(incomeItems[pick]) : "收入项" + std::to_string(pick))
                                     : (pick < 20 ? std::string(expenseItems[pick]) : "支出项" + std::to_string(pick));
        return BenchLedger::Entry{kind, QByteArray::fromStdString(amount), QByteArray::fromStdString(date),
                                  QByteArray::fromStdString(item), std::nullopt};
    });
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")) || message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s%s\n", type >= QtWarningMsg ? "warning: " : "", qPrintable(message));
}

QString ms(double v) { return v < 10 ? QString::number(v, 'f', 2) : QString::number(v, 'f', v < 100 ? 1 : 0); }

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    int entries = 1000000;
    int runs = 5;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
        else
            fail(QStringLiteral("unknown argument %1").arg(args[i]));
    }
    failOnErrorBoxes([](const QString &message) { fail(QStringLiteral("error report: %1").arg(message)); });

    QTemporaryDir dir;
    const QString ledger = keep.isEmpty() ? dir.filePath(QStringLiteral("Ledgora.mdb")) : keep;
    if (!QFile::exists(ledger)) {
        std::fprintf(stderr, "making a ledger of %d entries…\n", entries);
        makeLedger(ledger, entries);
    }

    LedgerConnection connection;
    connection.setDatabaseName(ledger);
    connection.open();
    ChartsPage page(&connection, QDate(2024, 3, 5));
    page.resize(1000, 600);
    page.show();
    QApplication::processEvents();

    // One press: the action, then whatever the event loop has for it (a
    // change is announced on the next pass), then a synchronous repaint of
    // the chart in view.
    auto time = [&](const std::function<void()> &press) {
        QElapsedTimer t;
        t.start();
        press();
        QApplication::processEvents();
        page.view(ChartsPage::Chart(page.chartTabs()->currentIndex()))->viewport()->repaint();
        return double(t.nsecsElapsed()) / 1e6;
    };
    // The year chart is out of date when its tab is pressed, as after a post
    // seen on another chart: that setting up is not part of the press.
    auto staleYears = [&] {
        page.chartTabs()->setCurrentIndex(ChartsPage::ByMonth);
        connection.announceChange({QStringLiteral("gain")});
        QApplication::processEvents();
    };
    struct Path {
        const char *name;
        std::function<void()> setup;
        std::function<void(int run)> press;
    };
    const std::vector<Path> paths = {
        {"by month: a new year", [&] { page.chartTabs()->setCurrentIndex(ChartsPage::ByMonth); },
         [&](int run) { page.yearField()->setValue(2010 + run % 2); }},
        {"by item: a new month", [&] { page.chartTabs()->setCurrentIndex(ChartsPage::ByItem); },
         [&](int run) { page.monthField()->setCurrentIndex(1 + run % 12); }},
        {"by item: the whole year",
         [&] {
             page.chartTabs()->setCurrentIndex(ChartsPage::ByItem);
             page.monthField()->setCurrentIndex(1);
         },
         [&](int) { page.monthField()->setCurrentIndex(0); }},
        {"all years: the tab", staleYears, [&](int) { page.chartTabs()->setCurrentIndex(ChartsPage::ByYear); }},
        {"by month: after a post", [&] { page.chartTabs()->setCurrentIndex(ChartsPage::ByMonth); },
         [&](int) { connection.announceChange({QStringLiteral("expen")}); }},
    };

    std::printf("| chart: press | entries | median (min–max) | target | result |\n");
    std::printf("| --- | --- | --- | --- | --- |\n");
    for (const Path &p : paths) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            p.setup();
            QApplication::processEvents();
            times.push_back(time([&] { p.press(r); }));
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("| %s | %s | %s ms (%s–%s) | < 300 ms | %s |\n", p.name,
                    qPrintable(QLocale(QLocale::English).toString(entries)), qPrintable(ms(median)),
                    qPrintable(ms(times.front())), qPrintable(ms(times.back())), median < 300 ? "pass" : "MISS");
    }
    return 0;
}
