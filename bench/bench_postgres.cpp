// Times the shared ledger on a local PostgreSQL server beside the ledger
// file holding the same entries: the month filter, each statistics
// statement (and each statistics press, the pair of them), one post (an
// insert and an update, each committed on its own), and moving the ledger
// both ways, at 100,000 and 1,000,000 entries; and the program's start-up
// with a filled window on each (a child process, timed from its exec until
// both lists are filled with every entry and both grids have painted rows).
//
//   bench_postgres [--sizes 100000,1000000] [--runs 5]
//
// The server is the tests' own (PgTestServer: a fresh cluster on a Unix
// socket, fsync off, shared_buffers 32MB), so a post's figure leaves out the
// flush to disk that a real server makes at commit; the file's post is
// measured with its rollback journal and SQLite's default flushes (the
// program's own path through its dataset is bench_ledgora's). A
// statement's figure is the median of the runs, the result read whole (on
// the server through PgConnection, as the program does; on the file
// through SQLite with the program's functions). Every sum is checked
// against the one computed while the entries were written; a wrong one
// stops the benchmark. The COPY line is a floor: psql sending the same
// entries as COPY text, beside the program's batched array inserts.
#include "bench/support/benchserver.h"
#include "bench/support/gridspainted.h"
#include "store/dataset/dataset.h"
#include "store/postgres/ledgermove.h"
#include "store/postgres/pgbackend.h"
#include "store/postgres/pgconnection.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/sqlfunctions.h"
#include "store/sqlite/statements.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "tests/support/pgtestserver.h"
#include "ui/grid/dbgrid.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int BenchYear = 2010;
constexpr int BenchMonth = 6;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_postgres: %s\n", qPrintable(message));
    std::exit(1);
}

void row(const char *what, qint64 entries, double file, double server, const char *target)
{
    std::printf("| %-34s | %9lld | %10.1f | %10.1f | %-8s |\n", what, qlonglong(entries), file, server, target);
    std::fflush(stdout);
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        fail(QString::fromUtf8(error));
}

// Entries spread over 25 years, every month, amounts with cents; the exact
// sums of what was written, per table, for the whole file, the bench
// month and the bench year.
struct Sums {
    __int128 all[2] = {0, 0}, month[2] = {0, 0}, year[2] = {0, 0};
};

Sums makeLedger(const QString &path, qint64 entries)
{
    QFile schema(QStringLiteral(LEDGORA_SCHEMA_SQL));
    if (!schema.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no schema"));
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, schema.readAll().constData());
    exec(db, "BEGIN");
    Sums sums;
    const char *inserts[2] = {"insert into gain(本次进帐, 进帐时间, 进帐人) values (?, ?, '工资')",
                              "insert into expen(消费金额, 消费日期, 消费者) values (?, ?, '菜')"};
    for (int t = 0; t < 2; ++t) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, inserts[t], -1, &st, nullptr);
        for (qint64 i = 0; i < entries / 2; ++i) {
            const std::int64_t units = (i * 7919 % 10000000) * 100 + i % 100;
            const int year = 2000 + int(i % 25), month = 1 + int(i / 25 % 12), day = 1 + int(i % 28);
            const QByteArray amount = Money::toText(units).toUtf8();
            const QByteArray date = QStringLiteral("%1-%2-%3")
                                        .arg(year)
                                        .arg(month, 2, 10, QChar(u'0'))
                                        .arg(day, 2, 10, QChar(u'0'))
                                        .toUtf8();
            sqlite3_bind_text(st, 1, amount.constData(), int(amount.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
            sums.all[t] += units;
            if (year == BenchYear) {
                sums.year[t] += units;
                if (month == BenchMonth)
                    sums.month[t] += units;
            }
        }
        sqlite3_finalize(st);
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
    return sums;
}

// The year and month for a statement's parameters, in the order of its names.
QList<QPair<QString, QString>> paramsOf(Statement s)
{
    QStringList names;
    PgConnection::positionalText(Statements::text(s), &names);
    QList<QPair<QString, QString>> p;
    for (int i = 0; i < names.size(); ++i)
        p.append({names[i], QString::number(i == 0 ? BenchYear : BenchMonth)});
    return p;
}

// Runs a statement on the file, reads every row, returns the first value.
QString runOnFile(sqlite3 *db, Statement s, qint64 *rows = nullptr)
{
    const QByteArray sql = Statements::text(s).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    for (const auto &[name, value] : paramsOf(s))
        sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, (u':' + name).toUtf8().constData()),
                           value.toLongLong());
    QString first;
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_text(st, c);
        if (n++ == 0 && sqlite3_column_text(st, 0))
            first = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (rows)
        *rows = n;
    return first;
}

