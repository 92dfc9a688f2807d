// The month planned in the window: the due recurring entries confirmed at
// start (an amount changed, one skipped) and when the window's clock passes
// midnight, a template's account, the templates' and budgets' forms
// refusing bad input in words, the budget panel and the status bar's word
// when an entry takes a budget past 80 % and 100 %, and the report's budgets.
#include "store/accounts/accountbook.h"
#include "store/dataset/dataset.h"
#include "store/values/money.h"
#include "tests/support/execanswers.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/accounts/accountactions.h"
#include "ui/charts/chartspage.h"
#include "ui/charts/ledgerreport.h"
#include "ui/pages/statisticspage.h"
#include "ui/planning/budgetpanel.h"
#include "ui/planning/budgetsdialog.h"
#include "ui/planning/daywatch.h"
#include "ui/planning/dueentriesdialog.h"
#include "ui/planning/planningactions.h"
#include "ui/planning/recurringdialog.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// A person answering the planning's dialogs (see DialogAnswers).
std::optional<ExecAnswers> planningRuns;

// The clock is a lambda holding `today` by value, so the window's date stays fixed for its whole
// life. A test that has to move the clock builds its MainWindowOptions itself, with a lambda that
// refers to a local variable.
MainWindowOptions optionsFor(const LedgerFixture &fixture, QDate today)
{
    return MainWindowOptions{fixture.path(), [today] { return today; }};
}

// A template as another program (the sqlite3 shell) might add it: the
// rent on the 1st, the electricity whose amount is asked, since January.
void addTemplates(LedgerFixture &fixture)
{
    // Day 1 from 2027-01-01: with the clock on 2027-03-31 this gives three periods, the 1st of
    // January, February and March.
    fixture.exec(
        QStringLiteral("INSERT INTO recurring_template (kind, amount, item, remark, schedule, day, start_date) "
                       "VALUES ('expense', '3000', '房租', '每月房租', 'monthly', 1, '2027-01-01')"));
    // The amount column is left out, so the due list shows an empty amount cell, and 确定 refuses
    // until it is filled or the period skipped. Day 31 falls on the last day of a shorter month:
    // the first period is 2027-02-28, the next 2027-03-31.
    fixture.exec(QStringLiteral("INSERT INTO recurring_template (kind, item, schedule, day, start_date) "
                                "VALUES ('expense', '电费', 'monthly', 31, '2027-02-01')"));
}

// The name has to be the action's objectName: findChild gives null for an unknown one, and the
// callers trigger the result straight away.
QAction *action(MainWindow &window, const char *name) { return window.findChild<QAction *>(QString::fromLatin1(name)); }

// Enters the expense through the window's own dataset instead of SQL, so that the window takes
// notice of the post and can update its budgets and status bar. The item goes into 消费者, the column
// that budgets are matched on here.
void addExpense(MainWindow &window, const QString &amount, const QString &date, const QString &item)
{
    Dataset *list = window.expenseList();
    list->append();
    list->setFieldText(list->fieldIndex(QStringLiteral("消费金额")), amount);
    list->setFieldText(list->fieldIndex(QStringLiteral("消费日期")), date);
    list->setFieldText(list->fieldIndex(QStringLiteral("消费者")), item);
    list->post();
}

} // namespace

