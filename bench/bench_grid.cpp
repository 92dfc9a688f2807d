// Times the grid model on a large ledger: loading, grouping by the item
// column (one and two levels), sorting by each column, filtering, and the
// incremental footer on a change. Run: bench_grid [rows] (default 500000).
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/money.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

// Exits the process on failure, so callers need no error path. SQLITE_DONE and SQLITE_ROW pass
// because sqlite3_step() reports success with them, not with SQLITE_OK.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fills only gain; expen stays empty. The path must not hold these tables yet, as CREATE TABLE
// would fail and check() exit. The fixed seed gives the same build the same rows on every run, so
// figures can be compared.
void makeLedger(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db);
    // The BEGIN at the end opens one transaction for all the inserts, closed by the COMMIT below.
    // Without it SQLite would commit each row by itself.
    check(sqlite3_exec(
              db,
              "CREATE TABLE gain (id INTEGER PRIMARY KEY, 本次进帐 TEXT, 进帐时间 TEXT, 进帐人 TEXT, 备注 TEXT);"
              "CREATE TABLE expen (id INTEGER PRIMARY KEY, 消费金额 TEXT, 消费日期 TEXT, 消费者 TEXT, 备注 TEXT);"
              "BEGIN",
              nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) VALUES (?, ?, ?, ?)", -1, &st,
                             nullptr),
          db);
    std::mt19937 rng(7);
    const char *items[] = {"工资", "奖金", "房租", "利息", "报销", "兼职", "红包", "分红", "退税", "稿费"};
    for (int i = 0; i < rows; ++i) {
        const std::string amount = std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100);
        char date[16];
        // Days stop at 28 so that every month has them.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2015 + int(rng() % 10), 1 + int(rng() % 12),
                      1 + int(rng() % 28));
        // 200 distinct items: ten words with a number.
        const std::string item = std::string(items[rng() % 10]) + std::to_string(rng() % 20);
        // Remarks: mostly distinct.
        const std::string remark = "备注 " + std::to_string(rng() % 1000000);
        sqlite3_bind_text(st, 1, amount.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, item.c_str(), -1, SQLITE_TRANSIENT);
        // Bindings outlive sqlite3_reset(), so the null is bound explicitly: rows 10, 20 and so on
        // would otherwise repeat the remark of the row before.
        if (i % 10 == 0)
            sqlite3_bind_null(st, 4);
        else
            sqlite3_bind_text(st, 4, remark.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    // Must come before sqlite3_close(), which refuses while a prepared statement is left.
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

template<typename F>
double ms(F &&work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // "bench_grid [rows] [view]": with "view", also times the grid widget
    // (its tree view lays out every row) on the offscreen platform.
    const bool withView = argc > 2 && std::string(argv[2]) == "view";
    // Qt reads the platform when the application object is constructed, so this has to come first.
    if (withView)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared ahead of the dataset, model and grid, so that it is destroyed after them.
    std::unique_ptr<QCoreApplication> app(withView ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    const int rows = argc > 1 ? std::atoi(argv[1]) : 500000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ledgora.mdb"));
    std::printf("making a ledger of %d rows: %.0f ms\n", rows, ms([&] { makeLedger(path, rows); }));

    LedgerConnection connection;
    connection.setDatabaseName(path);
    connection.open();
    Dataset dataset(&connection);
    dataset.addSql(QStringLiteral("select * from gain"));
    DataSource source;
    source.setDataset(&dataset);
    // The column numbers used below are positions in this list, not in the table: 0 is the amount,
    // 1 the item, 2 the date, 3 the remark.
    const QList<GridColumn> columns{{QStringLiteral("本次进帐"), QStringLiteral("本次进帐"), -1, true},
                                    {QStringLiteral("进帐人"), QStringLiteral("进帐项"), 128},
                                    {QStringLiteral("进帐时间"), QStringLiteral("进帐时间")},
                                    {QStringLiteral("备注"), QStringLiteral("备注"), 500}};
    // Built before dataset.open(), so that its reset and sums fall within the time of the opening.
    GridModel model(&source, columns);
    std::printf("open the dataset (with the model's reset and sums): %.0f ms\n", ms([&] { dataset.open(); }));
    std::printf("  footer: %s over %d rows\n", qPrintable(model.footerText(0)), int(model.shownRows().size()));

    // Each figure is the first run after a change of the data (which drops
    // the model's cached column keys), so it includes hashing and ranking.
    auto touch = [&] {
        // The edit is cancelled at once, so every round works on the same data.
        dataset.setCurrentRow(0);
        source.setFieldValue(QStringLiteral("备注"), QStringLiteral("x"));
        dataset.cancel();
        model.arrangeNow();
    };
    // Prints the best of three rounds. Only work is timed: setup first takes back what the round
    // before left in the model, then touch() makes the data count as changed. Nothing is undone
    // after the last round, so the model keeps the state that work gave it, and the lines after a
    // report rely on that.
    auto report = [&](const char *what, auto &&setup, auto &&work) {
        double best = 1e18;
        for (int i = 0; i < 3; ++i) {
            setup();
            touch();
            best = std::min(best, ms(work));
        }
        std::printf("%-48s %8.1f ms\n", what, best);
    };
    auto none = [] {};
    auto flat = [&] {
        model.setGrouping({});
        model.clearSort();
    };
    report("group by item (1 level, 200 groups)", flat, [&] { model.setGrouping({1}); });
    report("group by item, then date (2 levels)", flat, [&] { model.setGrouping({1, 2}); });
    // Reads the two-level grouping left by the report above; flat would have cleared it.
    std::printf("  %d top groups, %d groups in the first\n", model.rowCount(), model.rowCount(model.index(0, 0)));
    report("group by date (3,600 groups)", flat, [&] { model.setGrouping({2}); });
    report("group by remark (~390,000 groups)", flat, [&] { model.setGrouping({3}); });
    report("sort by amount", flat, [&] { model.sortBy(0, Qt::AscendingOrder); });
    report("sort by item", flat, [&] { model.sortBy(1, Qt::AscendingOrder); });
    report("sort by date", flat, [&] { model.sortBy(2, Qt::AscendingOrder); });
    report("sort by remark (~390,000 distinct texts)", flat, [&] { model.sortBy(3, Qt::AscendingOrder); });
    // Sorted here without the clock. No touch() comes between this and the reversed sort, which
    // can therefore use the cached keys.
    model.sortBy(3, Qt::AscendingOrder);
    std::printf("%-48s %8.1f ms\n", "  the same reversed (keys cached)",
                ms([&] { model.sortBy(3, Qt::DescendingOrder); }));
    model.sortBy(1, Qt::AscendingOrder);
    std::printf("%-48s %8.1f ms\n", "sort by item reversed (keys cached)",
                ms([&] { model.sortBy(1, Qt::DescendingOrder); }));
    model.clearSort();
    (void)none;
    report("filter list of the item column", flat, [&] { (void)model.filterChoices(1); });
    // Setup has to drop the filter of the round before, which flat does not do. One item in 10 ×
    // 20 = 200 matches, so about 2,500 of 500,000 rows stay.
    report(
        "filter item = 工资3", [&] { model.clearFilters(); },
        [&] {
            model.setFilter(1, GridModel::FilterValue{false, QStringLiteral("工资3")});
        });
    std::printf("  %d rows shown, footer %s\n", int(model.shownRows().size()), qPrintable(model.footerText(0)));
    model.clearFilters();
    model.setGrouping({1});
    // Setup clears only the sort: flat would also drop the item grouping set just above.
    report(
        "sort by amount within item groups", [&] { model.clearSort(); }, [&] { model.sortBy(0, Qt::AscendingOrder); });

    // Typing into an amount: the footer follows by the difference.
    dataset.setCurrentRow(rows / 2);
    // The first change is made before the clock starts, so that beginning the edit is not averaged
    // into the keystrokes.
    source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("1"));
    QElapsedTimer t;
    t.start();
    const int keystrokes = 1000;
    for (int i = 0; i < keystrokes; ++i)
        source.setFieldValue(QStringLiteral("本次进帐"), QString::number(i));
    // Nanoseconds over 1e3 are microseconds, shared among the keystrokes: 8 ms in all prints as
    // 8.0 us.
    std::printf("%-48s %8.1f us\n", "one keystroke into an amount (grouped)",
                double(t.nsecsElapsed()) / 1e3 / keystrokes);
    std::printf("  footer while typing: %s\n", qPrintable(model.footerText(0)));
    // The typed amounts were never posted; this drops them, so the widget figures start from the
    // ledger's own values.
    dataset.cancel();
    model.arrangeNow();

    if (withView) {
        model.setGrouping({});
        model.clearSort();
        // The grid gets the source and columns, not the model above, which stays attached to the
        // same source.
        DbGrid grid(&source, columns);
        grid.resize(1000, 600);
        // grab() renders the widget before it returns, so the painting is timed without an event
        // loop. Each widget figure is a single run, and the steps build on each other: the
        // grouping meets the sort left by the header click, and ungroup(1) undoes groupBy(1).
        std::printf("%-48s %8.1f ms\n", "grid widget shown and painted", ms([&] {
                        grid.show();
                        grid.grab();
                    }));
        std::printf("%-48s %8.1f ms\n", "header click (sort by amount), painted", ms([&] {
                        grid.headerClicked(0);
                        grid.grab();
                    }));
        std::printf("%-48s %8.1f ms\n", "group by item, painted", ms([&] {
                        grid.groupBy(1);
                        grid.grab();
                    }));
        std::printf("%-48s %8.1f ms\n", "ungroup, painted", ms([&] {
                        grid.ungroup(1);
                        grid.grab();
                    }));
        std::printf("%-48s %8.1f ms\n", "reopen the dataset, painted", ms([&] {
                        dataset.close();
                        dataset.open();
                        grid.grab();
                    }));
    }
    return 0;
}
