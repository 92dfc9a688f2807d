// The income and expense pages as the user drives them: the entry box, its
// editors and navigator, the month filter, refused input and refused posts,
// and the question on closing the window with an entry not yet saved.
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/storeinternal.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/typing.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"
#include "ui/editors/calculatorpopup.h"
#include "ui/editors/calendarpopup.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/listbox.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace {
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> confirmAnswers;
// Kept apart from confirmAnswers so that a test can answer the save question without also
// answering the delete question. While the optional is empty no answerer exists, and cleanup()
// empties both after each test.
std::optional<BoxAnswers> saveAnswers;

using Typing::type;

// The names and columns of one page.
struct PageNames {
    // PageDriver::dataset() chooses between the expense and the income list by this flag.
    bool expense;
    // The three column names and the table name go straight into the SQL that stored() builds, so
    // they must match the ledger's schema exactly.
    QString page, box, table, amountColumn, dateColumn, itemColumn;
    // Object names for PageDriver::widget(), which stops the run when one of them finds no
    // control.
    QString amount, date, item, memo, navigator, filter, year, month;
};

// Both lists fill PageNames by position, so a field added or moved in the struct must be added or
// moved in both lists too. The strings share one type, and the compiler will not notice two of
// them swapped.
PageNames names(bool expense)
{
    if (!expense)
        return {false,       "TabSheet2",      "RzGroupBox1",   "gain",          "本次进帐",
                "进帐时间",  "进帐人",         "cxDBCalcEdit1", "cxDBDateEdit1", "cxDBTextEdit1",
                "cxDBMemo1", "cxDBNavigator1", "Button5",       "Edit1",         "ComboBox5"};
    // The numbers in the control names do not run in step between the pages: this one pairs
    // RzGroupBox3 with cxDBCalcEdit2 and Edit3. Take each name from here instead of working it out
    // from the other page.
    return {true,        "TabSheet1",      "RzGroupBox3",   "expen",         "消费金额",
            "消费日期",  "消费者",         "cxDBCalcEdit2", "cxDBDateEdit2", "cxDBTextEdit2",
            "cxDBMemo2", "cxDBNavigator2", "Button4",       "Edit3",         "ComboBox4"};
}

// One page of a running main window, found by the names the user's
// controls carry, with the few gestures the tests repeat.
class PageDriver {
public:
    // Keeps a reference to the window, so a driver must not be used once cleanup() has destroyed
    // it.
    PageDriver(MainWindow &window, bool expense) : mainWindow(window), n(names(expense))
    {
        // Brings the page to the front, since clicks and key presses need visible controls. With
        // two drivers in one test, the one built last decides which page is showing.
        window.findChild<QTabWidget *>("RzPageControl1")->setCurrentWidget(widget<QWidget>(n.page));
    }

    // Finds a control by class and object name together; a control with the right name but another
    // class counts as missing.
    template<typename T>
    T *widget(const QString &name) const
    {
        T *w = mainWindow.findChild<T *>(name);
        // Aborts the whole run instead of returning null, which is why callers use the result
        // unchecked.
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    QLineEdit *amount() const { return widget<QLineEdit>(n.amount); }
    QLineEdit *date() const { return widget<QLineEdit>(n.date); }
    QLineEdit *item() const { return widget<QLineEdit>(n.item); }
    QPlainTextEdit *memo() const { return widget<QPlainTextEdit>(n.memo); }
    // Searches inside this page's navigator, because the buttons of both navigators carry the same
    // names. An unknown button name gives null here, without the abort that widget() makes.
    QToolButton *button(const char *name) const { return widget<QWidget>(n.navigator)->findChild<QToolButton *>(name); }
    Dataset *dataset() const { return n.expense ? mainWindow.expenseList() : mainWindow.incomeList(); }

    // Goes through a real mouse click instead of calling the dataset, so the button's wiring is
    // tested as well.
    void click(const char *navigatorButton) const { QTest::mouseClick(button(navigatorButton), Qt::LeftButton); }
    void insert() const { click("insertButton"); }
    void post() const { click("postButton"); }
    void cancel() const { click("cancelButton"); }

    static void retype(QLineEdit *edit, const QString &text) { Typing::retype(edit, text); }

    // Which of Insert, Delete, Post, Cancel are enabled, as "1010".
    QString enabled() const
    {
        // One digit for each button in the order of the loop: "1100" is the browsing state, with
        // Insert and Delete on, Post and Cancel off.
        QString s;
        for (const char *b : {"insertButton", "deleteButton", "postButton", "cancelButton"})
            s += button(b)->isEnabled() ? '1' : '0';
        return s;
    }

    void filter(const QString &year, const QString &month) const
    {
        auto *yearField = widget<QLineEdit>(n.year);
        // type() adds to what a field holds, and the year field starts with "2024"; without the
        // clearing the two years would run together.
        yearField->clear();
        type(yearField, year);
        widget<QComboBox>(n.month)->setCurrentText(month);
        // The click comes last because it is what applies the year and month set above. An entry
        // still being edited is posted by it first, as filterKeepsPendingEntry() checks.
        QTest::mouseClick(widget<QPushButton>(n.filter), Qt::LeftButton);
    }

    // What the four editors show: amount, date, item, remark.
    QStringList shown() const { return {amount()->text(), date()->text(), item()->text(), memo()->toPlainText()}; }

    MainWindow &mainWindow;
    PageNames n;
};

// An invalid value becomes the word NULL while an empty string stays empty, so a comparison can
// tell a column without a value from one holding empty text.
QString text(const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("NULL"); }

} // namespace

