// Imports on the running window, through the calls the file menu makes (a
// WeChat statement, an old Access ledger): the expense page showing a month
// and the statistics show the new entries at once, without 显示, keeping the
// month and the current entry; the import is one step that 撤销 takes back
// exactly, and 重做 brings again.
#include "store/dataset/dataset.h"
#include "store/jet/jetreaderprocess.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/execanswers.h"
#include "tests/support/jetchildmain.h"
#include "tests/support/ledgerfixture.h"
#include "ui/backup/backupprompt.h"
#include "ui/backup/backupservice.h"
#include "ui/grid/dbgrid.h"
#include "ui/jet/jetimportdialog.h"
#include "ui/jet/jetimportflow.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/listbox.h"
#include "ui/transfer/importpreviewdialog.h"
#include "ui/transfer/transferactions.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// A person answering the import's and the export's dialogs, the file
// dialogs and the import's message boxes (see DialogAnswers).
std::optional<ExecAnswers> previewRuns;
// Set once in initTestCase and left in place for the whole run, unlike previewRuns and
// previewAnswers, which are filled for one import and reset after it.
std::optional<BoxAnswers> messageRuns;
// A person answering the preview of 导入旧账本… (see DialogAnswers).
std::optional<DialogAnswers> previewAnswers;
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> backupNotices;

using Import = std::function<void(MainWindow &)>;