QString copyText(const QString &file)
{
    // The same entries as COPY's text format.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Unrecorded, as the program's own copy is: a floor for the same work.
    QString out = QStringLiteral("SET ledgora.recording = 'off';\n");
    const char *tables[2][2] = {{"gain", "select 本次进帐, 进帐时间, 进帐人, 备注 from gain order by id"},
                                {"expen", "select 消费金额, 消费日期, 消费者, 备注 from expen order by id"}};
    const char *columns[2] = {"(本次进帐, 进帐时间, 进帐人, 备注)", "(消费金额, 消费日期, 消费者, 备注)"};
    for (int t = 0; t < 2; ++t) {
        out += QStringLiteral("COPY %1%2 FROM STDIN;\n")
                   .arg(QString::fromUtf8(tables[t][0]), QString::fromUtf8(columns[t]));
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, tables[t][1], -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 4; ++c) {
                if (c)
                    out += u'\t';
                const auto *text = sqlite3_column_text(st, c);
                out += text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QStringLiteral("\\N");
            }
            out += u'\n';
        }
        sqlite3_finalize(st);
        out += QStringLiteral("\\.\n");
    }
    sqlite3_close(db);
    return out;
}

// The child of one start-up: opens the window on the ledger (a file, or a
// server when `server` is set), waits until both grids have painted rows
// (the hidden page made current, as a user's first look at it), checks
// that the lists hold every entry, and prints "painted NS".
int runStartup(const QString &ledger, bool server, qint64 income, qint64 expenses)
{
    MainWindowOptions options;
    if (server)
        options.server = ledger;
    else
        options.databaseName = ledger;
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(options);
    } catch (const LedgerError &e) {
        fail(QStringLiteral("the window did not open: %1").arg(e.message()));
    }
    GridsPainted grids(window.get());
    if (!grids.missing().isEmpty())
        fail(grids.missing());
    window->showMaximized();
    if (const QString failed = grids.wait(60000); !failed.isEmpty())
        fail(failed);
    const std::int64_t at = monotonicNs();
    if (window->incomeList()->recordCount() != income || window->expenseList()->recordCount() != expenses)
        fail(QStringLiteral("the lists hold %1 and %2 entries, not %3 and %4")
                 .arg(window->incomeList()->recordCount())
                 .arg(window->expenseList()->recordCount())
                 .arg(income)
                 .arg(expenses));
    std::printf("painted %lld\n", (long long)at);
    std::fflush(stdout);
    return 0;
}

