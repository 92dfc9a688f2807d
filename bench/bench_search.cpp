// Times the search of entries of both kinds on a ledger of generated
// entries, on the file and on the tests' own local PostgreSQL server
// holding the same entries: reading the search's snapshot of every entry,
// a text search to its first results and to all of them, each step of a
// typing sequence, and an amount and date search; beside them, the same
// text search as SQL (instr() on the file, strpos() on the server, the text
// a bound parameter, lower() for the Latin letters), which the program does
// not use. Then the same ledger with its accounts in use (20 accounts, 19
// entries in 20 outside the default one) and categories (住房 holding 房租
// and 水电, 住房 › 物业类 holding 物业费): the snapshot read with the
// entries' accounts and categories, and searches by account and category.
//
//   bench_search [--entries 1000000] [--runs 5] [--no-server]
//
// A figure is the median of the runs. Each search's count is checked
// against SQL's; a difference stops the benchmark.
#include "bench/support/benchledger.h"
#include "bench/support/benchserver.h"
#include "store/accounts/accountspart.h"
#include "store/categories/categories.h"
#include "store/categories/categoriespart.h"
#include "store/postgres/ledgermove.h"
#include "store/postgres/pgbackend.h"
#include "store/postgres/pgconnection.h"
#include "store/postgres/pgresult.h"
#include "store/schema/ledgerschema.h"
#include "store/search/searcher.h"
#include "store/search/searchquery.h"
#include "store/search/searchsnapshot.h"
#include "store/search/snapshotreader.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/money.h"
#include "tests/support/pgtestserver.h"
#include "ui/search/searchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Both times are in milliseconds. Callers pass 0 for the server under --no-server, so a 0.0 in
// that column means not measured. The flush lets each row show as soon as its case is done.
void row(const char *what, double file, double server, const char *target, qint64 found)
{
    std::printf("| %-40s | %10.1f | %10.1f | %-7s | %8lld |\n", what, file, server, target, qlonglong(found));
    std::fflush(stdout);
}

// Entry i takes item i % 12, and remark i / 12 % 6 when it has one, so the pairs repeat every 72
// entries. The counts the searches find follow from these two lists: changing a text here changes
// them.
const char *const Items[] = {"买菜", "物业费", "工资", "水电", "Taxi", "超市",
                             "房租", "话费",   "餐饮", "书店", "奖金", "利息"};
const char *const Remarks[] = {"早市", "一季度 物业", "Card 刷卡", "现金", "给孩子", "Online 网购"};

// Builds entry i from its number alone, with no random source, so each run makes the same ledger
// and the counts found can be compared between runs.
BenchLedger::Entry entry(int i)
{
    BenchLedger::Entry e;
    // One entry in three goes to table 0, the other two to table 1.
    e.table = i % 3 == 0 ? 0 : 1;
    // The cast comes before the product because i * 7919 passes 32 bits from about i = 271,000.
    // The remainder plus 1 keeps the units between 1 and 5,000,000, so no amount is zero; entry 1
    // gets 7920 units.
    const std::int64_t units = std::int64_t(i) * 7919 % 5000000 + 1;
    e.amount = Money::toText(units).toUtf8();
    // Years run from 2000 to 2024, the month moves on every 25 entries, and the day stops at 28 so
    // that it exists in every month. Entry 1000 gets year 2000, month 1 + 40 % 12 = 5 and day 1 +
    // 1000 % 28 = 21: 2000-05-21.
    e.date = QStringLiteral("%1-%2-%3")
                 .arg(2000 + i % 25)
                 .arg(1 + i / 25 % 12, 2, 10, QChar(u'0'))
                 .arg(1 + i % 28, 2, 10, QChar(u'0'))
                 .toUtf8();
    e.item = Items[i % 12];
    // A third of the entries keep no remark, so the searches also meet empty ones. The number
    // after the remark runs from 0 to 9972, which gives texts that few entries hold.
    if (i % 3 != 1)
        e.remark = QByteArray(Remarks[i / 12 % 6]) + ' ' + QByteArray::number(i % 9973);
    return e;
}

