// Planning a month on both back ends: the periods of a schedule, recurring
// entries entered at most once (two programs at once, a program stopped
// before its write, a clock set back, a template changed, an undo), budgets
// and the month ahead.
#include "store/accounts/accountbook.h"
#include "store/accounts/accountspart.h"
#include "store/planning/budgets.h"
#include "store/planning/monthahead.h"
#include "store/planning/planningpart.h"
#include "store/planning/recurring.h"
#include "store/planning/schedule.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "tests/support/backendledger.h"
#include "tests/support/peerprocess.h"

#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString text(__int128 units) { return Money::toText(units); }

QDate day(const char *iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// The parsed value is dereferenced without a check, so `amount` has to be a literal that
// Money::parse accepts.
std::int64_t units(const char *amount) { return *Money::parse(QString::fromLatin1(amount)); }

// Joins the due days in the order given, so one comparison covers their number, order and dates,
// and a failure prints the whole list. An empty list gives an empty string.
QString dueDays(const QList<DuePeriod> &due)
{
    QStringList days;
    for (const DuePeriod &d : due)
        days << d.period.due.toString(Qt::ISODate);
    return days.join(QLatin1Char(','));
}

// An expense of 3000 due on the 1st of each month, from the first such day on or after `start`.
// The fields not set here keep their defaults, among them the id and the account; tests change
// single fields of the copy they get.
RecurringTemplate rent(const char *start = "2027-01-01")
{
    RecurringTemplate t;
    t.kind = RecurringTemplate::Kind::Expense;
    t.amount = units("3000");
    t.item = QStringLiteral("房租");
    t.remark = QStringLiteral("每月房租");
    t.schedule.kind = Schedule::Kind::Monthly;
    t.schedule.day = 1;
    t.schedule.start = day(start);
    return t;
}

// Confirms every period as listed: entered on its due day with the template's amount. A template
// without an amount, which asks for it each time, gets 1 so that the decision is complete. Tests
// then alter single decisions, such as turning one into a skip.
QList<PeriodDecision> enterAll(const QList<DuePeriod> &due)
{
    QList<PeriodDecision> decisions;
    for (const DuePeriod &d : due)
        decisions.append({d.entry.id, d.period.key, d.period.due, PeriodDecision::Action::Enter,
                          d.entry.amount.value_or(units("1"))});
    return decisions;
}

// The test's ledger with the part "planning" ready and empty.
struct PlanningLedger {
    // A constructor cannot end the test with QVERIFY, so trouble is left in ledger.failure() and
    // `ready` for PLANNING_LEDGER to check. If the back end failed, the connection stays null and
    // `ready` false.
    explicit PlanningLedger(const QString &backend) : ledger(backend)
    {
        if (!ledger.failure().isEmpty())
            return;
        connection = ledger.open();
        const LedgerSchema schema = LedgerSchema::bringUpToDate(*connection, {&planningPart()});
        ready = schema.available("planning");
        // The periods go before the templates they belong to. The tables are touched only when the
        // part is available, since otherwise they may not exist.
        if (ready)
            for (const char *table : {"recurring_period", "recurring_template", "budget"})
                ledger.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
    // Every expense, its amount as Money writes it (the server keeps four
    // decimals).
    QList<QStringList> entries() const
    {
        QList<QStringList> rows =
            ledger.rows(QStringLiteral("SELECT 消费金额, 消费日期, 消费者, 备注 FROM expen ORDER BY 消费日期"));
        // Parsing and writing the amount again gives both back ends one form: a server's 3000.0000
        // becomes 3000. Text that cannot be parsed would show as 0.
        for (QStringList &row : rows)
            row[0] = Money::toText(Money::parse(row[0]).value_or(0));
        return rows;
    }
    int expenses() const { return ledger.rows(QStringLiteral("SELECT count(*) FROM expen")).value(0).value(0).toInt(); }
    // Declared before the connection, and so destroyed after it: the connection is closed while
    // the ledger it was opened from still exists.
    BackendLedger ledger;
    std::unique_ptr<LedgerConnection> connection;
    bool ready = false;
};

// A macro and not a function because a failed QVERIFY2 returns from the function it stands in,
// which must be the test itself. It needs the column "backend" from the test's _data function, and
// it declares a variable of that name beside `name`.
#define PLANNING_LEDGER(name)                                                                                          \
    QFETCH(QString, backend);                                                                                          \
    PlanningLedger name(backend);                                                                                      \
    QVERIFY2(name.ledger.failure().isEmpty(), qPrintable(name.ledger.failure()));                                      \
    QVERIFY2(name.ready, "the part planning is not available")

// A second program confirming every due period: it says "due N", waits for
// "go", confirms, says "holding" inside the transaction and waits for
// "commit", then says what came of it. Stopped while holding, it never
// commits.
int peerMain(const QStringList &args)
{
    const QString where = args.value(2);
    const QDate today = QDate::fromString(args.value(3), Qt::ISODate);
    // Blocks until the parent sends a line. When the parent closes the pipe the result is empty,
    // which is neither "go" nor "commit", so the peer ends without committing.
    auto readLine = [] {
        std::string line;
        std::getline(std::cin, line);
        return QByteArray::fromStdString(line);
    };
    try {
        std::unique_ptr<LedgerConnection> connection = BackendLedger::openAt(where, 60000);
        RecurringEntries entries(*connection);
        // The periods are listed before the peer waits for "go", so two peers can both hold the
        // same period as due before either of them confirms it.
        const QList<DuePeriod> due = entries.due(today);
        PeerProcess::say("due " + QByteArray::number(due.size()));
        if (readLine() != "go")
            return 3;
        // confirm() calls the function before it commits, which lets the parent keep the
        // transaction open for as long as it likes.
        const RecurringEntries::Outcome outcome = entries.confirm(enterAll(due), [&] {
            PeerProcess::say("holding");
            // The exception leaves confirm() before the commit and is reported by the handler
            // below, with exit code 2. Code 3 means that "go" did not come, and 0 that the
            // confirmation went through.
            if (readLine() != "commit")
                throw LedgerError(LedgerError::Kind::Cancelled, QStringLiteral("not told to commit"));
        });
        PeerProcess::say("entered " + QByteArray::number(outcome.entered) + " elsewhere "
                         + QByteArray::number(outcome.doneElsewhere));
    } catch (const LedgerError &e) {
        PeerProcess::say("error " + e.message().toUtf8() + ' ' + e.detail().toUtf8());
        return 2;
    }
    return 0;
}

// The parent's end of the conversation with peerMain(). Everything the peer says is gathered in
// `output` and nothing is removed, so a line that came earlier than expected is still found.
struct Peer {
    QProcess process;
    QByteArray output;
    // The newline is part of what is looked for, so "due 1" does not match "due 12". It returns
    // false once the process is no longer running and has nothing more to read.
    bool waitFor(const QByteArray &line)
    {
        while (!output.contains(line + '\n')) {
            if (process.state() == QProcess::NotRunning && !process.waitForReadyRead(0))
                return false;
            process.waitForReadyRead(200);
            output += process.readAllStandardOutput();
        }
        return true;
    }
    void tell(const QByteArray &line)
    {
        process.write(line + '\n');
        // write() only fills a buffer, and no event loop runs here to empty it; without this wait
        // the peer might not get the line.
        process.waitForBytesWritten();
    }
    void start(const QString &where, const QDate &today)
    {
        // The peer's error output goes to the test's own, so that `output` holds just the lines of
        // the conversation.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same program again; main() sees --peer as the first argument and runs
        // peerMain() instead of the tests. The place and the date become arguments 2 and 3 there.
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--peer"), where, today.toString(Qt::ISODate)});
    }
};

} // namespace

// The schedule tests are pure calculation and need no ledger. The others take their rows from
// BackendLedger::addColumn() and start with PLANNING_LEDGER, so the same steps and expected values
// hold for both back ends.
class TestPlanning : public QObject {
    Q_OBJECT
private slots:
    // `dayOf` is a day of the month for monthly and yearly schedules and a weekday for weekly
    // ones, with 1 for Monday. An empty end means no end date, and a count of 0 no limit on the
    // number of periods.
    void schedulePeriods_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dayOf");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("every");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("through");
        QTest::addColumn<QString>("expected");
        const int monthly = int(Schedule::Kind::Monthly), weekly = int(Schedule::Kind::Weekly),
                  yearly = int(Schedule::Kind::Yearly), days = int(Schedule::Kind::EveryDays);
        // The day is cut to the length of each month anew: after 28 February comes 31 March, not
        // 28 March. 31 May lies after the last day asked for.
        QTest::newRow("day 31 is each month's last day") << monthly << 31 << 1 << 1 << "2027-01-15"
                                                         << "" << 0 << "2027-05-01"
                                                         << "2027-01-31,2027-02-28,2027-03-31,2027-04-30";
        // January's day 30 is before the start on the 31st, so February comes first, cut to the
        // 29th. The period on 2028-04-30 shows that the last day asked for is included.
        QTest::newRow("day 30 in a leap February") << monthly << 30 << 1 << 1 << "2028-01-31"
                                                   << "" << 0 << "2028-04-30"
                                                   << "2028-02-29,2028-03-30,2028-04-30";
        // November's 5th is before the start. The next period after January would be 2028-02-05,
        // one day past the last day asked for.
        QTest::newRow("a start after the day: next month") << monthly << 5 << 1 << 1 << "2027-11-20"
                                                           << "" << 0 << "2028-02-04"
                                                           << "2027-12-05,2028-01-05";
        // In common years the day moves back to 28 February, not on to 1 March, and in 2028 it is
        // the 29th again.
        QTest::newRow("29 February every year") << yearly << 29 << 2 << 1 << "2027-01-01"
                                                << "" << 0 << "2030-12-31"
                                                << "2027-02-28,2028-02-29,2029-02-28,2030-02-28";
        // 2027-01-22 is a Friday, so the first Wednesday is the 27th; from there on it is seven
        // days at a time.
        QTest::newRow("Wednesdays across a month's end") << weekly << 3 << 1 << 1 << "2027-01-22"
                                                         << "" << 0 << "2027-02-10"
                                                         << "2027-01-27,2027-02-03,2027-02-10";
        // The start is itself the first period and the days are counted on from it: ten days after
        // 20 February 2028 is 1 March, because that February has 29 days.
        QTest::newRow("every 10 days across a leap February") << days << 1 << 1 << 10 << "2028-02-10"
                                                              << "" << 0 << "2028-03-15"
                                                              << "2028-02-10,2028-02-20,2028-03-01,2028-03-11";
        // The count ends the schedule after March although the range asked for runs to December.
        QTest::newRow("a count of 3") << monthly << 1 << 1 << 1 << "2027-01-01"
                                      << "" << 3 << "2027-12-31"
                                      << "2027-01-01,2027-02-01,2027-03-01";
        // The end is one day before the period of 15 March, so that period is left out and two
        // remain.
        QTest::newRow("an end date") << monthly << 15 << 1 << 1 << "2027-01-01"
                                     << "2027-03-14" << 0 << "2027-12-31"
                                     << "2027-01-15,2027-02-15";
    }
    void schedulePeriods()
    {
        QFETCH(int, kind);
        QFETCH(int, dayOf);
        QFETCH(int, month);
        QFETCH(int, every);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, count);
        QFETCH(QString, through);
        QFETCH(QString, expected);
        Schedule s;
        s.kind = Schedule::Kind(kind);
        s.day = dayOf;
        s.month = month;
        s.every = every;
        s.start = QDate::fromString(start, Qt::ISODate);
        // Empty text gives an invalid QDate, which the schedule takes as having no end.
        s.end = QDate::fromString(end, Qt::ISODate);
        s.count = count;
        QVERIFY2(Schedules::problem(s).isEmpty(), qPrintable(Schedules::problem(s)));
        const QList<SchedulePeriod> all = Schedules::periods(s, {}, QDate::fromString(through, Qt::ISODate));
        QStringList got;
        for (const SchedulePeriod &p : all)
            got << p.due.toString(Qt::ISODate);
        QCOMPARE(got.join(QLatin1Char(',')), expected);
        // Asked from a later day, the same periods from there on.
        if (all.size() > 1) {
            // The first day asked for is included. In the row with a count of 3 this also shows
            // that the count runs from the schedule's start: asked from February, it gives
            // February and March and not a fourth period.
            const QList<SchedulePeriod> later =
                Schedules::periods(s, all[1].due, QDate::fromString(through, Qt::ISODate));
            QCOMPARE(later, all.mid(1));
        }
    }

    void badSchedules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dayOf");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("said");
        const int monthly = int(Schedule::Kind::Monthly), yearly = int(Schedule::Kind::Yearly);
        // Unlike 29 February, which is moved to the 28th in common years, the 30th exists in no
        // February and is refused.
        QTest::newRow("30 February") << yearly << 30 << 2 << "2027-01-01"
                                     << "" << 0 << "永远不会到期";
        QTest::newRow("end before start") << monthly << 1 << 1 << "2027-03-01"
                                          << "2027-02-01" << 0 << "早于开始日期";
        // Day 31 falls on 30 April in the only month the schedule touches, one day after its end,
        // so no period is left although the end is later than the start.
        QTest::newRow("never due before its end") << monthly << 31 << 1 << "2027-04-01"
                                                  << "2027-04-29" << 0 << "永远不会到期";
        QTest::newRow("day 32") << monthly << 32 << 1 << "2027-01-01"
                                << "" << 0 << "1 到 31 日";
        QTest::newRow("a count below zero") << monthly << 1 << 1 << "2027-01-01"
                                            << "" << -2 << "负数";
        QTest::newRow("no start") << monthly << 1 << 1 << ""
                                  << "" << 0 << "开始日期";
    }
    void badSchedules()
    {
        QFETCH(int, kind);
        QFETCH(int, dayOf);
        QFETCH(int, month);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, count);
        QFETCH(QString, said);
        Schedule s;
        s.kind = Schedule::Kind(kind);
        s.day = dayOf;
        s.month = month;
        s.start = QDate::fromString(start, Qt::ISODate);
        s.end = QDate::fromString(end, Qt::ISODate);
        s.count = count;
        const QString problem = Schedules::problem(s);
        QVERIFY2(problem.contains(said), qPrintable(problem));
        // A schedule with a problem has no periods even for a caller that did not ask problem()
        // first.
        QVERIFY(Schedules::periods(s, {}, day("2030-01-01")).isEmpty());
    }

    void dayBeyondShortMonthsIsExplained()
    {
        // The kind is left at its default, which is monthly, as the description below shows.
        Schedule s;
        s.day = 31;
        s.start = day("2027-01-01");
        QVERIFY(Schedules::problem(s).isEmpty());
        QVERIFY2(Schedules::note(s).contains(QStringLiteral("最后一天")), qPrintable(Schedules::note(s)));
        QCOMPARE(Schedules::describe(s), QStringLiteral("每月最后一天"));
        // Every month has a 28th, so there is nothing to explain.
        s.day = 28;
        QVERIFY(Schedules::note(s).isEmpty());
    }

    void entersEachPeriodOnce_data() { BackendLedger::addColumn(); }
    void entersEachPeriodOnce()
    {
        PLANNING_LEDGER(p);
        RecurringEntries entries(*p.connection);
        const qint64 id = entries.save(rent());
        // Closed since the start: every month missed is due.
        QList<DuePeriod> due = entries.due(day("2027-03-15"));
        QCOMPARE(dueDays(due), QStringLiteral("2027-01-01,2027-02-01,2027-03-01"));
        QList<PeriodDecision> decisions = enterAll(due);
        // January is entered at 3000, February skipped and March entered at 3100.5. That makes two
        // entries in the ledger, but all three periods are done, so the next question for due
        // periods gets none.
        decisions[1].action = PeriodDecision::Action::Skip;
        decisions[2].amount = units("3100.5");
        const auto outcome = entries.confirm(decisions);
        QCOMPARE(outcome.entered, 2);
        QCOMPARE(outcome.skipped, 1);
        QCOMPARE(p.entries(), (QList<QStringList>{{"3000", "2027-01-01", "房租", "每月房租"},
                                                  {"3100.5", "2027-03-01", "房租", "每月房租"}}));
        QVERIFY(entries.due(day("2027-03-15")).isEmpty());
        // The clock set back, then on again: nothing comes twice.
        QVERIFY(entries.due(day("2027-01-20")).isEmpty());
        QCOMPARE(dueDays(entries.due(day("2027-04-02"))), QStringLiteral("2027-04-01"));
        // The same confirmation once more (a window left open elsewhere):
        // the ledger's key refuses each period.
        const auto again = entries.confirm(decisions);
        // The skipped February counts here as well: a skip is recorded like an entry, so all three
        // decisions meet a period that is already done. Both entries stay as they were.
        QCOMPARE(again.entered + again.skipped, 0);
        QCOMPARE(again.doneElsewhere, 3);
        QCOMPARE(p.expenses(), 2);
        // The template changed afterwards: its day, amount and item; the
        // months done stay done.
        RecurringTemplate changed = entries.templates().value(0);
        QCOMPARE(changed.id, id);
        changed.schedule.day = 5;
        changed.amount = units("3200");
        changed.item = QStringLiteral("房租（新）");
        entries.save(changed);
        // March was done under its day 1 and does not return as 5 March, because a monthly period
        // is known by its month and not by its due day. April is the first month not done.
        QCOMPARE(dueDays(entries.due(day("2027-04-10"))), QStringLiteral("2027-04-05"));
        // Its kind of schedule may not change: that would bring months back.
        changed.schedule.kind = Schedule::Kind::Weekly;
        // Day 1 is a valid weekday, so the schedule has no fault of its own and the change of kind
        // is what save() refuses.
        changed.schedule.day = 1;
        try {
            entries.save(changed);
            QFAIL("a template with periods entered changed its kind of schedule");
        } catch (const LedgerError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("不能再改变重复方式")), qPrintable(e.message()));
        }
        // The refused save must leave the stored template alone, its kind included.
        QCOMPARE(entries.templates().value(0).schedule.kind, Schedule::Kind::Monthly);
    }

    void undoMakesThePeriodDueAgain_data() { BackendLedger::addColumn(); }
    void undoMakesThePeriodDueAgain()
    {
        PLANNING_LEDGER(p);
        RecurringEntries entries(*p.connection);
        entries.save(rent("2027-02-01"));
        entries.confirm(enterAll(entries.due(day("2027-02-10"))));
        QCOMPARE(p.expenses(), 1);
        QVERIFY(entries.due(day("2027-02-10")).isEmpty());
        const auto step = p.connection->history()->nextUndo();
        QVERIFY(step);
        // The whole confirmation is one step in the history, and its label gives the number of
        // entries made.
        QCOMPARE(step->label, QStringLiteral("记入定期记录 1 笔"));
        p.connection->history()->undo();
        QCOMPARE(p.expenses(), 0);
        QCOMPARE(dueDays(entries.due(day("2027-02-10"))), QStringLiteral("2027-02-01"));
        // Redone, the entry is back and the period entered.
        p.connection->history()->redo();
        QVERIFY(entries.due(day("2027-02-10")).isEmpty());
        p.connection->history()->undo();
        // A new entry typed meanwhile (on the file it may get the old id)
        // is not the period's.
        p.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2027-02-10"), QStringLiteral("早饭"), {});
        QCOMPARE(dueDays(entries.due(day("2027-02-10"))), QStringLiteral("2027-02-01"));
        const auto outcome = entries.confirm(enterAll(entries.due(day("2027-02-10"))));
        QCOMPARE(outcome.entered, 1);
        // One rent and one period row: entering the period again after the undo must leave neither
        // a second entry nor a second record. The breakfast typed in between is not counted.
        QCOMPARE(p.ledger.rows(QStringLiteral("SELECT count(*) FROM expen WHERE 消费者 = '房租'")).value(0).value(0),
                 QStringLiteral("1"));
        QCOMPARE(p.ledger.rows(QStringLiteral("SELECT count(*) FROM recurring_period")).value(0).value(0),
                 QStringLiteral("1"));
    }

    // A template that names an account enters each period's entry into it,
    // in the same step: undo takes the entry and its account back together.
    // An account closed or gone, or accounts not in use, is refused before
    // anything is written.
    void entersIntoTheTemplatesAccount_data() { BackendLedger::addColumn(); }
    void entersIntoTheTemplatesAccount()
    {
        PLANNING_LEDGER(p);
        // On the server, accounts and links are removed before the test counts them. The links go
        // before the accounts they refer to, and the default account is kept.
        if (p.ledger.isServer()) {
            p.ledger.exec(QStringLiteral("DELETE FROM entry_account"));
            p.ledger.exec(QStringLiteral("DELETE FROM entry_account_gone"));
            p.ledger.exec(QStringLiteral("DELETE FROM account WHERE is_default = 0"));
        }
        // PlanningLedger prepares just the planning part, so the accounts part is brought up here,
        // before an AccountBook is used on the connection.
        const LedgerSchema schema =
            LedgerSchema::bringUpToDate(*p.connection, {&planningPart(), &accountsPart()}, LedgerSchema::Use::FirstUse);
        QVERIFY2(schema.available("accounts"), qPrintable(schema.message()));
        AccountBook book(p.connection.get());
        const qint64 card = book.addAccount(QStringLiteral("招商银行卡"), QStringLiteral("银行卡"));
        RecurringEntries entries(*p.connection);
        // The entries are given a pointer and not a copy. `book` is declared earlier and so
        // outlives `entries`.
        entries.useAccounts(&book);
        RecurringTemplate rentByCard = rent("2027-01-01");
        rentByCard.account = card;
        entries.save(rentByCard);
        // This template names no account, and its first period is in February. By 10 February two
        // rents and one of these are due, which makes the three entries expected below.
        RecurringTemplate cash = rent("2027-02-01");
        cash.item = QStringLiteral("物业费");
        cash.amount = units("260");
        entries.save(cash);

        // Remembered so that the label of the next undo can be compared after undoing: if the
        // confirmation had left more than one step, another label would show up there.
        const auto stepBefore = p.connection->history()->nextUndo();
        QCOMPARE(entries.confirm(enterAll(entries.due(day("2027-02-10")))).entered, 3);
        // The left joins keep entries that have no account of their own and show them as 默认. The
        // item is part of the order because two entries share 1 February.
        const QString accountsOf = QStringLiteral(
            "SELECT e.消费者, e.消费日期, coalesce(a.name, '默认') FROM expen e LEFT JOIN entry_account ea "
            "ON ea.entry_table = 'expen' AND ea.entry_id = e.id LEFT JOIN account a ON a.id = "
            "ea.account ORDER BY e.消费日期, e.消费者");
        const QList<QStringList> entered{{"房租", "2027-01-01", "招商银行卡"},
                                         {"房租", "2027-02-01", "招商银行卡"},
                                         {"物业费", "2027-02-01", "默认"}};
        QCOMPARE(p.ledger.rows(accountsOf), entered);
        // Two rents of 3000 are charged to the card; the 260 belongs to no named account and does
        // not change its balance.
        QCOMPARE(text(book.balance(card, day("2027-02-10"))), QStringLiteral("-6000"));

        // One step: undo takes the entries and their accounts back at once.
        const auto step = p.connection->history()->nextUndo();
        QVERIFY(step);
        QCOMPARE(step->label, QStringLiteral("记入定期记录 3 笔"));
        p.connection->history()->undo();
        QCOMPARE(p.expenses(), 0);
        QCOMPARE(p.ledger.rows(QStringLiteral("SELECT count(*) FROM entry_account")).value(0).value(0),
                 QStringLiteral("0"));
        const auto stepNow = p.connection->history()->nextUndo();
        QCOMPARE(stepNow ? stepNow->label : QString(), stepBefore ? stepBefore->label : QString());
        p.connection->history()->redo();
        QCOMPARE(p.ledger.rows(accountsOf), entered);

        // March's rent into a closed account, or while the ledger has no
        // accounts in use: refused, nothing written.
        AccountBook::Account closed = *book.account(card);
        closed.closed = true;
        book.updateAccount(closed);
        QString refusal;
        try {
            // Two periods are due on 1 March, and only the rent names the closed account. The
            // refusal covers the whole confirmation: the other entry is not written either, and
            // both periods stay due.
            entries.confirm(enterAll(entries.due(day("2027-03-10"))));
        } catch (const LedgerError &e) {
            refusal = e.message();
        }
        QVERIFY2(refusal.contains(QStringLiteral("已停用")), qPrintable(refusal));
        QCOMPARE(p.expenses(), 3);
        QCOMPARE(dueDays(entries.due(day("2027-03-10"))), QStringLiteral("2027-03-01,2027-03-01"));
        closed.closed = false;
        book.updateAccount(closed);
        entries.useAccounts(nullptr);
        // Emptied so that the message of the refusal before cannot satisfy the next check when
        // nothing is thrown.
        refusal.clear();
        try {
            entries.confirm(enterAll(entries.due(day("2027-03-10"))));
        } catch (const LedgerError &e) {
            refusal = e.message();
        }
        QVERIFY2(refusal.contains(QStringLiteral("不能使用账户")), qPrintable(refusal));
        QCOMPARE(p.expenses(), 3);
        entries.useAccounts(&book);
        // With the account open and the book in use again, the same two periods go through, so the
        // refusals left nothing behind that blocks them.
        QCOMPARE(entries.confirm(enterAll(entries.due(day("2027-03-10")))).entered, 2);
        // The rent with the highest id is the one just entered for March.
        QCOMPARE(book.accountOf(QStringLiteral("expen"),
                                p.ledger.rows(QStringLiteral("SELECT max(id) FROM expen WHERE 消费者 = '房租'"))
                                    .value(0)
                                    .value(0)
                                    .toLongLong()),
                 card);

        // A template may not be saved into an account that is gone.
        rentByCard.account = card + 1000;
        refusal.clear();
        try {
            entries.save(rentByCard);
        } catch (const LedgerError &e) {
            refusal = e.message();
        }
        QVERIFY2(refusal.contains(QStringLiteral("已不存在")), qPrintable(refusal));
    }

    void twoProgramsConfirmAtOnce_data() { BackendLedger::addColumn(); }
    void twoProgramsConfirmAtOnce()
    {
        PLANNING_LEDGER(p);
        RecurringEntries(*p.connection).save(rent("2027-05-01"));
        Peer peers[2];
        for (Peer &peer : peers)
            peer.start(p.ledger.where(), day("2027-05-03"));
        // Both peers must have listed the period before either is told to go on; otherwise the
        // second could find it done already and the race would not be tried.
        for (Peer &peer : peers)
            QVERIFY2(peer.waitFor("due 1"), peer.output.constData());
        // Both have listed the period; the first holds its transaction open
        // while the second confirms too.
        peers[0].tell("go");
        QVERIFY2(peers[0].waitFor("holding"), peers[0].output.constData());
        peers[1].tell("go");
        QThread::msleep(300); // lets the second reach the ledger's lock (not asserted)
        peers[0].tell("commit");
        // The second peer reaches this point too, although it will enter nothing, and needs a
        // "commit" of its own. Since waitFor() searches everything said so far, it does not matter
        // whether the line came before or after the first peer's commit.
        QVERIFY2(peers[1].waitFor("holding"), peers[1].output.constData());
        peers[1].tell("commit");
        for (Peer &peer : peers) {
            QVERIFY(peer.process.waitForFinished(60000));
            // The result is the last thing a peer says, so what arrived up to its exit is read
            // once more before the checks.
            peer.output += peer.process.readAllStandardOutput();
            QCOMPARE(peer.process.exitCode(), 0);
        }
        QVERIFY2(peers[0].output.contains("entered 1 elsewhere 0"), peers[0].output.constData());
        QVERIFY2(peers[1].output.contains("entered 0 elsewhere 1"), peers[1].output.constData());
        QCOMPARE(p.expenses(), 1);
        // One row stands for the period, keyed by its month: the losing peer has added no second
        // record.
        QCOMPARE(p.ledger.rows(QStringLiteral("SELECT period, state FROM recurring_period")),
                 (QList<QStringList>{{"2027-05", "entered"}}));
    }

    void stoppedBeforeTheWrite_data() { BackendLedger::addColumn(); }
    void stoppedBeforeTheWrite()
    {
        PLANNING_LEDGER(p);
        RecurringEntries entries(*p.connection);
        entries.save(rent("2027-06-01"));
        Peer peer;
        peer.start(p.ledger.where(), day("2027-06-02"));
        QVERIFY2(peer.waitFor("due 1"), peer.output.constData());
        peer.tell("go");
        QVERIFY2(peer.waitFor("holding"), peer.output.constData());
        // kill() gives the peer no chance to finish or roll back by itself, so the transaction it
        // held open is simply abandoned. The wait that follows makes sure the process is gone
        // before the ledger is looked at.
        peer.process.kill();
        QVERIFY(peer.process.waitForFinished(30000));
        // Confirmed but never written: nothing is in the ledger, the period
        // is still due, and entered now it is entered once.
        QCOMPARE(p.expenses(), 0);
        QCOMPARE(dueDays(entries.due(day("2027-06-02"))), QStringLiteral("2027-06-01"));
        QCOMPARE(entries.confirm(enterAll(entries.due(day("2027-06-02")))).entered, 1);
        QCOMPARE(p.expenses(), 1);
    }

    void budgetsOfAMonth_data() { BackendLedger::addColumn(); }
    void budgetsOfAMonth()
    {
        PLANNING_LEDGER(p);
        // The file also holds dates another program wrote without leading
        // zeros or with a time; the server keeps them as YYYY-MM-DD.
        const bool server = p.ledger.isServer();
        p.ledger.addExpense(QStringLiteral("800"), QStringLiteral("2027-01-10"), QStringLiteral("餐饮"), {});
        p.ledger.addExpense(QStringLiteral("1000"), server ? QStringLiteral("2027-02-05") : QStringLiteral("2027-2-5"),
                            QStringLiteral("餐饮"), {});
        p.ledger.addExpense(QStringLiteral("300.25"),
                            server ? QStringLiteral("2027-02-28") : QStringLiteral("2027-02-28 19:00"),
                            QStringLiteral("餐饮"), {});
        p.ledger.addExpense(QStringLiteral("99"), QStringLiteral("2027-02-11"), QStringLiteral("交通"), {});
        p.ledger.addExpense(QStringLiteral("5000"), QStringLiteral("2027-12-01"), QStringLiteral("餐饮"), {});
        Budgets budgets(*p.connection);
        Budget food;
        food.item = QStringLiteral("餐饮");
        food.amount = units("1000");
        food.start = day("2027-01-01");
        budgets.save(food);
        // Copied from `food` to get a second budget for the same item that differs only in the
        // rollover; the yearly one below is made the same way. The three are saved as separate
        // budgets and come back in this order.
        Budget rolling = food;
        rolling.rollover = true;
        budgets.save(rolling);
        Budget yearly = food;
        yearly.span = Budget::Span::Year;
        yearly.amount = units("12000");
        budgets.save(yearly);
        const QList<BudgetLine> february = budgets.month(2027, 2);
        QCOMPARE(february.size(), 3);
        // 1000 and 300.25 make 1300.25. The 99 belongs to another item and the 800 to January, so
        // neither counts for this line.
        QCOMPARE(Money::toText(february[0].spent), QStringLiteral("1300.25"));
        QCOMPARE(Money::toText(february[0].left()), QStringLiteral("-300.25"));
        // 1300.25 of 1000 is 130.025 percent, given as the whole number 130. The value is not
        // capped at 100.
        QCOMPARE(february[0].percent(), 130);
        // 200 left of January rolls over.
        QCOMPARE(Money::toText(february[1].limit), QStringLiteral("1200"));
        QCOMPARE(Money::toText(february[1].left()), QStringLiteral("-100.25"));
        // The yearly line runs from January to the end of the month asked for: 800 + 1000 +
        // 300.25. December's 5000 is already in the ledger but does not count yet.
        QCOMPARE(Money::toText(february[2].spent), QStringLiteral("2100.25"));
        // The budgets start in January 2027, so the month before has no lines at all.
        QVERIFY(budgets.month(2026, 12).isEmpty());
        const Budgets::Year year = budgets.year(2027);
        QCOMPARE(Money::toText(year.spent[1]), QStringLiteral("1300.25"));
        // Index 1 is February. The sum is 1000 for each monthly budget and a twelfth of 12000 for
        // the yearly one; the 200 carried over from January is not added here.
        QCOMPARE(Money::toText(year.budget[1]), QStringLiteral("3000"));
        // A negative budget is refused in words.
        Budget negative = food;
        negative.amount = -units("10");
        QVERIFY2(budgets.problem(negative).contains(QStringLiteral("负数")), qPrintable(budgets.problem(negative)));
        // save() makes the check itself, so a caller that did not ask problem() cannot store such
        // a budget. The list still has its three budgets afterwards.
        QVERIFY_THROWS_EXCEPTION(LedgerError, budgets.save(negative));
        QCOMPARE(budgets.list().size(), 3);
    }

    // A budget for a category counts the items filed under it and under its
    // subcategories, as the ledger's part "categories" files them.
    void categoryBudgets_data() { BackendLedger::addColumn(); }
    void categoryBudgets()
    {
        PLANNING_LEDGER(p);
        // The tables of the categories part are made by hand, because this test does not bring
        // that part up. They are left as they are when they exist already.
        p.ledger.execAsOwner(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS category (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, parent INTEGER, "
            "name TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0)"));
        p.ledger.execAsOwner(
            QStringLiteral("CREATE TABLE IF NOT EXISTS item_category (kind TEXT NOT NULL, item TEXT NOT "
                           "NULL, category INTEGER NOT NULL, PRIMARY KEY (kind, item))"));
        // The owner created the tables on the server, so the role named here needs rights on them
        // before the plain exec() calls below can fill them.
        if (p.ledger.isServer())
            p.ledger.execAsOwner(
                QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON category, item_category TO ledgora_family"));
        p.ledger.exec(QStringLiteral("DELETE FROM item_category"));
        p.ledger.exec(QStringLiteral("DELETE FROM category"));
        // Category 2 lies under 1. Category 4 has the same name as 1 but is for income, so mixing
        // up the kinds would show in the paths or in the sum.
        p.ledger.exec(QStringLiteral("INSERT INTO category (id, kind, parent, name, position) VALUES "
                                     "(1, 'expense', NULL, '餐饮', 0), (2, 'expense', 1, '外卖', 0), "
                                     "(3, 'expense', NULL, '交通', 1), (4, 'income', NULL, '餐饮', 0)"));
        p.ledger.exec(QStringLiteral("INSERT INTO item_category (kind, item, category) VALUES ('expense', '午饭', 2), "
                                     "('expense', '买菜', 1), ('expense', '地铁', 3), ('income', '饭补', 4)"));
        p.ledger.addExpense(QStringLiteral("30"), QStringLiteral("2027-03-02"), QStringLiteral("午饭"), {});
        p.ledger.addExpense(QStringLiteral("120"), QStringLiteral("2027-03-03"), QStringLiteral("买菜"), {});
        p.ledger.addExpense(QStringLiteral("6"), QStringLiteral("2027-03-03"), QStringLiteral("地铁"), {});
        p.ledger.addIncome(QStringLiteral("300"), QStringLiteral("2027-03-01"), QStringLiteral("饭补"), {});
        Budgets budgets(*p.connection);
        Budget food;
        food.target = Budget::Target::Category;
        food.category = 1;
        food.amount = units("500");
        food.start = day("2027-01-01");
        // Until setCategoryItems() is called the budgets know of no categories and refuse one as
        // target, even though the tables are filled.
        QVERIFY2(budgets.problem(food).contains(QStringLiteral("还没有分类")), qPrintable(budgets.problem(food)));
        const Budgets::LedgerCategories categories = Budgets::readCategories(*p.connection);
        // The top categories come first and the subcategory after them, written with its parent's
        // name. The income category 4 is not among them.
        QCOMPARE(categories.paths, (QList<QPair<qint64, QString>>{{1, "餐饮"}, {3, "交通"}, {2, "餐饮 › 外卖"}}));
        budgets.setCategoryItems(categories.items);
        budgets.save(food);
        const QList<BudgetLine> lines = budgets.month(2027, 3);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].name, QStringLiteral("餐饮"));
        // 30 for lunch, filed under the subcategory, and 120 for groceries, filed under the
        // category itself. The 6 for the metro is in another category, and the 300 is income.
        QCOMPARE(Money::toText(lines[0].spent), QStringLiteral("150"));
        QCOMPARE(p.ledger.rows(QStringLiteral("SELECT target_kind, category_id, item FROM budget")),
                 (QList<QStringList>{{"category", "1", "∅"}}));
    }

    void monthAhead_data() { BackendLedger::addColumn(); }
    void monthAhead()
    {
        PLANNING_LEDGER(p);
        p.ledger.addIncome(QStringLiteral("8500"), QStringLiteral("2027-03-01"), QStringLiteral("工资"), {});
        p.ledger.addExpense(QStringLiteral("120.5"), QStringLiteral("2027-03-02"), QStringLiteral("餐饮"), {});
        // Dated in April, so it must not count towards March.
        p.ledger.addExpense(QStringLiteral("999"), QStringLiteral("2027-04-02"), QStringLiteral("餐饮"), {});
        RecurringEntries entries(*p.connection);
        RecurringTemplate t = rent("2027-01-01");
        // March's rent falls on the 25th and is still to come on 10 March. January's and
        // February's were not entered either, yet expenseDue below holds a single 3000: the sum
        // covers the month asked about, not what was missed before.
        t.schedule.day = 25;
        entries.save(t);
        RecurringTemplate asked = rent("2027-03-01");
        asked.item = QStringLiteral("电费");
        // Without an amount the period cannot be added to expenseDue; it is counted in
        // amountsAsked instead.
        asked.amount.reset();
        entries.save(asked);
        const MonthAhead ahead = MonthAhead::of(*p.connection, day("2027-03-10"));
        QCOMPARE(Money::toText(ahead.incomeEntered), QStringLiteral("8500"));
        QCOMPARE(Money::toText(ahead.expenseEntered), QStringLiteral("120.5"));
        QCOMPARE(Money::toText(ahead.expenseDue), QStringLiteral("3000"));
        QCOMPARE(ahead.amountsAsked, 1);
        // 8500 entered as income, less 120.5 spent and 3000 due, leaves 5379.5. The entry whose
        // amount is still unknown is not part of it.
        QCOMPARE(Money::toText(ahead.surplus()), QStringLiteral("5379.5"));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Looked at before QTest gets the arguments, since it would reject --peer as an unknown
    // option. This is why the program has its own main() and no QTEST_MAIN.
    if (argc >= 2 && qstrcmp(argv[1], "--peer") == 0)
        return peerMain(app.arguments());
    TestPlanning test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_planning.moc"
