// Times the categories on a ledger of 1,000,000 entries (or --entries N)
// beside their targets: the sums by category of a year (50 ms) on the file
// and on the tests' own local PostgreSQL server (the same ledger copied
// there, as 文件 › 共享账本 does; --no-server leaves it out), the first
// suggestions of the item completion after a key (16 ms; the list read once
// from the ledger is timed too), and the rules applied to a statement of
// 10,000 rows (200 ms). Run it pinned to one core:
//
//   taskset -c 0 build-bench/bench/bench_categories [--entries 1000000] [--runs 5] [--no-server]
//
// The ledger: half income, half expense over the twenty years 2005 to 2024,
// 400 expense items (a tenth of them Chinese words), filed under a three-
// level tree of 60 categories; 200 rules, the matching one near the end.
#include "bench/support/benchledger.h"
#include "bench/support/benchserver.h"
#include "store/categories/categories.h"
#include "store/categories/categoriespart.h"
#include "store/categories/categorysums.h"
#include "store/categories/importrules.h"
#include "store/categories/itemcompletion.h"
#include "store/postgres/ledgermove.h"
#include "store/postgres/pgbackend.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/pgtestserver.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Kind = Aggregates::Kind;

const char *Words[] = {"买菜", "外卖", "房租", "物业费", "水电", "打车", "地铁", "加油", "衣服", "药",
                       "学费", "电影", "礼物", "话费",   "宽带", "理发", "健身", "零食", "水果", "早餐"};

QString itemName(int n)
{
    if (n < 20)
        return QString::fromUtf8(Words[n]);
    return QStringLiteral("商户%1").arg(n);
}

// Gives the ledger on `connection` a three-level tree of 60 categories and
// files 360 of the items under its leaves, as a family would.
void fileTheItems(LedgerConnection &connection)
{
    const LedgerSchema schema = LedgerSchema::bringUpToDate(connection, {&categoriesPart()});
    if (!schema.available("categories"))
        BenchLedger::fail(schema.message());
    Categories categories(connection);
    std::vector<qint64> leaves;
    for (int top = 0; top < 6; ++top) {
        const qint64 a = categories.add(Kind::Expense, std::nullopt, QStringLiteral("大类%1").arg(top));
        for (int mid = 0; mid < 3; ++mid) {
            const qint64 b = categories.add(Kind::Expense, a, QStringLiteral("中类%1").arg(mid));
            for (int leaf = 0; leaf < 2; ++leaf)
                leaves.push_back(categories.add(Kind::Expense, b, QStringLiteral("小类%1").arg(leaf)));
        }
    }
    QStringList filed[64];
    for (int n = 0; n < 360; ++n)
        filed[n % leaves.size()] << itemName(n);
    for (std::size_t c = 0; c < leaves.size(); ++c)
        categories.file(Kind::Expense, filed[c], leaves[c]);
}

