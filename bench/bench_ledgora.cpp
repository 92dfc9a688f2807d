// Times the program's own paths on ledgers of 100,000 and 1,000,000 entries
// (5,000,000 with --sizes) and sets each figure beside its target, and the
// start-up, the statistics and the month list beside the sqlite3 shell doing
// the same work on the same file.
//
//   bench_ledgora [--sizes 100000,1000000] [--runs 5] [--keep DIR] [--cpu N | --all-cores]
//
// The parent pins itself, and so every process it starts, to one core: the
// one that was idle longest over a short look at /proc/stat, or --cpu N. It
// makes the ledgers in a temporary folder, knowing the exact sums of what it
// wrote, and starts every measurement of the program in a child process of
// its own (offscreen platform), so that one ledger's memory never counts for
// another's:
//
//   bench_ledgora --startup LEDGER             one start-up; the parent times it from exec
//                                              until the child says both grids painted rows
//   bench_ledgora --paths LEDGER RUNS [PATH]   every other path (or only PATH), RUNS times each
//
// The shell's floors run between the program's runs (the child waits on its
// standard input before each run of a path that has one), so that the load
// of the machine falls on both alike. Every statistics result and every
// month list is checked against what the parent wrote; a wrong one stops the
// benchmark.
#include "bench/support/errorboxes.h"
#include "bench/support/gridspainted.h"
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "ui/common/datasetmodel.h"
#include "ui/grid/dbgrid.h"
#if __has_include("gridmodel.h")
#include "ui/grid/gridmodel.h"
#endif
#include "store/values/ledgererror.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/statisticspage.h"
#include "ui/window/mainwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <sqlite3.h>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The month and year that the filter and the statistics presses ask for.
constexpr int BenchYear = 2010;
constexpr int BenchMonth = 6;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_ledgora: %s\n", qPrintable(message));
    std::exit(1);
}

double msSince(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Peak resident memory of this process so far, in KiB (VmHWM).
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// ---------------------------------------------------------------- ledgers

struct Weighted {
    const char *text;
    int weight;
};

// What a household writes as items, with how often it writes them.
const Weighted IncomeItems[] = {
    {"工资", 40},    {"奖金", 8}, {"年终奖", 2},     {"兼职收入", 5}, {"理财收益", 5}, {"利息", 4},
    {"房租收入", 4}, {"报销", 6}, {"红包", 5},       {"稿费", 2},     {"股票分红", 3}, {"退税", 1},
    {"二手转卖", 3}, {"礼金", 3}, {"公积金提取", 1}, {"加班费", 4},   {"补贴", 3},     {"基金赎回", 2},
};
const Weighted ExpenseItems[] = {
    {"买菜", 30}, {"房租", 4},   {"水电", 6}, {"交通", 14},    {"话费", 3}, {"网费", 2},   {"餐饮", 12},
    {"外卖", 8},  {"服装", 4},   {"医疗", 3}, {"孩子学费", 2}, {"燃气", 2}, {"物业费", 2}, {"日用品", 8},
    {"水果", 6},  {"零食", 4},   {"旅游", 1}, {"娱乐", 3},     {"书籍", 2}, {"保险", 1},   {"人情往来", 3},
    {"加油", 5},  {"停车费", 3}, {"宠物", 2}, {"家电", 1},     {"维修", 1}, {"早餐", 6},   {"理发", 1},
};
// Now and then an item carries a detail: where, for whom, which kind.
const char *const Details[] = {"超市", "菜市场", "早市", "网购", "公司", "老婆", "孩子", "父母", "地铁",
                               "公交", "出租车", "京东", "淘宝", "楼下", "年货", "周末", "单位", "朋友"};
const char *const RemarkPhrases[] = {
    "和家人一起", "记得报销",       "发票已收好",       "刷信用卡",       "支付宝付款", "微信转账",  "现金",
    "打八折",     "老板多给了一点", "下个月要还",       "这个月有点超支", "比上次便宜", "买了两份",  "给孩子买的",
    "顺路",       "双十一活动",     "积分抵扣了一部分", "提前还款",       "下雨天打车", "同事聚餐AA"};

template<std::size_t N>
const char *pick(const Weighted (&items)[N], std::mt19937_64 &rng)
{
    static const int total = [&] {
        int t = 0;
        for (const Weighted &w : items)
            t += w.weight;
        return t;
    }();
    int r = int(rng() % std::uint64_t(total));
    for (const Weighted &w : items) {
        if (r < w.weight)
            return w.text;
        r -= w.weight;
    }
    return items[0].text;
}

std::string item(bool income, std::mt19937_64 &rng)
{
    std::string s = income ? pick(IncomeItems, rng) : pick(ExpenseItems, rng);
    if (rng() % 10 == 0) {
        s += rng() % 2 ? "-" : "（";
        const bool paren = s.back() != '-';
        s += Details[rng() % std::size(Details)];
        if (paren)
            s += "）";
    }
    return s;
}

// Empty for four in ten entries, otherwise one phrase to a few lines.
std::optional<std::string> remark(std::mt19937_64 &rng)
{
    const auto r = rng() % 10;
    if (r < 3)
        return std::nullopt;
    if (r < 4)
        return std::string();
    std::string s;
    const int phrases = r < 8 ? 1 : int(2 + rng() % 10);
    for (int i = 0; i < phrases; ++i) {
        if (i)
            s += rng() % 4 ? "，" : "\n";
        s += RemarkPhrases[rng() % std::size(RemarkPhrases)];
    }
    return s;
}

// An amount as the program writes it: up to two decimals, no trailing zeros;
// one in a hundred is empty.
std::optional<std::string> amount(bool income, std::mt19937_64 &rng)
{
    if (rng() % 100 == 0)
        return std::nullopt;
    const std::int64_t cents = income ? 10000 + std::int64_t(rng() % 2000000) : 100 + std::int64_t(rng() % 150000);
    std::int64_t c = cents;
    const auto kind = rng() % 3;
    if (kind == 0)
        c -= c % 100;
    else if (kind == 1)
        c -= c % 10;
    std::string s = std::to_string(c / 100);
    const int frac = int(c % 100);
    if (frac) {
        char buf[4];
        std::snprintf(buf, sizeof buf, ".%02d", frac);
        s += buf;
        if (s.back() == '0')
            s.pop_back();
    }
    return s;
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

// The delivered empty ledger: the build puts it beside the build tree's
// folders; without it the tables are made from the schema script.
QString emptyLedger(const QString &dir)
{
    const QString delivered = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Ledgora.mdb"));
    const QString copy = QDir(dir).filePath(QStringLiteral("empty.mdb"));
    QFile::remove(copy);
    if (QFileInfo::exists(delivered)) {
        if (!QFile::copy(delivered, copy))
            fail(QStringLiteral("cannot copy %1").arg(delivered));
        return copy;
    }
#ifdef LEDGORA_SCHEMA_SQL
    QFile schema(QStringLiteral(LEDGORA_SCHEMA_SQL));
    if (!schema.open(QIODevice::ReadOnly))
        fail(QStringLiteral("neither %1 nor %2 can be read").arg(delivered, schema.fileName()));
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(copy).constData(), &db), db, "create the empty ledger");
    check(sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr), db, "run the schema");
    sqlite3_close(db);
    return copy;
