// Benchmark of the undo history on a ledger of 1,000,000 entries (half
// income, half expense) that already keeps a full history of 10,000 steps:
// - a post of one new entry with the history recorded and without it (the
//   triggers dropped on the connection), alternated so that both meet the
//   same disk;
// - undo and redo of one change as the file has them (on disk), and undo
//   with the income list of 500,000 rows brought up to the file;
// - undo and redo of one step of 10,000 new entries, as an import makes.
// Prints a Markdown table; --entries N and --runs N choose others, --keep
// DIR leaves the ledger there, --synchronous OFF leaves out the disk's flushes.
#include "bench/support/benchledger.h"
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/statements.h"
#include "store/sqlite/storeinternal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using BenchLedger::fail;

// Income and expense in turn over twenty years, eight everyday items,
// remarks of 0 to 5 words.
void makeLedger(const QString &path, int entries)
{
    std::mt19937_64 rng(1313);
    const char *items[] = {"买菜", "房租", "工资", "水电费", "交通", "奖金", "早饭", "孩子学费"};
    BenchLedger::make(path, entries, [&](int i) {
        const QByteArray amount =
            QByteArray::number(qint64(rng() % 100000)) + "." + QByteArray::number(qint64(rng() % 100));
        const QByteArray date = QDate(2005, 1, 1).addDays(qint64(i) * 7300 / entries).toString(Qt::ISODate).toUtf8();
        const QByteArray item = items[rng() % 8];
        const QByteArray remark = QByteArray("备注").repeated(int(rng() % 6));
        return BenchLedger::Entry{i % 2, amount, date, item, remark};
    });
}

struct Figure {
    std::vector<double> ms;
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    QString text() const
    {
        auto f = [](double x) { return QString::number(x, 'f', x < 10 ? 2 : 1); };
        return QStringLiteral("%1 ms (%2–%3)")
            .arg(f(median()), f(*std::min_element(ms.begin(), ms.end())), f(*std::max_element(ms.begin(), ms.end())));
    }
};