// The number of entries whose item or remark holds the text, by SQL on the file.
qint64 countOnFile(sqlite3 *db, const QByteArray &folded)
{
    // The one parameter ?1 serves all four comparisons. The OR counts an entry once even when both
    // its item and its remark match, and UNION ALL keeps the rows of both tables. A null remark
    // makes its comparison null, which leaves the item to decide. Only the columns are folded
    // here, so the caller must pass a text already in lower case.
    static const char *sql = "select count(*) from (select 1 from gain where instr(lower(进帐人), ?1) > 0 or "
                             "instr(lower(备注), ?1) > 0 union all select 1 from expen where instr(lower(消费者), ?1) "
                             "> 0 or instr(lower(备注), ?1) > 0)";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. The length is given, so the
    // text need not end in a zero.
    sqlite3_bind_text(st, 1, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    const qint64 n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// The same count as countOnFile() with strpos() for instr(), so that both can be held against one
// search result. The text must be folded by the caller here too.
qint64 countOnServer(PgConnection &pg, const QByteArray &folded)
{
    // The server's lower() folds more than the Latin letters; the texts
    // timed here have no others.
    return pg
        .exec("select count(*) from (select 1 from gain where strpos(lower(进帐人), $1) > 0 or "
              "strpos(lower(备注), $1) > 0 union all select 1 from expen where strpos(lower(消费者), $1) > 0 "
              "or strpos(lower(备注), $1) > 0) t",
              {PgParam::string(QString::fromUtf8(folded))})
        .value(0, 0)
        .toLongLong();
}

// What was read from one ledger: the snapshot of the last read, which the searches then use, and
// the times of reading it.
struct Side {
    std::shared_ptr<const SearchSnapshot> snapshot;
    // The median over the runs, while longestPartMs is the maximum over all parts of all runs: one
    // slow part shows there and not here.
    double readMs = 0;
    double longestPartMs = 0; // the longest the window is held by one part
};

// The resident memory of this process, in MB.
double residentMb()
{
    // The second field of statm counts resident pages, taken here as 4096 bytes each, and the
    // result is in units of 1,000,000 bytes: 25,000 pages give 102.4. Where /proc is not there the
    // function gives 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * 4096 / 1e6 : 0;
}

// Reads the snapshot a part at a time, as the window does.
void readInParts(LedgerConnection &ledger, Side &side, bool withOwnTables = false)
{
    // The one flag answers both of the reader's switches, so accounts and categories are read
    // together or not at all.
    SnapshotReader reader(ledger, withOwnTables, withOwnTables);
    bool done = false;
    double longest = 0;
    while (!done) {
        QElapsedTimer t;
        t.start();
        // Each call reads one part and returns true once the last is in. Only this call is timed,
        // since the window can handle no events until it returns.
        done = reader.readSome();
        longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
    }
    // The snapshot is taken only after the loop has ended, when every part is in it. The
    // assignment lets go of the one from an earlier run, so a Side holds one snapshot at a time.
    side.snapshot = reader.take();
    // Keeps the larger of this read and the earlier ones, so a Side used for several runs ends
    // with the worst part of them all.
    side.longestPartMs = std::max(side.longestPartMs, longest);
}

// A form with the text alone; the other fields keep their defaults and so set no condition of
// their own.
SearchForm textForm(const QString &text)
{
    SearchForm form;
    form.text = text;
    return form;
}

} // namespace

// Goes through three stages in a fixed order: the searches on plain snapshots, the search window
// driven by its event loop, then the same ledgers with accounts and categories added. The last
// stage changes the ledgers, so the plain figures must be taken before it.
int main(int argc, char **argv)
{
    // Set before the QApplication is made, because Qt chooses its platform plugin there. A
    // platform already given in the environment is kept, so the window can be watched on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int entries = 1000000, runs = 5;
    bool useServer = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option that needs a value counts only when one follows. At least one run is enforced
        // below, since the middle of an empty list of times would be read out of range.
        if (args[i] == QLatin1String("--entries") && i + 1 < args.size())
            entries = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-server"))
            useServer = false;
    }

    // Declared before the connections, so it is destroyed after them and the ledger file is closed
    // by the time its directory is removed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Ledgora.mdb"));
    BenchLedger::make(file, entries, entry);

    LedgerConnection fileLedger;
    fileLedger.setDatabaseName(file);
    fileLedger.open();
    sqlite3 *db = nullptr;
    // A second, read-only connection beside the program's own, used for the plain SQL counts. It
    // stays open to the end of main.
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);

    // These three stand outside the condition because later stages use them. The server comes
    // first so that it outlives both connections to it; without a server the connections stay
    // unopened, and each use of them depends on useServer.
    PgTestServer server;
    LedgerConnection serverLedger;
    PgConnection pg;
    if (useServer) {
        const QString database = QStringLiteral("benchsearch");
        const BenchServerLedger made = serverWithLedger(server, database, file);
        if (!made.failure.isEmpty())
            BenchLedger::fail(made.failure);
        const QString info = made.connectionInfo;
        // Gives the server's planner statistics on the tables just filled, so that the SQL timed
        // below is not planned blind.
        server.psql(database, QStringLiteral("VACUUM ANALYZE gain; VACUUM ANALYZE expen"));
        PgBackend::use(serverLedger, info);
        serverLedger.open();
        pg.setConnectionInfo(info);
        pg.open();
    }

    Side sides[2];
    const double before = residentMb();
    {
        // Read into a Side of its own, which ends with this block: the memory is measured while
        // just this snapshot is held, and the timed reads start without it.
        Side once;
        readInParts(fileLedger, once);
        std::printf("bench_search: the snapshot of %lld entries takes %.0f MB\n",
                    qlonglong(once.snapshot->entries().size()), residentMb() - before);
    }
    // The snapshot of the last run stays in the Side, and all the searches of the first stage work
    // on it.
    sides[0].readMs = medianMs(runs, [&] { readInParts(fileLedger, sides[0]); });
    if (useServer)
        sides[1].readMs = medianMs(runs, [&] { readInParts(serverLedger, sides[1]); });

    std::printf("bench_search: %d entries, median of %d runs (ms)\n\n", entries, runs);
    std::printf("| %-40s | %10s | %10s | %-7s | %8s |\n", "what", "file", "server", "target", "found");
    std::printf("|------------------------------------------|------------|------------|---------|----------|\n");
    row("snapshot of every entry, in parts", sides[0].readMs, sides[1].readMs, "-",
        qint64(sides[0].snapshot->entries().size()));
    // The last column holds the number of rows in a part here, not a number of results.
    row("  the longest part (window held)", sides[0].longestPartMs, sides[1].longestPartMs, "< 16",
        SnapshotReader::PartRows);

    // Times the search alone: the form is read into a query once, outside the runs. The count left
    // in found is that of the last side searched, so with a server check() holds the server's
    // snapshot against the file's SQL.
    auto timed = [&](const SearchForm &form, qint64 *found) {
        double ms[2] = {0, 0};
        for (int s = 0; s < (useServer ? 2 : 1); ++s) {
            const SearchSnapshot &snapshot = *sides[s].snapshot;
            const SearchQuery query = SearchQuery::read(form);
            ms[s] = medianMs(runs, [&] { *found = qint64(Searcher::search(snapshot, query).found.size()); });
        }
        return std::pair(ms[0], ms[1]);
    };

    // The time to the first 200 results: the search reports them as soon as it has them.
    auto firstResults = [&](const SearchForm &form) {
        double ms[2] = {0, 0};
        for (int s = 0; s < (useServer ? 2 : 1); ++s) {
            const SearchSnapshot &snapshot = *sides[s].snapshot;
            const SearchQuery query = SearchQuery::read(form);
            std::vector<double> times;
            for (int r = 0; r < runs; ++r) {
                QElapsedTimer t;
                t.start();
                // A value of -1 stands for no report yet. If the search ends without one, as it
                // may with few results, the time of the whole search is used. The search always
                // runs to its end, but the time noted is that of the report.
                double at = -1;
                const SearchResult all = Searcher::search(
                    snapshot, query, {}, [&](const SearchResult &) { at = double(t.nsecsElapsed()) / 1e6; });
                times.push_back(at < 0 ? double(t.nsecsElapsed()) / 1e6 : at);
            }
            std::sort(times.begin(), times.end());
            ms[s] = times[times.size() / 2];
        }
        return std::pair(ms[0], ms[1]);
    };

    // The text is folded as the search folds it, because the SQL puts only the columns in lower
    // case.
    auto check = [&](const QString &text, qint64 found) {
        const QByteArray folded = SearchQuery::foldLatin(text.toUtf8());
        if (countOnFile(db, folded) != found)
            BenchLedger::fail(QStringLiteral("the file's SQL finds another count for %1").arg(text));
    };

    struct TextCase {
        const char *what;
        QString text;
    };
    // The counts can be worked out from entry(). For 物业, 72 entries hold 6 with the item 物业费 and 8
    // with the remark, 14 in all; 1,000,000 entries are 13,888 such rounds and 64 more, which hold
    // another 14: 194,446. For 9972, 100 entries have that number and 33 of them have no remark,
    // which leaves 67.
    const TextCase texts[] = {{"text 物业 (item and remark)", QStringLiteral("物业")},
                              {"text online (Latin, any case)", QStringLiteral("online")},
                              {"text 9972 (few)", QStringLiteral("9972")},
                              {"text 没有的 (none)", QStringLiteral("没有的")}};
    for (const TextCase &c : texts) {
        qint64 found = 0;
        const auto first = firstResults(textForm(c.text));
        const auto all = timed(textForm(c.text), &found);
        check(c.text, found);
        char label[128];
        std::snprintf(label, sizeof label, "%s: first results", c.what);
        row(label, first.first, first.second, "< 50", found);
        std::snprintf(label, sizeof label, "%s: all results", c.what);
        row(label, all.first, all.second, "< 100", found);
        const QByteArray folded = SearchQuery::foldLatin(c.text.toUtf8());
        const double sqlFile = medianMs(runs, [&] { countOnFile(db, folded); });
        // Without a server nothing may touch pg, which was never opened, so the figure is 0. The
        // server's count is checked inside each timed run; the comparison costs next to nothing
        // beside the query.
        const double sqlServer =
            useServer ? medianMs(runs,
                                 [&] {
                                     if (countOnServer(pg, folded) != found)
                                         BenchLedger::fail(
                                             QStringLiteral("the server's SQL finds another count for %1").arg(c.text));
                                 })
                      : 0;
        std::snprintf(label, sizeof label, "  beside it: SQL instr/strpos");
        row(label, sqlFile, sqlServer, "-", found);
    }

    // Typing: each keystroke is a new search of the text so far.
    const QString typed = QStringLiteral("物业费 一季");
    // Six searches, from 物 to the whole text; the fourth ends in a space. Each is run to its end
    // by itself, without the window.
    for (int n = 1; n <= typed.size(); ++n) {
        qint64 found = 0;
        const auto ms = timed(textForm(typed.left(n)), &found);
        char label[128];
        std::snprintf(label, sizeof label, "typing \"%s\"", qPrintable(typed.left(n)));
        row(label, ms.first, ms.second, "< 100", found);
    }

    {
        SearchForm form;
        form.amountFrom = QStringLiteral("100");
        form.amountTo = QStringLiteral("200");
        form.dateFrom = QStringLiteral("2010-01-01");
        form.dateTo = QStringLiteral("2010-12-31");
        qint64 found = 0;
        const auto ms = timed(form, &found);
        row("amount 100-200 in 2010", ms.first, ms.second, "< 100", found);
        // The amounts and dates stay in the form, so the text narrows the same search further. A
        // twenty-fifth of the entries fall in 2010, 40,000 of 1,000,000.
        form.text = QStringLiteral("物业");
        const auto both = timed(form, &found);
        row("the same with text 物业", both.first, both.second, "< 100", found);
    }
    // The window: how long a keystroke holds it (the query read and handed
    // to the search's thread), and the longest pass of its event loop while
    // the entries are read and the results arrive (a part read, the list
    // given a result of up to 194,446 entries and painted).
    std::printf("\n| %-40s | %10s | %10s | %-7s |\n", "the window (longest, ms)", "file", "server", "target");
    std::printf("|------------------------------------------|------------|------------|---------|\n");
    double open[2] = {0, 0}, keystroke[2] = {0, 0}, pass[2] = {0, 0}, typedAll[2] = {0, 0};
    for (int s = 0; s < (useServer ? 2 : 1); ++s) {
        // Each side gets a window of its own, gone before the next is made. The date it is given
        // is fixed, so the figures do not hang on the day of the run.
        SearchWindow window(
            s == 0 ? &fileLedger : &serverLedger, nullptr, [] { return QDate(2010, 6, 1); }, nullptr);
        // Runs the event loop until the window is done, keeping the longest pass in the caller's
        // variable, which grows over several calls. The do-while makes at least one pass, so work
        // that is only queued gets its chance to start. The last call, untimed, handles what is
        // still pending once the window is idle.
        auto loopUntilIdle = [&](double &longest) {
            do {
                QElapsedTimer t;
                t.start();
                QCoreApplication::processEvents();
                longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
            } while (window.isBusy());
            QCoreApplication::processEvents();
        };
        window.showSearch();
        loopUntilIdle(open[s]);
        // Found by its object name, which must stay the same in the window's code, or the pointer
        // is null.
        auto *text = window.findChild<QLineEdit *>(QStringLiteral("searchText"));
        QElapsedTimer all;
        all.start();
        for (int n = 1; n <= typed.size(); ++n) {
            QElapsedTimer t;
            t.start();
            // The time taken covers what the window does before setText() returns. The loop then
            // waits until it is idle, so each text is searched and shown before the next one and
            // no search overtakes another.
            text->setText(typed.left(n));
            keystroke[s] = std::max(keystroke[s], double(t.nsecsElapsed()) / 1e6);
            loopUntilIdle(pass[s]);
        }
        typedAll[s] = double(all.nsecsElapsed()) / 1e6;
    }
    std::printf("| %-40s | %10.1f | %10.1f | %-7s |\n", "pass of the loop while first reading", open[0], open[1],
                "< 16");
    std::printf("| %-40s | %10.1f | %10.1f | %-7s |\n", "a keystroke", keystroke[0], keystroke[1], "< 16");
    std::printf("| %-40s | %10.1f | %10.1f | %-7s |\n", "pass of the loop as results arrive", pass[0], pass[1], "< 16");
    std::printf("| %-40s | %10.1f | %10.1f | %-7s |\n", "the whole typing, each result shown", typedAll[0], typedAll[1],
                "-");

    // The accounts in use: 19 accounts beside the default one (id 1), an
    // entry with id % 20 == k (k > 0) in account k + 1.
    constexpr int Accounts = 20;
    {
        // Only the file is given the tables of the accounts here; the inserts on the server below
        // count on its having them already.
        const LedgerSchema schema =
            LedgerSchema::bringUpToDate(fileLedger, {&accountsPart()}, LedgerSchema::Use::FirstUse);
        if (!schema.available("accounts"))
            BenchLedger::fail(QStringLiteral("no accounts on the file: %1").arg(schema.message()));
        // A writable connection of its own, since db is read-only. All the statements go in one
        // transaction, so they are committed once and together.
        sqlite3 *rw = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &rw);
        QByteArray sql = "begin;";
        // Starts at 2 because account 1 is there already. The ids are given outright, so that the
        // id % 20 + 1 below names an existing account.
        for (int k = 2; k <= Accounts; ++k)
            sql += "insert into account (id, name, kind) values (" + QByteArray::number(k) + ", '账户"
                   + QByteArray::number(k) + "', '银行卡');";
        // Entry 45 of a table gets account 45 % 20 + 1 = 6; entry 40 gets no row and so stays in
        // the default account. The table's name goes with the id because both tables number their
        // entries on their own.
        for (const char *table : {"gain", "expen"})
            sql += QByteArray("insert into entry_account select '") + table + "', id, id % 20 + 1 from " + table
                   + " where id % 20 != 0;";
        sql += "commit;";
        char *error = nullptr;
        if (sqlite3_exec(rw, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
            BenchLedger::fail(QString::fromUtf8(error));
        sqlite3_close(rw);
        if (useServer) {
            // The same accounts and rows as on the file, so that one search finds the same entries
            // on both sides.
            for (int k = 2; k <= Accounts; ++k)
                pg.exec("insert into account (id, name, kind) values (" + QByteArray::number(k) + ", '账户"
                        + QByteArray::number(k) + "', '银行卡')");
            for (const char *table : {"gain", "expen"})
                pg.exec(QByteArray("insert into entry_account select '") + table + "', id, id % 20 + 1 from " + table
                        + " where id % 20 != 0");
            server.psql(QStringLiteral("benchsearch"), QStringLiteral("VACUUM ANALYZE entry_account"));
        }
    }
    for (LedgerConnection *ledger : {&fileLedger, &serverLedger}) {
        if (ledger == &serverLedger && !useServer)
            continue;
        const LedgerSchema schema = LedgerSchema::bringUpToDate(*ledger, {&categoriesPart()});
        if (!schema.available("categories"))
            BenchLedger::fail(QStringLiteral("no categories: %1").arg(schema.message()));
        Categories categories(*ledger);
        // add() returns the new category's id, which the next call takes as its parent; no parent
        // puts 住房 at the top. Items are filed rather than entries, so one call covers every entry
        // with that item.
        const qint64 housing = categories.add(Categories::Kind::Expense, std::nullopt, QStringLiteral("住房"));
        const qint64 property = categories.add(Categories::Kind::Expense, housing, QStringLiteral("物业类"));
        categories.file(Categories::Kind::Expense, {QStringLiteral("房租"), QStringLiteral("水电")}, housing);
        categories.file(Categories::Kind::Expense, {QStringLiteral("物业费")}, property);
    }
    // An entry keeps its account in the room it had (SearchSnapshot::Entry):
    // the snapshot is as large as without accounts.
    sides[0].snapshot.reset();
    // From here on timed() and firstResults() must not be called: both read through these
    // pointers, now null. Letting go first also keeps the old and new snapshots from being in
    // memory together.
    sides[1].snapshot.reset();
    Side withAccounts[2];
    std::printf("\nbench_search: with %d accounts, %d entries outside the default one\n\n", Accounts,
                entries - entries / 20);
    // Read anew with the flag set, since the earlier snapshots were made before there were
    // accounts or categories.
    withAccounts[0].readMs = medianMs(runs, [&] { readInParts(fileLedger, withAccounts[0], true); });
    if (useServer)
        withAccounts[1].readMs = medianMs(runs, [&] { readInParts(serverLedger, withAccounts[1], true); });
    std::printf("| %-40s | %10s | %10s | %-7s | %8s |\n", "with accounts", "file", "server", "target", "found");
    std::printf("|------------------------------------------|------------|------------|---------|----------|\n");
    row("snapshot with accounts, categories", withAccounts[0].readMs, withAccounts[1].readMs, "-",
        qint64(withAccounts[0].snapshot->entries().size()));
    row("  the longest part (window held)", withAccounts[0].longestPartMs, withAccounts[1].longestPartMs, "< 16",
        SnapshotReader::PartRows);
    // A category is named by its path: its id differs between the file and the server.
    auto timedWithAccounts = [&](SearchForm form, qint64 *found) {
        double ms[2] = {0, 0};
        for (int s = 0; s < (useServer ? 2 : 1); ++s) {
            const SearchSnapshot &snapshot = *withAccounts[s].snapshot;
            // The form is a copy, so the id set here never reaches the caller's form. It is looked
            // up again for each side, and income categories are passed over because one could have
            // the same path.
            if (!form.categoryPath.isEmpty())
                for (const SearchSnapshot::Category &c : snapshot.categories())
                    if (c.path == form.categoryPath && !c.income)
                        form.category = c.id;
            const SearchQuery query = SearchQuery::read(form);
            ms[s] = medianMs(runs, [&] { *found = qint64(Searcher::search(snapshot, query).found.size()); });
            // The entries of account k + 1 are those with id % 20 == k.
            if (form.text.isEmpty() && form.amountFrom.isEmpty() && form.dateFrom.isEmpty() && form.account) {
                // Counts the expected entries by the rule they were placed with: key 45 belongs to
                // account 6, key 40 to account 1. The condition above does not look at the
                // category fields, so a new case with an account and a category but no text,
                // amount or date would be held against the count of the account alone.
                qint64 expected = 0;
                for (const SearchSnapshot::Entry &e : snapshot.entries())
                    expected += (*form.account == 1 ? e.key % 20 == 0 : e.key % 20 + 1 == *form.account) ? 1 : 0;
                if (expected != *found)
                    BenchLedger::fail(QStringLiteral("account %1: %2 found, %3 expected")
                                          .arg(*form.account)
                                          .arg(*found)
                                          .arg(expected));
            }
        }
        return std::pair(ms[0], ms[1]);
    };
    {
        SearchForm form;
        qint64 found = 0;
        // This search and the one of account 1 have no other condition, so their counts are
        // checked against the placing rule. The ones with a text or dates are only timed.
        form.account = 6;
        auto ms = timedWithAccounts(form, &found);
        row("account 账户6 alone", ms.first, ms.second, "< 100", found);
        form.account = 1;
        ms = timedWithAccounts(form, &found);
        row("the default account alone", ms.first, ms.second, "< 100", found);
        form.account = 6;
        form.text = QStringLiteral("物业");
        ms = timedWithAccounts(form, &found);
        row("account 账户6 and text 物业", ms.first, ms.second, "< 100", found);
        // The form is used again, so the text must go before the dates are set, or the search
        // would still ask for both.
        form.text.clear();
        form.dateFrom = QStringLiteral("2012-01-01");
        form.dateTo = QStringLiteral("2012-12-31");
        ms = timedWithAccounts(form, &found);
        row("account 账户6 in 2012", ms.first, ms.second, "< 100", found);
        SearchForm byCategory;
        byCategory.categoryPath = QStringLiteral("住房");
        ms = timedWithAccounts(byCategory, &found);
        row("category 住房 (and 住房 › 物业类)", ms.first, ms.second, "< 100", found);
        // With the path empty no category is looked up, so unfiled stands as the only condition of
        // the next search.
        byCategory.categoryPath.clear();
        byCategory.category.reset();
        byCategory.unfiled = true;
        ms = timedWithAccounts(byCategory, &found);
        row("未分类", ms.first, ms.second, "< 100", found);
        // Taken back before a category is named again, so that the last search joins only account,
        // text and category.
        byCategory.unfiled = false;
        byCategory.account = 6;
        byCategory.text = QStringLiteral("物业");
        byCategory.categoryPath = QStringLiteral("住房");
        ms = timedWithAccounts(byCategory, &found);
        row("category 住房, account 账户6, text 物业", ms.first, ms.second, "< 100", found);
    }
    // Closed by hand, as a plain SQLite handle has no destructor; the temporary directory goes
    // only after this, when main returns.
    sqlite3_close(db);
    return 0;
}