#else
    fail(QStringLiteral("no empty ledger at %1").arg(delivered));
#endif
}

// What the parent wrote, summed exactly in cents, independently of the
// program's and SQLite's arithmetic.
struct Expected {
    std::int64_t total[2] = {0, 0}; // [0] income, [1] expense
    std::int64_t year[2] = {0, 0};
    std::int64_t month[2] = {0, 0};
    int incomeInMonth = 0;
};

// A sum of cents as the statistics page shows it: no trailing zeros.
QString centsText(std::int64_t cents)
{
    const bool negative = cents < 0;
    const std::uint64_t a = negative ? std::uint64_t(-cents) : std::uint64_t(cents);
    QString s = QString::number(a / 100);
    const int frac = int(a % 100);
    if (frac)
        s +=
            frac % 10 ? QStringLiteral(".%1").arg(frac, 2, 10, QLatin1Char('0')) : QStringLiteral(".%1").arg(frac / 10);
    return negative ? QLatin1Char('-') + s : s;
}

// A copy of the empty ledger with `entries` entries, half income and half
// expense, dated over the twenty years 2005 to 2024 in roughly the order a
// household enters them.
Expected makeLedger(const QString &empty, const QString &path, int entries)
{
    Expected expected;
    QFile::remove(path);
    if (!QFile::copy(empty, path))
        fail(QStringLiteral("cannot copy the empty ledger to %1").arg(path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *gain = nullptr;
    sqlite3_stmt *expen = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO gain (本次进帐, 进帐时间, 进帐人, 备注) VALUES (?, ?, ?, ?)", -1, &gain,
                             nullptr),
          db, "prepare");
    check(sqlite3_prepare_v2(db, "INSERT INTO expen (消费金额, 消费日期, 消费者, 备注) VALUES (?, ?, ?, ?)", -1, &expen,
                             nullptr),
          db, "prepare");

    std::mt19937_64 rng(20050101u + std::uint64_t(entries));
    const QDate first(2005, 1, 1);
    const qint64 days = first.daysTo(QDate(2024, 12, 31)) + 1;
    auto bindText = [](sqlite3_stmt *st, int i, const std::optional<std::string> &v) {
        if (v)
            sqlite3_bind_text(st, i, v->data(), int(v->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, i);
    };
    for (int i = 0; i < entries; ++i) {
        const bool income = i % 2 == 0;
        const qint64 day =
            std::clamp<qint64>(qint64(double(i) / entries * double(days)) + qint64(rng() % 7) - 3, 0, days - 1);
        const std::string date = first.addDays(day).toString(Qt::ISODate).toStdString();
        sqlite3_stmt *st = income ? gain : expen;
        const std::optional<std::string> a = amount(income, rng);
        if (a) {
            const auto dot = a->find('.');
            std::int64_t cents = std::stoll(a->substr(0, dot)) * 100;
            if (dot != std::string::npos) {
                const std::string f = a->substr(dot + 1);
                cents += std::stoll(f) * (f.size() == 1 ? 10 : 1);
            }
            const int side = income ? 0 : 1;
            const QDate d = first.addDays(day);
            expected.total[side] += cents;
            if (d.year() == BenchYear) {
                expected.year[side] += cents;
                if (d.month() == BenchMonth)
                    expected.month[side] += cents;
            }
        }
        if (income && first.addDays(day).year() == BenchYear && first.addDays(day).month() == BenchMonth)
            ++expected.incomeInMonth;
        bindText(st, 1, a);
        bindText(st, 2, date);
        bindText(st, 3, item(income, rng));
        bindText(st, 4, remark(rng));
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(gain);
    sqlite3_finalize(expen);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    // Written without syncs, the file's pages would still be waiting in the
    // system's cache, and the program's first commit (which syncs the file)
    // would write them all out: a cost of the benchmark's making the ledger
    // seconds before, not of a ledger a user made long ago.
    QFile written(path);
    if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
        fail(QStringLiteral("cannot sync the new ledger %1").arg(path));
    return expected;
}

// ---------------------------------------------------------------- the program's paths (child processes)

// Runs the event loop until nothing more is waiting: the window is exposed,
// laid out and painted.
void drain()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int idle = 0, i = 0; idle < 2 && i < 10000; ++i) {
        QCoreApplication::sendPostedEvents();
        idle = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
    }
}

