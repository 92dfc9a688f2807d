// Import and export on the real main window: the file menu, the preview
// (recognition, encoding, ticks, mapping remembered), the lists refreshed
// after the write, a cancel, a refused file, a dropped file, the command line
// importing while the preview is open, another tool's trigger, and exports
// of a month and of what a page shows, read back by the import.
#include "store/dataset/dataset.h"
#include "store/transfer/exporter.h"
#include "store/transfer/statementfile.h"
#include "store/values/money.h"
#include "tests/support/boxwatch.h"
#include "tests/support/execanswers.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/programrun.h"
#include "tests/support/screenshotmain.h"
#include "tests/support/spreadsheet.h"
#include "ui/backup/backupservice.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/transfer/backgroundwork.h"
#include "ui/transfer/exportdialog.h"
#include "ui/transfer/importpreviewdialog.h"
#include "ui/transfer/importpreviewmodel.h"
#include "ui/transfer/transferactions.h"
#include "ui/window/mainwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <QUrl>
#include <optional>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// A person answering the import's and the export's dialogs, the file
// dialogs and the import's message boxes (see DialogAnswers).
std::optional<ExecAnswers> previewRuns;
// The answer to a file dialog: it is handed the suggested path and returns the path picked.
// Calling emplace again drops the former answer, so a test can change what is picked halfway, as
// exports() does when it goes on to pick the open ledger.
std::optional<FileAnswers> fileRuns;
// Unlike the other two answers, this one is set once in initTestCase() and stays across tests,
// since cleanup() leaves it alone. A test that resets it to let a BoxWatch take the boxes has to
// call tellMessages() afterwards, or later messages are no longer collected in `messages`.
std::optional<BoxAnswers> messageRuns;