// Drives a real MainWindow over a ledger of its own in each test. The planning dialogs are modal,
// so a handler in planningRuns fills them in, notes what they show and returns the result; it has
// to be in place before the step that opens a dialog. The handlers write into the test's locals by
// reference, and the checks follow once the dialog has closed. The window's date comes from a
// function in its options, which lets a test choose or move the day without waiting for it.
class TestPlanningUi : public QObject {
    Q_OBJECT
public:
    // For `--screenshots FOLDER`: each new window.
    void saveScreenshots(const QString &folder)
    {
        LedgerFixture fixture;
        addTemplates(fixture);
        fixture.addExpense(850, "2027-03-02", "餐饮", QVariant());
        fixture.addExpense(1200, "2027-02-12", "餐饮", QVariant());
        fixture.addExpense(180, "2027-03-03", "交通", QVariant());
        fixture.addIncome(8500, "2027-03-01", "工资", QVariant());
        fixture.exec(QStringLiteral("INSERT INTO budget (item, span, amount, rollover, start_month) VALUES "
                                    "('餐饮', 'month', '1000', 0, '2027-01'), ('交通', 'month', '600', 1, '2027-01'), "
                                    "('书', 'year', '1200', 0, '2027-01')"));
        // Set before the window is built, because the check at start already finds periods due on
        // 2027-03-10. Returning Rejected leaves the templates and periods as they are for the
        // pictures that follow.
        planningRuns.emplace(ExecAnswers::of<DueEntriesDialog, RecurringDialog, BudgetsDialog>(), [&](QDialog &dialog) {
            // Of the dialogs answered here, those without a TemplateList skip this step; the
            // others are pictured with their first row chosen.
            if (auto *list = dialog.findChild<QListWidget *>(QStringLiteral("TemplateList")))
                list->setCurrentRow(0);
            // Shown and given 100 ms of event loop so that layout and painting are done before the
            // grab. The picture is named after the dialog's objectName, so a second run under the
            // same name replaces the first picture.
            dialog.show();
            QTest::qWait(100);
            dialog.grab().save(folder + QStringLiteral("/%1.png").arg(dialog.objectName()));
            return int(QDialog::Rejected);
        });
        MainWindow window(optionsFor(fixture, QDate(2027, 3, 10)));
        window.resize(1000, 760);
        window.show();
        QTest::qWait(300);
        // With the accounts in use: the form's 账户, the due list's column.
        if (window.accountActions()->ensureAvailable()) {
            AccountBook *book = window.accountActions()->book();
            const qint64 card = book->addAccount(QStringLiteral("招商银行卡"), QStringLiteral("银行卡"));
            // addTemplates leaves account_id unset, as the account does not exist until addAccount
            // has returned its id. The rent is therefore tied to the card here, before the dialogs
            // are opened for their pictures.
            fixture.exec(QStringLiteral("UPDATE recurring_template SET account_id = %1 WHERE item = '房租'").arg(card));
        }
        action(window, "DueEntriesAction")->trigger();
        action(window, "RecurringAction")->trigger();
        action(window, "BudgetsAction")->trigger();
        window.pages()->setCurrentWidget(window.statisticsPage());
        // Typing the year and month is not enough: the click on the month button makes the page
        // show 2027-03, so it has to come after both.
        window.statisticsPage()->monthYearField()->setEditText(QStringLiteral("2027"));
        window.statisticsPage()->monthField()->setEditText(QStringLiteral("3"));
        window.statisticsPage()->monthButton()->click();
        QTest::qWait(200);
        window.grab().save(folder + QStringLiteral("/statistics-budgets.png"));
        // At the window's first size: the one line.
        window.resize(857, 529);
        QTest::qWait(200);
        window.grab().save(folder + QStringLiteral("/statistics-budgets-small.png"));
        window.resize(1000, 760);
        window.pages()->setCurrentWidget(window.chartsPage());
        window.chartsPage()->yearField()->setValue(2027);
        // The tab is chosen by its position, so a tab inserted before it would change what is
        // pictured.
        window.chartsPage()->chartTabs()->setCurrentIndex(3);
        QTest::qWait(300);
        window.grab().save(folder + QStringLiteral("/charts-budgets.png"));
        // The budgets are not part of what collect() is asked for; they come from PlanningActions
        // as extra sections, and have to be put in before the PDF is written.
        LedgerReport::Data report = LedgerReport::collect(*window.connection(), 2027, 3);
        report.sections = window.findChild<PlanningActions *>()->reportSections(2027, 3);
        LedgerReport::savePdf(report, folder + QStringLiteral("/report-budgets.pdf"));
        // Here the reset is done by hand, since QTest runs cleanup() around test functions and not
        // after this call. The handler refers to `folder`, so it should not outlive the method.
        planningRuns.reset();
    }

private slots:
    // QTest calls this after each test function and each data row, also when a check failed and
    // returned early. The handler refers to locals of the test that are gone by then, so it must
    // not stay for the next one.
    void cleanup() { planningRuns.reset(); }