// Drops the offscreen platform's chatter; every other message goes through.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")) || message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s%s\n", type >= QtWarningMsg ? "warning: " : "", qPrintable(message));
}

void installErrorHandler()
{
    failOnErrorBoxes([](const QString &message) { fail(QStringLiteral("error report: %1").arg(message)); });
}

template<typename T>
T *child(QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        fail(QStringLiteral("no %1 in the window").arg(QLatin1String(name)));
    return w;
}

// The window, built and shown; `beforeShow` sees it before it is shown.
template<typename F>
std::unique_ptr<MainWindow> openWindow(const QString &ledger, F beforeShow)
{
    MainWindowOptions options;
    options.databaseName = ledger;
    try {
        auto window = std::make_unique<MainWindow>(options);
        beforeShow(window.get());
        window->showMaximized();
        drain();
        return window;
    } catch (const LedgerError &e) {
        fail(QStringLiteral("the window did not open: %1").arg(e.message()));
    }
}
std::unique_ptr<MainWindow> openWindow(const QString &ledger)
{
    return openWindow(ledger, [](MainWindow *) {});
}

// One start-up: the parent's clock runs from its exec of this process; the
// child tells it the moment (CLOCK_MONOTONIC) at which both lists were
// filled and both grids had painted rows.
int runStartup(const QString &ledger)
{
    installErrorHandler();
    std::unique_ptr<GridsPainted> grids;
    std::unique_ptr<MainWindow> window = openWindow(ledger, [&](MainWindow *w) {
        grids = std::make_unique<GridsPainted>(w);
        if (!grids->missing().isEmpty())
            fail(grids->missing());
    });
    // The window is given until both grids have painted rows, up to 30 s.
    if (const QString failed = grids->wait(30000); !failed.isEmpty())
        fail(failed);
    const std::int64_t at = monotonicNs();
    if (window->incomeList()->recordCount() == 0 || window->expenseList()->recordCount() == 0)
        fail(QStringLiteral("the lists are empty after start-up"));
    std::printf("painted %lld\nkib startup %ld\n", (long long)at, peakResidentKiB());
    return 0;
}

void report(const char *key, double ms) { std::printf("time %s %.3f\n", key, ms); }

// Tells the parent that a run of `key` comes next and waits until it has run
// its floor for it, so that the shell's runs and ours alternate.
void waitForParent(const char *key)
{
    std::printf("wait %s\n", key);
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        fail(QStringLiteral("the parent went away"));
}

// The model column of a grid that shows `field`, or -1.
template<typename Grid>
int gridColumn(Grid *grid, const QString &field)
{
    const auto &columns = grid->columns();
    for (int c = 0; c < int(columns.size()); ++c)
        if (columns[c].field == field)
            return c;
    return -1;
}

// The grid's footer sum, once the grid has one.
template<typename Grid>
QString footerOf(Grid *grid)
{
    if constexpr (requires(Grid * g) { g->footerText(); })
        return grid->footerText();
    Q_UNUSED(grid);
    return QStringLiteral("(none yet)");
}

