// The chart sums: by month, by item and by year, exact to the fen and equal
// to what the statistics statements give; entries the ledger cannot place
// are counted, not lost. Each case on the file and on a server (the
// unreadable entries on the file only: the server refuses them).
#include "store/dataset/dataset.h"
#include "store/sqlite/aggregates.h"
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/backendledger.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Aggregates;

class TestAggregates : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendLedger> fixture;
    std::unique_ptr<LedgerConnection> connection;

    // The catalogue's month sum of a kind, as the statistics page shows it.
    QString statementSum(Dataset &d, bool income, int year, int month)
    {
        // The two statements name their parameters differently: a and b for income, c and d for
        // expense. The month is passed as 1 to 12, while the arrays in MonthTotals start at 0.
        if (income)
            d.run(Statement::IncomeTotalOfMonth, {{"a", QString::number(year)}, {"b", QString::number(month)}});
        else
            d.run(Statement::ExpenseTotalOfMonth, {{"c", QString::number(year)}, {"d", QString::number(month)}});
        // A null sum is turned into "0", the text an empty month has in MonthTotals, so the two
        // sides can be compared as strings.
        const QVariant v = d.value(0, 0);
        return v.isNull() ? QStringLiteral("0") : v.toString();
    }

private slots:
    void init()
    {
        QFETCH(QString, backend);
        fixture = std::make_unique<BackendLedger>(backend);
        QVERIFY2(fixture->failure().isEmpty(), qPrintable(fixture->failure()));
        connection = fixture->open();
    }
    void cleanup()
    {
        connection.reset();
        fixture.reset();
    }

    // Amounts whose doubles do not add up (0.1 + 0.2), a date with a time
    // of day, other years left out, a one-kind month, the surplus.
    void byMonthIsExact_data() { BackendLedger::addColumn(); }
    void byMonthIsExact()
    {
        fixture->addIncome("1500", "2024-03-02", "工资", "");
        fixture->addIncome("200.5", "2024-03-20 18:30:00", "奖金", "");
        fixture->addIncome("0.1", "2024-07-01", "利息", "");
        fixture->addIncome("0.2", "2024-07-31", "利息", "");
        fixture->addIncome("999", "2023-03-02", "工资", "");
        fixture->addExpense("350", "2024-03-05", "房租", "");
        fixture->addExpense("80", "2024-12-31 23:59:59", "餐饮", "");
        fixture->addExpense(qlonglong(7), "2025-01-01", "餐饮", "");
        const MonthTotals t = byMonth(*connection, 2024);
        QCOMPARE(t.year, 2024);
        QCOMPARE(t.income[2].text(), QStringLiteral("1700.5"));
        QCOMPARE(t.expense[2].text(), QStringLiteral("350"));
        QCOMPARE(t.surplus(2).shown(), QStringLiteral("1350.5"));
        QCOMPARE(t.income[6].text(), QStringLiteral("0.3"));
        QCOMPARE(t.expense[6].text(), QStringLiteral("0"));
        QCOMPARE(t.income[11].text(), QStringLiteral("0"));
        QCOMPARE(t.surplus(11).shown(), QStringLiteral("-80"));
        QCOMPARE(t.incomeEntries[2], 2);
        QCOMPARE(t.expenseEntries[11], 1);
        QCOMPARE(t.incomeOfYear().text(), QStringLiteral("1700.8"));
        QCOMPARE(t.expenseOfYear().text(), QStringLiteral("430"));
        for (int m : {0, 1, 3, 4, 5, 7, 8, 9, 10})
            QVERIFY2(t.income[m].units == 0 && t.expense[m].units == 0, qPrintable(QString::number(m + 1)));
        QVERIFY(!t.unreadable.any());
        QVERIFY(t.unreadable.note().isEmpty());
    }

    // A year without entries: every month 0, nothing to note. A year with
    // expenses only: income 0 everywhere.
    void emptyYearAndOneKind_data() { BackendLedger::addColumn(); }
    void emptyYearAndOneKind()
    {
        fixture->addExpense("12.34", "2022-05-06", "书", "");
        const MonthTotals empty = byMonth(*connection, 2019);
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.incomeOfYear().text(), QStringLiteral("0"));
        QCOMPARE(empty.expenseOfYear().text(), QStringLiteral("0"));
        QVERIFY(!empty.unreadable.any());
        QVERIFY(byItem(*connection, Kind::Expense, 2019, 0, 8).items.isEmpty());

        const MonthTotals only = byMonth(*connection, 2022);
        QVERIFY(!only.isEmpty());
        QCOMPARE(only.incomeOfYear().text(), QStringLiteral("0"));
        QCOMPARE(only.expense[4].text(), QStringLiteral("12.34"));
        QCOMPARE(only.surplus(4).shown(), QStringLiteral("-12.34"));
        QVERIFY(byItem(*connection, Kind::Income, 2022, 0, 8).items.isEmpty());

        const YearTotals years = byYear(*connection);
        QCOMPARE(years.years.size(), 1);
        QCOMPARE(years.years[0].year, 2022);
        QCOMPARE(years.years[0].income.text(), QStringLiteral("0"));
        QCOMPARE(years.years[0].surplus().shown(), QStringLiteral("-12.34"));
    }

    // Entries whose date or amount cannot be read are counted in every
    // result, and the note under a chart says so.
    void unreadableEntriesAreCounted_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << BackendLedger::Sqlite;
    }
    void unreadableEntriesAreCounted()
    {
        fixture->addExpense("10", "2024-01-05", "餐饮", "");
        fixture->addExpense("abc", "2024-01-06", "餐饮", "");
        fixture->addExpense("5", QVariant(), "餐饮", "");
        fixture->addExpense("5", "明天", "餐饮", "");
        fixture->addIncome("3", "2024-13-01", "工资", "");
        fixture->addIncome("1e3", "2024-01-01", "工资", ""); // exponent form: read, not counted
        const MonthTotals t = byMonth(*connection, 2024);
        QCOMPARE(t.expense[0].text(), QStringLiteral("10"));
        QCOMPARE(t.expenseEntries[0], 2);
        QCOMPARE(t.income[0].text(), QStringLiteral("1000"));
        QCOMPARE(t.unreadable.dates, 3);
        QCOMPARE(t.unreadable.amounts, 1);
        QCOMPARE(t.unreadable.note(),
                 QStringLiteral(
                     "注意：3 条记录的日期为空或无法识别，不属于任何年月，未计入；1 条记录的金额无法识别，按 0 计。"));

        const ItemTotals items = byItem(*connection, Kind::Expense, 2024, 1, 8);
        QCOMPARE(items.items.size(), 1);
        QCOMPARE(items.items[0].total.text(), QStringLiteral("10"));
        QCOMPARE(items.unreadable.dates, 2);
        QCOMPARE(items.unreadable.amounts, 1);

        const YearTotals years = byYear(*connection);
        QCOMPARE(years.unreadable.dates, 3);
        QCOMPARE(years.unreadable.amounts, 1);
    }

    // The largest items first, the rest summed into "其他"; a month or the
    // whole year; an empty item; a user's own item called "其他".
    void byItemTopAndRest_data() { BackendLedger::addColumn(); }
    void byItemTopAndRest()
    {
        const struct {
            const char *amount, *date, *item;
        } rows[] = {
            {"100", "2024-02-01", "房租"}, {"100", "2024-03-01", "房租"}, {"150.25", "2024-02-03", "餐饮"},
            {"30", "2024-02-04", "交通"},  {"20", "2024-02-05", "书"},    {"0.01", "2024-02-06", ""},
            {"5", "2024-02-07", "其他"},   {"999", "2023-02-01", "旅行"},
        };
        for (const auto &r : rows)
            fixture->addExpense(r.amount, r.date, r.item, "");
        fixture->addExpense("1", "2024-02-08", QVariant(), "");
        // Without an amount: adds nothing, and is not one of the entries summed.
        fixture->addExpense(QVariant(), "2024-02-08", QVariant(), "");

        const ItemTotals all = byItem(*connection, Kind::Expense, 2024, 0, 0);
        QStringList labels, totals;
        for (const ItemTotal &i : all.items) {
            labels << itemLabel(i);
            totals << i.total.text();
        }
        QCOMPARE(labels, (QStringList{"房租", "餐饮", "交通", "书", "其他", "（无项目）"}));
        QCOMPARE(totals, (QStringList{"200", "150.25", "30", "20", "5", "1.01"}));
        QCOMPARE(all.items.last().entries, 2);
        QCOMPARE(all.total.text(), QStringLiteral("406.26"));

        const ItemTotals top = byItem(*connection, Kind::Expense, 2024, 2, 3);
        QCOMPARE(top.items.size(), 3);
        QCOMPARE(itemLabel(top.items[0]), QStringLiteral("餐饮"));
        QCOMPARE(top.items[1].total.text(), QStringLiteral("100"));
        QVERIFY(top.items[2].isRest);
        QCOMPARE(top.items[2].restItems, 4);
        QCOMPARE(top.items[2].total.text(), QStringLiteral("56.01"));
        QCOMPARE(itemLabel(top.items[2]), QStringLiteral("其他"));
        QCOMPARE(top.total.text(), QStringLiteral("306.26"));

        // The user's "其他" is among the kept ones: the rest is named apart.
        fixture->addExpense("1000", "2024-02-09", "其他", "");
        const ItemTotals clash = byItem(*connection, Kind::Expense, 2024, 2, 3);
        QCOMPARE(itemLabel(clash.items[0]), QStringLiteral("其他"));
        QCOMPARE(itemLabel(clash.items[2]), QStringLiteral("其他（另 4 项）"));
    }

    // Random entries over three years (fixed seed): every month of the chart
    // sums equals the catalogue's month sum, and every year the year's.
    void equalsTheStatementSums_data() { BackendLedger::addColumn(); }
    void equalsTheStatementSums()
    {
        const quint32 seed = 20240315;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        // One statement per table, which both back ends take.
        QStringList income, expense;
        for (int i = 0; i < 3000; ++i) {
            const QString amount =
                QStringLiteral("%1.%2").arg(random.bounded(100000)).arg(random.bounded(100), 2, 10, QLatin1Char('0'));
            const QString date = QStringLiteral("%1-%2-%3%4")
                                     .arg(2021 + random.bounded(3))
                                     .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                                     .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0'))
                                     .arg(random.bounded(2) ? QStringLiteral(" 08:15:00") : QString());
            (random.bounded(2) ? income : expense) << QStringLiteral("('%1', '%2')").arg(amount, date);
        }
        fixture->exec(QStringLiteral("INSERT INTO gain(本次进帐, 进帐时间) VALUES ") + income.join(u','));
        fixture->exec(QStringLiteral("INSERT INTO expen(消费金额, 消费日期) VALUES ") + expense.join(u','));
        Dataset d(connection.get());
        const YearTotals years = byYear(*connection);
        QCOMPARE(years.years.size(), 3);
        for (const YearTotal &y : years.years) {
            const MonthTotals t = byMonth(*connection, y.year);
            QCOMPARE(t.incomeOfYear(), y.income);
            QCOMPARE(t.expenseOfYear(), y.expense);
            for (int m = 1; m <= 12; ++m) {
                QCOMPARE(t.income[std::size_t(m - 1)].text(), statementSum(d, true, y.year, m));
                QCOMPARE(t.expense[std::size_t(m - 1)].text(), statementSum(d, false, y.year, m));
            }
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAggregates)
#include "tst_aggregates.moc"