// The median start-up, from the exec of the child to its "painted".
double startupMs(int runs, const QString &ledger, bool server, qint64 income, qint64 expenses)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const std::int64_t started = monotonicNs();
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--startup"), server ? QStringLiteral("server") : QStringLiteral("file"), ledger,
                 QString::number(income), QString::number(expenses)});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail(QStringLiteral("the start-up child failed"));
        const QByteArray out = p.readAllStandardOutput();
        const qsizetype at = out.indexOf("painted ");
        if (at < 0)
            fail(QStringLiteral("the start-up child said nothing"));
        times.push_back(double(out.mid(at + 8).trimmed().toLongLong() - started) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 6 && std::string(argv[1]) == "--startup") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        QApplication application(argc, argv);
        return runStartup(QString::fromLocal8Bit(argv[3]), std::string(argv[2]) == "server", std::atoll(argv[4]),
                          std::atoll(argv[5]));
    }
    QCoreApplication app(argc, argv);
    std::vector<qint64> sizes{100000, 1000000};
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args[i + 1].split(u','))
                sizes.push_back(s.toLongLong());
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        }
    }

    PgTestServer server;
    if (const QString failed = server.start(); !failed.isEmpty())
        fail(failed);
    const QString database = QStringLiteral("benchledger");
    if (const QString out = server.setupLedger(
            {QStringLiteral("--database"), database, QStringLiteral("--member"), QStringLiteral("mother")});
        !out.isEmpty())
        fail(out);
    const QString info = server.connectionInfo(QStringLiteral("mother"), database);

    std::printf("| %-34s | %9s | %10s | %10s | %-8s |\n", "what (median ms)", "entries", "file", "server", "target");
    std::printf("|%s|%s|%s|%s|%s|\n", "------------------------------------", "-----------", "------------",
                "------------", "----------");
    for (const qint64 entries : sizes) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Ledgora.mdb"));
        const Sums sums = makeLedger(file, entries);
        if (const QString out = server.psql(database, QStringLiteral("TRUNCATE gain, expen RESTART IDENTITY"));
            !out.isEmpty())
            fail(out);

        QElapsedTimer t;
        t.start();
        const LedgerMove::Summary up = LedgerMove::copyToServer(file, info);
        const double upMs = double(t.nsecsElapsed()) / 1e6;
        if (up.sum[0] != Money::toText(sums.all[0]) || up.sum[1] != Money::toText(sums.all[1]))
            fail(QStringLiteral("the copy's sums differ"));
        t.start();
        LedgerMove::copyFromServer(info, dir.filePath(QStringLiteral("back.mdb")));
        const double downMs = double(t.nsecsElapsed()) / 1e6;
        row("copy file -> server (arrays)", entries, 0, upMs, "-");
        row("copy server -> new file", entries, downMs, 0, "-");
        {
            const QString text = copyText(file);
            server.psql(database, QStringLiteral("TRUNCATE gain, expen RESTART IDENTITY"));
            t.start();
            if (const QString out = server.psql(database, text); !out.isEmpty())
                fail(out);
            row("  floor: psql COPY of the same", entries, 0, double(t.nsecsElapsed()) / 1e6, "-");
            server.psql(database, QStringLiteral("TRUNCATE gain, expen RESTART IDENTITY"));
            LedgerMove::copyToServer(file, info);
            server.psql(database, QStringLiteral("VACUUM ANALYZE gain; VACUUM ANALYZE expen"));
        }

        PgConnection pg;
        pg.setConnectionInfo(info);
        pg.open();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        registerLedgerFunctions(db);

        struct Case {
            const char *what;
            Statement statement;
            const __int128 *sum; // the expected first value, or null for a list
            const char *target;
        };
        const Case cases[] = {
            {"month filter IncomeOfMonth", Statement::IncomeOfMonth, nullptr, "<300"},
            {"month filter ExpenseOfMonth", Statement::ExpenseOfMonth, nullptr, "<300"},
            {"IncomeTotal", Statement::IncomeTotal, &sums.all[0], "<300"},
            {"ExpenseTotal", Statement::ExpenseTotal, &sums.all[1], "<300"},
            {"IncomeTotalOfMonth", Statement::IncomeTotalOfMonth, &sums.month[0], "<300"},
            {"ExpenseTotalOfMonth", Statement::ExpenseTotalOfMonth, &sums.month[1], "<300"},
            {"IncomeTotalOfYear", Statement::IncomeTotalOfYear, &sums.year[0], "<300"},
            {"ExpenseTotalOfYear", Statement::ExpenseTotalOfYear, &sums.year[1], "<300"},
        };
        double fileMs[std::size(cases)], serverMs[std::size(cases)];
        for (std::size_t c = 0; c < std::size(cases); ++c) {
            const Case &k = cases[c];
            qint64 fileRows = 0, serverRows = 0;
            QString fileFirst, serverFirst;
            fileMs[c] = medianMs(runs, [&] { fileFirst = runOnFile(db, k.statement, &fileRows); });
            serverMs[c] = medianMs(runs, [&] {
                const PgResult r = pg.run(k.statement, paramsOf(k.statement));
                serverRows = r.rowCount();
                for (int i = 0; i < r.rowCount(); ++i)
                    for (int j = 0; j < r.columnCount(); ++j)
                        r.value(i, j);
                serverFirst = r.rowCount() ? r.value(0, 0).toString() : QString();
            });
            if (k.sum ? (fileFirst != Money::toText(*k.sum) || serverFirst != fileFirst) : fileRows != serverRows)
                fail(QStringLiteral("%1: file %2 (%3 rows), server %4 (%5 rows)")
                         .arg(QString::fromUtf8(k.what), fileFirst)
                         .arg(fileRows)
                         .arg(serverFirst)
                         .arg(serverRows));
            row(k.what, entries, fileMs[c], serverMs[c], k.target);
        }
        row("press 总计 (both totals)", entries, fileMs[2] + fileMs[3], serverMs[2] + serverMs[3], "<300");
        row("press 月统计 (both of a month)", entries, fileMs[4] + fileMs[5], serverMs[4] + serverMs[5], "<300");
        row("press 年统计 (both of a year)", entries, fileMs[6] + fileMs[7], serverMs[6] + serverMs[7], "<300");

        // One post: an entry added, then changed, each committed on its own.
        qint64 id = 0;
        const double pgInsert = medianMs(runs, [&] {
            id = pg.exec("INSERT INTO expen(消费金额, 消费日期, 消费者) VALUES ($1, $2, $3) RETURNING id",
                         {PgParam::numeric(QStringLiteral("12.5")), PgParam::string(QStringLiteral("2024-07-01")),
                          PgParam::string(QStringLiteral("菜"))})
                     .value(0, 0)
                     .toLongLong();
        });
        int serverChange = 0;
        const double pgUpdate = medianMs(runs, [&] {
            pg.exec("UPDATE expen SET 消费金额 = $1 WHERE id = $2",
                    {PgParam::numeric(QString::number(13 + ++serverChange % 2)), PgParam::bigint(id)});
        });
        auto fileStep = [&](const char *sql) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            if (sqlite3_step(st) != SQLITE_DONE)
                fail(QString::fromUtf8(sqlite3_errmsg(db)));
            sqlite3_finalize(st);
        };
        const double fileInsert = medianMs(runs, [&] {
            fileStep("insert into expen(消费金额, 消费日期, 消费者) values ('12.5', '2024-07-01', '菜')");
        });
        int change = 0;
        const double fileUpdate = medianMs(runs, [&] {
            fileStep(++change % 2 ? "update expen set 消费金额 = '13' where id = (select max(id) from expen)"
                                  : "update expen set 消费金额 = '14' where id = (select max(id) from expen)");
        });
        row("one post: insert", entries, fileInsert, pgInsert, "<30");
        row("one post: update", entries, fileUpdate, pgUpdate, "<30");

        // Undo and redo through the program's history on the server: one
        // post, and a step of 10,000 new entries as an import makes.
        {
            LedgerConnection ledger;
            PgBackend::use(ledger, pg.connectionInfo());
            ledger.open();
            LedgerHistory *history = ledger.history();
            auto timed = [](const std::function<void()> &work) {
                QElapsedTimer t;
                t.start();
                work();
                return double(t.nsecsElapsed()) / 1e6;
            };
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::vector<double> undoPost, undoImport, redoImport;
            for (int r = 0; r < runs; ++r) {
                pg.exec("INSERT INTO expen(消费金额, 消费日期, 消费者) VALUES (12.5, '2024-07-01', '菜')");
                undoPost.push_back(timed([&] { history->undo(); }));
            }
            pg.exec("BEGIN");
            pg.exec("INSERT INTO expen(消费金额, 消费日期, 消费者) SELECT n, '2024-07-01', '导入' "
                    "FROM generate_series(1, 10000) AS n");
            pg.exec("COMMIT");
            for (int r = 0; r < runs; ++r) {
                undoImport.push_back(timed([&] { history->undo(); }));
                redoImport.push_back(timed([&] { history->redo(); }));
            }
            history->undo();
            row("undo of one post", entries, 0, median(undoPost), "-");
            row("undo of 10,000 new entries", entries, 0, median(undoImport), "-");
            row("redo of them", entries, 0, median(redoImport), "-");
        }
        sqlite3_close(db);
        pg.close();
        // The posts above added `runs` expenses on each side.
        const double fileStart = startupMs(runs, file, false, entries / 2, entries / 2 + runs);
        const double serverStart = startupMs(runs, info, true, entries / 2, entries / 2 + runs);
        row("start-up, exec to both grids painted", entries, fileStart, serverStart, "<2000");
    }
    return 0;
}