// Grouping by the item column with its group sums, ungrouping, and sorting
// by amount, each as the group-by box and a header click do them. A grid
// that cannot yet be driven so is reported and left out.
template<typename Grid>
void gridPaths(Grid *grid, int runs)
{
    if constexpr (requires(Grid * g) {
                      g->groupBy(0);
                      g->ungroup(0);
                      g->headerClicked(0);
                      g->columns();
                      g->footerText();
                  }) {
        const int item = gridColumn(grid, QStringLiteral("进帐人"));
        const int amount = gridColumn(grid, QStringLiteral("本次进帐"));
        if (item < 0 || amount < 0)
            fail(QStringLiteral("the income grid has no item or amount column"));
        auto *model = grid->view()->model();
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            grid->groupBy(item);
            drain();
            report("group", msSince(t));
            const int groups = model->rowCount();
            if (r == 0)
                std::printf("note group %d groups, first: %s\n", groups,
                            qPrintable(model->index(0, 0).data().toString()));
            if (groups == 0 || !model->hasChildren(model->index(0, 0)))
                fail(QStringLiteral("grouping by item made no groups"));
            t.start();
            grid->ungroup(item);
            drain();
            report("ungroup", msSince(t));
            if (model->hasChildren(model->index(0, 0)))
                fail(QStringLiteral("ungrouping left groups"));
        }
        for (int r = 0; r < runs; ++r) {
            // Each run sorts from the list's own order: ascending by amount.
            if constexpr (requires(Grid * g) { g->model()->clearSort(); })
                grid->model()->clearSort();
            drain();
            QElapsedTimer t;
            t.start();
            grid->headerClicked(amount);
            drain();
            report("sort", msSince(t));
        }
        if constexpr (requires(Grid * g) { g->model()->clearSort(); })
            grid->model()->clearSort();
        drain();
    } else {
        Q_UNUSED(grid);
        Q_UNUSED(runs);
        std::printf("note grid cannot be grouped or sorted from code yet\n");
    }
}

// `only`: the one path to run ("entry", "grid", "overall", "month", "year",
// "filter"), for a profiler; empty for all of them.
int runPaths(const QString &ledger, int runs, const QString &only)
{
    auto wanted = [&](const char *key) { return only.isEmpty() || only == QLatin1String(key); };
    installErrorHandler();
    std::unique_ptr<MainWindow> window = openWindow(ledger);
    MainWindow *w = window.get();
    DbGrid *grid = w->findChild<DbGrid *>(QStringLiteral("cxGrid1"));
    PaintCounter *painted = grid && grid->view() ? new PaintCounter(grid->view()->viewport()) : nullptr;
    if (!grid)
        std::printf("note grid the income page has no grid yet\n");

    // One new entry: insert, the four fields as the editors hand them over,
    // post; on disk when post() returns (after COMMIT), shown once the
    // window has caught up.
    DataSource *income = w->incomeSource();
    for (int r = 0; r < runs && wanted("entry"); ++r) {
        const int before = w->incomeList()->recordCount();
        QElapsedTimer t;
        t.start();
        w->incomeList()->insert();
        // The way the entry boxes write what is typed.
        DatasetModel *model = DatasetModel::of(income);
        const int row = w->incomeList()->currentRow();
        auto type = [&](const char *field, const QString &text) {
            model->writeText(row, w->incomeList()->fieldIndex(QString::fromUtf8(field)), text);
        };
        type("本次进帐", QStringLiteral("1234.5"));
        type("进帐时间", QDate(BenchYear, BenchMonth, 15).toString(Qt::ISODate));
        type("进帐人", QStringLiteral("奖金"));
        type("备注", QStringLiteral("季度奖\n已到账"));
        w->incomeList()->post();
        report("entry", msSince(t));
        drain();
        report("entryShown", msSince(t));
        if (w->incomeList()->recordCount() != before + 1 || w->incomeList()->state() != Dataset::State::Browse)
            fail(QStringLiteral("the new entry was not posted"));
    }

    if (grid && wanted("grid"))
        gridPaths(grid, runs);

    // The three statistics presses.
    child<QComboBox>(w, "ComboBox1")->setCurrentText(QString::number(BenchYear));
    child<QComboBox>(w, "ComboBox2")->setCurrentText(QString::number(BenchMonth));
    child<QComboBox>(w, "ComboBox3")->setCurrentText(QString::number(BenchYear));
    struct Press {
        const char *key;
        void (MainWindow::*handler)();
        const char *labels[3];
    };
    const Press presses[] = {{"overall", &MainWindow::overallStatistics, {"l1", "l2", "l3"}},
                             {"month", &MainWindow::monthStatistics, {"m1", "m2", "m3"}},
                             {"year", &MainWindow::yearStatistics, {"y1", "y2", "y3"}}};
    for (const Press &p : presses) {
        if (!wanted(p.key))
            continue;
        for (int r = 0; r < runs; ++r) {
            waitForParent(p.key);
            QElapsedTimer t;
            t.start();
            (w->*p.handler)();
            drain();
            report(p.key, msSince(t));
            QStringList texts;
            for (const char *name : p.labels) {
                QLabel *label = w->findChild<QLabel *>(QString::fromLatin1(name));
                texts << (label ? label->text() : QStringLiteral("(no label)"));
            }
            std::printf("result %s %s\n", p.key, qPrintable(texts.join(QLatin1Char('|'))));
        }
    }

    // "显示" on the income page for one month.
    child<QLineEdit>(w, "Edit1")->setText(QString::number(BenchYear));
    child<QComboBox>(w, "ComboBox5")->setCurrentText(QString::number(BenchMonth));
    for (int r = 0; r < runs && wanted("filter"); ++r) {
        waitForParent("filter");
        QElapsedTimer t;
        t.start();
        w->showIncomeMonth();
        drain();
        report("filter", msSince(t));
        std::printf("result filter %d\n", w->incomeList()->recordCount());
    }
    std::printf("note filter %d rows", w->incomeList()->recordCount());
    if (grid)
        std::printf(", footer %s", qPrintable(footerOf(grid)));
    if (painted)
        std::printf(", %d paints of the grid in all", painted->count);
    std::printf("\n");

    std::printf("kib paths %ld\n", peakResidentKiB());
    return 0;
}

