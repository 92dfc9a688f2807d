// Times the program's own paths on ledgers of 10,000, 100,000 and 1,000,000
// entries and sets each figure beside its target, and the statistics and the
// month list beside the sqlite3 shell running the same statements.
//
//   bench_ledgora [--sizes 10000,100000,1000000] [--runs 5] [--keep DIR]
//
// The parent makes the ledgers in a temporary folder and times the shell;
// every measurement of the program runs in a child process of its own
// (offscreen platform), so that one ledger's memory never counts for
// another's and each start-up is a real first start of a process:
//
//   bench_ledgora --startup LEDGER             one start-up, prints its time and peak memory
//   bench_ledgora --paths LEDGER RUNS [PATH]   every other path (or only PATH), RUNS times each
#include "dataset.h"
#include "datasource.h"
#include "dbgrid.h"
#include "errorreport.h"
#if __has_include("gridmodel.h")
#include "gridmodel.h"
#endif
#include "ledgererror.h"
#include "ledgerpage.h"
#include "statisticspage.h"
#include "mainwindow.h"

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
#include <QTableView>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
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
    {"工资", 40}, {"奖金", 8},     {"年终奖", 2},   {"兼职收入", 5}, {"理财收益", 5}, {"利息", 4},
    {"房租收入", 4}, {"报销", 6},  {"红包", 5},     {"稿费", 2},     {"股票分红", 3}, {"退税", 1},
    {"二手转卖", 3}, {"礼金", 3},  {"公积金提取", 1}, {"加班费", 4},  {"补贴", 3},     {"基金赎回", 2},
};
const Weighted ExpenseItems[] = {
    {"买菜", 30},  {"房租", 4},    {"水电", 6},   {"交通", 14},  {"话费", 3},     {"网费", 2},    {"餐饮", 12},
    {"外卖", 8},   {"服装", 4},    {"医疗", 3},   {"孩子学费", 2}, {"燃气", 2},   {"物业费", 2},  {"日用品", 8},
    {"水果", 6},   {"零食", 4},    {"旅游", 1},   {"娱乐", 3},   {"书籍", 2},     {"保险", 1},    {"人情往来", 3},
    {"加油", 5},   {"停车费", 3},  {"宠物", 2},   {"家电", 1},   {"维修", 1},     {"早餐", 6},    {"理发", 1},
};
// Now and then an item carries a detail: where, for whom, which kind.
const char *const Details[] = {"超市", "菜市场", "早市", "网购", "公司", "老婆", "孩子", "父母", "地铁", "公交",
                               "出租车", "京东", "淘宝", "楼下", "年货", "周末", "单位", "朋友"};
const char *const RemarkPhrases[] = {
    "和家人一起", "记得报销", "发票已收好", "刷信用卡", "支付宝付款", "微信转账", "现金", "打八折",
    "老板多给了一点", "下个月要还", "这个月有点超支", "比上次便宜", "买了两份", "给孩子买的", "顺路",
    "双十一活动", "积分抵扣了一部分", "提前还款", "下雨天打车", "同事聚餐AA"};

template <std::size_t N>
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

