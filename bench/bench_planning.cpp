// Times the planning of a month on a ledger of 1,000,000 entries (or
// --entries N) with 200 recurring templates and 100 budgets: the due list
// the program reads at start (target 20 ms) and the budget table of a month
// (target 50 ms), on the file and on a shared ledger on a local PostgreSQL
// server of the benchmark's own (as the tests start one; the same entries
// copied there, the same plans made through the program's own code;
// --no-server leaves it out). Run it pinned to one core:
//
//   taskset -c 0 build-bench/bench/bench_planning [--entries 1000000] [--runs 9] [--keep FILE] [--no-server]
//
// The ledger: half income, half expense over the ten years 2018 to 2027
// (every tenth date with a time of day), a hundred items of expense. The
// templates: monthly, weekly, yearly and every-N-days ones since 2020, every
// period up to 2027-03-01 entered (as a family that confirms them would
// have), so the due list has the few periods since to find among some
// 30,000 recorded ones. The budgets: one per expense item, a third rolling
// over since January 2027, a tenth yearly.
#include "bench/support/benchledger.h"
#include "bench/support/benchserver.h"
#include "store/planning/budgets.h"
#include "store/planning/planningpart.h"
#include "store/planning/recurring.h"
#include "store/postgres/ledgermove.h"
#include "store/postgres/pgbackend.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "tests/support/pgtestserver.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using BenchLedger::fail;

QString expenseItem(int i) { return QStringLiteral("支出项%1").arg(i); }

void makeLedger(const QString &path, int entries)
{
    std::mt19937_64 rng(20270310);
    const QDate first(2018, 1, 1);
    const qint64 days = first.daysTo(QDate(2027, 12, 31)) + 1;
    BenchLedger::make(path, entries, [&](int i) {
        const int kind = i % 2;
        const qint64 day = qint64(double(i) / entries * double(days));
        std::string date = first.addDays(day).toString(Qt::ISODate).toStdString();
        if (i % 10 == 0)
            date += " 12:30:00";
        const std::string amount =
            std::to_string(rng() % (kind ? 50000 : 800000)) + "." + std::to_string(10 + rng() % 90);
        const std::string item = kind ? expenseItem(int(rng() % 100)).toStdString() : std::string("工资");
        return BenchLedger::Entry{kind, QByteArray::fromStdString(amount), QByteArray::fromStdString(date),
                                  QByteArray::fromStdString(item), std::nullopt};
    });
}

void addPlans(LedgerConnection &connection)
{
    RecurringEntries entries(connection);
    for (int i = 0; i < 200; ++i) {
        RecurringTemplate t;
        t.kind = i % 10 == 0 ? RecurringTemplate::Kind::Income : RecurringTemplate::Kind::Expense;
        t.amount = (100 + i) * 10000LL;
        t.item = expenseItem(i % 100);
        t.schedule.kind = Schedule::Kind(i % 4);
        t.schedule.day = t.schedule.kind == Schedule::Kind::Weekly   ? 1 + i % 7
                         : t.schedule.kind == Schedule::Kind::Yearly ? 1 + i % 28
                                                                     : 1 + i % 31;
        t.schedule.month = 1 + i % 12;
        t.schedule.every = 10 + i % 20;
        t.schedule.start = QDate(2020, 1, 1).addDays(i);
        entries.save(t);
    }
    QList<PeriodDecision> decisions;
    for (const DuePeriod &d : entries.due(QDate(2027, 3, 1)))
        decisions.append({d.entry.id, d.period.key, d.period.due, PeriodDecision::Action::Enter, *d.entry.amount});
    std::fprintf(stderr, "entering %lld periods…\n", (long long)decisions.size());
    entries.confirm(decisions);

    Budgets budgets(connection);
    for (int i = 0; i < 100; ++i) {
        Budget b;
        b.item = expenseItem(i);
        b.amount = 20000 * 10000LL;
        b.span = i % 10 == 0 ? Budget::Span::Year : Budget::Span::Month;
        b.rollover = i % 3 == 0;
        b.start = b.rollover ? QDate(2027, 1, 1) : QDate(2024, 1, 1);
        budgets.save(b);
    }
}