// ---------------------------------------------------------------- the parent: ledgers, shell floor, table

struct Spread {
    std::vector<double> values;
    bool empty() const { return values.empty(); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
};

// Our runs over the shell's: each run over the floor run beside it, and the
// median of those. The two ran moments apart, so a slow spell of a shared
// machine slows both and cancels out, where a median over a median would
// set a slow spell of one against a quick one of the other. Without a floor
// run for each of ours, the medians.
double pairedRatio(const Spread &ours, const Spread &floor)
{
    if (ours.values.size() != floor.values.size())
        return ours.median() / floor.median();
    Spread ratios;
    for (std::size_t i = 0; i < ours.values.size(); ++i)
        ratios.values.push_back(ours.values[i] / floor.values[i]);
    return ratios.median();
}

// What the children said: "time KEY MS", "kib KEY N", "result KEY TEXT",
// "note TEXT"; the whole-process start-up times are the parent's own.
struct ChildResult {
    std::map<QString, Spread> times;
    std::map<QString, Spread> kib;
    std::map<QString, QStringList> results;
    QStringList notes;
};

void readLine(const QByteArray &raw, ChildResult &into)
{
    const QByteArray line = raw.trimmed();
    const QList<QByteArray> f = line.split(' ');
    if (f.size() >= 3 && f[0] == "time")
        into.times[QString::fromLatin1(f[1])].values.push_back(f[2].toDouble());
    else if (f.size() >= 3 && f[0] == "kib")
        into.kib[QString::fromLatin1(f[1])].values.push_back(f[2].toDouble());
    else if (f.size() >= 3 && f[0] == "result")
        into.results[QString::fromLatin1(f[1])] << QString::fromUtf8(line.mid(8 + f[1].size()));
    else if (f.size() >= 2 && f[0] == "note")
        into.notes << QString::fromUtf8(line.mid(5));
}

// Runs a child to its end. Each "wait KEY" it prints is answered once
// `between(KEY)` has run; a "painted NS" line becomes the start-up's
// whole-process time, counted from just before the exec.
template<typename F>
void runChild(const QStringList &arguments, ChildResult &into, F between)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::int64_t started = monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForStarted(-1))
        fail(QStringLiteral("the child %1 did not start").arg(arguments.join(QLatin1Char(' '))));
    auto take = [&] {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine();
            if (line.startsWith("wait ")) {
                between(QString::fromLatin1(line.mid(5).trimmed()));
                p.write("\n");
                p.waitForBytesWritten(-1);
            } else if (line.startsWith("painted ")) {
                into.times[QStringLiteral("startup")].values.push_back(
                    double(line.mid(8).trimmed().toLongLong() - started) / 1e6);
            } else {
                readLine(line, into);
            }
        }
    };
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        take();
    }
    take();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("the child %1 failed").arg(arguments.join(QLatin1Char(' '))));
}
void runChild(const QStringList &arguments, ChildResult &into)
{
    runChild(arguments, into, [](const QString &) {});
}

// One run of a script in the sqlite3 shell, its rows written to /dev/null.
// With `wholeProcess` the time is from exec to exit as the parent sees it;
// otherwise the shell's own timer (real) summed over the statements.
double shellTime(const QString &shell, const QString &ledger, const QString &script, bool wholeProcess)
{
    static const QRegularExpression runTime(QStringLiteral("^Run Time: real ([0-9.]+)"),
                                            QRegularExpression::MultilineOption);
    QStringList arguments = {QStringLiteral("-batch")};
    if (!wholeProcess)
        arguments << QStringLiteral("-cmd") << QStringLiteral(".timer on");
    arguments << ledger;
    QProcess p;
    const std::int64_t started = monotonicNs();
    p.start(shell, arguments);
    p.write((QStringLiteral(".output /dev/null\n") + script).toUtf8());
    p.closeWriteChannel();
    QByteArray out;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput();
    }
    const double whole = double(monotonicNs() - started) / 1e6;
    out += p.readAllStandardOutput();
    if (p.exitCode() != 0)
        fail(QStringLiteral("the sqlite3 shell failed: %1").arg(QString::fromUtf8(p.readAllStandardError())));
    if (wholeProcess)
        return whole;
    double total = 0;
    int statements = 0;
    for (auto it = runTime.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
        total += it.next().captured(1).toDouble() * 1000;
        ++statements;
    }
    if (statements == 0)
        fail(QStringLiteral("the sqlite3 shell printed no timing"));
    return total;
}