// A copy of the empty ledger with `entries` entries, half income and half
// expense, dated over the twenty years 2005 to 2024 in roughly the order a
// household enters them.
void makeLedger(const QString &empty, const QString &path, int entries)
{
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
    check(sqlite3_prepare_v2(db, "INSERT INTO expen (消费金额, 消费日期, 消费者, 备注) VALUES (?, ?, ?, ?)", -1,
                             &expen, nullptr),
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
        const qint64 day = std::clamp<qint64>(qint64(double(i) / entries * double(days)) + qint64(rng() % 7) - 3, 0,
                                              days - 1);
        const std::string date = first.addDays(day).toString(Qt::ISODate).toStdString();
        sqlite3_stmt *st = income ? gain : expen;
        bindText(st, 1, amount(income, rng));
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
    ErrorReport::setHandler([](const QString &message) { fail(QStringLiteral("error report: %1").arg(message)); });
}

template <typename T>
T *child(QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        fail(QStringLiteral("no %1 in the window").arg(QLatin1String(name)));
    return w;
}

std::unique_ptr<MainWindow> openWindow(const QString &ledger)
{
    MainWindowOptions options;
    options.databaseName = ledger;
    try {
        auto form = std::make_unique<MainWindow>(options);
        form->showMaximized();
        drain();
        return form;
    } catch (const LedgerError &e) {
        fail(QStringLiteral("the window did not open: %1").arg(e.message()));
    }
}

int runStartup(const QString &ledger)
{
    installErrorHandler();
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<MainWindow> form = openWindow(ledger);
    const double ms = msSince(timer);
    if (form->incomeList->recordCount() == 0 || form->expenseList->recordCount() == 0)
        fail(QStringLiteral("the lists are empty after start-up"));
    std::printf("time startup %.3f\nkib startup %ld\n", ms, peakResidentKiB());
    return 0;
}

void report(const char *key, double ms) { std::printf("time %s %.3f\n", key, ms); }

// Counts the paint events of a widget, to tell that the rows were drawn.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The model column of a grid that shows `field`, or -1.
template <typename Grid>
int gridColumn(Grid *grid, const QString &field)
{
    const auto &columns = grid->columns();
    for (int c = 0; c < int(columns.size()); ++c)
        if (columns[c].field == field)
            return c;
    return -1;
}

// The grid's footer sum, once the grid has one.
template <typename Grid>
QString footerOf(Grid *grid)
{
    if constexpr (requires(Grid *g) { g->footerText(); })
        return grid->footerText();
    Q_UNUSED(grid);
    return QStringLiteral("(none yet)");
}

// Grouping by the item column with its group sums, ungrouping, and sorting
// by amount, each as the group-by box and a header click do them. A grid
// that cannot yet be driven so is reported and left out.
template <typename Grid>
void gridPaths(Grid *grid, int runs)
{
    if constexpr (requires(Grid *g) {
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
            if constexpr (requires(Grid *g) { g->model()->clearSort(); })
                grid->model()->clearSort();
            drain();
            QElapsedTimer t;
            t.start();
            grid->headerClicked(amount);
            drain();
            report("sort", msSince(t));
        }
        if constexpr (requires(Grid *g) { g->model()->clearSort(); })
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
    std::unique_ptr<MainWindow> form = openWindow(ledger);
    MainWindow *w = form.get();
    DbGrid *grid = w->findChild<DbGrid *>(QStringLiteral("cxGrid1"));
    PaintCounter *painted = grid && grid->view() ? new PaintCounter(grid->view()->viewport()) : nullptr;
    if (!grid)
        std::printf("note grid the income page has no grid yet\n");

    // One new entry: insert, the four fields as the editors hand them over,
    // post; on disk when post() returns (after COMMIT), shown once the
    // window has caught up.
    DataSource *income = w->incomeSource;
    for (int r = 0; r < runs && wanted("entry"); ++r) {
        const int before = w->incomeList->recordCount();
        QElapsedTimer t;
        t.start();
        w->incomeList->insert();
        income->setFieldText(QStringLiteral("本次进帐"), QStringLiteral("1234.5"));
        income->setFieldText(QStringLiteral("进帐时间"), QDate(BenchYear, BenchMonth, 15).toString(Qt::ISODate));
        income->setFieldText(QStringLiteral("进帐人"), QStringLiteral("奖金"));
        income->setFieldText(QStringLiteral("备注"), QStringLiteral("季度奖\n已到账"));
        w->incomeList->post();
        report("entry", msSince(t));
        drain();
        report("entryShown", msSince(t));
        if (w->incomeList->recordCount() != before + 1 || w->incomeList->state() != Dataset::State::Browse)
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
        std::vector<double> times;
        QStringList texts;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            (w->*p.handler)();
            drain();
            times.push_back(msSince(t));
            texts.clear();
            for (const char *name : p.labels)
                if (QLabel *label = w->findChild<QLabel *>(QString::fromLatin1(name)); label && !label->text().isEmpty())
                    texts << label->text();
        }
        // A press that leaves its labels empty has not done its work: no figure.
        if (texts.size() == 3) {
            for (double ms : times)
                report(p.key, ms);
            std::printf("note %s %s\n", p.key, qPrintable(texts.join(QLatin1Char(' '))));
        } else {
            std::printf("note %s labels empty after the press\n", p.key);
        }
    }

    // "显示" on the income page for one month.
    child<QLineEdit>(w, "Edit1")->setText(QString::number(BenchYear));
    child<QComboBox>(w, "ComboBox5")->setCurrentText(QString::number(BenchMonth));
    for (int r = 0; r < runs && wanted("filter"); ++r) {
        QElapsedTimer t;
        t.start();
        w->showIncomeMonth();
        drain();
        report("filter", msSince(t));
        if (w->incomeList->recordCount() == 0)
            fail(QStringLiteral("the month filter found no entries"));
    }
    std::printf("note filter %d rows", w->incomeList->recordCount());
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

// key -> values, from the "time KEY MS" and "kib KEY N" lines of a child.
struct ChildResult {
    std::map<QString, Spread> times;
    std::map<QString, Spread> kib;
    QStringList notes;
};

void runChild(const QStringList &arguments, ChildResult &into)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("the child %1 failed").arg(arguments.join(QLatin1Char(' '))));
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 3 && f[0] == "time")
            into.times[QString::fromLatin1(f[1])].values.push_back(f[2].toDouble());
        else if (f.size() >= 3 && f[0] == "kib")
            into.kib[QString::fromLatin1(f[1])].values.push_back(f[2].toDouble());
        else if (f.size() >= 2 && f[0] == "note")
            into.notes << QString::fromUtf8(line.mid(5));
    }
}