void report(const char *what, double ms, double target)
{
    if (target <= 0) {
        std::printf("%-52s %9.2f ms   (no target: read while typing pauses)\n", what, ms);
        return;
    }
    std::printf("%-52s %9.2f ms   (target %5.0f ms) %s\n", what, ms, target, ms <= target ? "ok" : "OVER");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int entries = 1000000, runs = 5;
    bool useServer = true;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--entries") == 0 && i + 1 < argc)
            entries = QByteArray(argv[++i]).toInt();
        else if (qstrcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, QByteArray(argv[++i]).toInt());
        else if (qstrcmp(argv[i], "--no-server") == 0)
            useServer = false;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ledgora.mdb"));
    std::mt19937_64 rng(20270104);
    const QDate first(2005, 1, 1);
    const qint64 days = first.daysTo(QDate(2024, 12, 31)) + 1;
    BenchLedger::make(path, entries, [&](int i) {
        BenchLedger::Entry e;
        e.table = i % 2;
        e.date = first.addDays(qint64(double(i) / entries * double(days))).toString(Qt::ISODate).toUtf8();
        e.amount =
            QByteArray::number(qulonglong(rng() % 50000)) + '.' + QByteArray::number(qulonglong(10 + rng() % 90));
        // A few items used often, many seldom.
        const int n = int(std::min<std::uint64_t>(rng() % 400, rng() % 400));
        e.item = (e.table ? itemName(n) : QStringLiteral("收入%1").arg(n % 20)).toUtf8();
        return e;
    });

    // The server gets the entries before the file has categories, as a
    // family that moves its ledger there and files its items later.
    PgTestServer server;
    LedgerConnection serverLedger;
    if (useServer) {
        const QString database = QStringLiteral("benchcategories");
        const BenchServerLedger made = serverWithLedger(server, database, path);
        if (!made.failure.isEmpty())
            BenchLedger::fail(made.failure);
        const QString info = made.connectionInfo;
        server.psql(database, QStringLiteral("DELETE FROM category; VACUUM ANALYZE gain; VACUUM ANALYZE expen"));
        PgBackend::use(serverLedger, info);
        serverLedger.open();
        fileTheItems(serverLedger);
    }

    LedgerConnection connection;
    connection.setDatabaseName(path);
    connection.open();
    fileTheItems(connection);
    Categories categories(connection);
    std::printf("ledger: %d entries, %lld categories\n", entries, qlonglong(categories.list(Kind::Expense).size()));

    for (LedgerConnection *ledger : {&connection, &serverLedger}) {
        if (ledger == &serverLedger && !useServer)
            continue;
        const QString where = ledger == &connection ? QStringLiteral("file") : QStringLiteral("server");
        CategoryTotals year;
        report(qPrintable(QStringLiteral("%1: sums by category, expense of 2015").arg(where)),
               medianMs(runs, [&] { year = CategorySums::byCategory(*ledger, Kind::Expense, 2015, 0); }), 50);
        report(qPrintable(QStringLiteral("%1: (of which the sums by item)").arg(where)),
               medianMs(runs, [&] { Aggregates::byItem(*ledger, Kind::Expense, 2015, 0, 0); }), 50);
        report(qPrintable(QStringLiteral("%1: sums by category, expense of 2015-06").arg(where)),
               medianMs(runs, [&] { CategorySums::byCategory(*ledger, Kind::Expense, 2015, 6); }), 50);
        report(qPrintable(QStringLiteral("%1: completion: the item list read").arg(where)),
               medianMs(runs, [&] { Categories(*ledger).itemUse(Kind::Expense); }), 0);
    }

    std::optional<ItemCompletion> completion;
    report("completion: the item list read from the ledger",
           medianMs(runs, [&] { completion.emplace(categories.itemUse(Kind::Expense)); }), 0);
    QStringList found;
    for (const char *typed : {"m", "mc", "商户3", "wyf", "z"}) {
        const QString key = QString::fromUtf8(typed);
        const double ms = medianMs(runs * 20, [&] { found = completion->matches(key); });
        report(qPrintable(QStringLiteral("completion: first suggestions for \"%1\" (%2)").arg(key).arg(found.size())),
               ms, 16);
    }

    QList<ImportRule> rules;
    for (int r = 0; r < 200; ++r)
        rules << ImportRule{r,
                            ImportRule::Field(r % 3),
                            ImportRule::Match(r % 3),
                            QStringLiteral("规则%1").arg(r),
                            QStringLiteral("项目%1").arg(r),
                            r};
    std::vector<RuleSubject> statement;
    for (int r = 0; r < 10000; ++r)
        statement.push_back({QStringLiteral("美团平台商户%1 规则19%2").arg(r).arg(r % 7),
                             QStringLiteral("商品%1").arg(r), QStringLiteral("餐饮美食")});
    int matched = 0;
    report("rules: 200 rules on a 10,000-row statement",
           medianMs(runs,
                    [&] {
                        matched = 0;
                        for (const RuleSubject &s : statement)
                            matched += ImportRules::firstMatch(rules, s) != nullptr;
                    }),
           200);
    std::printf("(%d rows matched)\n", matched);
    return 0;
}