// year() and month() as the shell can spell them: substr() of the stored
// 'YYYY-MM-DD', or strftime(), which parses the whole date.
QString shellYear(const char *column, bool substr)
{
    const QString c = QString::fromUtf8(column);
    return substr ? QStringLiteral("cast(substr(%1, 1, 4) as integer) = %2").arg(c).arg(BenchYear)
                  : QStringLiteral("cast(strftime('%Y', %1) as integer) = %2").arg(c).arg(BenchYear);
}
QString shellMonth(const char *column, bool substr)
{
    const QString c = QString::fromUtf8(column);
    return substr ? QStringLiteral("cast(substr(%1, 6, 2) as integer) = %2").arg(c).arg(BenchMonth)
                  : QStringLiteral("cast(strftime('%m', %1) as integer) = %2").arg(c).arg(BenchMonth);
}

// The shell's script for the floor of a path, or an empty text.
QString floorScript(const QString &key, bool substr)
{
    const QString gainYear = shellYear("进帐时间", substr);
    const QString expenYear = shellYear("消费日期", substr);
    const QString gainMonth = gainYear + QStringLiteral(" AND ") + shellMonth("进帐时间", substr);
    const QString expenMonth = expenYear + QStringLiteral(" AND ") + shellMonth("消费日期", substr);
    const QString sums = QStringLiteral("select sum(本次进帐) as l1 from gain where %1;\n"
                                        "select sum(消费金额) as l2 from expen where %2;\n");
    if (key == QLatin1String("filter"))
        return QStringLiteral("select * from gain where %1;\n").arg(gainMonth);
    if (key == QLatin1String("overall"))
        return QStringLiteral("select sum(本次进帐) as l1 from gain;\nselect sum(消费金额) as l2 from expen;\n");
    if (key == QLatin1String("month"))
        return sums.arg(gainMonth, expenMonth);
    if (key == QLatin1String("year"))
        return sums.arg(gainYear, expenYear);
    return {};
}

QString formatMs(double ms)
{
    if (ms >= 100)
        return QString::number(ms, 'f', 0);
    if (ms >= 10)
        return QString::number(ms, 'f', 1);
    return QString::number(ms, 'f', 2);
}

QString withSpread(const Spread &s, double scale = 1, const char *unit = "ms")
{
    if (s.empty())
        return QStringLiteral("—");
    auto f = [&](double v) { return formatMs(v * scale); };
    if (s.values.size() == 1)
        return QStringLiteral("%1 %2").arg(f(s.median()), QLatin1String(unit));
    return QStringLiteral("%1 %4 (%2–%3)").arg(f(s.median()), f(s.min()), f(s.max()), QLatin1String(unit));
}

QString groupDigits(int n)
{
    QString s = QString::number(n);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return s;
}

struct Row {
    QString path;
    int size;
    QString first;
    QString ours;
    QString floor;
    QString floorStrftime;
    QString ratio;
    QString target;
    QString result;
};

// The idle time of each core over `ms` milliseconds, from /proc/stat.
std::map<int, long long> idleOver(int ms)
{
    auto read = [] {
        std::map<int, long long> idle;
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return idle;
        for (const QByteArray &line : stat.readAll().split('\n')) {
            if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
                continue;
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 5)
                idle[f[0].mid(3).toInt()] = f[4].toLongLong() + f[5].toLongLong(); // idle + iowait
        }
        return idle;
    };
    const auto before = read();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    auto after = read();
    for (auto &[cpu, v] : after)
        v -= before.count(cpu) ? before.at(cpu) : v;
    return after;
}

// Pins this process (and so everything it starts) to `cpu`, or to the core
// of those allowed that was idle longest over half a second.
int pinToCore(int cpu)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    if (cpu < 0) {
        long long best = -1;
        for (const auto &[c, idle] : idleOver(500))
            if (CPU_ISSET(c, &allowed) && idle > best) {
                best = idle;
                cpu = c;
            }
    }
    if (cpu < 0)
        fail(QStringLiteral("no core to pin to"));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        fail(QStringLiteral("cannot pin to CPU %1").arg(cpu));
    return cpu;
}