// The folder is a string macro joined at compile time. The name is read as Latin-1, so a fixture's
// file name has to stay within that set.
QString fixture(const char *name) { return QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/") + QLatin1String(name); }

// The options every window here starts from. Today is pinned to 2024-03-05, so that what depends
// on the date does not change with the day of the run. The tests declare the LedgerFixture before
// its window: locals are destroyed in reverse, so the window is gone before the ledger it has
// open.
MainWindowOptions options(const LedgerFixture &f)
{
    MainWindowOptions o;
    o.databaseName = f.path();
    o.today = [] { return QDate(2024, 3, 5); };
    return o;
}

// Picks an entry as a person would. In Qt, setCurrentIndex() emits currentIndexChanged but not
// activated, which is kept for the user's own choice, so the signal is emitted by hand. The index
// mostly comes from findData() or findText(), which give -1 when the entry is missing; the box is
// then left without a selection.
void choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

// The tests share one pattern. The import and export calls return when their dialogs are over, so
// a test first emplaces the answer, a handler that inspects and works the dialog and returns its
// result code, and then starts the action. What the handler saw is carried out through locals
// captured by reference, and the ledger, `messages` and the lists are checked after the call has
// returned.
class TestTransferUi : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    // Texts of the message boxes in the order they came, so messages[0] is the earliest. Tests
    // rely on the list being empty at their start, which cleanup() sees to; within a test an
    // earlier text stays until it is taken out or cleared.
    QStringList messages;

public:
    // For `--screenshots FOLDER` under a real display (scripts/screenshots):
    // saves pictures of the preview, the 文件 menu and the export dialog.
    void saveScreenshots(const QString &folder)
    {
        initTestCase(); // the test's own settings folder, not the user's
        LedgerFixture f;
        MainWindow window(options(f));
        window.show();
        // A new answer is emplaced for each of the two files because the handler builds the
        // picture's name from `name`. It shows the dialog and lets the event loop run for 300 ms,
        // so that layout and painting are done before the grab, then rejects it, so the ledger
        // stays empty.
        for (const char *name : {"alipay_gbk.csv", "bank_utf16.csv"}) {
            previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
                d.show();
                QTest::qWait(300);
                d.grab().save(folder
                              + QStringLiteral("/preview-%1.png").arg(QFileInfo(QLatin1String(name)).baseName()));
                return int(QDialog::Rejected);
            });
            window.transferActions()->importFile(fixture(name));
        }
        window.resize(900, 500);
        QMenu *menu = window.fileMenu();
        // popup() returns at once, where exec() would block until the menu closes. The position is
        // the lower left corner of the menu's own entry in the menu bar, turned into screen
        // coordinates, which is where the menu would drop down on a click.
        menu->popup(window.mapToGlobal(window.menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
        QTest::qWait(300);
        // Grabbing the window renders the window's widgets but not the menu, which is a top-level
        // window of its own. The menu is therefore grabbed separately and painted onto the picture
        // at its place relative to the window.
        QPixmap shot = window.grab();
        {
            // The painter has a block to itself, so that its destructor ends the painting before
            // the pixmap is saved below.
            QPainter p(&shot);
            p.drawPixmap(window.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
        }
        shot.save(folder + QStringLiteral("/file-menu.png"));
        menu->close();
        ExportDialog dialog(QDate(2024, 3, 5), Exporter::Kinds::Expense, &window);
        dialog.show();
        QTest::qWait(300);
        dialog.grab().save(folder + QStringLiteral("/export.png"));

        // The preview of a ledger with another tool's trigger.
        LedgerFixture triggered;
        // An insert into gain now empties expen. The trigger has to be in the ledger before the
        // window opens it, since the question about it comes at the start.
        triggered.exec(QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON gain BEGIN DELETE FROM expen; END"));
        messageRuns.reset(); // the question at the start is the watch's
        BoxWatch watch(QStringLiteral("继续使用"));
        MainWindow other(options(triggered));
        other.show();
        // The question arrives through the event loop after show(), so its text is polled for.
        // Only once it has been answered does tellMessages() take over the boxes again, and the
        // preview can be opened.
        QTRY_COMPARE(watch.texts.size(), 1);
        tellMessages();
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            d.show();
            QTest::qWait(300);
            d.grab().save(folder + QStringLiteral("/preview-foreign.png"));
            return int(QDialog::Rejected);
        });
        other.transferActions()->importFile(fixture("wechat_utf8_bom.csv"));
    }

    // The import's and the export's messages are read and closed with 确定,
    // their texts kept in `messages`.
    void tellMessages()
    {
        // The handler keeps the box's text, its first argument, and ignores the second. It
        // captures `this`, not a test's local, so it stays usable from one test to the next.
        messageRuns.emplace(BoxAnswers::notices(), [this](const QString &t, const QString &) {
            messages << t;
            return true;
        });
    }

private slots:
    // Qt Test calls this once before the first test; saveScreenshots() calls it itself because no
    // test run does it there. The variable has to be set before settings are first opened, or the
    // user's own folder would be read and written. encodeName() turns the path into the bytes the
    // file system uses.
    void initTestCase()
    {
        // Remembered mappings go to a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        tellMessages();
    }
    // Qt Test runs this after every test function and every data row, failed ones included. The
    // preview and file answers capture locals of the finished test by reference, so they are
    // dropped before a later test could call them. The settings folder is not emptied, so a
    // mapping remembered in one test is still there in the next.
    void cleanup()
    {
        previewRuns.reset();
        fileRuns.reset();
        messages.clear();
    }

    // Finds the menu and both actions by object name, so those names are part of what the window
    // has to keep, as are the texts and shortcuts. The menu must also be the first in the menu
    // bar.
    void fileMenu()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        QMenu *menu = window.findChild<QMenu *>(QStringLiteral("FileMenu"));
        QVERIFY(menu);
        QCOMPARE(window.menuBar()->actions().first()->menu(), menu);
        QCOMPARE(menu->title(), QStringLiteral("文件(&F)"));
        QAction *import = window.findChild<QAction *>(QStringLiteral("ImportStatementAction"));
        QAction *exportAction = window.findChild<QAction *>(QStringLiteral("ExportAction"));
        QCOMPARE(import->text(), QStringLiteral("导入账单…"));
        QCOMPARE(import->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        QCOMPARE(exportAction->text(), QStringLiteral("导出…"));
        QCOMPARE(exportAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        QVERIFY(menu->actions().contains(import) && menu->actions().contains(exportAction));
        // Qt delivers real drags only to widgets that accept drops. droppedFile() sends its events
        // by hand and would not notice if this were switched off.
        QVERIFY(window.acceptDrops());
    }

    // The preview of a WeChat statement: what it shows, ticks changed by
    // the user, then 导入; both lists show the new entries.
    void previewAndImport()
    {
        LedgerFixture f;
        f.addExpense("1", "2024-01-01", "旧的", "");
        MainWindow window(options(f));
        window.show();
        // Set inside the handler and checked after the import. Without it, an import that never
        // reached the preview would skip the handler's checks without a word about them.
        bool ran = false;
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            ran = true;
            // QCOMPARE and QVERIFY leave the enclosing function with a plain return, which does
            // not compile in a handler that returns an int. The checks therefore sit in a void
            // lambda called on the spot. A failed check ends that lambda alone: the handler goes
            // on to its own return, so the dialog is still closed.
            [&] {
                QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("SourceLabel"))->text(),
                         QStringLiteral("微信支付账单"));
                QCOMPARE(dialog.encodingBox()->currentText(), QStringLiteral("UTF-8（自动识别）"));
                QVERIFY(dialog.encodingBox()->isEnabled());
                ImportPreviewModel *m = dialog.model();
                QCOMPARE(m->rowCount(), 10);
                QCOMPARE(m->index(0, ImportPreviewModel::Where).data().toString(), QStringLiteral("消费"));
                QCOMPARE(m->index(0, ImportPreviewModel::Amount).data().toString(), QStringLiteral("12.50"));
                QCOMPARE(m->index(2, ImportPreviewModel::Where).data().toString(), QStringLiteral("不导入"));
                QVERIFY(m->index(2, ImportPreviewModel::Reason).data().toString().contains(QStringLiteral("零钱通")));
                QVERIFY(dialog.summaryLabel()->text().startsWith(QStringLiteral("将导入 4 笔")));
                // Untick the breakfast; take the 零钱提现 in as income.
                QVERIFY(m->setData(m->index(0, ImportPreviewModel::Where), Qt::Unchecked, Qt::CheckStateRole));
                // The Where column takes two kinds of edit: a check state to tick or untick a row,
                // and a text that names the list it goes to. One row leaves and one joins, so the
                // count stays 4: from one income and three expenses to two of each. The expenses
                // drop by the 12.50 of row 0 to 46.80.
                QVERIFY(m->setData(m->index(8, ImportPreviewModel::Where), QStringLiteral("收入"), Qt::EditRole));
                QCOMPARE(m->index(8, ImportPreviewModel::Where).data().toString(), QStringLiteral("收入"));
                QVERIFY(dialog.summaryLabel()->text().startsWith(
                    QStringLiteral("将导入 4 笔：收入 2 笔，共 300.00 元；消费 2 笔，共 46.80 元。")));
                // Rows selected and ticked in one go: the closed payment (row 9)
                // and the refund row (6) come in, what cannot be ticked stays out.
                dialog.table()->selectRow(6);
                // selectRow() replaces the selection, so the second row is added through the
                // selection model with Select and without Clear. With rows 6 and 9 ticked the
                // count goes from 4 to 6 and the incomes from 2 to 3, so one of them comes in as
                // an income and the other as an expense; unticking the same two brings back 4.
                dialog.table()->selectionModel()->select(m->index(9, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
                dialog.findChild<QPushButton *>(QStringLiteral("TickSelectedButton"))->click();
                QVERIFY(dialog.summaryLabel()->text().startsWith(QStringLiteral("将导入 6 笔：收入 3 笔")));
                dialog.findChild<QPushButton *>(QStringLiteral("UntickSelectedButton"))->click();
                QVERIFY(dialog.summaryLabel()->text().startsWith(QStringLiteral("将导入 4 笔")));
            }();
            // Accepted is returned only if importNow() reports success, so the dialog's result
            // matches whether the import was carried out.
            return dialog.importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        window.transferActions()->importFile(fixture("wechat_utf8_bom.csv"));
        QVERIFY(ran);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("已导入 4 笔")), qPrintable(messages.join('\n')));
        // One expense was there before and two came in, which makes 3. The two incomes are 200 and
        // 100, the 300.00 of the summary.
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 3);
        QCOMPARE(f.value("SELECT group_concat(本次进帐, ' ') FROM gain").toString(), QStringLiteral("200 100"));
        // The lists were read again.
        QCOMPARE(window.expenseList()->recordCount(), 3);
        QCOMPARE(window.incomeList()->recordCount(), 2);
        // The footer is the sum over the list shown: the old entry of 1 and the imported 46.80
        // give 47.8, without the trailing zero.
        QCOMPARE(window.expensePage()->grid()->footerText(), QStringLiteral("47.8"));
    }

    // With the window's backups, a checked copy comes first.
    void backupBeforeImport()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        // The service is what makes the copy: the other tests create none. It is given the same
        // ledger path as the window, and the copy is looked for in a folder beside that ledger.
        new BackupService(window.parts(), f.path());
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [](QDialog &d) {
            return static_cast<ImportPreviewDialog &>(d).importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        window.transferActions()->importFile(fixture("wechat_utf8_bom.csv"));
        // The first part of a copy's name is left to the wildcard and the ending tells that it was
        // made before an import. Exactly one is expected, and the three expenses below show that
        // the import went on after the copy.
        const QStringList backups =
            QDir(f.dir() + QStringLiteral("/Ledgora 备份")).entryList({QStringLiteral("*导入前.mdb")});
        QCOMPARE(backups.size(), 1);
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 3);
    }

    // The same statement imported from the command line while its preview
    // is open in the window: 导入 then adds nothing and says why.
    void importedMeanwhile()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            [&] {
                QVERIFY(dialog.summaryLabel()->text().startsWith(QStringLiteral("将导入 4 笔")));
                // Runs the program as a separate process on the same ledger file, from inside the
                // handler. The preview has worked out its 4 entries by then, so what it knows of
                // the ledger is out of date when importNow() is called.
                const ProgramRun script = runProgram(
                    QStringLiteral(LEDGORA_PROGRAM),
                    {QStringLiteral("--import"), fixture("wechat_utf8_bom.csv"), QStringLiteral("--ledger"), f.path()},
                    60000);
                QVERIFY2(script.status == 0 && script.out.contains(QStringLiteral("已导入 4 笔")),
                         qPrintable(script.out + script.err));
            }();
            return dialog.importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        window.transferActions()->importFile(fixture("wechat_utf8_bom.csv"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("已导入 0 笔")), qPrintable(messages[0]));
        QVERIFY2(messages[0].contains(QStringLiteral("其中 4 笔是另一次导入在这次导入开始之后写入账本的")),
                 qPrintable(messages[0]));
        // Three expenses and one income are the 4 entries the command line wrote. Had the window
        // written them too, there would be 6 and 2.
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 3);
        QCOMPARE(f.value("SELECT count(*) FROM gain").toInt(), 1);
        // The window wrote nothing itself, yet its list has to show the other process's entries,
        // so the lists are read again even after an import that adds nothing.
        QCOMPARE(window.expenseList()->recordCount(), 3);
    }

    // A ledger with another tool's trigger: the window asks, before anything
    // is written, whether to go on with it (退出 closes it), the preview names
    // it, and an import it made delete entries is rolled back with a message.
    void foreignTrigger()
    {
        LedgerFixture f;
        f.addExpense("9", "2024-02-01", "旧的", QVariant());
        f.exec(QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON gain BEGIN DELETE FROM expen; END"));
        messageRuns.reset(); // the question at the start is the watch's
        {
            // The block ends the first watch and the first window before the second pair is made,
            // so that the question is answered by one watch at a time and the ledger is open in
            // one window at a time.
            BoxWatch watch(QStringLiteral("退出"));
            MainWindow window(options(f));
            window.show();
            QTRY_COMPARE(watch.texts.size(), 1);
            QVERIFY2(watch.texts[0].contains(QStringLiteral("触发器 wipe（在表 gain 上）"))
                         && watch.texts[0].endsWith(QStringLiteral("要继续使用这个账本吗？")),
                     qPrintable(watch.texts[0]));
            QCOMPARE(watch.buttons[0], (QStringList{QStringLiteral("继续使用"), QStringLiteral("退出")}));
            QVERIFY(watch.plain[0]);
            // The window closes some time after the button has been pressed, so its being hidden
            // is polled for, not checked once.
            QTRY_VERIFY(!window.isVisible());
        }
        BoxWatch watch(QStringLiteral("继续使用"));
        MainWindow window(options(f));
        window.show();
        QTRY_COMPARE(watch.texts.size(), 1);
        QVERIFY(window.isVisible());
        tellMessages();
        bool shown = false;
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            // The handler does not show the dialog, so isVisible() would be false for its
            // children. isVisibleTo() tells whether the label would be seen if the dialog were
            // shown.
            shown = dialog.foreignObjectsLabel()->isVisibleTo(&dialog)
                    && dialog.foreignObjectsLabel()->text().contains(QStringLiteral("触发器 wipe（在表 gain 上）"));
            return dialog.importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        // The statement brings one income. Its insert fires the trigger, which would wipe expen
        // and with it the old entry of 9. The message has to name that one lost expense, and
        // afterwards the 9 is the sole row in expen and in the window's list: neither the deletion
        // nor the statement's own expenses remain.
        window.transferActions()->importFile(fixture("wechat_utf8_bom.csv"));
        QVERIFY(shown);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("导入已撤回，账本没有任何改动"))
                     && messages[0].contains(QStringLiteral("删除了 1 条消费记录")),
                 qPrintable(messages[0]));
        QCOMPARE(f.rows("SELECT 消费金额 FROM expen"), (QList<QVariantList>{{"9"}}));
        QCOMPARE(window.expenseList()->recordCount(), 1);
    }

    // Counts cannot be negative, so a sum of 0 means that both tables are empty. A cancel is the
    // user's own choice and gives no message either.
    void cancelWritesNothing()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(),
                            [](QDialog &) { return int(QDialog::Rejected); });
        window.transferActions()->importFile(fixture("alipay_gbk.csv"));
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt() + f.value("SELECT count(*) FROM gain").toInt(), 0);
        QVERIFY(messages.isEmpty());
    }

    // Reading a statement shows a bar that follows the reading, and 取消,
    // which stops it: no preview, no message, nothing written. The reading
    // is held at its first report of some progress until the test has
    // pressed 取消, so that it cannot end first.
    void cancelReading()
    {
        LedgerFixture f;
        QSemaphore pressed;
        // Shared between threads: the reading sets it and the timer's slot reads it. The reading
        // has to run outside the window's thread here, because it blocks in acquire() while the
        // timer goes on firing.
        std::atomic<bool> held{false};
        MainWindowOptions holding = options(f);
        // exchange() returns the former value, so one report alone is held. A report of 0 passes;
        // the first above 0 finds false, leaves true behind and waits in acquire(); the next finds
        // true and passes. At the moment of the hold the progress dialog has thus something to
        // show.
        holding.statementReading = [&](qint64 done, qint64) {
            if (done > 0 && !held.exchange(true))
                pressed.acquire();
        };
        MainWindow window(holding);
        window.show();
        bool previewShown = false;
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &) {
            previewShown = true;
            return int(QDialog::Rejected);
        });
        QString label, button;
        int maximum = -1;
        QTimer press;
        // Fires while importFile() is waiting for the reading. A tick does nothing until the
        // dialog is visible and the reading is held, and nothing again once `button` is set, so
        // the click and the release happen once.
        connect(&press, &QTimer::timeout, &window, [&] {
            auto *d = window.findChild<QProgressDialog *>(QStringLiteral("BackgroundProgressDialog"));
            if (!d || !d->isVisible() || !held || !button.isEmpty())
                return;
            label = d->labelText();
            maximum = d->maximum();
            if (const QString folder = qEnvironmentVariable("LEDGORA_TRANSFER_SCREENSHOTS"); !folder.isEmpty()) {
                d->setValue(d->value()); // the value the reading has told
                d->grab().save(folder + QStringLiteral("/reading.png"));
            }
            // Set before the button is looked for. If the dialog had none, the comparison below
            // would fail showing this text, and the hold would still be released, so the reading
            // could end and importFile() return.
            button = QStringLiteral("(none)");
            if (QPushButton *cancel = d->findChild<QPushButton *>()) {
                button = cancel->text();
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
            // Comes after the click, so that the cancel is already in place when the reading goes
            // on. The other way round, a small file could be read to its end first and the preview
            // would open.
            pressed.release();
        });
        press.start(20);
        window.transferActions()->importFile(fixture("wechat_utf8_bom.csv"));
        press.stop();
        QCOMPARE(button, QStringLiteral("取消"));
        QCOMPARE(label, QStringLiteral("正在读取账单…"));
        QCOMPARE(maximum, 1000); // a bar, not a busy indicator
        QVERIFY(!previewShown);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt() + f.value("SELECT count(*) FROM gain").toInt(), 0);
    }

    // An entry being typed in blocks the import before the preview opens. insert() starts the
    // unsaved row and the amount gives it content; the import must neither save nor drop it, so
    // the list is still in editing afterwards.
    void pendingEntryFirst()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        window.expenseList()->insert();
        window.expenseList()->setFieldText(window.expenseList()->fieldIndex(QStringLiteral("消费金额")),
                                           QStringLiteral("5"));
        bool ran = false;
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &) {
            ran = true;
            return int(QDialog::Rejected);
        });
        window.transferActions()->importFile(fixture("wechat_utf8_bom.csv"));
        QVERIFY(!ran);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("请先保存或取消")));
        QVERIFY(window.expenseList()->isEditing());
    }

    void refusedFile()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        bool ran = false;
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &) {
            ran = true;
            return int(QDialog::Rejected);
        });
        // This test goes through the menu action, so the file dialog is answered here, where most
        // others hand the path to importFile(). The file lacks the amount column, and the message
        // has to name that column in place of a preview.
        fileRuns.emplace([](const QString &) { return fixture("alipay_no_amount.csv"); });
        window.transferActions()->importAction()->trigger();
        QVERIFY(!ran);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("找不到这些列：“金额”")));
    }

    void encodingChosenByTheUser()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            QComboBox *box = dialog.encodingBox();
            [&] {
                QCOMPARE(box->currentText(), QStringLiteral("GB18030（自动识别）"));
                // GBK bytes are no UTF-8: refused, and the encoding stays.
                choose(box, box->findData(int(TextEncoding::Encoding::Utf8)));
                QCOMPARE(messages.size(), 1);
                QVERIFY(messages[0].contains(QStringLiteral("UTF-8")));
                // choose() had already moved the box to UTF-8, so the dialog has to set it back
                // after the refusal. Row 1 still reads as proper Chinese, so the rows were kept as
                // well.
                QCOMPARE(box->currentData().toInt(), int(TextEncoding::Encoding::Gb18030));
                QCOMPARE(dialog.model()->index(1, ImportPreviewModel::Item).data().toString(),
                         QStringLiteral("餐饮美食"));
                // The item taken from 交易对方 instead.
                auto *item = dialog.findChild<QComboBox *>(QStringLiteral("ItemSourceBox"));
                // The model is asked for again after the choice, and the same row now shows the
                // other party's name. The import is rejected at the end, so this test writes no
                // entries.
                choose(item, item->findText(QStringLiteral("交易对方")));
                QCOMPARE(dialog.model()->index(1, ImportPreviewModel::Item).data().toString(),
                         QStringLiteral("兰州拉面馆"));
            }();
            return int(QDialog::Rejected);
        });
        window.transferActions()->importFile(fixture("alipay_gbk.csv"));
    }

    // Another encoding that reads: the rows and the column choices follow it.
    void encodingThatReads()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        // Its UTF-8 bytes happen to be GB18030 as well (pairs of lead and trail bytes).
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("two.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A Chinese character here takes three bytes in UTF-8, and the texts have two characters
        // each: six bytes, or three pairs. A text of one character would leave its third byte to
        // pair with the comma or line end, which is no valid trail byte, and the file would be
        // refused as GB18030.
        file.write(QStringLiteral("日期,金额,项目\n2024-03-01,5,奖金\n").toUtf8());
        file.close();
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            QComboBox *box = dialog.encodingBox();
            // Looked up afresh at each use, not kept as a pointer, since a change of encoding may
            // replace the column boxes. The later check that exactly one such box exists makes
            // sure that no earlier set is left in the dialog.
            auto dateBox = [&] { return dialog.findChild<QComboBox *>(QStringLiteral("DateColumnBox")); };
            [&] {
                QCOMPARE(dateBox()->currentText(), QStringLiteral("第 1 列：日期"));
                choose(box, box->findData(int(TextEncoding::Encoding::Gb18030)));
                // No message means that the encoding was accepted, unlike in
                // encodingChosenByTheUser(), where the same kind of choice is refused.
                QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
                QCOMPARE(box->currentData().toInt(), int(TextEncoding::Encoding::Gb18030));
                QVERIFY(dateBox()->currentText() != QStringLiteral("第 1 列：日期")); // mojibake
                choose(box, box->findData(int(TextEncoding::Encoding::Utf8)));
                QCOMPARE(dateBox()->currentText(), QStringLiteral("第 1 列：日期"));
                QCOMPARE(dialog.findChildren<QComboBox *>(QStringLiteral("DateColumnBox")).size(), 1);
                QCOMPARE(dialog.model()->index(0, ImportPreviewModel::Item).data().toString(), QStringLiteral("奖金"));
            }();
            return int(QDialog::Rejected);
        });
        window.transferActions()->importFile(path);
    }

    // A generic CSV mapped by hand is read the same way next time.
    void mappingRemembered()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        int round = 0;
        bool shown = true;
        // The return type is spelled out because the returns differ in type, an enumerator in one
        // place and an int in others, and a lambda cannot deduce one type from both.
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) -> int {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            auto *item = dialog.findChild<QComboBox *>(QStringLiteral("ItemColumnBox"));
            auto *remark = dialog.findChild<QComboBox *>(QStringLiteral("RemarkColumnBox"));
            auto *rule = dialog.findChild<QComboBox *>(QStringLiteral("KindRuleBox"));
            // Once false, it stays false over both rounds. The early return below keeps a missing
            // box from being dereferenced; the failure is then reported by the check on `shown`
            // after the imports.
            shown = shown && item && remark && rule && item->isVisibleTo(&dialog);
            if (!shown)
                return QDialog::Rejected;
            if (round++ == 0) {
                [&] {
                    // The boxes carry column numbers counted from 0, with -1 for no column. The
                    // second column is thus 1, though the labels shown to the user count from 1.
                    QCOMPARE(item->currentData().toInt(), 1); // 摘要, guessed
                    // 摘要 as the remark, no item, and positive amounts are expenses.
                    choose(item, item->findData(-1));
                    choose(remark, remark->findData(1));
                    // With this rule a positive amount such as the salary in row 0 turns into an
                    // expense. The guess had it otherwise, so finding the same choice in the
                    // second round shows that it was remembered and not guessed again.
                    choose(rule, rule->findData(int(ColumnMapping::KindRule::PositiveIsExpense)));
                    QCOMPARE(dialog.model()->index(0, ImportPreviewModel::Where).data().toString(),
                             QStringLiteral("消费"));
                    QCOMPARE(dialog.model()->index(0, ImportPreviewModel::Item).data().toString(), QString());
                    QCOMPARE(dialog.model()->index(0, ImportPreviewModel::Remark).data().toString(),
                             QStringLiteral("工资"));
                }();
                return dialog.importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            [&] {
                // The second preview of the same file starts with the three choices made by hand.
                // Duplicates are found with that mapping applied: under the guessed one the salary
                // would be an income with an item, not the expense with a remark that was stored.
                QCOMPARE(item->currentData().toInt(), -1);
                QCOMPARE(remark->currentData().toInt(), 1);
                QCOMPARE(rule->currentData().toInt(), int(ColumnMapping::KindRule::PositiveIsExpense));
                // Everything is in the ledger already.
                QCOMPARE(dialog.model()->index(0, ImportPreviewModel::Reason).data().toString(),
                         QStringLiteral("账本中已有相同的记录"));
                QVERIFY(!dialog.importButton()->isEnabled());
            }();
            return int(QDialog::Rejected);
        });
        window.transferActions()->importFile(fixture("bank_utf16.csv"));
        window.transferActions()->importFile(fixture("bank_utf16.csv"));
        QVERIFY(shown);
        // `round` goes up once per preview, so 2 means that both opened with their boxes present.
        // The 2 expenses and 3 incomes come from the first round; the second had nothing left to
        // import.
        QCOMPARE(round, 2);
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 2);
        QCOMPARE(f.value("SELECT count(*) FROM gain").toInt(), 3);
    }

    void droppedFile()
    {
        LedgerFixture f;
        MainWindow window(options(f));
        QString title;
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            title = d.windowTitle();
            return int(QDialog::Rejected);
        });
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(fixture("wechat_gb18030.csv"))});
        // The events are built and sent by hand, so no real drag and no display are needed.
        // Entering has to be accepted first, as a drag would require, and then the drop starts the
        // import.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &drop);
        // Polled, so that the import may also start from the event loop after the drop has been
        // handled. The title is cleared before the next drop, because the same file gives the same
        // title and an old value would pass for a new one.
        QTRY_COMPARE(title, QStringLiteral("导入账单 - wechat_gb18030.csv"));
        // Dropped on a field that takes dropped text: imported, not typed in.
        title.clear();
        QLineEdit *year = window.incomePage()->yearField();
        const QString before = year->text();
        QDragEnterEvent onField(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Sent straight to the field, which by itself would insert dropped text. The import must
        // catch the drop there, and the unchanged year shows that the file's address was not typed
        // in.
        QCoreApplication::sendEvent(year, &onField);
        QVERIFY(onField.isAccepted());
        QDropEvent dropOnField(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(year, &dropOnField);
        QTRY_COMPARE(title, QStringLiteral("导入账单 - wechat_gb18030.csv"));
        QCOMPARE(year->text(), before);
        // Something that is not a file is not taken.
        QMimeData text;
        text.setText(QStringLiteral("hello"));
        QDragEnterEvent other(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        // The event starts out as not accepted, so that an acceptance found afterwards can come
        // only from a handler.
        other.setAccepted(false);
        QCoreApplication::sendEvent(&window, &other);
        QVERIFY(!other.isAccepted());
    }

    void exports()
    {
        LedgerFixture f;
        f.addExpense("28.16", "2024-03-05", "午饭", "牛肉面");
        f.addExpense("0.1", "2024-03-06", "文具", "");
        f.addExpense("99", "2024-04-01", "四月", "");
        f.addIncome("8500", "2024-03-01", "工资", "三月");
        MainWindow window(options(f));
        window.show();
        QTemporaryDir dir;
        QString suggested;
        // Keeps the suggested file name and moves it into the temporary folder. `suggested`
        // changes with each export answered here, so the checks after an export refer to that
        // export's file.
        fileRuns.emplace([&](const QString &s) {
            suggested = QFileInfo(s).fileName();
            return dir.filePath(suggested);
        });

        // One month, both kinds, as a workbook.
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [](QDialog &d) {
            auto &dialog = static_cast<ExportDialog &>(d);
            dialog.setScope(ExportDialog::Scope::Month);
            dialog.setMonth(2024, 3);
            dialog.setKinds(Exporter::Kinds::Both);
            return int(QDialog::Accepted);
        });
        // March holds two expenses and one income, hence the 3 records; the entry of 1 April stays
        // out. takeFirst() removes the message it checks.
        window.transferActions()->exportAction()->trigger();
        QCOMPARE(suggested, QStringLiteral("收支明细 2024年3月.xlsx"));
        QCOMPARE(messages.takeFirst(),
                 QStringLiteral("已导出 3 条记录到“%1”。").arg(QDir::toNativeSeparators(dir.filePath(suggested))));

        // What the expense page shows: the list filtered by its header to 文具, as CSV.
        window.pages()->setCurrentWidget(window.expensePage());
        GridModel *model = window.expensePage()->grid()->model();
        // The dialog takes its kinds from the page in front, so the expense page is made current
        // first. The filter leaves one of the three expenses, and the CSV holds that row alone,
        // which shows that the list as filtered was exported and not the table.
        model->setFilter(1, GridModel::FilterValue{false, QStringLiteral("文具")});
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [](QDialog &d) {
            auto &dialog = static_cast<ExportDialog &>(d);
            [&] { QCOMPARE(dialog.kinds(), Exporter::Kinds::Expense); }();
            dialog.setFormat(Exporter::Format::Csv);
            return int(QDialog::Accepted);
        });
        window.transferActions()->exportAction()->trigger();
        QCOMPARE(suggested, QStringLiteral("消费明细 当前列表.csv"));
        QFile csv(dir.filePath(suggested));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Compared byte by byte: a UTF-8 byte order mark, quoted fields, CRLF line ends and an
        // empty remark written as a pair of quotes.
        QCOMPARE(csv.readAll(), QByteArray("\xEF\xBB\xBF\"消费金额\",\"消费日期\",\"消费项\",\"备注\"\r\n"
                                           "\"0.1\",\"2024-03-06\",\"文具\",\"\"\r\n"));

        // Never over the open ledger.
        fileRuns.emplace([&](const QString &) { return f.path(); });
        window.transferActions()->exportAction()->trigger();
        QVERIFY(messages.takeLast().contains(QStringLiteral("是正在使用的账本")));
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 3);

        // The month's workbook read back into an empty ledger gives the same entries.
        LedgerFixture other;
        MainWindow second(options(other));
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [](QDialog &d) {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            return dialog.importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        // The message of the CSV export is still in the list, and messages.value(0) below has to
        // be the import's.
        messages.clear();
        second.transferActions()->importFile(dir.filePath(QStringLiteral("收支明细 2024年3月.xlsx")));
        // Only the first line of the message is compared. The sums are those of March: 28.16 and
        // 0.1 make 28.26. The stationery's remark was stored as an empty text and comes back as
        // NULL.
        QCOMPARE(messages.value(0).section('\n', 0, 0),
                 QStringLiteral("已导入 3 笔：收入 1 笔，共 8500.00 元；消费 2 笔，共 28.26 元。"));
        QCOMPARE(other.rows("SELECT 消费金额, 消费日期, 消费者, 备注 FROM expen ORDER BY id"),
                 (QList<QVariantList>{{"28.16", "2024-03-05", "午饭", "牛肉面"},
                                      {"0.1", "2024-03-06", "文具", QVariant()}}));
    }

    // A spreadsheet program run on the exported workbook, recalculating
    // every formula: each amount reads as exactly the stored decimal, and
    // each sum row's formula gives the ledger's exact sum. Gnumeric's
    // ssconvert, writing every cell's value unformatted.
    void exportedWorkbookRecalculated_data()
    {
        QTest::addColumn<int>("kinds");
        QTest::addColumn<QStringList>("incomes");
        QTest::addColumn<QStringList>("expenses");
        QTest::addColumn<QStringList>("sums"); // income, expense
        // The sums are exact decimals, worked out by hand: 0.07, 0.1, 0.2 and 8500 make 8500.37.
        // Fractions such as 0.1 have no exact binary form, so these amounts would show a stray
        // digit. A row with both kinds has two sums, income first; with no entries the sums are 0.
        QTest::newRow("income") << int(Exporter::Kinds::Income) << QStringList{"0.07", "0.1", "0.2", "8500"}
                                << QStringList{} << QStringList{"8500.37"};
        QTest::newRow("expense, four places")
            << int(Exporter::Kinds::Expense) << QStringList{}
            << QStringList{"0.07", "12.3456", "0.0001", "-12.5", "1.1"} << QStringList{"1.0157"};
        QTest::newRow("both") << int(Exporter::Kinds::Both) << QStringList{"0.07", "8500"}
                              << QStringList{"28.16", "0.1", "0.0001"} << QStringList{"8500.07", "28.2601"};
        QTest::newRow("largest as numbers")
            << int(Exporter::Kinds::Both) << QStringList{"99999999999.9999", "0.07"}
            << QStringList{"922337203685477", "1"} << QStringList{"100000000000.0699", "922337203685478"};
        QTest::newRow("one entry") << int(Exporter::Kinds::Expense) << QStringList{} << QStringList{"0.07"}
                                   << QStringList{"0.07"};
        QTest::newRow("none") << int(Exporter::Kinds::Both) << QStringList{} << QStringList{} << QStringList{"0", "0"};
    }
    void exportedWorkbookRecalculated()
    {
        QFETCH(int, kinds);
        QFETCH(QStringList, incomes);
        QFETCH(QStringList, expenses);
        QFETCH(QStringList, sums);
        LedgerFixture f;
        // One day per entry fixes the order of the rows. Incomes get 2024-03-01 onwards, padded to
        // two digits, and expenses start at the 10th, so with up to nine incomes the two do not
        // mix. More than 22 expenses would run past the end of March.
        for (int i = 0; i < incomes.size(); ++i)
            f.addIncome(incomes[i], QStringLiteral("2024-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')), "收入",
                        QVariant());
        for (int i = 0; i < expenses.size(); ++i)
            f.addExpense(expenses[i], QStringLiteral("2024-03-%1").arg(i + 10), "支出", QVariant());
        MainWindow window(options(f));
        window.show();
        QTemporaryDir dir;
        fileRuns.emplace([&](const QString &) { return dir.filePath(QStringLiteral("out.xlsx")); });
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ExportDialog &>(d);
            dialog.setScope(ExportDialog::Scope::All);
            dialog.setKinds(Exporter::Kinds(kinds));
            dialog.setFormat(Exporter::Format::Xlsx);
            return int(QDialog::Accepted);
        });
        window.transferActions()->exportAction()->trigger();
        QVERIFY2(messages.value(0).startsWith(QStringLiteral("已导出")), qPrintable(messages.join(u'\n')));

        QString error;
        const QList<QStringList> rows = Spreadsheet::recalculatedRows(dir.filePath(QStringLiteral("out.xlsx")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const bool both = Exporter::Kinds(kinds) == Exporter::Kinds::Both;
        // With both kinds the amount is in the second column, otherwise in the first.
        const int amount = both ? 1 : 0;
        QStringList written;
        // Skips the heading and stops before the sum rows, two for both kinds and one otherwise.
        // In the row "both" there are 5 entries, so 8 rows, and the loop takes 1 to 5. With no
        // entries there are 3 rows and the loop does not run.
        for (int r = 1; r < rows.size() - (both ? 2 : 1); ++r)
            written << Spreadsheet::number(rows[r].value(amount));
        // For both kinds the two lists are sorted as text, so the comparison covers the amounts
        // with their repeats but not their order. For one kind nothing is sorted and the order of
        // the days is checked too.
        QStringList stored = incomes + expenses;
        if (both) // by date: the incomes' days come first
            written.sort(), stored.sort();
        QCOMPARE(written, stored);
        // The sums as the spreadsheet computed them, to the unit of the ledger.
        QStringList computed;
        for (int r = rows.size() - (both ? 2 : 1); r < rows.size(); ++r) {
            bool number = false;
            const double value = rows[r].value(amount).toDouble(&number);
            // The spreadsheet adds in binary floating point, so its sum can be off in the last
            // digits. Turning it into the ledger's unit and back to text removes that. Where the
            // cell is no number or has no Money value, its own text is compared, so the failure
            // shows what was there.
            const auto units = Money::fromDouble(value);
            computed << (number && units ? Money::toText(*units) : rows[r].value(amount));
        }
        QCOMPARE(computed, sums);
    }

    // A remark longer than a workbook's cell holds (32,767 characters): the
    // workbook is written, the cell cut with a mark, and the export says so;
    // CSV keeps the whole text and says nothing of it.
    void exportOfATextBeyondACell_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("cut");
        // The three rows take the limit from both sides: 40000 is over it and is cut, 32767 just
        // fits and stays whole, and the CSV has no such limit at 40000.
        QTest::newRow("xlsx, 40000") << int(Exporter::Format::Xlsx) << 40000 << true;
        QTest::newRow("xlsx, 32767") << int(Exporter::Format::Xlsx) << 32767 << false;
        QTest::newRow("csv, 40000") << int(Exporter::Format::Csv) << 40000 << false;
    }
    void exportOfATextBeyondACell()
    {
        QFETCH(int, format);
        QFETCH(int, length);
        QFETCH(bool, cut);
        // The last character differs from the rest, so a text that lost its end cannot be taken
        // for the whole. One is taken off the length for it, which makes the remark exactly
        // `length` UTF-16 units.
        const QString remark = QString(length - 1, QChar(0x5B57)) + u'尾';
        LedgerFixture f;
        f.addExpense("28.16", "2024-03-05", "午饭", remark);
        MainWindow window(options(f));
        window.show();
        QTemporaryDir dir;
        const QString path = dir.filePath(format == int(Exporter::Format::Xlsx) ? QStringLiteral("out.xlsx")
                                                                                : QStringLiteral("out.csv"));
        fileRuns.emplace([&](const QString &) { return path; });
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ExportDialog &>(d);
            dialog.setScope(ExportDialog::Scope::All);
            dialog.setKinds(Exporter::Kinds::Expense);
            dialog.setFormat(Exporter::Format(format));
            return int(QDialog::Accepted);
        });
        window.transferActions()->exportAction()->trigger();
        const QString told = QStringLiteral("已导出 1 条记录到“%1”。").arg(QDir::toNativeSeparators(path));
        // The whole list is compared, so a second message, or the note on a cut text in a case
        // without one, fails the test.
        QCOMPARE(messages, QStringList{cut ? told
                                                 + QStringLiteral(
                                                     "\n\n有 1 处文字超过 Excel 一个单元格能放的 32767 个字符，已截短，"
                                                     "末尾标有“…（已截短）”。要保留全文，请导出为 CSV。")
                                           : told});
        // The file is read back with the import's own reader. Row 0 is the heading, so row 1 is
        // the entry, and the remark is the fourth column.
        const QString written = StatementFile::load(path).sheet[1].toList().value(3);
        if (cut) {
            // The limit includes the mark. Its six characters leave room for 32761 of the remark,
            // so the text must not be cut to 32767 first and the mark added after.
            QCOMPARE(written.size(), 32767);
            QVERIFY(written.endsWith(QStringLiteral("字…（已截短）")));
        } else {
            QCOMPARE(written, remark);
        }
    }

    // The preview says what was done to the file's texts: control
    // characters taken out, rows with a text beyond the limit refused; a
    // file without either says nothing of it.
    void previewTellsWhatBecameOfTexts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("texts.csv"));
        {
            // UTF-16, in which a NUL is no sign of a file that is not text.
            const QString text = QStringLiteral("日期,金额,项目,备注\n2024-03-05,1,买") + QChar(0)
                                 + QStringLiteral("菜,\n2024-03-06,2,") + QString(10001, QChar(0x5B57))
                                 + QStringLiteral(",\n2024-03-07,3,普通,\n");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The byte order mark for little-endian UTF-16. utf16() gives the units in the
            // machine's own order, so the mark fits the data on a little-endian machine.
            file.write("\xFF\xFE");
            // The length is passed in bytes, two per unit. Without it, write() would take the data
            // for a C string and stop at the first zero byte, which comes early in UTF-16.
            file.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        }
        LedgerFixture f;
        MainWindow window(options(f));
        window.show();
        QStringList notes;
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog, ExportDialog>(), [&](QDialog &d) {
            auto &dialog = static_cast<ImportPreviewDialog &>(d);
            auto *note = dialog.findChild<QLabel *>(QStringLiteral("TextNoteLabel"));
            // isHidden() tells whether the label itself was hidden and does not depend on the
            // dialog being shown, which it is not here. A missing label gets a text of its own, so
            // that the comparison at the end tells the cases apart.
            notes << (!note              ? QStringLiteral("(no note)")
                      : note->isHidden() ? QStringLiteral("(hidden)")
                                         : note->text());
            if (dialog.model()->rowCount() == 3) {
                [&] {
                    // The NUL is taken out and the characters around it join up. Row 1 has an item
                    // of 10001 characters, one over the limit of 10000, and is kept out; row 0
                    // with its removed character stays in and says so as its reason.
                    QCOMPARE(dialog.model()->index(0, ImportPreviewModel::Item).data().toString(),
                             QStringLiteral("买菜"));
                    QCOMPARE(dialog.model()->index(0, ImportPreviewModel::Reason).data().toString(),
                             QStringLiteral("已去掉文字中的 1 个控制字符"));
                    QCOMPARE(dialog.model()->index(1, ImportPreviewModel::Where).data().toString(),
                             QStringLiteral("不导入"));
                }();
            }
            return int(QDialog::Rejected);
        });
        window.transferActions()->importFile(path);
        window.transferActions()->importFile(fixture("kinds_utf8.csv"));
        // One note per preview, in the order of the two imports, so the comparison also fails if a
        // preview did not open.
        QCOMPARE(notes, (QStringList{QStringLiteral("有 1 行的文字里有控制字符（如 NUL），已经去掉。"
                                                    "有 1 行的项目、备注或订单号超过 10000 个字符，不能导入。"),
                                     QStringLiteral("(hidden)")}));
    }
};

// Takes the place of a main(). The .moc file is included below it because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same translation unit.
LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestTransferUi)
#include "tst_transferui.moc"