// Each test row runs against its own ledger file and main window, made in init() and torn down in
// cleanup(), so no test depends on what another wrote. Most tests drive the controls through
// PageDriver and then compare three things: the dataset's state, what the editors show, and what
// stored() reads from the file.
class TestPages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LedgerFixture> fixture;
    // Gathers the reports made to the user. take() hands them over and empties the list, so each
    // check covers what happened since the previous take().
    std::unique_ptr<ErrorCatcher> errors;
    std::unique_ptr<MainWindow> mainWindow;
    // The texts of the questions asked so far, added by the answering callbacks. An empty list at
    // the end of a test proves that nothing was asked.
    QStringList questions;

    // The entries of a table as the file holds them: amount, date, item,
    // remark, each "NULL" when empty; in the order they were added.
    QList<QStringList> stored(const PageNames &n) const
    {
        QList<QStringList> out;
        // Ordering by id puts a newly added entry last, which is why the tests look for it with
        // last() and for the fixture's oldest entry with first().
        const QString sql = QStringLiteral("select %1, %2, %3, 备注 from %4 order by id")
                                .arg(n.amountColumn, n.dateColumn, n.itemColumn, n.table);
        // Reads through the fixture and not through the window's dataset, so it shows what was
        // really written, not what the page believes.
        for (const QVariantList &row : fixture->rows(sql))
            out << QStringList{text(row[0]), text(row[1]), text(row[2]), text(row[3])};
        return out;
    }

    // Another program takes the ledger's lock and keeps it; the window's
    // connection gives up after a short wait.
    sqlite3 *holdLock()
    {
        // Waits 50 milliseconds at most for a lock, so that the refusal under test comes quickly.
        // The setting belongs to the window's connection and ends with it.
        sqlite3_busy_timeout(StoreInternal::handle(*mainWindow->connection()), 50);
        sqlite3 *other = nullptr;
        // A second connection to the same file with an exclusive transaction open makes a write
        // through the window's connection fail as busy.
        if (sqlite3_open_v2(QFile::encodeName(fixture->path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr)
                != SQLITE_OK
            || sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot lock the ledger");
        // The caller owns the connection and has to give it to releaseLock(). The tests do so
        // before they call stored(), which needs to read the same file.
        return other;
    }

    static void releaseLock(sqlite3 *other)
    {
        // The transaction wrote nothing, so rolling it back merely drops the lock.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }

    // Installs the answer to the delete question before the click that raises it, since the box
    // would otherwise wait for a person. The answerer stays in place until cleanup().
    void answerDelete(bool ok)
    {
        confirmAnswers.emplace(BoxAnswers::questions(),
                               BoxAnswers::YesNo([this, ok](const QString &q, const QString &) {
                                   // The text is recorded before answering, so deleteAsks() can
                                   // check both the wording and that it was asked exactly once.
                                   questions << q;
                                   return ok;
                               }));
    }

private slots:
    // Qt Test calls this before every test function and before every row of a data-driven one.
    void init()
    {
        fixture = std::make_unique<LedgerFixture>();
        // The counts and dates below are built into many expected results: three income entries,
        // two of them in February 2024 and one in March, and two expense entries, one in each of
        // those months.
        fixture->addIncome("1500", "2024-02-10", "工资", "二月工资");
        // The invalid QVariant leaves the remark without a value, so the editors are also tried on
        // an entry that has none.
        fixture->addIncome("200.5", "2024-02-20", "奖金", QVariant());
        fixture->addIncome("8500", "2024-03-01", "工资", "三月");
        fixture->addExpense("350", "2024-02-15", "房租", "二月");
        fixture->addExpense("80", "2024-03-02", "买菜", QVariant());
        // Stands before the window is built, so a report made while the ledger is being opened is
        // caught too.
        errors = std::make_unique<ErrorCatcher>();
        questions.clear();
        // The window takes today's date from this function. Fixing it at 5 March 2024 makes the
        // date offered to a new entry, and the year first shown in the filter, the same on every
        // run.
        mainWindow = std::make_unique<MainWindow>(MainWindowOptions{fixture->path(), [] { return QDate(2024, 3, 5); }});
        mainWindow->show();
    }

    // Also runs after a failed check, which leaves the test function early. That is why the
    // answers are dropped here and not at the end of each test.
    void cleanup()
    {
        confirmAnswers.reset();
        saveAnswers.reset();
        // The window goes before the error catcher and the fixture, because it reports to the one
        // and has the other's file open.
        mainWindow.reset();
        errors.reset();
        fixture.reset();
    }

    // The labels are listed in the order of labelNames in entryBox(). The tab orders differ at the
    // start: income begins with the date, expense with the amount, although the amount stands on
    // top on both pages.
    void entryBox_data()
    {
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QPoint>("notePos");
        QTest::addColumn<QSize>("navigatorSize");
        QTest::addColumn<QStringList>("tabOrder");
        const QString note = QStringLiteral("注意：添加新记录前要点击右方\"+\"号 >>");
        QTest::newRow("income") << false << QStringList{"本次金额:", "进帐时间:", "进帐项:", "备注:", "年", "月", note}
                                << QPoint(368, 160) << QSize(178, 25)
                                << QStringList{"cxDBDateEdit1",  "cxDBCalcEdit1", "cxDBTextEdit1", "cxDBMemo1",
                                               "cxDBNavigator1", "Button5",       "Edit1",         "ComboBox5"};
        // The item label here ends in a full-width colon, written as an escape because it is
        // easily mistaken for the plain colon of its neighbours.
        QTest::newRow("expense") << true
                                 << QStringList{"本次金额:", "消费时间:", "消费项\uFF1A", "备注:", "年", "月", note}
                                 << QPoint(360, 160) << QSize(182, 25)
                                 << QStringList{"cxDBCalcEdit2",  "cxDBDateEdit2", "cxDBTextEdit2", "cxDBMemo2",
                                                "cxDBNavigator2", "Button4",       "Edit3",         "ComboBox4"};
    }

    void entryBox()
    {
        QFETCH(bool, expense);
        QFETCH(QStringList, labels);
        QFETCH(QPoint, notePos);
        QFETCH(QSize, navigatorSize);
        QFETCH(QStringList, tabOrder);
        PageDriver p(*mainWindow, expense);
        auto *box = p.widget<QGroupBox>(p.n.box);

        // Runs parallel to labelPos and to the labels column; entry i of each describes the same
        // label, so all three change together.
        const char *labelNames[] = {"amountLabel", "dateLabel",  "itemLabel", "remarkLabel",
                                    "yearLabel",   "monthLabel", "noteLabel"};
        // The year label stands one pixel further right on the expense page, at 152 instead of
        // 151.
        const QPoint labelPos[] = {
            {16, 24}, {16, 48}, {16, 72}, {16, 96}, expense ? QPoint(152, 160) : QPoint(151, 160), {224, 160}, notePos};
        for (int i = 0; i < 7; ++i) {
            auto *label = box->findChild<QLabel *>(labelNames[i]);
            // Checked before use, because findChild() returns null for a missing label and the
            // next lines would crash instead of failing with its name.
            QVERIFY2(label, labelNames[i]);
            QCOMPARE(label->text(), labels[i]);
            QCOMPARE(label->pos(), labelPos[i]);
            // A label narrower than its text would be cut off on screen while text() still
            // returned the whole string.
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(labels[i]), labelNames[i]);
        }
        // The note ends before the navigator it points at.
        QVERIFY(box->findChild<QLabel *>("noteLabel")->geometry().right() < 608);

        // The amount stands above the date on both pages.
        QCOMPARE(p.amount()->geometry(), QRect(88, 20, 121, 21));
        QCOMPARE(p.date()->geometry(), QRect(88, 45, 121, 21));
        QCOMPARE(p.item()->geometry(), QRect(88, 70, 121, 21));
        QCOMPARE(p.memo()->geometry(), QRect(88, 96, 705, 49));
        // The left edge of 608 is the limit the note was checked against above; move the navigator
        // and both numbers change.
        QCOMPARE(p.widget<QWidget>(p.n.navigator)->geometry(), QRect(QPoint(608, 152), navigatorSize));
        // The month field shows "12" whole beside its arrow, "月" after it.
        auto *month = p.widget<QComboBox>(p.n.month);
        QCOMPARE(month->pos(), QPoint(172, 156));
        // Four pixels more than the digits themselves need, to leave some room around them.
        QVERIFY(month->lineEdit()->width() >= month->fontMetrics().horizontalAdvance("12") + 4);
        QVERIFY(month->geometry().right() < box->findChild<QLabel *>("monthLabel")->x());

        // The navigator: four buttons with pictures and hints, in this order.
        const QStringList hints{"添加（Ctrl+N 或 Insert）", "删除", "保存（Ctrl+Enter）", "取消"};
        // Starts below any valid position, so the first button passes; after that each button must
        // begin further right than the one before.
        int left = -1;
        const char *buttons[] = {"insertButton", "deleteButton", "postButton", "cancelButton"};
        for (int i = 0; i < 4; ++i) {
            QToolButton *b = p.button(buttons[i]);
            QCOMPARE(b->toolTip(), hints[i]);
            QVERIFY(!b->icon().isNull());
            QVERIFY(b->x() > left);
            left = b->x();
        }
        // Finding the four by name would not notice a fifth, so the total is checked as well.
        QCOMPARE(p.widget<QWidget>(p.n.navigator)->findChildren<QToolButton *>().size(), 4);

        // Tab order: walk the focus chain, naming each stop by its control.
        QStringList order;
        // The focus chain is a ring through the whole window, so the walk can begin at the first
        // expected control and ends when it comes back there.
        QWidget *start = p.widget<QWidget>(tabOrder.first());
        QWidget *w = start;
        do {
            // Takes only stops the Tab key can reach and that lie inside the entry box; the rest
            // of the window is on the same ring.
            if (w->focusPolicy() & Qt::TabFocus && box->isAncestorOf(w)) {
                // The widget that takes the focus may be an inner part, such as a navigator
                // button, so the walk climbs to the nearest ancestor whose name is expected.
                for (QWidget *a = w; a != box; a = a->parentWidget())
                    if (tabOrder.contains(a->objectName())) {
                        // Neighbouring stops within one control count once: several navigator
                        // buttons in a row give a single cxDBNavigator1.
                        if (order.isEmpty() || order.last() != a->objectName())
                            order << a->objectName();
                        break;
                    }
            }
            w = w->nextInFocusChain();
        } while (w != start);
        QCOMPARE(order, tabOrder);
    }

    void insertAndPost_data()
    {
        QTest::addColumn<bool>("expense");
        QTest::newRow("income") << false;
        QTest::newRow("expense") << true;
    }

    void insertAndPost()
    {
        QFETCH(bool, expense);
        PageDriver p(*mainWindow, expense);
        // Taken before the insert, so the final comparison also proves that the older entries were
        // left unchanged.
        const QList<QStringList> before = stored(p.n);
        p.insert();
        QCOMPARE(p.dataset()->state(), Dataset::State::Insert);
        QCOMPARE(p.shown(), QStringList({"", "2024-03-05", "", ""})); // today's date, offered
        QCOMPARE(p.enabled(), QStringLiteral("1111"));

        // The trailing zero is typed on purpose: the amount is expected back as 1250.5 both from
        // the file and in the editor.
        type(p.amount(), "1250.50");
        // Typed without clearing first, since the offered date is selected and the first key
        // replaces it.
        type(p.date(), "2024-03-07");
        type(p.item(), "稿费");
        type(p.memo(), "第一行");
        // A plain Return in the remark must start a new line and not save the entry; the stored
        // text is expected with a line break in it.
        QTest::keyClick(p.memo(), Qt::Key_Return);
        type(p.memo(), "第二行");
        p.post();

        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(p.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(p.enabled(), QStringLiteral("1100"));
        const QStringList entry{"1250.5", "2024-03-07", "稿费", "第一行\n第二行"};
        // The old entries followed by exactly one new one, so a double post or a change to another
        // entry fails here.
        QCOMPARE(stored(p.n), before + QList<QStringList>{entry});
        QCOMPARE(p.shown(), entry);
    }

    void cancelAfterInsert()
    {
        PageDriver p(*mainWindow, false);
        // Starts from the second entry and not the first, so that returning to it after the cancel
        // can be told from simply jumping to the top.
        p.dataset()->setCurrentRow(1);
        p.insert();
        type(p.amount(), "99");
        type(p.item(), "不要了");
        p.cancel();
        QCOMPARE(stored(p.n).size(), 3);
        QCOMPARE(p.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(p.dataset()->recordCount(), 3);
        // The abandoned insert leaves the entry that was current before it, 200.5, and an entry
        // without a remark shows an empty box.
        QCOMPARE(p.shown(), QStringList({"200.5", "2024-02-20", "奖金", ""}));
        QCOMPARE(p.enabled(), QStringLiteral("1100"));
    }

    void changeByTyping()
    {
        PageDriver p(*mainWindow, true);
        QCOMPARE(p.shown(), QStringList({"350", "2024-02-15", "房租", "二月"}));
        QCOMPARE(p.enabled(), QStringLiteral("1100"));
        // The first keystroke starts changing the entry (auto-edit).
        type(p.item(), "押金");
        // No button was clicked; the typing alone took the dataset from Browse to Edit.
        QCOMPARE(p.dataset()->state(), Dataset::State::Edit);
        QCOMPARE(p.enabled(), QStringLiteral("1111"));
        PageDriver::retype(p.amount(), "360.25");
        p.post();
        QCOMPARE(errors->take(), QStringList());
        // The item reads 房租押金 because the typed text was added to the old one, while retype()
        // replaced the amount 350 by 360.25. Date and remark stay as they were.
        QCOMPARE(stored(p.n).first(), QStringList({"360.25", "2024-02-15", "房租押金", "二月"}));
        QCOMPARE(p.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(stored(p.n).size(), 2);
    }

    void moveToAnotherEntryPostsFirst()
    {
        PageDriver p(*mainWindow, false);
        type(p.item(), "加班");
        // guard() returns true when the move went through without an error. The move has to post
        // the changed first entry before the third becomes current.
        QVERIFY(ErrorReport::guard([&] { p.dataset()->setCurrentRow(2); }));
        QCOMPARE(stored(p.n).first()[2], QStringLiteral("工资加班"));
        QCOMPARE(p.shown(), QStringList({"8500", "2024-03-01", "工资", "三月"}));
    }

    // A move off an entry takes what the editors still hold first; a text
    // they refuse stops the move, and nothing of it is lost or written.
    void refusedAmountStopsAMove()
    {
        PageDriver p(*mainWindow, false);
        const auto before = stored(p.n);
        p.amount()->setFocus();
        PageDriver::retype(p.amount(), "12a");
        // The refusal reaches guard() as an error, so it returns false and leaves one report for
        // the user, which the next line collects.
        QVERIFY(!ErrorReport::guard([&] { p.dataset()->setCurrentRow(2); }));
        QCOMPARE(errors->take().size(), 1);
        // Still on the first entry and still editing, with the bad text in place, so the user can
        // correct it where it was typed.
        QCOMPARE(p.dataset()->currentRow(), 0);
        QCOMPARE(p.dataset()->state(), Dataset::State::Edit);
        QCOMPARE(p.amount()->text(), QStringLiteral("12a"));
        QCOMPARE(stored(p.n), before);
    }

    void deleteAsks_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK deletes") << true;
        QTest::newRow("Cancel keeps") << false;
    }

    void deleteAsks()
    {
        QFETCH(bool, ok);
        PageDriver p(*mainWindow, false);
        answerDelete(ok);
        // The middle of three entries is deleted, so the checks can tell which neighbour becomes
        // current afterwards.
        p.dataset()->setCurrentRow(1);
        p.click("deleteButton");
        QCOMPARE(questions, QStringList{"Delete record?"});
        QCOMPARE(errors->take(), QStringList());
        const QList<QStringList> rows = stored(p.n);
        if (ok) {
            QCOMPARE(rows.size(), 2);
            // With 200.5 gone, 8500 moves up to second place and becomes the current entry, so the
            // editors do not go on showing a deleted one.
            QCOMPARE(rows[1][0], QStringLiteral("8500"));
            QCOMPARE(p.shown()[0], QStringLiteral("8500"));
        } else {
            QCOMPARE(rows.size(), 3);
            QCOMPARE(p.shown()[0], QStringLiteral("200.5"));
        }
    }

    void navigatorEnabling_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<bool>("editable");
        // The enabled column uses the button order of PageDriver::enabled(). Closed allows nothing
        // and empty allows only Insert; neither lets the editors be typed into.
        QTest::newRow("closed") << "closed"
                                << "0000" << false;
        QTest::newRow("empty") << "empty"
                               << "1000" << false;
        QTest::newRow("browse") << "browse"
                                << "1100" << true;
        QTest::newRow("inserting") << "inserting"
                                   << "1111" << true;
        QTest::newRow("inserting into empty") << "inserting into empty"
                                              << "1111" << true;
        QTest::newRow("editing") << "editing"
                                 << "1111" << true;
    }

    void navigatorEnabling()
    {
        QFETCH(QString, state);
        QFETCH(QString, enabled);
        QFETCH(bool, editable);
        PageDriver p(*mainWindow, true);
        // A year that is not a number is refused and leaves the dataset closed, which is the way
        // to that state from the page itself.
        if (state == "closed")
            p.filter("abc", "3");
        // contains() also matches "inserting into empty", which first needs a month without
        // entries and then the insert below.
        if (state.contains("empty"))
            p.filter("2023", "7");
        if (state.startsWith("inserting"))
            p.insert();
        if (state == "editing")
            type(p.memo(), "!");
        // Throws away the report of the refused year in the closed case; the subject here is the
        // buttons and editors.
        errors->take();
        QCOMPARE(p.enabled(), enabled);
        for (QWidget *editor :
             {static_cast<QWidget *>(p.amount()), static_cast<QWidget *>(p.date()), static_cast<QWidget *>(p.item())})
            QCOMPARE(static_cast<QLineEdit *>(editor)->isReadOnly(), !editable);
        QCOMPARE(p.memo()->isReadOnly(), !editable);
        // Typing into a read-only editor changes nothing.
        if (!editable) {
            // The read-only flag is tried out too: a key press must neither show up nor start an
            // edit, which would change the buttons.
            type(p.item(), "x");
            QCOMPARE(p.item()->text(), QString());
            QCOMPARE(p.enabled(), enabled);
        }
    }

    void showMonth()
    {
        PageDriver p(*mainWindow, false);
        // The year field starts with the year of the fixed date given to the window in init().
        QCOMPARE(p.widget<QLineEdit>("Edit1")->text(), QStringLiteral("2024"));
        p.filter("2024", "2");
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(p.dataset()->recordCount(), 2);
        QStringList amounts;
        // Steps through the list so that each entry is read as the editor shows it, in the order
        // listed.
        for (int r = 0; r < 2; ++r) {
            p.dataset()->setCurrentRow(r);
            amounts << p.amount()->text();
        }
        QCOMPARE(amounts, QStringList({"1500", "200.5"}));

        // A month without entries: empty editors, only Insert.
        p.filter("2024", "4");
        QCOMPARE(p.dataset()->recordCount(), 0);
        QCOMPARE(p.shown(), QStringList({"", "", "", ""}));
        QCOMPARE(p.enabled(), QStringLiteral("1000"));
    }

    void rejectedYearAndRecovery()
    {
        PageDriver p(*mainWindow, false);
        p.filter("abc", "2");
        const QStringList reported = errors->take();
        QCOMPARE(reported.size(), 1);
        // The report must quote the rejected text, so the user sees what was wrong with it.
        QVERIFY2(reported.first().contains("abc"), qPrintable(reported.first()));
        // The list is closed and does not go on showing the earlier entries under a month that was
        // never applied.
        QVERIFY(!p.dataset()->isActive());
        QCOMPARE(p.shown(), QStringList({"", "", "", ""}));
        QCOMPARE(p.enabled(), QStringLiteral("0000"));
        QVERIFY(p.amount()->isReadOnly());

        // A valid filter must open the dataset again by itself, with editors and buttons back in
        // use.
        p.filter("2024", "3");
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(p.dataset()->recordCount(), 1);
        QCOMPARE(p.shown(), QStringList({"8500", "2024-03-01", "工资", "三月"}));
        QCOMPARE(p.enabled(), QStringLiteral("1100"));
    }

    void filterKeepsPendingEntry()
    {
        PageDriver p(*mainWindow, true);
        p.insert();
        type(p.amount(), "12");
        type(p.date(), "2024-01-09");
        p.filter("2024", "2");
        QCOMPARE(errors->take(), QStringList());
        // The filter saved the unfinished entry before changing the list; the two editors left
        // untouched were stored without values.
        QCOMPARE(stored(p.n).last(), QStringList({"12", "2024-01-09", "NULL", "NULL"}));
        // Just the 350 of 15 February: the entry saved on the way is dated January and the 80
        // belongs to March.
        QCOMPARE(p.dataset()->recordCount(), 1);
    }

    void insertOutsideFilteredMonth()
    {
        PageDriver p(*mainWindow, false);
        p.filter("2024", "2");
        p.insert();
        type(p.amount(), "10");
        type(p.date(), "2024-05-01");
        // The post must succeed even though the date, in May, lies outside the month being shown.
        p.post();
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(stored(p.n).last(), QStringList({"10", "2024-05-01", "NULL", "NULL"}));
        // Still listed, and current, until the next filter.
        QCOMPARE(p.dataset()->recordCount(), 3);
        QCOMPARE(p.shown(), QStringList({"10", "2024-05-01", "", ""}));
        // Applying the same month again reads the list afresh, and the May entry drops out: three
        // become two.
        p.filter("2024", "2");
        QCOMPARE(p.dataset()->recordCount(), 2);
    }

    // Another program (the sqlite3 shell) adds an entry to each table while
    // one page shows March and the other has an entry being typed: the
    // month and the current entry stay, the typed entry stays, and each list
    // takes the new entry without 显示.
    void followsAnotherProgram_data()
    {
        QTest::addColumn<bool>("expense");
        QTest::newRow("income shown") << false;
        QTest::newRow("expense shown") << true;
    }

    void followsAnotherProgram()
    {
        QFETCH(bool, expense);
        // Built before the other driver, so its page ends up hidden behind the second one while
        // its insert is still open.
        PageDriver typing(*mainWindow, !expense);
        const int typingBefore = typing.dataset()->recordCount();
        typing.insert();
        type(typing.item(), "正在输入");
        PageDriver p(*mainWindow, expense);
        // March holds one fixture entry on either page, so the single March entry the shell adds
        // for each table brings the count to two.
        p.filter("2024", "3");
        QCOMPARE(p.dataset()->recordCount(), 1);
        const QStringList current = p.shown();

        QProcess shell;
        // Needs the sqlite3 program on the search path. Its own timeout of five seconds lets it
        // wait for a lock that the window may hold for a moment.
        shell.start(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), fixture->path(),
             QStringLiteral("insert into gain(本次进帐, 进帐时间, 进帐人) values ('7', '2024-03-20', '外部');"
                            "insert into gain(本次进帐, 进帐时间, 进帐人) values ('8', '2024-02-20', '外部');"
                            "insert into expen(消费金额, 消费日期, 消费者) values ('9', '2024-03-21', '外部');")});
        // Also fails when the program could not be started at all, not just when it runs too long.
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.exitCode(), 0);

        // Repeats the check while events are processed, for up to five seconds, because the window
        // learns of the change some time after the shell has finished. The income of 20 February
        // must not be counted here.
        QTRY_COMPARE_WITH_TIMEOUT(p.dataset()->recordCount(), 2, 5000);
        QCOMPARE(p.shown(), current);
        QCOMPARE(p.dataset()->text(1, p.dataset()->fieldIndex(p.n.itemColumn)), QStringLiteral("外部"));
        QCOMPARE(typing.dataset()->state(), Dataset::State::Insert);
        QCOMPARE(typing.item()->text(), QStringLiteral("正在输入"));
        // The one extra row is the entry being typed; the shell's entry for this table has to wait
        // until that is saved.
        QCOMPARE(typing.dataset()->recordCount(), typingBefore + 1);
        typing.post();
        QCOMPARE(errors->take(), QStringList());
        // The typed entry, and the shell's for its table (two income, one expense).
        const int added = 1 + (expense ? 2 : 1);
        // With expense shown, the typing page is income: three entries before, plus the typed one
        // and two from the shell, makes six. The other way round it is two plus two, four.
        QTRY_COMPARE_WITH_TIMEOUT(typing.dataset()->recordCount(), typingBefore + added, 5000);
    }

    // 添加 by its key offers today's date, selected, with the focus in the
    // first editor; Ctrl+Enter in the last box saves what was typed.
    void entryKeys_data()
    {
        // The four rows mix page, insert key and Enter key so that both values of each turn up on
        // both pages, without running every combination.
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QKeySequence>("insertKey");
        QTest::addColumn<int>("enterKey");
        QTest::newRow("income, Ctrl+N, Return") << false << QKeySequence("Ctrl+N") << int(Qt::Key_Return);
        QTest::newRow("income, Insert, keypad Enter") << false << QKeySequence(Qt::Key_Insert) << int(Qt::Key_Enter);
        QTest::newRow("expense, Ctrl+N, keypad Enter") << true << QKeySequence("Ctrl+N") << int(Qt::Key_Enter);
        QTest::newRow("expense, Insert, Return") << true << QKeySequence(Qt::Key_Insert) << int(Qt::Key_Return);
    }

    void entryKeys()
    {
        QFETCH(bool, expense);
        QFETCH(QKeySequence, insertKey);
        QFETCH(int, enterKey);
        // Shortcuts and the focus depend on the window being active, which the system grants only
        // some time after show().
        QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
        PageDriver p(*mainWindow, expense);
        // Puts the focus away from the first editor, so the check below proves that the insert key
        // moved it there.
        p.item()->setFocus();
        QTest::keySequence(p.item(), insertKey);
        QCOMPARE(p.dataset()->state(), Dataset::State::Insert);
        QCOMPARE(p.date()->text(), QStringLiteral("2024-03-05"));
        QCOMPARE(p.date()->selectedText(), QStringLiteral("2024-03-05"));
        // The first editor is the amount on the expense page and the date on the income page, as
        // in the tab order.
        QCOMPARE(QApplication::focusWidget(), expense ? p.amount() : p.date());
        if (!expense)
            type(p.date(), "2024-03-09"); // typing replaces the offered date
        type(p.amount(), "12");
        type(p.memo(), "备注");
        // Qt marks the Enter key of the number pad with this modifier, so it is added to make the
        // simulated press like a real one.
        const Qt::KeyboardModifiers keypad = enterKey == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(p.memo(), Qt::Key(enterKey), Qt::ControlModifier | keypad);
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(p.dataset()->state(), Dataset::State::Browse);
        // The expense row leaves the date alone, so the offered 2024-03-05 is what gets stored;
        // the income row typed 2024-03-09 over it.
        QCOMPARE(stored(p.n).last(), QStringList({"12", expense ? "2024-03-05" : "2024-03-09", "NULL", "备注"}));
    }

    // The offered date alone is no entry: moving away drops the insert,
    // closing asks nothing.
    void offeredDateAloneIsNoEntry()
    {
        PageDriver p(*mainWindow, false);
        const int before = stored(p.n).size();
        p.insert();
        QCOMPARE(p.date()->text(), QStringLiteral("2024-03-05"));
        // The dataset is in the Insert state yet reports no changes, because the date was offered
        // and not typed.
        QVERIFY(!p.dataset()->hasChanges());
        // Installed although no question is expected: a question asked by mistake is recorded and
        // accepted, so the test fails on its checks instead of hanging on an open box.
        saveAnswers.emplace(BoxAnswers::saveQuestions(), BoxAnswers::Answer([this](const QString &q, const QString &) {
                                questions << q;
                                return Press::Accept;
                            }));
        mainWindow->close();
        QCOMPARE(questions, QStringList());
        // Equal counts show that the lone date was not saved silently either.
        QCOMPARE(stored(p.n).size(), before);
    }

    // An entry saved without a date is told, at its saving, that no month
    // or year will list it; one with a date is not.
    void datelessEntryTold_data()
    {
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("told");
        QTest::newRow("income, no date") << false << "" << true;
        QTest::newRow("expense, no date") << true << "" << true;
        QTest::newRow("expense, a date") << true << "2024-03-07" << false;
    }

    void datelessEntryTold()
    {
        QFETCH(bool, expense);
        QFETCH(QString, date);
        QFETCH(bool, told);
        PageDriver p(*mainWindow, expense);
        p.insert();
        // Retyping with an empty text removes the offered date; without this the entry would be
        // saved under 2024-03-05.
        PageDriver::retype(p.date(), date);
        type(p.amount(), "5");
        p.post();
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(stored(p.n).last().mid(0, 2), QStringList({"5", date.isEmpty() ? "NULL" : date}));
        // The dated row expects no message at all, so the notice cannot have become a standing
        // one.
        QCOMPARE(mainWindow->statusBar()->currentMessage(), told ? LedgerPage::datelessMessage() : QString());
    }

    void quitKey()
    {
        QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
        QCOMPARE(mainWindow->findChild<QAction *>("N9")->toolTip(), QStringLiteral("退出（Ctrl+Q）"));
        // Sent to the window itself, with no page or editor singled out beforehand.
        QTest::keySequence(mainWindow.get(), QKeySequence("Ctrl+Q"));
        QVERIFY(!mainWindow->isVisible());
    }

    // The list box looks exactly as a group box with that title, whether
    // the title was its first or came after a longer one; what a screen
    // reader hears is the title too.
    void listBoxPaintsItsTitle_data()
    {
        // An empty "before" means that the tested title is the first one set. The other two rows
        // go from a short title to a longer one and back, which catches a title strip repainted at
        // the old width.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("title");
        QTest::newRow("first") << QString() << QStringLiteral("收入明细表 — 全部 1234 条");
        QTest::newRow("longer") << QStringLiteral("消费明细表 — 全部 2 条")
                                << QStringLiteral("消费明细表 — 2024年3月，12 条（其他月份的记录请点“全部”查看）");
        QTest::newRow("shorter") << QStringLiteral("消费明细表 — 2024年3月，12 条（其他月份的记录请点“全部”查看）")
                                 << QStringLiteral("消费明细表 — 全部 2 条");
    }
    void listBoxPaintsItsTitle()
    {
        QFETCH(QString, before);
        QFETCH(QString, title);
        // A window of its own with two boxes of the same size and title; the ledger window from
        // init() plays no part here.
        QWidget window;
        auto *group = new QGroupBox(title, &window);
        auto *list = new ListBox(QStringLiteral("消费明细表"), &window);
        for (QGroupBox *box : std::initializer_list<QGroupBox *>{group, list})
            box->setGeometry(0, 0, 600, 120);
        // Leaves the new list box at the top and the plain group box 130 pixels down, ten below
        // the other's end, so neither covers the other.
        group->move(0, 130);
        window.resize(600, 250);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!before.isEmpty()) {
            list->setTitle(before);
            // Lets the earlier title really be painted. Otherwise both changes could merge into
            // one paint, and leftovers of the old title would go unseen.
            QCoreApplication::processEvents();
        }
        list->setTitle(title);
        QCoreApplication::processEvents();
        QCOMPARE(list->title(), title);
        QCOMPARE(list->accessibleName(), title);
        // What the screen shows of each box, title strip and frame, as
        // painted (not drawn afresh as QWidget::grab() would).
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        // A failed grab gives an empty image, and two empty copies would compare equal, so the
        // size is settled first. It is counted in device pixels, hence the ratio.
        QCOMPARE(shown.size(), window.size() * window.devicePixelRatio());
        // The upper area holds the list box and the lower one the group box; they must match pixel
        // for pixel.
        QCOMPARE(shown.copy(0, 0, 600, 120), shown.copy(0, 130, 600, 120));
    }

    // The list's title says what it lists, and 全部 (the page's button, or
    // the menu item for both pages) brings back every entry after a month.
    void titleAndAll_data()
    {
        // The counts follow from the fixture: income goes from 3 in all and 2 in February to 4 and
        // 3 after one post, expense from 2 and 1 to 3 and 2.
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("february");
        QTest::addColumn<QString>("februaryAfterPost");
        QTest::addColumn<QString>("allAfterPost");
        QTest::newRow("income") << false << "收入明细表 — 全部 3 条"
                                << "收入明细表 — 2024年2月，2 条"
                                << "收入明细表 — 2024年2月，3 条"
                                << "收入明细表 — 全部 4 条";
        QTest::newRow("expense") << true << "消费明细表 — 全部 2 条"
                                 << "消费明细表 — 2024年2月，1 条"
                                 << "消费明细表 — 2024年2月，2 条"
                                 << "消费明细表 — 全部 3 条";
    }

    void titleAndAll()
    {
        QFETCH(bool, expense);
        QFETCH(QString, all);
        QFETCH(QString, february);
        QFETCH(QString, februaryAfterPost);
        QFETCH(QString, allAfterPost);
        PageDriver p(*mainWindow, expense);
        auto *box = p.widget<ListBox>(expense ? "RzGroupBox4" : "RzGroupBox2");
        auto *view = p.widget<QWidget>(expense ? "cxGridDBTableView1" : "cxGrid1DBTableView1");
        // Returns the title only while the names given to screen readers agree with it, and
        // otherwise a text that no expected title equals. Every title check below therefore covers
        // the names too.
        const auto title = [&] {
            // The grid and the view it shows go by the box's title.
            auto *grid = p.widget<QWidget>(expense ? "cxGrid2" : "cxGrid1");
            if (view->accessibleName() != box->title() || grid->accessibleName() != box->title())
                return QStringLiteral("names out of step: ") + view->accessibleName();
            return box->title();
        };
        QCOMPARE(title(), all);
        p.filter("2024", "2");
        QCOMPARE(title(), february);
        p.insert();
        QCOMPARE(title(), february); // an entry being added is not counted yet
        type(p.amount(), "3");
        p.post();
        // The new entry carries the offered date, 5 March, and is still counted under February,
        // because a posted entry stays listed until the next filter.
        QCOMPARE(title(), februaryAfterPost);

        auto *allButton = p.widget<QPushButton>(expense ? "allExpenseButton" : "allIncomeButton");
        QCOMPARE(allButton->text(), QStringLiteral("全部"));
        QTest::mouseClick(allButton, Qt::LeftButton);
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(title(), allAfterPost);
        // Compared with the file and not with a fixed number, so it holds for both pages.
        QCOMPARE(p.dataset()->recordCount(), stored(p.n).size());

        // The menu item: both pages list every entry again.
        p.filter("2024", "2");
        // Brings the other page to the front, so the menu item has to reach a page that is showing
        // and one that is not.
        PageDriver other(*mainWindow, !expense);
        other.filter("2024", "3");
        mainWindow->findChild<QAction *>("ShowAllAction")->trigger();
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(title(), allAfterPost);
        // Its month filter is lifted as well, although title() looks at the first page alone.
        QCOMPARE(other.dataset()->recordCount(), stored(other.n).size());
    }

    void refusedAmount_data()
    {
        // The reason is a fragment of the expected message and not all of it, so the rest of the
        // wording may change freely.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("letters") << "12a"
                                 << "不是有效的金额";
        QTest::newRow("five decimals") << "1.23456"
                                       << "四位小数";
        QTest::newRow("too large") << "922337203685477.5808"
                                   << "范围";
        QTest::newRow("two points") << "1.2.3"
                                    << "不是有效的金额";
    }

    void refusedAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        PageDriver p(*mainWindow, false);
        p.insert();
        type(p.amount(), typed);
        type(p.item(), "试");
        p.post();
        const QStringList reported = errors->take();
        QCOMPARE(reported.size(), 1);
        // The report must name both the text as typed and why it was refused.
        QVERIFY2(reported.first().contains(typed) && reported.first().contains(reason), qPrintable(reported.first()));
        QCOMPARE(stored(p.n).size(), 3);
        // The entry waits, with the text for correcting.
        QCOMPARE(p.dataset()->state(), Dataset::State::Insert);
        // The editor keeps exactly what was typed; dropping or trimming it would leave the user
        // nothing to correct.
        QCOMPARE(p.amount()->text(), typed);
        QCOMPARE(p.item()->text(), QStringLiteral("试"));

        // Corrects only the amount. The offered date and the item typed earlier must survive the
        // refusal and be stored with it.
        PageDriver::retype(p.amount(), "7");
        p.post();
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(stored(p.n).last(), QStringList({"7", "2024-03-05", "试", "NULL"}));
    }

    void calculator_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("result");
        // Splits a line into button names, which calculator() uses one after another to find the
        // buttons to click.
        const auto keys = [](const char *s) { return QString::fromLatin1(s).split(' '); };
        // Worked strictly in the order typed: 12.5 + 7.25 = 19.75, times 2 is 39.5. Multiplying
        // first would give 27.
        QTest::newRow("left to right") << keys(
            "digit1 digit2 point digit5 add digit7 point digit2 digit5 multiply digit2 equals")
                                       << "39.5";
        // Binary floating point would give slightly more than 0.3 here, so this row demands
        // decimal arithmetic.
        QTest::newRow("exact tenths") << keys("point digit1 add point digit2 equals") << "0.3";
        QTest::newRow("division rounds to 4 places") << keys("digit2 divide digit3 equals") << "0.6667";
        QTest::newRow("below zero") << keys("digit5 subtract digit8 equals") << "-3";
        // Clear removes the 9, and backspace takes the 3 off 123, which leaves 12.
        QTest::newRow("backspace and clear") << keys("digit9 clear digit1 digit2 digit3 backspace equals") << "12";
        // The fifth decimal is ignored as it is typed. Taking it in and rounding afterwards would
        // give 1.2346.
        QTest::newRow("at most four decimals")
            << keys("digit1 point digit2 digit3 digit4 digit5 digit6 equals") << "1.2345";
    }

    void calculator()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, result);
        PageDriver p(*mainWindow, false);
        p.insert();
        QTest::mouseClick(p.amount()->findChild<QToolButton *>("dropDownButton"), Qt::LeftButton);
        auto *calc = p.amount()->findChild<CalculatorPopup *>();
        QVERIFY(calc && calc->isVisible());
        // A new entry has no amount yet, so the calculator starts at zero.
        QCOMPARE(calc->displayText(), QStringLiteral("0"));
        for (const QString &key : keys)
            QTest::mouseClick(calc->findChild<QPushButton *>(key), Qt::LeftButton);
        // The equals key ends the calculation and closes the popup too, so each row must have it
        // as its last key.
        QVERIFY(!calc->isVisible());
        QCOMPARE(p.amount()->text(), result);
        p.post();
        QCOMPARE(errors->take(), QStringList());
        // The result is followed through to the file, to show that it counts as a change to the
        // entry and not just as text in the box.
        QCOMPARE(stored(p.n).last()[0], result);
    }

    void calculatorErrorsAndStart()
    {
        PageDriver p(*mainWindow, false);
        // Opening on an entry starts from its amount; the result changes it.
        QTest::mouseClick(p.amount()->findChild<QToolButton *>("dropDownButton"), Qt::LeftButton);
        auto *calc = p.amount()->findChild<CalculatorPopup *>();
        QCOMPARE(calc->displayText(), QStringLiteral("1500"));
        for (const char *key : {"divide", "digit0", "equals"})
            QTest::mouseClick(calc->findChild<QPushButton *>(key), Qt::LeftButton);
        // Division by zero shows an error and hands nothing over.
        QCOMPARE(calc->displayText(), QStringLiteral("不能除以零"));
        QVERIFY(calc->isVisible());
        // Opening the calculator and failing in it must not start an edit, or the user would be
        // left with a change never made.
        QCOMPARE(p.dataset()->state(), Dataset::State::Browse);
        // Typed straight after the error without pressing clear, so the first digit has to begin a
        // new calculation: 4 + 1 = 5.
        for (const char *key : {"digit4", "add", "digit1", "equals"})
            QTest::mouseClick(calc->findChild<QPushButton *>(key), Qt::LeftButton);
        QCOMPARE(p.amount()->text(), QStringLiteral("5"));
        QCOMPARE(p.dataset()->state(), Dataset::State::Edit);
        p.post();
        QCOMPARE(stored(p.n).first()[0], QStringLiteral("5"));
    }

    void calculatorByKeyboard()
    {
        PageDriver p(*mainWindow, true);
        p.insert();
        QTest::keyClick(p.amount(), Qt::Key_Down, Qt::AltModifier);
        auto *calc = p.amount()->findChild<CalculatorPopup *>();
        QVERIFY(calc && calc->isVisible());
        // By now 2 * 3.5 has become 7, with the subtraction waiting and 1 as its second number.
        QTest::keyClicks(calc, "2*3.5-1");
        QTest::keyClick(calc, Qt::Key_Backspace);
        // Backspace removed the 1, so this makes it 7 - 4 = 3, and the equals sign closes the
        // popup as the button does.
        QTest::keyClicks(calc, "4=");
        QVERIFY(!calc->isVisible());
        QCOMPARE(p.amount()->text(), QStringLiteral("3"));
    }

    void dateEdit_data()
    {
        QTest::addColumn<QString>("typed");
        // The column is read into a local of the same name in dateEdit(), where it hides the
        // method stored(). That is why the method is called through this-> there.
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("emptied is NULL") << ""
                                         << "NULL";
        QTest::newRow("ISO") << "2024-03-09"
                             << "2024-03-09";
        QTest::newRow("short parts") << "2024-3-9"
                                     << "2024-03-09";
        QTest::newRow("slashes") << "2024/03/09"
                                 << "2024-03-09";
        // Well formed but impossible, since February 2024 has 29 days; checking the shape of the
        // text alone would let it through.
        QTest::newRow("no such day") << "2024-02-30"
                                     << "";
        QTest::newRow("not a date") << "三月九日"
                                    << "";
    }

    void dateEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        PageDriver p(*mainWindow, true);
        PageDriver::retype(p.date(), typed);
        // Return and Tab are what a user presses on leaving the field. A text that is no date must
        // wait quietly for the post and not raise a box at every key.
        QTest::keyClick(p.date(), Qt::Key_Return);
        QTest::keyClick(p.date(), Qt::Key_Tab); // leaving the editor reports nothing
        QCOMPARE(errors->take(), QStringList());
        if (stored.isEmpty()) {
            p.post();
            const QStringList reported = errors->take();
            QCOMPARE(reported.size(), 1);
            QVERIFY2(reported.first().contains(typed) && reported.first().contains("日期"),
                     qPrintable(reported.first()));
            // The file keeps the old date, while the editor below still holds the refused text.
            QCOMPARE(this->stored(p.n).first()[1], QStringLiteral("2024-02-15"));
            QCOMPARE(p.dataset()->state(), Dataset::State::Edit);
            QCOMPARE(p.date()->text(), typed);
        } else {
            p.post();
            QCOMPARE(errors->take(), QStringList());
            QCOMPARE(this->stored(p.n).first()[1], stored);
            // The accepted date is shown in its stored form, so 2024-3-9 reads 2024-03-09 after
            // the post; one without a value shows as empty.
            QCOMPARE(p.date()->text(), stored == "NULL" ? QString() : stored);
        }
    }

    void calendar_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("a day") << false;
        QTest::newRow("清除") << true;
    }

    void calendar()
    {
        QFETCH(bool, clear);
        PageDriver p(*mainWindow, false);
        QTest::mouseClick(p.date()->findChild<QToolButton *>("dropDownButton"), Qt::LeftButton);
        auto *popup = p.date()->findChild<CalendarPopup *>();
        QVERIFY(popup && popup->isVisible());
        // The popup opens on the date of the entry, 10 February, and not on today's.
        QCOMPARE(popup->calendar()->selectedDate(), QDate(2024, 2, 10));
        if (clear) {
            QTest::mouseClick(popup->findChild<QPushButton *>("clearButton"), Qt::LeftButton);
        } else {
            // The name Qt gives to the day grid inside QCalendarWidget. The keys have to go to
            // that inner view, as it is the one that handles them.
            QWidget *days = popup->calendar()->findChild<QWidget *>("qt_calendar_calendarview");
            // One step right goes from 10 to 11 February, and Return then chooses that day.
            QTest::keyClick(days, Qt::Key_Right);
            QTest::keyClick(days, Qt::Key_Return);
        }
        QVERIFY(!popup->isVisible());
        const QString expected = clear ? QString() : QStringLiteral("2024-02-11");
        QCOMPARE(p.date()->text(), expected);
        p.post();
        QCOMPARE(errors->take(), QStringList());
        // Clearing must store no value at all, which text() reports as NULL, and not an empty
        // string.
        QCOMPARE(stored(p.n).first()[1], clear ? QStringLiteral("NULL") : expected);
    }

    void postRefusedByLock()
    {
        PageDriver p(*mainWindow, false);
        // Locked before the insert begins, so starting and typing an entry must work without
        // writing to the file.
        sqlite3 *other = holdLock();

        p.insert();
        type(p.amount(), "66");
        type(p.item(), "锁住了");
        p.post();
        // One report and no more, with the entry left open just as it was typed.
        QCOMPARE(errors->take().size(), 1);
        QCOMPARE(p.dataset()->state(), Dataset::State::Insert);
        QCOMPARE(p.shown(), QStringList({"66", "2024-03-05", "锁住了", ""}));
        QCOMPARE(p.enabled(), QStringLiteral("1111"));
        // Moving away tries the post, fails, and keeps the entry current.
        const int current = p.dataset()->currentRow();
        // Picks whichever row is not the current one, because staying on the same row would not be
        // a move and would try no post.
        QVERIFY(!ErrorReport::guard([&] { p.dataset()->setCurrentRow(current == 0 ? 1 : 0); }));
        errors->take();
        QCOMPARE(p.dataset()->currentRow(), current);
        QCOMPARE(p.shown(), QStringList({"66", "2024-03-05", "锁住了", ""}));

        releaseLock(other);
        // Nothing is typed again: the entry kept through both failures is saved as soon as the
        // lock is gone.
        p.post();
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(stored(p.n).last(), QStringList({"66", "2024-03-05", "锁住了", "NULL"}));
    }

    void postRefusedByChangeElsewhere()
    {
        PageDriver p(*mainWindow, true);
        // Changes the entry in the file behind the page, which still shows 房租.
        fixture->exec("update expen set 消费者 = '别处' where 消费者 = '房租'");
        type(p.item(), "押金");
        p.post();
        const QStringList reported = errors->take();
        QCOMPARE(reported.size(), 1);
        QCOMPARE(p.dataset()->state(), Dataset::State::Edit);
        QCOMPARE(p.item()->text(), QStringLiteral("房租押金"));
        // The other program's value stands; the refused post must not overwrite it.
        QCOMPARE(stored(p.n).first()[2], QStringLiteral("别处"));
        p.cancel();
        // Cancel goes back to the value the page had loaded, not to 别处, which is in the file by
        // now.
        QCOMPARE(p.item()->text(), QStringLiteral("房租"));
    }

    void closeQuestion_data()
    {
        // The answer travels as an int and is turned back into the enum in closeQuestion(). The
        // rows column counts expenses afterwards: 2 from the fixture, and a third only when the
        // entry is saved.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("rows");
        QTest::newRow("保存") << int(Confirmation::SaveAnswer::Save) << true << 3;
        QTest::newRow("不保存") << int(Confirmation::SaveAnswer::Discard) << true << 2;
        QTest::newRow("取消") << int(Confirmation::SaveAnswer::Cancel) << false << 2;
    }

    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(int, rows);
        // Nothing pending: the window closes without a question.
        saveAnswers.emplace(BoxAnswers::saveQuestions(),
                            BoxAnswers::Answer([this, answer](const QString &q, const QString &) {
                                questions << q;
                                // Translates the answer into the button to press; cancelling falls
                                // out of the switch to Escape.
                                switch (Confirmation::SaveAnswer(answer)) {
                                case Confirmation::SaveAnswer::Save: return Press::Accept;
                                case Confirmation::SaveAnswer::Discard: return Press::Destroy;
                                case Confirmation::SaveAnswer::Cancel: break;
                                }
                                return Press::Escape;
                            }));
        QVERIFY(mainWindow->close());
        QCOMPARE(questions, QStringList());
        // The first close hid the window, and the rest of the test needs its controls visible
        // again.
        mainWindow->show();

        PageDriver p(*mainWindow, true);
        p.insert();
        type(p.amount(), "45");
        // Leaves the expense page before closing, so the check below proves that the window itself
        // went back to the page it asks about.
        mainWindow->findChild<QTabWidget *>("RzPageControl1")->setCurrentIndex(2);
        // close() returns false when the window refuses to close, which is expected only for the
        // cancelling answer.
        QCOMPARE(mainWindow->close(), closed);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains("消费记账") && questions.first().contains("保存"),
                 qPrintable(questions.first()));
        // The question shows the page it is about.
        QCOMPARE(mainWindow->findChild<QTabWidget *>("RzPageControl1")->currentWidget()->objectName(),
                 QStringLiteral("TabSheet1"));
        QCOMPARE(stored(p.n).size(), rows);
        // Saving and discarding both end the edit; cancelling keeps it open with the typed amount.
        QCOMPARE(p.dataset()->isEditing(), !closed);
        if (!closed)
            QCOMPARE(p.amount()->text(), QStringLiteral("45"));
    }

    void closeWhenSaveFails()
    {
        PageDriver p(*mainWindow, false);
        // Answers every save question with yes, so this one answerer serves all three attempts to
        // close.
        saveAnswers.emplace(BoxAnswers::saveQuestions(),
                            BoxAnswers::Answer([](const QString &, const QString &) { return Press::Accept; }));
        p.insert();
        // Six decimals are more than the amount field takes, so the save fails before the database
        // is reached.
        type(p.amount(), "1.000001");
        // A text the amount field refuses: reported, the window stays.
        QVERIFY(!mainWindow->close());
        QCOMPARE(errors->take().size(), 1);
        QCOMPARE(p.dataset()->state(), Dataset::State::Insert);

        // A post the database refuses: the same.
        PageDriver::retype(p.amount(), "1.5");
        // The amount is valid now, and the lock makes the database refuse it instead. Both kinds
        // of failure must keep the window open.
        sqlite3 *other = holdLock();
        QVERIFY(!mainWindow->close());
        QCOMPARE(errors->take().size(), 1);
        QCOMPARE(p.dataset()->state(), Dataset::State::Insert);
        QCOMPARE(p.amount()->text(), QStringLiteral("1.5"));
        releaseLock(other);
        // Neither failed attempt left anything in the file: still the three fixture entries.
        QCOMPARE(stored(p.n).size(), 3);
        // The same entry, untouched since, is saved by this close, which shows that a failed save
        // can simply be tried again.
        QVERIFY(mainWindow->close());
        QCOMPARE(stored(p.n).last()[0], QStringLiteral("1.5"));
    }
};

// Creates the application object and runs the private slots as tests. The class with Q_OBJECT is
// defined in a source file and not in a header, so its generated code has to be included below it.
QTEST_MAIN(TestPages)
#include "tst_pages.moc"