int runParent(const QStringList &args)
{
    std::vector<int> sizes = {100000, 1000000};
    int runs = 5;
    int cpu = -1;
    bool pin = true;
    QString keep;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString &s : args[++i].split(QLatin1Char(',')))
                sizes.push_back(s.toInt());
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--keep") && i + 1 < args.size()) {
            keep = args[++i];
        } else if (args[i] == QLatin1String("--cpu") && i + 1 < args.size()) {
            cpu = args[++i].toInt();
        } else if (args[i] == QLatin1String("--all-cores")) {
            pin = false;
        } else {
            fail(QStringLiteral("unknown argument %1").arg(args[i]));
        }
    }
    std::sort(sizes.begin(), sizes.end());

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        fail(QStringLiteral("the sqlite3 shell is not on PATH"));

    QTextStream out(stdout);
    out << "Ledgora benchmark: " << sysconf(_SC_NPROCESSORS_ONLN) << " cores on the machine, ";
    if (pin)
        out << "pinned to CPU " << pinToCore(cpu) << "\n";
    else
        out << "not pinned: the targets are for one core\n";
    out.flush();

    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    const QString empty = emptyLedger(dir);

    std::vector<Row> table;
    for (int size : sizes) {
        const QString ledger = QDir(dir).filePath(QStringLiteral("ledger-%1.mdb").arg(size));
        QElapsedTimer made;
        made.start();
        const Expected expected = makeLedger(empty, ledger, size);
        std::fprintf(stderr, "ledger of %d entries made in %.1f s (%.0f MB)\n", size, msSince(made) / 1000,
                     double(QFileInfo(ledger).size()) / 1e6);

        // Start-up and its floor, the shell reading every row of both tables,
        // each a whole process, one after the other.
        std::map<QString, Spread> floor;
        std::map<QString, Spread> floorStrftime;
        ChildResult result;
        const QString readAll = QStringLiteral("select * from gain;\nselect * from expen;\n");
        for (int r = 0; r < runs; ++r) {
            floor[QStringLiteral("startup")].values.push_back(shellTime(shell, ledger, readAll, true));
            runChild({QStringLiteral("--startup"), ledger}, result);
        }
        // Every other path, each run right after the shell's runs of its floors.
        runChild({QStringLiteral("--paths"), ledger, QString::number(runs)}, result, [&](const QString &key) {
            if (floorScript(key, true).isEmpty())
                return;
            floor[key].values.push_back(shellTime(shell, ledger, floorScript(key, true), false));
            floorStrftime[key].values.push_back(shellTime(shell, ledger, floorScript(key, false), false));
        });
        for (const QString &note : result.notes)
            std::fprintf(stderr, "  %d: %s\n", size, qPrintable(note));

        // Every result against what was written; the entry path adds its
        // entries of 1234.5 in the benchmark's month before the presses.
        const int added = int(result.times[QStringLiteral("entry")].values.size());
        const std::int64_t addedCents = std::int64_t(added) * 123450;
        auto expect = [&](const char *key, std::int64_t income, std::int64_t expense) {
            const QString want = centsText(income) + QLatin1Char('|') + centsText(expense) + QLatin1Char('|')
                                 + centsText(income - expense);
            const QStringList &got = result.results[QString::fromLatin1(key)];
            if (got.isEmpty())
                fail(QStringLiteral("%1: no result").arg(QLatin1String(key)));
            for (const QString &g : got)
                if (g != want)
                    fail(QStringLiteral("%1 at %2 entries: shown %3, written %4")
                             .arg(QLatin1String(key))
                             .arg(size)
                             .arg(g, want));
        };
        expect("overall", expected.total[0] + addedCents, expected.total[1]);
        expect("month", expected.month[0] + addedCents, expected.month[1]);
        expect("year", expected.year[0] + addedCents, expected.year[1]);
        if (result.results[QStringLiteral("filter")].isEmpty())
            fail(QStringLiteral("filter: no result"));
        for (const QString &g : result.results[QStringLiteral("filter")])
            if (g.toInt() != expected.incomeInMonth + added)
                fail(QStringLiteral("the month filter listed %1 entries, written %2")
                         .arg(g)
                         .arg(expected.incomeInMonth + added));

        const bool huge = size >= 5000000;
        const bool big = size >= 1000000 && !huge;
        const bool mid = size >= 100000 && size < 1000000;
        struct Path {
            const char *key;
            const char *name;
            double bigTarget;  // ms at 1,000,000 entries; negative: that multiple of the floor
            double hugeTarget; // ms at 5,000,000 entries
            double midTarget;  // ms at 100,000 entries
        };
        const Path paths[] = {
            {"startup", "start-up, exec to both grids painted", -1.2, 2000, 300},
            {"filter", "month filter (showIncomeMonth)", -1.5, 300, 100},
            {"overall", "statistics: overall (overallStatistics)", -1.5, 300, 100},
            {"month", "statistics: month (monthStatistics)", -1.5, 300, 100},
            {"year", "statistics: year (yearStatistics)", -1.5, 300, 100},
            {"entry", "one new entry on disk", 20, 300, 100},
            {"entryShown", "one new entry, and the window caught up", 16, 300, 100},
            {"group", "group by item with sums", 500, 300, 100},
            {"ungroup", "ungroup", 500, 300, 100},
            {"sort", "sort by amount", 500, 300, 100},
        };
        const QString none = QStringLiteral("—");
        for (const Path &p : paths) {
            Row row{QString::fromUtf8(p.name), size, none, {}, none, none, none, none, none};
            const auto found = result.times.find(QString::fromLatin1(p.key));
            const bool measured = found != result.times.end() && !found->second.empty();
            row.ours = measured ? withSpread(found->second) : QStringLiteral("not measured");
            if (measured)
                row.first = formatMs(found->second.values.front()) + QStringLiteral(" ms");
            const auto f = floor.find(QString::fromLatin1(p.key));
            const bool hasFloor = f != floor.end() && !f->second.empty();
            if (hasFloor) {
                row.floor = QStringLiteral("%1 ms").arg(formatMs(f->second.median()));
                if (const auto g = floorStrftime.find(QString::fromLatin1(p.key)); g != floorStrftime.end())
                    row.floorStrftime = QStringLiteral("%1 ms").arg(formatMs(g->second.median()));
                if (measured && f->second.min() > 0)
                    row.ratio = QStringLiteral("%1×").arg(pairedRatio(found->second, f->second), 0, 'f', 2);
            }
            double limit = 0;
            if (huge) {
                limit = p.hugeTarget;
                row.target = QStringLiteral("< %1 ms").arg(limit);
            } else if (big && p.bigTarget > 0) {
                limit = p.bigTarget;
                row.target = QStringLiteral("< %1 ms").arg(limit);
            } else if (big && hasFloor) {
                limit = p.bigTarget; // a ratio, judged below
                row.target = QStringLiteral("≤ %1× floor (%2 ms)")
                                 .arg(-p.bigTarget)
                                 .arg(formatMs(-p.bigTarget * f->second.median()));
            } else if (mid) {
                limit = p.midTarget;
                row.target = QStringLiteral("< %1 ms").arg(limit);
            }
            // A new entry shown within one frame counts its first run too.
            const bool firstCounts = QLatin1String(p.key) == QLatin1String("entryShown");
            if (firstCounts && limit > 0)
                row.target += QStringLiteral(", first too");
            if (limit < 0 && measured && f->second.min() > 0) {
                // Against the floor, by the ratio of the paired runs.
                row.result = pairedRatio(found->second, f->second) <= -p.bigTarget ? QStringLiteral("pass")
                                                                                   : QStringLiteral("MISS");
            } else if (limit > 0 && measured) {
                const double judged = firstCounts ? std::max(found->second.median(), found->second.values.front())
                                                  : found->second.median();
                row.result = judged <= limit ? QStringLiteral("pass") : QStringLiteral("MISS");
            }
            table.push_back(row);
        }
        const double memoryTarget = huge ? 600 : big ? 120 : 0;
        auto memoryRow = [&](const char *name, const Spread &kib, double target) {
            Row m{QString::fromUtf8(name), size, none, withSpread(kib, 1.0 / 1024, "MB"), none, none, none, none, none};
            if (!kib.empty())
                m.first = formatMs(kib.values.front() / 1024) + QStringLiteral(" MB");
            if (target > 0 && !kib.empty()) {
                m.target = QStringLiteral("≤ %1 MB").arg(target);
                m.result = kib.median() <= target * 1024 ? QStringLiteral("pass") : QStringLiteral("MISS");
            }
            table.push_back(m);
        };
        memoryRow("peak memory, window open", result.kib[QStringLiteral("startup")], memoryTarget);
        memoryRow("peak memory, after every path", result.kib[QStringLiteral("paths")], 0);
    }

    // One table, in Markdown so that it can go into the README as it stands.
    const QStringList head = {QStringLiteral("path"),
                              QStringLiteral("entries"),
                              QStringLiteral("first run"),
                              QStringLiteral("median (min–max)"),
                              QStringLiteral("floor: substr()"),
                              QStringLiteral("strftime()"),
                              QStringLiteral("ratio"),
                              QStringLiteral("target"),
                              QStringLiteral("result")};
    std::vector<QStringList> cells;
    for (const Row &r : table)
        cells.push_back(
            {r.path, groupDigits(r.size), r.first, r.ours, r.floor, r.floorStrftime, r.ratio, r.target, r.result});
    std::vector<qsizetype> width(head.size());
    for (int c = 0; c < head.size(); ++c) {
        width[c] = head[c].size();
        for (const QStringList &row : cells)
            width[c] = std::max(width[c], row[c].size());
    }
    auto line = [&](const QStringList &row) {
        out << "|";
        for (int c = 0; c < row.size(); ++c)
            out << " " << row[c].leftJustified(width[c]) << " |";
        out << "\n";
    };
    out << "\n";
    line(head);
    QStringList rule;
    for (qsizetype w : width)
        rule << QString(w, QLatin1Char('-'));
    line(rule);
    for (const QStringList &row : cells)
        line(row);
    out << "\nFloors: the sqlite3 shell on the same file, its runs alternating with ours. Start-up: the shell "
           "reading every row of both tables, exec to exit. Other floors: the shell's own timer (real) for the "
           "same statements, year() and month() as substr() of the stored date, strftime() beside it. Ratio: "
           "the median over the runs of each of ours / the substr() floor's run beside it. Every statistics result and month list is checked against the exact sums "
           "written. Year "
        << BenchYear << ", month " << BenchMonth << "; " << runs << " runs of each.\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool startup = argc == 3 && std::string(argv[1]) == "--startup";
    const bool paths = (argc == 4 || argc == 5) && std::string(argv[1]) == "--paths";
    if (startup || paths) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
        QApplication application(argc, argv);
        const QString ledger = QString::fromLocal8Bit(argv[2]);
        return startup ? runStartup(ledger)
                       : runPaths(ledger, std::atoi(argv[3]), argc == 5 ? QString::fromLatin1(argv[4]) : QString());
    }
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return runParent(args);
}