double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int entries = 1000000;
    int runs = 60;
    QString keep;
    QByteArray synchronous = "EXTRA";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
        else if (args[i] == QLatin1String("--synchronous"))
            synchronous = args[i + 1].toLatin1();
    }
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("Ledgora.mdb"));
    makeLedger(path, entries);

    LedgerConnection connection;
    connection.setDatabaseName(path);
    // The program commits with synchronous EXTRA; OFF leaves out the
    // disk's flushes and shows the work of the program and SQLite alone.
    auto open = [&] {
        connection.open();
        StoreInternal::execute(connection, ("PRAGMA synchronous = " + synchronous).constData());
    };
    open();
    LedgerHistory *history = connection.history();
    Dataset month(&connection);
    month.run(Statement::IncomeOfMonth,
              {{QStringLiteral("b"), QStringLiteral("2010")}, {QStringLiteral("c"), QStringLiteral("6")}});
    auto post = [&] {
        month.append();
        month.setFieldValue(month.fieldIndex(QStringLiteral("本次进帐")), QStringLiteral("23.5"));
        month.setFieldValue(month.fieldIndex(QStringLiteral("进帐时间")), QStringLiteral("2010-06-05"));
        month.setFieldValue(month.fieldIndex(QStringLiteral("进帐人")), QStringLiteral("买菜"));
        month.post();
    };
    post(); // makes the history tables

    // A full history: 10,000 steps of one change each, named by their change.
    StoreInternal::execute(connection, "BEGIN IMMEDIATE");
    StoreInternal::execute(connection,
                           "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                           "INSERT INTO ledgora_history (step, seq, made, undone) SELECT i, 0, "
                           "strftime('%Y-%m-%d %H:%M:%f', 'now'), 0 FROM n");
    StoreInternal::execute(
        connection,
        "INSERT INTO ledgora_history (step, seq, tbl, new_row, new_amount, new_date, new_item) "
        "SELECT step, 1, 'gain', -step, '1', '2010-01-01', '旧' FROM ledgora_history WHERE seq = 0 AND step > 1");
    StoreInternal::execute(connection, "COMMIT");

    // Posts with and without the history, alternated.
    Figure with, without;
    const char *drop = "DROP TRIGGER temp.ledgora_history_gain_insert; DROP TRIGGER temp.ledgora_history_gain_update; "
                       "DROP TRIGGER temp.ledgora_history_gain_delete";
    for (int i = 0; i < runs; ++i) {
        post(); // the first statements after opening read the schema
        with.ms.push_back(timed(post));
        StoreInternal::execute(connection, drop);
        post(); // the kept statement is prepared again, now without the triggers
        without.ms.push_back(timed(post));
        connection.close(); // the triggers come back at the next open
        open();
        month.run(Statement::IncomeOfMonth,
                  {{QStringLiteral("b"), QStringLiteral("2010")}, {QStringLiteral("c"), QStringLiteral("6")}});
    }

    // Undo and redo of one change: the deletion of an entry.
    Figure undo, redo, undoFollowed;
    Dataset all(&connection);
    all.run(Statement::AllIncome);
    for (int i = 0; i < runs; ++i) {
        month.setCurrentRow(0);
        month.remove();
        QHash<QString, QList<qint64>> touched;
        const auto c = QObject::connect(history, &LedgerHistory::applied,
                                        [&](const QHash<QString, QList<qint64>> &rows) { touched = rows; });
        undo.ms.push_back(timed([&] { history->undo(); }));
        redo.ms.push_back(timed([&] { history->redo(); }));
        undoFollowed.ms.push_back(timed([&] {
            history->undo();
            all.refreshRows(touched.value(QStringLiteral("gain")));
        }));
        QObject::disconnect(c);
        month.close();
        month.open();
    }
    // Undo and redo of one step of 10,000 new entries, as an import makes.
    Figure undoImport, redoImport;
    for (int i = 0; i < 3; ++i) {
        StoreInternal::execute(connection, "BEGIN IMMEDIATE");
        history->prepareWrite();
        StoreInternal::execute(connection,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                               "INSERT INTO gain (本次进帐, 进帐时间, 进帐人) SELECT i, '2010-06-07', '导入' FROM n");
        StoreInternal::execute(connection, "COMMIT");
        undoImport.ms.push_back(timed([&] { history->undo(); }));
        redoImport.ms.push_back(timed([&] { history->redo(); }));
    }
    qint64 steps = 0;
    Figure list;
    for (int i = 0; i < 5; ++i)
        list.ms.push_back(timed([&] { steps = history->steps().size(); }));

    const bool flushed = synchronous != "OFF";
    const char *where = flushed ? "on disk" : "committed, no flush";
    std::printf(
        "| path (%d entries, %lld steps of history, %d runs, synchronous %s) | median (min–max) | target | result |\n",
        entries, steps, runs, synchronous.constData());
    std::printf("| --- | --- | --- | --- |\n");
    // The targets are for what a user waits for: a commit on disk.
    auto verdict = [&](bool pass, const char *target) {
        return flushed ? QStringLiteral("| %1 | %2 |").arg(QLatin1String(target), QLatin1String(pass ? "pass" : "MISS"))
                       : QStringLiteral("| — | — |");
    };
    // Each post with the history is paired with the one without it that
    // followed it: the median of the pairs' differences is what the history
    // adds, and is less swayed by the disk's moods than two medians.
    Figure added;
    for (std::size_t i = 0; i < with.ms.size(); ++i)
        added.ms.push_back(with.ms[i] - without.ms[i]);
    const double ratio = 1 + added.median() / without.median();
    std::printf("| one new entry %s, history recorded | %s | — | — |\n", where, qPrintable(with.text()));
    std::printf("| one new entry %s, no history | %s | — | — |\n", where, qPrintable(without.text()));
    std::printf("| what the history adds to a post (median of paired differences) | %+.3f ms, %+.1f %% %s\n",
                added.median(), (ratio - 1) * 100, qPrintable(verdict(ratio < 1.10, "< 10 %")));
    std::printf("| undo of one deletion, %s | %s %s\n", where, qPrintable(undo.text()),
                qPrintable(verdict(undo.median() < 20, "< 20 ms")));
    std::printf("| redo of it, %s | %s %s\n", where, qPrintable(redo.text()),
                qPrintable(verdict(redo.median() < 20, "< 20 ms")));
    std::printf("| undo, and the 500,000-row income list caught up | %s | — | — |\n", qPrintable(undoFollowed.text()));
    std::printf("| undo of an import of 10,000 entries, %s | %s | — | — |\n", where, qPrintable(undoImport.text()));
    std::printf("| redo of it, %s | %s | — | — |\n", where, qPrintable(redoImport.text()));
    std::printf("| the history list read for 历史记录 | %s | — | — |\n", qPrintable(list.text()));
    return 0;
}
