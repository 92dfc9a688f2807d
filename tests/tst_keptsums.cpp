// The sums a list of a whole table keeps (Dataset::monthSums) against the
// sum statements of the catalogue, which stay the ledger's own answer: the
// same figures and the same counts of what they left out, for the total,
// every month and every year, with the year and month texts the pages
// accept, on random ledgers (a fixed, printed seed) with unreadable
// amounts and dates, and after each change the program makes. Each case on
// the file and on a server (unreadable values on the file only: the server
// refuses them). Also the start-up's reading of both lists side by side,
// which gives each list what reading it alone gives.
#include "store/dataset/dataset.h"
#include "store/dataset/monthsums.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/values/ledgererror.h"
#include "store/values/parameter.h"
#include "tests/support/backendledger.h"

#include <QRandomGenerator>
#include <QTest>

#include <iterator>

namespace {

// A figure as the statistics page takes it: the sum (or NULL) and the
// entries left out.
struct Figure {
    QVariant sum;
    long long unreadableAmounts = 0;
    long long unreadableDates = 0;
    QString text() const
    {
        return QStringLiteral("%1 (amounts %2, dates %3)")
            .arg(sum.isNull() ? QStringLiteral("NULL") : sum.toString())
            .arg(unreadableAmounts)
            .arg(unreadableDates);
    }
    bool operator==(const Figure &o) const { return text() == o.text(); }
};

// The year and month texts of a press; any text the fields may hold.
const char *const YearTexts[] = {"2024", "2024 ", " 2023", "02024", "+2025", "1999", "0", "-1", "99999999999"};
const char *const MonthTexts[] = {"3", "03", " 3 ", "+12", "1", "0", "13", "-3", "007"};

} // namespace

class TestKeptSums : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendLedger> fixture;
    std::unique_ptr<LedgerConnection> connection;
    std::unique_ptr<Dataset> income, expense, statistics;

    Figure statement(Statement s, const QList<QPair<QString, QString>> &parameters)
    {
        statistics->run(s, parameters);
        const ScanCounts scan = connection->lastScan();
        return {statistics->value(0, 0), scan.unreadableAmounts, scan.unreadableDates};
    }
    static Figure kept(const MonthSums::Sum &sum, long long dates) { return {sum.value(), sum.unreadable, dates}; }

    // Every figure of both kinds, kept and by the statements, for these texts.
    void compareAll(const QStringList &years, const QStringList &months)
    {
        const MonthSums *in = income->monthSums();
        const MonthSums *ex = expense->monthSums();
        QVERIFY2(in && ex, "the lists keep no sums");
        QCOMPARE(kept(in->total(), 0).text(), statement(Statement::IncomeTotal, {}).text());
        QCOMPARE(kept(ex->total(), 0).text(), statement(Statement::ExpenseTotal, {}).text());
        for (const QString &y : years) {
            const std::int64_t year = parameterValue(QStringLiteral("a"), y);
            QCOMPARE(kept(in->year(year), in->unreadableDates()).text(),
                     statement(Statement::IncomeTotalOfYear, {{"a", y}}).text());
            QCOMPARE(kept(ex->year(year), ex->unreadableDates()).text(),
                     statement(Statement::ExpenseTotalOfYear, {{"c", y}}).text());
            for (const QString &m : months) {
                const std::int64_t month = parameterValue(QStringLiteral("b"), m);
                QCOMPARE(kept(in->month(year, month), in->unreadableDates()).text(),
                         statement(Statement::IncomeTotalOfMonth, {{"a", y}, {"b", m}}).text());
                QCOMPARE(kept(ex->month(year, month), ex->unreadableDates()).text(),
                         statement(Statement::ExpenseTotalOfMonth, {{"c", y}, {"d", m}}).text());
            }
        }
    }
    static QStringList texts(const char *const *from, int n)
    {
        QStringList t;
        for (int i = 0; i < n; ++i)
            t << QString::fromLatin1(from[i]);
        return t;
    }
    static QStringList yearTexts() { return texts(YearTexts, int(std::size(YearTexts))); }
    static QStringList monthTexts() { return texts(MonthTexts, int(std::size(MonthTexts))); }

    void openLists()
    {
        connection = fixture->open();
        income = std::make_unique<Dataset>(connection.get());
        expense = std::make_unique<Dataset>(connection.get());
        statistics = std::make_unique<Dataset>(connection.get());
        income->keepTableAndMonth({Statement::AllIncome, Statement::IncomeOfMonth, "b", "c", "本次进帐", "进帐时间"});
        expense->keepTableAndMonth(
            {Statement::AllExpense, Statement::ExpenseOfMonth, "b", "c", "消费金额", "消费日期"});
        income->run(Statement::AllIncome);
        expense->run(Statement::AllExpense);
    }

    // Random entries of both kinds over three years; on the file also
    // amounts and dates the ledger cannot read, and numbers stored as such.
    void fillRandomly(quint32 seed, int count)
    {
        QRandomGenerator random(seed);
        const bool file = !fixture->isServer();
        for (int i = 0; i < count; ++i) {
            QVariant amount = QString::number(random.bounded(-5000, 200000) / 100.0, 'f', random.bounded(0, 3));
            QVariant date = QStringLiteral("%1-%2-%3")
                                .arg(2023 + random.bounded(3))
                                .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                                .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0'));
            const int odd = random.bounded(20);
            if (odd == 0)
                amount = QVariant();
            else if (odd == 1)
                date = QVariant();
            else if (file && odd == 2)
                amount = QStringList{"abc", "", "1,234.50", "1000000000000000"}[random.bounded(4)];
            else if (file && odd == 3)
                date = QStringList{"2024/03/05", "24-3-5", "2024-13-01", "  ", "2024-3-5x", "abc"}[random.bounded(6)];
            else if (file && odd == 4)
                amount = qlonglong(random.bounded(1000));
            else if (file && odd == 5)
                date = QStringLiteral("2024-3-5 10:30:00");
            if (random.bounded(2))
                fixture->addIncome(amount, date, QStringLiteral("工资"), QString());
            else
                fixture->addExpense(amount, date, QStringLiteral("房租"), QString());
        }
    }

