// Times the backups of a large ledger and the start-up check.
//
//   bench_backup [--entries 1000000] [--runs 5] [--keep DIR]
//
// Makes a ledger of that many entries (half income, half expense, remarks of
// every length up to 60 characters) in a temporary folder, then reports, as
// medians of the runs:
//  - one whole backup (copy, integrity_check, summary, sync, rename), and
//    the copy alone;
//  - start-up to a drawn window with both lists filled, each a fresh process;
//  - PRAGMA quick_check of the ledger, each a fresh process, and its share
//    of the start-up;
//  - the longest pause of the event loop while the program makes its
//    opening check and backup in the background (a 2 ms timer).
//
// Child modes: --startup LEDGER, --quick-check LEDGER, --pause LEDGER.
#include "bench/support/errorboxes.h"
#include "store/backup/backups.h"
#include "store/dataset/dataset.h"
#include "ui/backup/backupservice.h"
#include "ui/window/mainwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Window = MainWindow;
using WindowOptions = MainWindowOptions;

// In a child process the message reaches the terminal through the forwarded error channel, and the
// exit status 2 makes runChild in the parent fail as well.
[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_backup: %s\n", qPrintable(why));
    std::exit(2);
}

// Sorts its own copy, so the caller's order stays. For an even count it takes the upper of the two
// middle values: 1, 2, 3, 4 gives 3. No values give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Replaces the file at path, so a kept folder gets a fresh ledger on every run. The rows are
// computed from the counter i alone, with no random source, so equal entry counts give equal
// contents.
void makeLedger(const QString &path, int entries)
{
    QFile::remove(path);
    QFile schema(QStringLiteral(LEDGORA_SCHEMA_SQL));
    if (!schema.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(schema.fileName()));
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        fail(QStringLiteral("cannot make %1").arg(path));
    // Each recursion counts from 0 up to and including its limit, hence the "- 1": 1000000 entries
    // give a limit of 499999 and 500000 rows per table. An odd entry goes to expen, so 1001 splits
    // into 500 and 501. The dates climb evenly from 2005-01-01 over 7305 days. One transaction
    // with synchronous off spares the filling a disk sync per row.
    const QByteArray fill =
        QStringLiteral(
            "PRAGMA synchronous = OFF; BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
            " INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注)"
            " SELECT (i * 7919 % 900000) / 100.0, date('2005-01-01', '+' || (i * 7305 / %1) || ' days'), '工资' || (i % 23),"
            " substr('买菜、水电、房租 rent 第一周的账目，孩子的学费和书本费用，还有一些零碎的开销 misc', 1, i % 61) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %2)"
            " INSERT INTO expen(消费金额, 消费日期, 消费者, 备注)"
            " SELECT (i * 104729 % 50000) / 100.0, date('2005-01-01', '+' || (i * 7305 / %2) || ' days'), '午饭' || (i % 31),"
            " substr('超市 午饭 交通 电费 燃气 一段说明文字，记下这笔钱花在了哪里 receipt kept', 1, i % 57) FROM n;"
            "COMMIT;")
            .arg(entries / 2 - 1)
            .arg(entries - entries / 2 - 1)
            .toUtf8();
    char *error = nullptr;
    // The schema has to run first because the inserts need its tables. The || stops at the first
    // failure, so error holds the message of the statement that failed.
    if (sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, &error) != SQLITE_OK
        || sqlite3_exec(db, fill.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        fail(QString::fromUtf8(error));
    sqlite3_close(db);
}

// Runs the event loop until two passes in a row find nothing to do, since one quiet pass may still
// be followed by newly posted work. The cap of 10000 passes ends it even if events keep coming.
void drain()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int idle = 0, i = 0; idle < 2 && i < 10000; ++i) {
        QCoreApplication::sendPostedEvents();
        idle = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
    }
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The clock starts once main has made the QApplication, so the figure covers building, showing and
// filling the window but not loading the process. Standard output carries just the number, because
// runChild parses it.
int childStartup(const QString &ledger)
{
    failOnErrorBoxes([](const QString &m) { fail(m); });
    QElapsedTimer t;
    t.start();
    Window window(WindowOptions{ledger, [] { return QDate::currentDate(); }});
    window.showMaximized();
    drain();
    const double ms = msSince(t);
    // Checked after the time is taken, so the lookup is not measured. An empty list would make the
    // start-up look faster than it is with a real ledger.
    if (window.findChild<Dataset *>(QStringLiteral("ADOQuery1"))->recordCount() == 0)
        fail(QStringLiteral("empty lists"));
    std::printf("%.3f\n", ms);
    return 0;
}

// In a process of its own the check finds no SQLite page cache left by an earlier run, though the
// system's file cache may still be warm.
int childQuickCheck(const QString &ledger)
{
    QElapsedTimer t;
    t.start();
    if (!Backups::check(ledger, true))
        fail(QStringLiteral("quick_check failed"));
    std::printf("%.3f\n", msSince(t));
    return 0;
}