// Runs the import from start to end: on return the preview has been answered and the entries are
// in the ledger. On an empty ledger the sample statement adds 3 rows to expen, while the step's
// label counts 4 entries, so the tests compare expen with 3 and the undo text with 4.
void importStatement(MainWindow &window)
{
    // The cast in the answer relies on the answerer being made for ImportPreviewDialog alone. The
    // result of importNow() becomes the dialog's result code, so an import that reports failure
    // ends as a rejected dialog and not as an accepted one.
    previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog>(), [](QDialog &d) {
        return static_cast<ImportPreviewDialog &>(d).importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    // The answerer has to be in place before this call, because the preview is shown and closed
    // while importFile runs; dropping it afterwards keeps it from answering a later dialog.
    window.transferActions()->importFile(QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/wechat_utf8_bom.csv"));
    previewRuns.reset();
}

// The counterpart of importStatement for the old Access ledger, with the same signature so that a
// data row can hold either one.
void importOldLedger(MainWindow &window)
{
    // Returning false reports that the dialog shown is not the one this answer is for; returning
    // true reports it as dealt with. The type is tested with qobject_cast because any dialog may
    // be passed in here, not just the preview.
    previewAnswers.emplace([&](QDialog &shown) {
        auto *preview = qobject_cast<JetImportDialog *>(&shown);
        if (!preview)
            return false;
        const bool accepted = [&](JetImportDialog &) { return true; }(*preview);
        accepted ? shown.accept() : shown.reject();
        return true;
    });
    JetImportFlow::importFile(window.parts(), QStringLiteral(LEDGORA_JET_FIXTURES "/ledger_fixture_currency.mdb"));
    previewAnswers.reset();
}

} // namespace

// Lets a data row carry the function through QTest::addColumn and QFETCH. The macro specializes a
// Qt template, so it stands at global scope, outside the anonymous namespace that holds the alias.
Q_DECLARE_METATYPE(Import)

class TestLiveImport : public QObject {
    Q_OBJECT
    QTemporaryDir config;

    // Finds a control by its object name and its type together. A missing control ends the whole
    // run through qFatal with the name printed, so callers use the pointer without testing it.
    template<typename T>
    static T *widget(MainWindow &window, const char *name)
    {
        T *w = window.findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

private slots:
    void initTestCase()
    {
        // Set before any window is made, so that settings kept under the XDG configuration folder
        // land in the temporary one and not in that of the person running the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        messageRuns.emplace(BoxAnswers::notices(), [](const QString &, const QString &) { return true; });
    }

    void importFollowedAndUndone_data()
    {
        QTest::addColumn<Import>("import");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("undoText");
        // The year and month have to be ones into which the import puts at least one expense: the
        // test adds two entries of its own there and then requires the count to rise above 2. The
        // undo text is what the menu shows after this import alone.
        QTest::newRow("statement") << Import(importStatement) << 2024 << 3 << "撤销 导入微信支付账单 4 笔";
        QTest::newRow("old ledger") << Import(importOldLedger) << 2003 << 2 << "撤销 导入旧账本 10 条记录";
    }
    // Takes one import through import, undo and redo, and after each compares three views of the
    // same data: the file through the fixture's own queries, the list on the expense page, and the
    // total on the statistics page.
    void importFollowedAndUndone()
    {
        QFETCH(Import, import);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, undoText);
        // The month is padded to two digits: 2003 and 2 give "2003-02", the form that the stored
        // dates begin with and that inMonth compares.
        const QString ym = QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
        LedgerFixture fixture;
        fixture.addIncome("100", "2001-01-01", "旧收入", QVariant());
        fixture.addExpense("1", ym + "-27", "月初", QVariant());
        // The amounts make each scope recognizable by its total: the month holds 1 + 9 = 10, and
        // all expenses 1 + 9 + 7 = 17. The income of 100 belongs to neither. The key of the entry
        // of 9 is kept, to find that entry again after rows have moved.
        const qint64 kept = fixture.addExpense("9", ym + "-28", "旧的", QVariant());
        fixture.addExpense("7", "2010-05-01", "别的月", QVariant());
        ErrorCatcher errors;
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QApplication::setActiveWindow(&window);
        auto *pages = widget<QTabWidget>(window, "RzPageControl1");

        // The statistics computed once, then the expense page showing the month.
        pages->setCurrentWidget(widget<QWidget>(window, "TabSheet3"));
        QTest::mouseClick(widget<QPushButton>(window, "Button3"), Qt::LeftButton);
        // 17 is on display before the import, so a label that is not refreshed later would still
        // show it and fail the comparison with the new total.
        QCOMPARE(widget<QLabel>(window, "l2")->text(), QStringLiteral("17"));
        pages->setCurrentWidget(widget<QWidget>(window, "TabSheet1"));
        widget<QLineEdit>(window, "Edit3")->setText(QString::number(year));
        widget<QComboBox>(window, "ComboBox4")->setCurrentText(QString::number(month));
        QTest::mouseClick(widget<QPushButton>(window, "Button4"), Qt::LeftButton);
        Dataset *list = window.expenseList();
        QCOMPARE(list->recordCount(), 2);
        // Makes the second row current, the entry whose key is in kept. With the first row
        // current, a list that simply fell back to its start after a reload would go unnoticed.
        list->setCurrentRow(1);

        // What the file holds, and what the page shows of it.
        auto rows = [&] {
            // quote() writes a number, a text and a NULL differently, so the snapshot also catches
            // a value that comes back with another type. The ids are part of it, and the prefixes
            // g and e keep income and expense rows apart.
            return fixture
                .value("SELECT group_concat(t, ' | ') FROM (SELECT 'g' || id || ' ' || quote(本次进帐) || ' ' "
                       "|| quote(进帐时间) || ' ' || quote(进帐人) || ' ' || quote(备注) AS t FROM gain UNION ALL "
                       "SELECT 'e' || id || ' ' || quote(消费金额) || ' ' || quote(消费日期) || ' ' || "
                       "quote(消费者) || ' ' || quote(备注) FROM expen)")
                .toString();
        };
        // The column expression is inserted into the statement's text, while the month is bound as
        // a value. The first seven characters of a date such as 2024-03-28 are its year and month.
        auto inMonth = [&](const char *what) {
            return fixture.value(
                QStringLiteral("SELECT %1 FROM expen WHERE substr(消费日期, 1, 7) = ?").arg(QString::fromUtf8(what)),
                {ym});
        };
        // Identifies the current entry by key and not by row number, since imported rows may be
        // placed before it and shift it.
        auto currentKey = [&] { return list->value(list->currentRow(), list->keyField()).toLongLong(); };
        auto footer = [&] { return window.expensePage()->grid()->footerText(); };
        auto overall = [&] { return fixture.value("SELECT total(消费金额) FROM expen").toDouble(); };
        const QString before = rows();
        const QString footerBefore = footer();
        QCOMPARE(footerBefore, QStringLiteral("10"));

        import(window);
        const QString imported = rows();
        QVERIFY(imported != before);
        // Guards the next check: if the import had added nothing to this month, the list and the
        // file would agree without the list having been refreshed.
        QVERIFY(inMonth("count(*)").toInt() > 2);
        QCOMPARE(list->recordCount(), inMonth("count(*)").toInt());
        QCOMPARE(currentKey(), kept);
        // Compared as numbers, because total() yields a floating-point value while the footer
        // holds formatted text.
        QCOMPARE(footer().toDouble(), inMonth("total(消费金额)").toDouble());
        QCOMPARE(widget<QLineEdit>(window, "Edit3")->text(), QString::number(year));
        // The title says the month is shown and where the other rows are.
        auto *box = widget<ListBox>(window, "RzGroupBox4");
        QCOMPARE(box->title(), QStringLiteral("消费明细表 — %1年%2月，%3 条（其他月份的记录请点“全部”查看）")
                                   .arg(year)
                                   .arg(month)
                                   .arg(inMonth("count(*)").toInt()));
        QCoreApplication::processEvents(); // the connection announces the change
        QAction *undo = widget<QAction>(window, "UndoAction");
        QCOMPARE(undo->text(), undoText);
        // Button3 is not pressed again: showing the page has to be enough to bring the new total.
        pages->setCurrentWidget(widget<QWidget>(window, "TabSheet3"));
        QCOMPARE(widget<QLabel>(window, "l2")->text().toDouble(), overall());
        pages->setCurrentWidget(widget<QWidget>(window, "TabSheet1"));

        undo->trigger();
        QCoreApplication::processEvents();
        // Equality of the whole snapshot means that the undo removed the imported rows and left
        // the older ones with their ids, values and types.
        QCOMPARE(rows(), before);
        QCOMPARE(list->recordCount(), 2);
        QCOMPARE(currentKey(), kept);
        QCOMPARE(footer(), footerBefore);
        pages->setCurrentWidget(widget<QWidget>(window, "TabSheet3"));
        QCOMPARE(widget<QLabel>(window, "l2")->text(), QStringLiteral("17"));
        pages->setCurrentWidget(widget<QWidget>(window, "TabSheet1"));

        widget<QAction>(window, "RedoAction")->trigger();
        QCoreApplication::processEvents();
        // The ids are in the snapshot, so the redo has to bring the rows back under the same keys
        // and not merely insert equal ones.
        QCOMPARE(rows(), imported);
        QCOMPARE(list->recordCount(), inMonth("count(*)").toInt());
        // Leaves the month for the whole ledger, so the row count now has to match all of expen
        // and the title changes to its other wording.
        QTest::mouseClick(widget<QPushButton>(window, "allExpenseButton"), Qt::LeftButton);
        const int everyEntry = fixture.value("SELECT count(*) FROM expen").toInt();
        QCOMPARE(list->recordCount(), everyEntry);
        QCOMPARE(box->title(), QStringLiteral("消费明细表 — 全部 %1 条").arg(everyEntry));
        QCOMPARE(errors.take(), QStringList());
    }

    // A step of many rows: its undo and redo read the list again as a whole,
    // still keeping the month and the current entry; a cancel changes nothing.
    void stepOfManyRows()
    {
        LedgerFixture fixture;
        fixture.addExpense("1", "2024-03-01", "月初", QVariant());
        const qint64 kept = fixture.addExpense("9", "2024-03-28", "旧的", QVariant());
        ErrorCatcher errors;
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        widget<QLineEdit>(window, "Edit3")->setText(QStringLiteral("2024"));
        widget<QComboBox>(window, "ComboBox4")->setCurrentText(QStringLiteral("3"));
        QTest::mouseClick(widget<QPushButton>(window, "Button4"), Qt::LeftButton);
        Dataset *list = window.expenseList();
        list->setCurrentRow(1);
        LedgerConnection &connection = *window.connection();
        // The rows are written through the window's own connection, with prepareWrite() called
        // inside the transaction and before the insert, and the 900 rows become a single step in
        // the history. The list is not told to read them, which is why it still counts 2 below.
        StoreInternal::execute(connection, "BEGIN IMMEDIATE");
        connection.history()->prepareWrite();
        // Of the numbers 1 to 900, the 300 divisible by 3 are dated in April and the other 600 in
        // March. With the two entries from the fixture the file then holds 902 rows, and the list
        // of March 602.
        StoreInternal::execute(connection,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900) "
                               "INSERT INTO expen (消费金额, 消费日期, 消费者) SELECT i, "
                               "CASE WHEN i % 3 = 0 THEN '2024-04-02' ELSE '2024-03-10' END, 'n' FROM n");
        StoreInternal::execute(connection, "COMMIT");
        // A cancel halfway leaves the file, the list and the step as they were.
        qint64 reached = 0;
        // Starts as a kind other than the expected one, so that an undo that finishes without
        // throwing fails the comparison below.
        LedgerError::Kind kind = LedgerError::Kind::Database;
        try {
            // The callback asks for the cancel by returning false at the first report that is not
            // below half of the total. For a total of 900, half is 450, and the first report at or
            // past it is 600.
            connection.history()->undo([&](qint64 done, qint64 total) {
                reached = done;
                return done < total / 2;
            });
        } catch (const LedgerError &e) {
            kind = e.kind();
        }
        QCOMPARE(kind, LedgerError::Kind::Cancelled);
        QCOMPARE(reached, 600);
        // All 902 rows are still there although 600 had been reported as done, so the cancel took
        // back the part already undone. The step's label is unchanged too, and the same step can
        // be undone in full next.
        QCOMPARE(fixture.value("SELECT count(*) FROM expen").toInt(), 902);
        QCOMPARE(list->recordCount(), 2);
        QCOMPARE(connection.history()->nextUndo()->label, QStringLiteral("更改 900 条记录"));
        connection.history()->undo();
        QCOMPARE(fixture.value("SELECT count(*) FROM expen").toInt(), 2);
        connection.history()->redo();
        // The list goes from 2 to 602 rows, which shows that the redo read it again and kept to
        // March: without the month it would hold 902.
        QCOMPARE(list->recordCount(), 602);
        QCOMPARE(list->value(list->currentRow(), list->keyField()).toLongLong(), kept);
        connection.history()->undo();
        QCOMPARE(list->recordCount(), 2);
        QCOMPARE(list->value(list->currentRow(), list->keyField()).toLongLong(), kept);
        QCOMPARE(window.expensePage()->grid()->footerText(), QStringLiteral("10"));
        QCOMPARE(errors.take(), QStringList());
    }

    // A restored backup: the list shows it with its own statement, the month
    // it showed before.
    void restoreKeepsTheMonth()
    {
        LedgerFixture fixture;
        fixture.addExpense("1", "2024-03-01", "三月", QVariant());
        fixture.addExpense("2", "2024-04-01", "四月", QVariant());
        ErrorCatcher errors;
        QStringList told;
        backupNotices.emplace(BoxAnswers::notices(), BoxAnswers::Answer([&](const QString &m, const QString &) {
                                  told << m;
                                  return Press::Escape;
                              }));
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        auto *service = new BackupService(window.parts(), fixture.path());
        // Has to run before the third expense is added, since the test depends on the backup
        // lacking that entry.
        QVERIFY(service->makeBefore(QStringLiteral("测试")));
        const QList<BackupInfo> backups = service->backups().list();
        QVERIFY(!backups.isEmpty());
        fixture.addExpense("3", "2024-03-02", "后来", QVariant());
        widget<QLineEdit>(window, "Edit3")->setText(QStringLiteral("2024"));
        widget<QComboBox>(window, "ComboBox4")->setCurrentText(QStringLiteral("3"));
        QTest::mouseClick(widget<QPushButton>(window, "Button4"), Qt::LeftButton);
        QCOMPARE(window.expenseList()->recordCount(), 2);
        QVERIFY(service->restore(backups.first()));
        // A list that lost its month would also show the April entry and count 2, with a footer of
        // 3 instead of 1.
        QCOMPARE(window.expenseList()->recordCount(), 1);
        QCOMPARE(window.expensePage()->grid()->footerText(), QStringLiteral("1"));
        // The global answerer refers to the local list told, so it is dropped here while that list
        // still exists.
        backupNotices.reset();
        QCOMPARE(errors.take(), QStringList());
    }

    // An undone statement import may be imported again: its order numbers
    // no longer stand for entries of the ledger.
    void importAgainAfterUndo()
    {
        LedgerFixture fixture;
        ErrorCatcher errors;
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        importStatement(window);
        const int added = fixture.value("SELECT count(*) FROM expen").toInt();
        QCOMPARE(added, 3);
        // The second import of the same statement adds no expense, as its orders are already in
        // the ledger. It leaves no step of its own either: the single undo below takes back the
        // first import and empties expen.
        importStatement(window);
        QCOMPARE(fixture.value("SELECT count(*) FROM expen").toInt(), added);
        widget<QAction>(window, "UndoAction")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(fixture.value("SELECT count(*) FROM expen").toInt(), 0);
        importStatement(window);
        QCOMPARE(fixture.value("SELECT count(*) FROM expen").toInt(), added);
        QCOMPARE(window.expenseList()->recordCount(), added);
        QCOMPARE(errors.take(), QStringList());
    }
};

LEDGORA_TEST_MAIN_SERVING_JET(TestLiveImport)
#include "tst_liveimport.moc"