private slots:
    void init()
    {
        QFETCH(QString, backend);
        fixture = std::make_unique<BackendLedger>(backend);
        QVERIFY2(fixture->failure().isEmpty(), qPrintable(fixture->failure()));
    }
    void cleanup()
    {
        statistics.reset();
        expense.reset();
        income.reset();
        connection.reset();
        fixture.reset();
    }

    // Random ledgers: every figure of the kept sums is the statement's.
    void randomLedgers_data() { BackendLedger::addColumn(); }
    void randomLedgers()
    {
        for (quint32 seed : {20270104u, 7u, 31u}) {
            qInfo("seed %u", seed);
            cleanup();
            init();
            fillRandomly(seed, 400);
            openLists();
            compareAll(yearTexts(), monthTexts());
        }
    }

    // The program's own changes keep the sums true: a post, a change, a
    // deletion, an undo and a redo of each; another program's commit on
    // the file makes them unsure until the lists are read again.
    void keptAcrossChanges_data() { BackendLedger::addColumn(); }
    void keptAcrossChanges()
    {
        fillRandomly(20270104u, 60);
        openLists();
        const QStringList years{"2024", "2025"}, months{"3", "7"};
        compareAll(years, months);

        income->append();
        income->setFieldText(income->fieldIndex("本次进帐"), QStringLiteral("12.34"));
        income->setFieldText(income->fieldIndex("进帐时间"), QStringLiteral("2024-03-09"));
        income->post();
        compareAll(years, months);
        income->setCurrentRow(0);
        income->edit();
        income->setFieldText(income->fieldIndex("本次进帐"), QStringLiteral("0.01"));
        income->setFieldText(income->fieldIndex("进帐时间"), QStringLiteral("2025-07-01"));
        income->post();
        compareAll(years, months);
        expense->setCurrentRow(1);
        expense->remove();
        compareAll(years, months);

        // Undo and redo bring the rows they touch back into the lists.
        auto follow = [&](const QHash<QString, QList<qint64>> &rows) {
            QVERIFY(income->refreshRows(rows.value(QStringLiteral("gain"))));
            QVERIFY(expense->refreshRows(rows.value(QStringLiteral("expen"))));
        };
        connect(connection->history(), &LedgerHistory::applied, this, follow);
        for (int i = 0; i < 3; ++i) {
            connection->history()->undo();
            compareAll(years, months);
        }
        for (int i = 0; i < 3; ++i) {
            connection->history()->redo();
            compareAll(years, months);
        }

        // Another list's post: unsure until the list reads itself again.
        Dataset other(connection.get());
        other.run(Statement::AllIncome);
        other.append();
        other.setFieldText(other.fieldIndex("本次进帐"), QStringLiteral("5"));
        other.post();
        QVERIFY(!income->monthSums());
        QVERIFY(expense->monthSums());
        income->close();
        income->open();
        compareAll(years, months);

        if (!fixture->isServer()) {
            fixture->addExpense(QStringLiteral("7"), QStringLiteral("2024-03-01"), QString(), QString());
            QVERIFY(!income->monthSums());
            QVERIFY(!expense->monthSums());
            // Seen, but not yet read again (a list busy with an entry waits).
            connection->lookForChangesElsewhere();
            QVERIFY(!expense->monthSums());
            expense->close();
            expense->open();
            QVERIFY(!income->monthSums());
            income->close();
            income->open();
            compareAll(years, months);
        }
    }

    // A month listed from the rows held is what the month statement lists,
    // row by row in the same order, for every year and month text (an
    // entry inserted in the middle of the list included); the sums stay
    // kept beside it. A change while a month is listed keeps the sums true,
    // and the next month is read from the table.
    void monthFromRows_data() { BackendLedger::addColumn(); }
    void monthFromRows()
    {
        fillRandomly(20270104u, 300);
        openLists();
        income->setCurrentRow(3);
        income->insert();
        income->setFieldText(income->fieldIndex("本次进帐"), QStringLiteral("99"));
        income->setFieldText(income->fieldIndex("进帐时间"), QStringLiteral("2024-03-31"));
        income->post();

        Dataset reference(connection.get());
        auto rows = [](Dataset &d) {
            QStringList all;
            for (int r = 0; r < d.recordCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < d.fieldCount(); ++c)
                    cells << QStringLiteral("%1:%2").arg(d.value(r, c).typeName(), d.value(r, c).toString());
                all << cells.join(u'|');
            }
            return all;
        };
        const QStringList years{"2024", " 2024 ", "+2023", "02025", "1999"};
        const QStringList months{"3", "03", " 12", "+7", "0", "13"};
        int listed = 0;
        for (const QString &y : years) {
            for (const QString &m : months) {
                income->run(Statement::IncomeOfMonth, {{"b", y}, {"c", m}});
                QVERIFY2(income->monthSums(), "the month was read from the table");
                reference.run(Statement::IncomeOfMonth, {{"b", y}, {"c", m}});
                QCOMPARE(rows(*income), rows(reference));
                QCOMPARE(income->sql(), reference.sql());
                listed += income->recordCount();
            }
        }
        QVERIFY(listed > 0);
        compareAll({"2024"}, {"3"});

        // A text the statement refuses is refused alike; the list is closed.
        QVERIFY_THROWS_EXCEPTION(LedgerError, income->run(Statement::IncomeOfMonth, {{"b", "abc"}, {"c", "3"}}));
        QVERIFY(!income->isActive());
        income->run(Statement::AllIncome);
        income->run(Statement::IncomeOfMonth, {{"b", "2024"}, {"c", "3"}});
        QVERIFY(income->recordCount() > 0);

        // A change of the month's entry: the sums follow it, the next
        // month comes from the table (and keeps no sums).
        income->setCurrentRow(0);
        income->edit();
        income->setFieldText(income->fieldIndex("本次进帐"), QStringLiteral("0.5"));
        income->setFieldText(income->fieldIndex("进帐时间"), QStringLiteral("2025-01-02"));
        income->post();
        compareAll({"2024", "2025"}, {"1", "3"});
        income->run(Statement::IncomeOfMonth, {{"b", "2025"}, {"c", "1"}});
        QVERIFY(!income->monthSums());
        reference.run(Statement::IncomeOfMonth, {{"b", "2025"}, {"c", "1"}});
        QCOMPARE(rows(*income), rows(reference));
        income->run(Statement::AllIncome);
        compareAll({"2024", "2025"}, {"1", "3"});
    }

    // Both lists read side by side (on the file the second on a reader of
    // its own, in a thread) hold what each read alone holds, with their
    // keys, and keep their sums.
    void listsReadSideBySide_data() { BackendLedger::addColumn(); }
    void listsReadSideBySide()
    {
        fillRandomly(31u, 500);
        openLists();
        const auto rows = [](const Dataset &d) {
            QStringList all;
            for (int r = 0; r < d.recordCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < d.fieldCount(); ++c)
                    cells << QStringLiteral("%1:%2").arg(d.value(r, c).typeName(), d.value(r, c).toString());
                all << cells.join(u'|');
            }
            return all;
        };
        const QStringList incomeAlone = rows(*income), expenseAlone = rows(*expense);
        QVERIFY(incomeAlone.size() > 100 && expenseAlone.size() > 100);
        income->run(Statement::IncomeOfMonth, {{"b", "2024"}, {"c", "3"}});
        Dataset::runTogether({{income.get(), Statement::AllIncome}, {expense.get(), Statement::AllExpense}});
        QCOMPARE(rows(*income), incomeAlone);
        QCOMPARE(rows(*expense), expenseAlone);
        QCOMPARE(income->fieldName(income->keyField()), QStringLiteral("id"));
        QCOMPARE(expense->fieldName(expense->keyField()), QStringLiteral("id"));
        QVERIFY(income->canModify() && expense->canModify());
        compareAll({"2024"}, {"3"});
    }
};

QTEST_GUILESS_MAIN(TestKeptSums)
#include "tst_keptsums.moc"