// The window open, the opening check and backup running behind it.
int childPause(const QString &ledger)
{
    failOnErrorBoxes([](const QString &m) { fail(m); });
    Window window(WindowOptions{ledger, [] { return QDate::currentDate(); }});
    BackupService service(window.parts(), ledger);
    window.showMaximized();
    // Lets the window finish its own drawing and loading first, so that work is not counted as a
    // pause caused by the backup.
    drain();
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    tick.setInterval(2);
    // Measures the gap between two ticks, which includes the 2 ms interval itself: an idle loop
    // reads about 2 ms, not 0, and a loop blocked for 40 ms reads about 40.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(since));
        since.restart();
    });
    // The spy has to be connected before service.start(), or a signal sent early would be missed.
    QSignalSpy done(&service, &BackupService::backgroundFinished);
    QElapsedTimer total;
    total.start();
    since.start();
    tick.start();
    service.start();
    // wait() runs an event loop, which is what lets the timer tick meanwhile. An empty first
    // argument of the signal counts as failure, as does a silence of 120 seconds.
    if (!done.wait(120000) || done.first().first().toString().isEmpty())
        fail(QStringLiteral("no opening backup"));
    std::printf("%.3f %.3f\n", longest, msSince(total));
    return 0;
}

// Starts this same executable in a child mode and reads its output as numbers parted by a space:
// "12.5 830.1" returns 12.5 and stores 830.1 in second. A mode that prints one number leaves
// second at 0. Any timeout or nonzero exit ends the whole benchmark.
double runChild(const QString &mode, const QString &ledger, double *second = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {mode, ledger});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        fail(QStringLiteral("%1 failed").arg(mode));
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (second)
        *second = parts.value(1).toDouble();
    return parts.value(0).toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    // "--runs 3" also makes argc 3, so the benchmark's own options are excluded by name before the
    // first argument is taken as a child mode.
    if (argc == 3 && argv[1][0] == '-' && qstrcmp(argv[1], "--keep") != 0 && qstrcmp(argv[1], "--runs") != 0
        && qstrcmp(argv[1], "--entries") != 0) {
        QApplication app(argc, argv);
        const QString ledger = QString::fromLocal8Bit(argv[2]);
        if (qstrcmp(argv[1], "--startup") == 0)
            return childStartup(ledger);
        if (qstrcmp(argv[1], "--quick-check") == 0)
            return childQuickCheck(ledger);
        if (qstrcmp(argv[1], "--pause") == 0)
            return childPause(ledger);
        fail(QStringLiteral("unknown mode"));
    }
    // The windows live in the child processes, so the parent manages with a QCoreApplication and
    // needs no display.
    QCoreApplication app(argc, argv);
    int entries = 1000000;
    int runs = 5;
    QString keep;
    const QStringList args = app.arguments();
    // Options are read as name and value pairs, so a last option without its value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }
    // Without --keep the ledger goes into this folder, which is deleted with its contents when
    // main returns.
    QTemporaryDir temporary;
    const QString dir = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(dir);
    const QString ledger = QDir(dir).filePath(QStringLiteral("Ledgora.mdb"));
    QElapsedTimer t;
    t.start();
    makeLedger(ledger, entries);
    std::printf("ledger: %d entries, %.1f MB, made in %.0f ms\n", entries, double(QFileInfo(ledger).size()) / 1e6,
                msSince(t));

    Backups backups(ledger);
    // A folder given with --keep may hold backups of an earlier run; they are cleared so that the
    // list read below holds this run's alone.
    QDir(backups.folder()).removeRecursively();
    std::vector<double> whole, copy;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer b;
        b.start();
        double copied = 0;
        // The progress callback notes the time when the last part is copied; what make() spends
        // after that is checking, summary, sync and rename.
        backups.make(QStringLiteral("bench%1").arg(r), [&](int done, int total) {
            if (done == total)
                copied = msSince(b);
        });
        whole.push_back(msSince(b));
        copy.push_back(copied);
    }
    const BackupInfo newest = backups.list().first();
    std::printf(
        "backup, whole (copy, integrity_check, summary, sync, rename): %.0f ms (min %.0f, max %.0f); target < 1000 ms: %s\n",
        median(whole), *std::min_element(whole.begin(), whole.end()), *std::max_element(whole.begin(), whole.end()),
        median(whole) < 1000 ? "pass" : "MISS");
    std::printf("backup, the copy alone: %.0f ms\n", median(copy));
    std::printf("backup summary: income %lld entries, %s; expense %lld entries, %s\n", newest.summary.incomeCount,
                qPrintable(newest.summary.incomeSum), newest.summary.expenseCount,
                qPrintable(newest.summary.expenseSum));
    // Cleared again so that the child processes do not start beside the backups just timed.
    QDir(backups.folder()).removeRecursively();

    std::vector<double> startup, quick;
    // The two modes alternate, so a slow spell of the machine tends to touch both medians and
    // distorts their share less.
    for (int r = 0; r < runs; ++r) {
        startup.push_back(runChild(QStringLiteral("--startup"), ledger));
        quick.push_back(runChild(QStringLiteral("--quick-check"), ledger));
    }
    // Medians of 60 ms for the check and 400 ms for the start-up give 15%, which is within the
    // limit of 20%.
    const double share = median(quick) / median(startup) * 100;
    std::printf("start-up to a filled window: %.0f ms; quick_check: %.0f ms; share %.0f%% (limit 20%%: %s)\n",
                median(startup), median(quick), share,
                share <= 20 ? "could run before the window" : "runs after the window is shown");

    double total = 0;
    // Run once, so unlike the figures above these two are single measurements, not medians.
    const double pause = runChild(QStringLiteral("--pause"), ledger, &total);
    std::printf(
        "opening check and backup in the background: %.0f ms; longest pause of the event loop meanwhile: %.1f ms\n",
        total, pause);
    return 0;
}