    // At start every period since January is listed; the rent of March
    // changed, February's electricity skipped, March's typed: one write.
    void dueEntriesConfirmedAtStart()
    {
        LedgerFixture fixture;
        addTemplates(fixture);
        QStringList listed;
        QString refusal, afterConfirm;
        int shown = 0;
        // Runs for each planning dialog of the test. The first due list is filled in and
        // confirmed; later ones add their rows to `listed` and are rejected, which writes nothing.
        planningRuns.emplace(ExecAnswers::of<DueEntriesDialog, RecurringDialog, BudgetsDialog>(), [&](QDialog &dialog) {
            auto *due = qobject_cast<DueEntriesDialog *>(&dialog);
            if (!due)
                return int(QDialog::Rejected);
            // Columns read: 0 the date, 1 the item, 3 the amount. A missing amount leaves a
            // trailing blank, as in "2027-02-28 电费 ".
            QTableWidget *table = due->table();
            for (int row = 0; row < table->rowCount(); ++row)
                listed << table->item(row, 0)->text() + QLatin1Char(' ') + table->item(row, 1)->text()
                              + QLatin1Char(' ') + table->item(row, 3)->text();
            // Later lists: looked at, then 以后再说.
            if (++shown > 1)
                return int(QDialog::Rejected);
            // 确定 with an amount missing: refused in words, nothing written.
            due->findChild<QPushButton *>(QStringLiteral("ConfirmDue"))->click();
            // Two rows lack an amount, February's and March's electricity; the refusal is expected
            // to name the earlier one.
            refusal = due->findChild<QLabel *>(QStringLiteral("DueProblem"))->text();
            // Rows are counted from 0 in the order checked below: row 3 is March's rent, row 2
            // February's electricity, row 4 March's. Index 1 in row 2's box skips that period, so
            // its empty amount no longer stops 确定.
            table->item(3, 3)->setText(QStringLiteral("3050"));
            static_cast<QComboBox *>(table->cellWidget(2, 4))->setCurrentIndex(1);
            table->item(4, 3)->setText(QStringLiteral("210.5"));
            due->findChild<QPushButton *>(QStringLiteral("ConfirmDue"))->click();
            afterConfirm = due->findChild<QLabel *>(QStringLiteral("DueProblem"))->text();
            // Returns the result the click left on the dialog, not a fixed Accepted. If the second
            // 确定 is refused as well, afterConfirm holds the reason and is printed with the failure
            // below.
            return dialog.result();
        });
        QDate today(2027, 3, 31);
        // The clock refers to `today`, so assigning to it later moves the window's date. The
        // variable is declared before the window and so outlives it.
        MainWindow window(MainWindowOptions{fixture.path(), [&today] { return today; }});
        window.show();
        // The check at start comes from the event loop, not from the constructor, hence the
        // polling. On 2027-03-31 five periods are due, the one of that very day included.
        QTRY_VERIFY(!listed.isEmpty());
        QCOMPARE(listed, (QStringList{"2027-01-01 房租 3000", "2027-02-01 房租 3000", "2027-02-28 电费 ",
                                      "2027-03-01 房租 3000", "2027-03-31 电费 "}));
        QVERIFY2(refusal.contains(QStringLiteral("请填写“电费”（2027-02-28）的金额")), qPrintable(refusal));
        QTRY_VERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("已记入")),
                     qPrintable(window.statusBar()->currentMessage() + afterConfirm));
        // Five periods: three rents and March's electricity entered, which makes 4, and February's
        // electricity skipped.
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已记入 4 笔定期记录，跳过 1 笔。"));
        QStringList entries;
        for (const QVariantList &row :
             fixture.rows(QStringLiteral("SELECT 消费日期, 消费者, 消费金额 FROM expen ORDER BY 消费日期, 消费者")))
            entries << row[0].toString() + QLatin1Char(' ') + row[1].toString() + QLatin1Char(' ') + row[2].toString();
        QCOMPARE(entries, (QStringList{"2027-01-01 房租 3000", "2027-02-01 房租 3000", "2027-03-01 房租 3050",
                                       "2027-03-31 电费 210.5"}));
        // The list shows them, and 到期的定期记录… has nothing left to ask.
        QTRY_COMPARE(window.expenseList()->recordCount(), 4);
        // Emptied first, so that a list still empty after the trigger proves that no due list was
        // opened.
        listed.clear();
        action(window, "DueEntriesAction")->trigger();
        QVERIFY(listed.isEmpty());
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("现在没有到期的定期记录。"));
        // Past midnight the next day's periods come (what the window's
        // midnight timer calls); the clock set back lists none of them again.
        PlanningActions *planning = window.findChild<PlanningActions *>();
        today = QDate(2027, 4, 1);
        // On 2027-04-01 the rent alone is new: April's electricity falls on the 30th, and
        // February's skipped period does not come back. The handler rejects this list, so the
        // ledger keeps its 4 entries.
        planning->checkDue();
        QCOMPARE(listed, (QStringList{"2027-04-01 房租 3000"}));
        listed.clear();
        QCOMPARE(fixture.value(QStringLiteral("SELECT count(*) FROM expen")).toInt(), 4);
        // April's rent was put off and is still open, but it lies after 2027-03-01; the periods up
        // to that day are entered or skipped. So nothing is listed.
        today = QDate(2027, 3, 1);
        planning->checkDue();
        QVERIFY(listed.isEmpty());
    }

    // The due list comes when the window's clock comes to a new day while
    // it runs: at midnight, after the clock is set forward, after a night
    // asleep. The wait is computed from the clock (no timed wait here: the
    // test moves the clock and wakes the timer itself); a clock set back
    // lists nothing and waits from its new time.
    void dueListWhenTheClockPassesMidnight_data()
    {
        QTest::addColumn<QDateTime>("before");
        QTest::addColumn<int>("wait");
        QTest::addColumn<QDateTime>("after");
        const QDate lastOfFebruary(2027, 2, 28), firstOfMarch(2027, 3, 1);
        // The expected wait runs to one second past midnight: from 23:59:30 that is 30 s + 1 s =
        // 31000 ms.
        QTest::newRow("midnight") << QDateTime(lastOfFebruary, QTime(23, 59, 30)) << 31000
                                  << QDateTime(firstOfMarch, QTime(0, 0, 1));
        // Midnight is 14 hours away, so the wait is cut to maxWaitMs. Without that limit a clock
        // set forward would go unnoticed until the long wait had run out.
        QTest::newRow("clock set forward")
            << QDateTime(lastOfFebruary, QTime(10, 0)) << DayWatch::maxWaitMs << QDateTime(firstOfMarch, QTime(9, 0));
        // From 23:00 the full wait would be 3601 s, and the limit is still expected, so maxWaitMs
        // cannot be larger than that. The clock wakes on 2 March, a day after the period fell due,
        // and the period of 1 March must be listed all the same.
        QTest::newRow("a day asleep") << QDateTime(QDate(2027, 2, 27), QTime(23, 0)) << DayWatch::maxWaitMs
                                      << QDateTime(QDate(2027, 3, 2), QTime(8, 0));
    }
    void dueListWhenTheClockPassesMidnight()
    {
        QFETCH(QDateTime, before);
        QFETCH(int, wait);
        QFETCH(QDateTime, after);
        LedgerFixture fixture;
        // The template starts on 2027-03-01, so in every row nothing is due at `before` and
        // exactly one period at `after`.
        fixture.exec(QStringLiteral("INSERT INTO recurring_template (kind, amount, item, schedule, day, start_date) "
                                    "VALUES ('expense', '3000', '房租', 'monthly', 1, '2027-03-01')"));
        QStringList listed;
        planningRuns.emplace(ExecAnswers::of<DueEntriesDialog, RecurringDialog, BudgetsDialog>(), [&](QDialog &dialog) {
            if (auto *due = qobject_cast<DueEntriesDialog *>(&dialog))
                for (int row = 0; row < due->table()->rowCount(); ++row)
                    listed << due->table()->item(row, 0)->text() + QLatin1Char(' ')
                                  + due->table()->item(row, 1)->text();
            return int(QDialog::Rejected); // 以后再说: due again next time
        });
        QDateTime now = before;
        // The date and the time both come from `now`, so one assignment moves the two together and
        // they cannot disagree.
        MainWindowOptions options{fixture.path(), [&now] { return now.date(); }};
        options.now = [&now] { return now; };
        MainWindow window(options);
        // Lets the queued check at start run now; otherwise it could run during a later step and
        // its list be taken for the timer's.
        QCoreApplication::processEvents(); // the check at start: nothing due yet
        QVERIFY(listed.isEmpty());
        DayWatch *watch = window.findChild<PlanningActions *>()->dayWatch();
        QVERIFY(watch);
        QVERIFY(watch->timer()->isActive());
        QCOMPARE(watch->timer()->interval(), wait);
        // Moves the clock, then sends the timer's timeout by name, since QTimer's signal is
        // private and cannot be emitted from here. In the same thread the connected code runs
        // within the call, so `listed` can be checked on the next line. The first wake is at half
        // the wait: 23:59:30 plus 15.5 s is 23:59:45.5, still the same day.
        const auto wake = [&](const QDateTime &at) {
            now = at;
            QMetaObject::invokeMethod(watch->timer(), "timeout");
        };
        // Woken before its day is over (a timer may wake early): nothing.
        wake(before.addMSecs(wait / 2));
        QVERIFY(listed.isEmpty());
        wake(after);
        QCOMPARE(listed, QStringList{QStringLiteral("2027-03-01 房租")});
        // The watch takes over the clock's date, not merely the next day: in the row asleep it
        // goes from 27 February to 2 March in one step.
        QCOMPARE(watch->day(), after.date());
        listed.clear();
        // The clock set back: nothing listed, the wait from the new time.
        wake(QDateTime(QDate(2027, 2, 28), QTime(23, 59, 50)));
        QVERIFY(listed.isEmpty());
        // From 23:59:50 it is 10 s to midnight, plus the one second: 11000 ms.
        QCOMPARE(watch->timer()->interval(), 11000);
        QVERIFY(watch->timer()->isActive());
        // And on past midnight once more: the period still due comes again.
        wake(QDateTime(QDate(2027, 3, 1), QTime(0, 0, 1)));
        // The period can come again because the handler only put it off. The check also needs the
        // watch to have gone back to 28 February with the clock, or 1 March would not be a new day
        // to it.
        QCOMPARE(listed, QStringList{QStringLiteral("2027-03-01 房租")});
    }

    // With the accounts in use the template form has 账户; the due list
    // shows it and the period's entry goes into it.
    void templateEntersIntoItsAccount()
    {
        LedgerFixture fixture;
        // Starts as true, so the check below also fails if the template form was never opened.
        bool fieldBefore = true;
        QStringList dueAccounts;
        // The ledger has no templates yet, so the check at start opens no dialog and the window
        // can be built before a handler is set.
        MainWindow window(optionsFor(fixture, QDate(2027, 3, 10)));
        QCoreApplication::processEvents();
        planningRuns.emplace(ExecAnswers::of<DueEntriesDialog, RecurringDialog, BudgetsDialog>(), [&](QDialog &dialog) {
            if (auto *form = qobject_cast<RecurringDialog *>(&dialog))
                fieldBefore = form->accountField() != nullptr;
            return int(QDialog::Rejected);
        });
        action(window, "RecurringAction")->trigger();
        QVERIFY(!fieldBefore);

        QVERIFY(window.accountActions()->ensureAvailable());
        AccountBook *book = window.accountActions()->book();
        const qint64 card = book->addAccount(QStringLiteral("招商银行卡"), QStringLiteral("银行卡"));
        QStringList offered;
        // Replaces the first handler. One trigger brings two dialogs: the form saves the template
        // and closes, then the due list opens with the period that this template has made due. 保存
        // writes at once, so the Rejected returned for the form does not undo it.
        planningRuns.emplace(ExecAnswers::of<DueEntriesDialog, RecurringDialog, BudgetsDialog>(), [&](QDialog &dialog) {
            if (auto *form = qobject_cast<RecurringDialog *>(&dialog)) {
                QComboBox *account = form->accountField();
                // Without the field the handler leaves early; `offered` then stays empty and the
                // comparison below fails, instead of the test crashing inside the dialog.
                if (!account)
                    return int(QDialog::Rejected);
                for (int i = 0; i < account->count(); ++i)
                    offered << account->itemText(i);
                form->findChild<QLineEdit *>(QStringLiteral("TemplateItem"))->setText(QStringLiteral("房租"));
                form->findChild<QLineEdit *>(QStringLiteral("TemplateAmount"))->setText(QStringLiteral("3000"));
                // With the clock on 2027-03-10 a start on 1 March gives a single period, so one
                // entry is expected.
                form->findChild<QDateEdit *>(QStringLiteral("TemplateStart"))->setDate(QDate(2027, 3, 1));
                account->setCurrentIndex(account->findText(QStringLiteral("招商银行卡")));
                form->findChild<QPushButton *>(QStringLiteral("SaveTemplate"))->click();
            } else if (auto *due = qobject_cast<DueEntriesDialog *>(&dialog)) {
                QTableWidget *table = due->table();
                // The account is read from the last column, counted from columnCount(), because
                // that column is there when accounts are in use.
                for (int row = 0; row < table->rowCount(); ++row)
                    dueAccounts << table->item(row, 1)->text() + QLatin1Char(' ')
                                       + table->item(row, table->columnCount() - 1)->text();
                due->findChild<QPushButton *>(QStringLiteral("ConfirmDue"))->click();
                return dialog.result();
            }
            return int(QDialog::Rejected);
        });
        action(window, "RecurringAction")->trigger(); // then the due list
        QCOMPARE(offered, (QStringList{QStringLiteral("默认账户"), QStringLiteral("招商银行卡")}));
        QCOMPARE(fixture.rows(QStringLiteral("SELECT item, account_id FROM recurring_template")),
                 (QList<QVariantList>{{QStringLiteral("房租"), card}}));
        QCOMPARE(dueAccounts, QStringList{QStringLiteral("房租 招商银行卡")});
        // An entry finds its account through entry_account, by table name and id. The single
        // joined row shows that one entry was written and that it is linked to the card.
        QCOMPARE(fixture.rows(QStringLiteral("SELECT e.消费日期, e.消费者, a.name FROM expen e JOIN entry_account ea "
                                             "ON ea.entry_table = 'expen' AND ea.entry_id = e.id JOIN account a "
                                             "ON a.id = ea.account")),
                 (QList<QVariantList>{
                     {QStringLiteral("2027-03-01"), QStringLiteral("房租"), QStringLiteral("招商银行卡")}}));
    }

    void templateFormExplains_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("saved");
        // A hint, not a refusal: the words appear and the template is saved all the same. An empty
        // end leaves the end date's box unticked.
        QTest::newRow("day 31") << 31 << "2027-01-01"
                                << ""
                                << "不足 31 天的月份记在该月的最后一天" << true;
        QTest::newRow("end before start") << 1 << "2027-05-01"
                                          << "2027-04-01"
                                          << "早于开始日期" << false;
        // Day 31 falls on 30 April in that month, but the range ends on the 29th, so no due day
        // lies within it although the end is after the start.
        QTest::newRow("never due") << 31 << "2027-04-01"
                                   << "2027-04-29"
                                   << "永远不会到期" << false;
    }
    void templateFormExplains()
    {
        QFETCH(int, day);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, said);
        QFETCH(bool, saved);
        LedgerFixture fixture;
        bool shown = false;
        QString before, after;
        planningRuns.emplace(ExecAnswers::of<DueEntriesDialog, RecurringDialog, BudgetsDialog>(), [&](QDialog &dialog) {
            auto *form = qobject_cast<RecurringDialog *>(&dialog);
            if (!form)
                return int(QDialog::Rejected);
            shown = true;
            form->findChild<QLineEdit *>(QStringLiteral("TemplateItem"))->setText(QStringLiteral("物业费"));
            form->findChild<QLineEdit *>(QStringLiteral("TemplateAmount"))->setText(QStringLiteral("260"));
            form->findChild<QSpinBox *>(QStringLiteral("TemplateDay"))->setValue(day);
            form->findChild<QDateEdit *>(QStringLiteral("TemplateStart"))
                ->setDate(QDate::fromString(start, Qt::ISODate));
            if (!end.isEmpty()) {
                form->findChild<QCheckBox *>(QStringLiteral("TemplateHasEnd"))->setChecked(true);
                form->findChild<QDateEdit *>(QStringLiteral("TemplateEnd"))
                    ->setDate(QDate::fromString(end, Qt::ISODate));
            }
            // Read before the click on 保存, so these words can come only from filling in the form;
            // `after` holds what the click leaves.
            before = form->messageLabel()->text();
            form->findChild<QPushButton *>(QStringLiteral("SaveTemplate"))->click();
            after = form->messageLabel()->text();
            return int(QDialog::Rejected);
        });
        // On 2027-01-01 the saved template is not due yet, its first day being 31 January. Should
        // a due list open anyway, the handler rejects it.
        MainWindow window(optionsFor(fixture, QDate(2027, 1, 1)));
        action(window, "RecurringAction")->trigger();
        QVERIFY(shown);
        // Said as soon as the form holds it, and again when 保存 refuses it.
        QVERIFY2(before.contains(said), qPrintable(before));
        // After a successful save the message may have changed, so it is compared again only where
        // saving is refused. The row count then proves whether the template was written.
        if (!saved)
            QVERIFY2(after.contains(said), qPrintable(after));
        QCOMPARE(fixture.value(QStringLiteral("SELECT count(*) FROM recurring_template")).toInt(), saved ? 1 : 0);
    }

    // A negative budget is refused; a budget's panel shows what is left,
    // and entries past 80 % and 100 % say so once each.
    void budgetsWarnOnce()
    {
        LedgerFixture fixture;
        // 700 of the coming 1000 is 70 %, below the first mark, so the budget starts without a
        // warning.
        fixture.addExpense(700, "2027-03-02", "餐饮", QVariant());
        bool negativeSaved = true;
        QString refusal;
        planningRuns.emplace(ExecAnswers::of<DueEntriesDialog, RecurringDialog, BudgetsDialog>(), [&](QDialog &dialog) {
            auto *form = qobject_cast<BudgetsDialog *>(&dialog);
            if (!form)
                return int(QDialog::Rejected);
            form->itemField()->setText(QStringLiteral("餐饮"));
            form->amountField()->setText(QStringLiteral("-1000"));
            // save() is called directly because its return value tells the refusal. The same open
            // form is then corrected to 1000 and saved, so the table must hold that one row and no
            // trace of -1000. negativeSaved starts as true so that a form that never opened fails
            // the test.
            negativeSaved = form->save();
            refusal = form->messageLabel()->text();
            form->amountField()->setText(QStringLiteral("1000"));
            form->save();
            return int(QDialog::Rejected);
        });
        MainWindow window(optionsFor(fixture, QDate(2027, 3, 10)));
        window.resize(1000, 760);
        window.show();
        action(window, "BudgetsAction")->trigger();
        QVERIFY(!negativeSaved);
        QVERIFY2(refusal.contains(QStringLiteral("预算金额不能是负数")), qPrintable(refusal));
        QCOMPARE(fixture.rows(QStringLiteral("SELECT item, amount FROM budget")),
                 (QList<QVariantList>{{QStringLiteral("餐饮"), QStringLiteral("1000")}}));
        BudgetPanel *panel = window.findChild<BudgetPanel *>();
        QVERIFY(panel);
        window.pages()->setCurrentWidget(window.statisticsPage());
        window.statisticsPage()->monthYearField()->setEditText(QStringLiteral("2027"));
        window.statisticsPage()->monthField()->setEditText(QStringLiteral("3"));
        window.statisticsPage()->monthButton()->click();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->table()->rowCount(), 1);
        // Column 3 is what is left of the budget: 1000 - 700 = 300.
        QCOMPARE(panel->table()->item(0, 3)->text(), QStringLiteral("300"));
        QVERIFY2(panel->aheadLabel()->text().contains(QStringLiteral("消费 700")),
                 qPrintable(panel->aheadLabel()->text()));

        QStringList said;
        // Connected after the budget is saved, so earlier messages are not counted, and filtered
        // by 预算, so other status messages do not disturb the count.
        connect(window.statusBar(), &QStatusBar::messageChanged, this, [&](const QString &m) {
            if (m.contains(QStringLiteral("预算")))
                said << m;
        });
        // 700 + 150 = 850, which is 85 % and crosses the 80 % mark.
        addExpense(window, QStringLiteral("150"), QStringLiteral("2027-03-05"), QStringLiteral("餐饮"));
        QTRY_COMPARE(said.size(), 1);
        QVERIFY2(said[0].contains(QStringLiteral("已用去 85%")), qPrintable(said[0]));
        // 900 is 90 %: the 80 % mark is already passed and 100 % not reached, so nothing may be
        // said. The next entry makes 1100 and crosses 100 %. A message at 90 % would be said[1]
        // and fail the check for 已超出.
        addExpense(window, QStringLiteral("50"), QStringLiteral("2027-03-06"), QStringLiteral("餐饮"));
        addExpense(window, QStringLiteral("200"), QStringLiteral("2027-03-07"), QStringLiteral("餐饮"));
        QTRY_COMPARE(said.size(), 2);
        QVERIFY2(said[1].contains(QStringLiteral("已超出")), qPrintable(said[1]));
        addExpense(window, QStringLiteral("10"), QStringLiteral("2027-03-08"), QStringLiteral("餐饮"));
        // That a message stays away cannot be polled for, so a late one is given 100 ms to arrive
        // before the count is compared.
        QTest::qWait(100);
        QCOMPARE(said.size(), 2);
        // 1000 - 1110 = -110. The month button is not clicked again: the panel has to follow the
        // entries by itself.
        QTRY_COMPARE(panel->table()->item(0, 3)->text(), QStringLiteral("-110"));
        // The report of the month carries the budget.
        const QList<LedgerReport::Section> report = window.findChild<PlanningActions *>()->reportSections(2027, 3);
        QCOMPARE(report.size(), 1);
        // One section with one row: item, budget, spent, left and the share used, 1110 / 1000 =
        // 111 %.
        QCOMPARE(report[0].rows, (QList<QStringList>{{"餐饮", "1000", "1110", "-110", "111%"}}));
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in this .cpp and
// not in a header; without it the class's meta-object would be missing when linking.
LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestPlanningUi)

#include "tst_planningui.moc"