QString ms(double v) { return v < 10 ? QString::number(v, 'f', 2) : QString::number(v, 'f', v < 100 ? 1 : 0); }

// Opens a ledger with its part "planning", making the plans when asked.
void openPlanned(LedgerConnection &connection, bool makePlans)
{
    try {
        connection.open();
        const LedgerSchema schema = LedgerSchema::bringUpToDate(connection, {&planningPart()});
        if (!schema.available("planning"))
            fail(QStringLiteral("the part planning is not available: %1").arg(schema.message()));
        if (makePlans)
            addPlans(connection);
    } catch (const LedgerError &e) {
        fail(e.message() + QLatin1Char(' ') + e.detail());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int entries = 1000000;
    int runs = 9;
    bool useServer = true;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-server"))
            useServer = false;
        else if (i + 1 >= args.size())
            fail(QStringLiteral("%1 needs a value").arg(args[i]));
        else if (args[i] == QLatin1String("--entries"))
            entries = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keep = args[++i];
        else
            fail(QStringLiteral("unknown argument %1").arg(args[i]));
    }
    QTemporaryDir dir;
    const QString ledger = keep.isEmpty() ? dir.filePath(QStringLiteral("Ledgora.mdb")) : keep;
    const bool made = !QFile::exists(ledger);
    if (made) {
        std::fprintf(stderr, "making a ledger of %d entries…\n", entries);
        makeLedger(ledger, entries);
    }

    // The server gets the entries before the file gets its plans, then the
    // same plans made the same way.
    PgTestServer server;
    LedgerConnection serverLedger;
    if (useServer) {
        std::fprintf(stderr, "copying the entries to the server…\n");
        const BenchServerLedger made = serverWithLedger(server, QStringLiteral("benchplanning"), ledger);
        if (!made.failure.isEmpty())
            fail(made.failure);
        const QString info = made.connectionInfo;
        PgBackend::use(serverLedger, info);
    }
    LedgerConnection connection;
    connection.setDatabaseName(ledger);
    openPlanned(connection, made);
    if (useServer) {
        openPlanned(serverLedger, true);
        server.psql(QStringLiteral("benchplanning"), QStringLiteral("VACUUM ANALYZE"));
    }

    struct Side {
        const char *name;
        LedgerConnection *ledger;
    };
    std::vector<Side> sides{{"file", &connection}};
    if (useServer)
        sides.push_back({"server", &serverLedger});
    struct Case {
        const char *name;
        double target;
        std::function<qsizetype(LedgerConnection &)> run;
    };
    const std::vector<Case> cases{
        {"due list at start (2027-03-10)", 20,
         [](LedgerConnection &l) { return RecurringEntries(l).due(QDate(2027, 3, 10)).size(); }},
        {"budget table of 2027-03", 50, [](LedgerConnection &l) { return Budgets(l).month(2027, 3).size(); }},
    };
    std::printf("| step | ledger | entries | result rows | median (min–max) | target | result |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Case &c : cases)
        for (const Side &side : sides) {
            std::vector<double> times;
            qsizetype rows = 0;
            for (int r = 0; r < runs; ++r) {
                QElapsedTimer t;
                t.start();
                try {
                    rows = c.run(*side.ledger);
                } catch (const LedgerError &e) {
                    fail(e.message() + QLatin1Char(' ') + e.detail());
                }
                times.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::sort(times.begin(), times.end());
            const double median = times[times.size() / 2];
            std::printf("| %s | %s | %s | %lld | %s ms (%s–%s) | < %s ms | %s |\n", c.name, side.name,
                        qPrintable(QLocale(QLocale::English).toString(entries)), (long long)rows,
                        qPrintable(ms(median)), qPrintable(ms(times.front())), qPrintable(ms(times.back())),
                        qPrintable(ms(c.target)), median < c.target ? "pass" : "MISS");
        }
    return 0;
}