// The sqlite3 shell's own timer (real time) summed over the statements of
// one script, in milliseconds; the rows it prints are read and dropped.
Spread shellTimes(const QString &shell, const QString &ledger, const QString &script, int runs)
{
    static const QRegularExpression runTime(QStringLiteral("^Run Time: real ([0-9.]+)"),
                                            QRegularExpression::MultilineOption);
    Spread s;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.start(shell, {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timer on"), ledger});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        QByteArray out;
        while (p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        out += p.readAllStandardOutput();
        if (p.exitCode() != 0)
            fail(QStringLiteral("the sqlite3 shell failed: %1").arg(QString::fromUtf8(p.readAllStandardError())));
        double total = 0;
        int statements = 0;
        for (auto it = runTime.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
            total += it.next().captured(1).toDouble() * 1000;
            ++statements;
        }
        if (statements == 0)
            fail(QStringLiteral("the sqlite3 shell printed no timing"));
        s.values.push_back(total);
    }
    return s;
}

// The program's statements as the shell has them: strftime() for year() and month().
QString shellYear(const char *column)
{
    return QStringLiteral("cast(strftime('%Y', %1) as integer) = %2").arg(QString::fromUtf8(column)).arg(BenchYear);
}
QString shellMonth(const char *column)
{
    return QStringLiteral("cast(strftime('%m', %1) as integer) = %2").arg(QString::fromUtf8(column)).arg(BenchMonth);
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
    QString ours;
    QString floor;
    QString ratio;
    QString target;
    QString result;
};

int runParent(const QStringList &args)
{
    std::vector<int> sizes = {10000, 100000, 1000000};
    int runs = 5;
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
        } else {
            fail(QStringLiteral("unknown argument %1").arg(args[i]));
        }
    }
    std::sort(sizes.begin(), sizes.end());

    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        fail(QStringLiteral("the sqlite3 shell is not on PATH"));

    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    sched_getaffinity(0, sizeof affinity, &affinity);
    const int usable = CPU_COUNT(&affinity);
    const long machine = sysconf(_SC_NPROCESSORS_ONLN);
    QTextStream out(stdout);
    out << "Ledgora benchmark: " << machine << " cores on the machine (nproc " << usable << "), "
        << (usable == 1 ? "pinned to one core" : "not pinned: the targets are for one core (scripts/bench pins)")
        << "\n";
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
        makeLedger(empty, ledger, size);
        std::fprintf(stderr, "ledger of %d entries made in %.1f s (%.0f MB)\n", size, msSince(made) / 1000,
                     double(QFileInfo(ledger).size()) / 1e6);

        // The floor: the same statements in the sqlite3 shell, on the same file.
        const QString gainMonth = shellYear("进帐时间") + QStringLiteral(" AND ") + shellMonth("进帐时间");
        const QString expenMonth = shellYear("消费日期") + QStringLiteral(" AND ") + shellMonth("消费日期");
        std::map<QString, Spread> floor;
        floor[QStringLiteral("filter")] =
            shellTimes(shell, ledger, QStringLiteral("select * from gain where %1;\n").arg(gainMonth), runs);
        floor[QStringLiteral("overall")] = shellTimes(
            shell, ledger,
            QStringLiteral("select sum(本次进帐) as l1 from gain;\nselect sum(消费金额) as l2 from expen;\n"), runs);
        floor[QStringLiteral("month")] = shellTimes(shell, ledger,
                                                    QStringLiteral("select sum(本次进帐) as l1 from gain where %1;\n"
                                                                   "select sum(消费金额) as l2 from expen where %2;\n")
                                                        .arg(gainMonth, expenMonth),
                                                    runs);
        floor[QStringLiteral("year")] = shellTimes(shell, ledger,
                                                   QStringLiteral("select sum(本次进帐) as l1 from gain where %1;\n"
                                                                  "select sum(消费金额) as l2 from expen where %2;\n")
                                                       .arg(shellYear("进帐时间"), shellYear("消费日期")),
                                                   runs);

        ChildResult result;
        for (int r = 0; r < runs; ++r)
            runChild({QStringLiteral("--startup"), ledger}, result);
        runChild({QStringLiteral("--paths"), ledger, QString::number(runs)}, result);
        for (const QString &note : result.notes)
            std::fprintf(stderr, "  %d: %s\n", size, qPrintable(note));

        const bool big = size >= 1000000;
        const bool mid = size >= 100000 && !big;
        struct Path {
            const char *key;
            const char *name;
            double bigTarget;  // ms at 1,000,000 entries; 0: a multiple of the shell's time
            double midTarget;  // ms at 100,000 entries
        };
        const Path paths[] = {
            {"startup", "start-up to a filled window", 1500, 300},
            {"filter", "month filter (showIncomeMonth)", 150, 100},
            {"overall", "statistics: overall (overallStatistics)", 0, 100},
            {"month", "statistics: month (monthStatistics)", 0, 100},
            {"year", "statistics: year (yearStatistics)", 0, 100},
            {"entry", "one new entry on disk", 20, 100},
            {"entryShown", "one new entry, and the window caught up", 16, 100},
            {"group", "group by item with sums", 500, 100},
            {"ungroup", "ungroup", 500, 100},
            {"sort", "sort by amount", 500, 100},
        };
        for (const Path &p : paths) {
            Row row{QString::fromUtf8(p.name), size, {}, QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                    QStringLiteral("—")};
            const auto found = result.times.find(QString::fromLatin1(p.key));
            const bool measured = found != result.times.end();
            if (measured)
                row.ours = withSpread(found->second);
            else
                row.ours = QStringLiteral("not measured");
            const auto f = floor.find(QString::fromLatin1(p.key));
            double limit = 0;
            if (f != floor.end()) {
                row.floor = QStringLiteral("%1 ms").arg(formatMs(f->second.median()));
                if (measured && f->second.median() > 0)
                    row.ratio = QStringLiteral("%1×").arg(found->second.median() / f->second.median(), 0, 'f', 2);
            }
            if (big && p.bigTarget > 0) {
                limit = p.bigTarget;
                row.target = QStringLiteral("< %1 ms").arg(limit);
            } else if (big && f != floor.end()) {
                limit = 1.5 * f->second.median();
                row.target = QStringLiteral("< 1.5× shell (%1 ms)").arg(formatMs(limit));
            } else if (mid) {
                limit = p.midTarget;
                row.target = QStringLiteral("< %1 ms").arg(limit);
            }
            if (limit > 0 && measured)
                row.result = found->second.median() < limit ? QStringLiteral("pass") : QStringLiteral("MISS");
            table.push_back(row);
        }
        Row memory{QStringLiteral("peak memory, window open"), size, withSpread(result.kib[QStringLiteral("startup")], 1.0 / 1024, "MB"),
                   QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
        Row memoryAll{QStringLiteral("peak memory, after every path"), size,
                      withSpread(result.kib[QStringLiteral("paths")], 1.0 / 1024, "MB"), QStringLiteral("—"),
                      QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
        if (big) {
            memory.target = memoryAll.target = QStringLiteral("< 350 MB");
            memory.result = result.kib[QStringLiteral("startup")].median() < 350 * 1024 ? QStringLiteral("pass")
                                                                                         : QStringLiteral("MISS");
            memoryAll.result = result.kib[QStringLiteral("paths")].median() < 350 * 1024 ? QStringLiteral("pass")
                                                                                         : QStringLiteral("MISS");
        }
        table.push_back(memory);
        table.push_back(memoryAll);
    }

    // One table, in Markdown so that it can go into the README as it stands.
    const QStringList head = {QStringLiteral("path"),        QStringLiteral("entries"), QStringLiteral("ours: median (min–max)"),
                              QStringLiteral("shell floor"), QStringLiteral("ratio"),   QStringLiteral("target"),
                              QStringLiteral("result")};
    std::vector<QStringList> cells;
    for (const Row &r : table)
        cells.push_back({r.path, groupDigits(r.size), r.ours, r.floor, r.ratio, r.target, r.result});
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
    out << "\nShell floor: the sqlite3 shell's own timer (real) for the same statements, strftime() for year() "
           "and month(); ratio: ours / floor. Year "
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
        return startup ? runStartup(ledger) : runPaths(ledger, std::atoi(argv[3]), argc == 5 ? QString::fromLatin1(argv[4]) : QString());
    }
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return runParent(args);
}
