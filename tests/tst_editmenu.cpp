// The menu 编辑 on the running window: its place and texts, Ctrl+Z and
// Ctrl+Y reaching the ledger while a text field keeps them for its own
// typing, the pages and the statistics following an undo at once (month
// filter, entry being typed), a refused undo shown to the user, and the
// history and recycle bin windows.
//
// LEDGORA_SCREENSHOTS=<folder> saves the two windows as PNG files there.
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/typing.h"
#include "ui/common/confirmation.h"
#include "ui/common/ledgerparts.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/history/editmenu.h"
#include "ui/history/historydialog.h"
#include "ui/history/recyclebindialog.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <memory>
#include <optional>

namespace {
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> confirmAnswers;

// Does nothing when the variable is unset or empty, so ordinary runs write no pictures. The name
// is given without its extension.
void screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("LEDGORA_SCREENSHOTS");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestEditMenu : public QObject {
    Q_OBJECT
    std::unique_ptr<LedgerFixture> fixture;
    std::unique_ptr<ErrorCatcher> errors;
    std::unique_ptr<MainWindow> mainWindow;
    // Ids of the three expenses, set in init(): 23.5 and 350 in March, 80 in April.
    qint64 groceries = 0, rent = 0, april = 0;

    template<typename T>
    T *widget(const char *name) const
    {
        T *w = mainWindow->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QAction *action(const char *name) const { return widget<QAction>(name); }
    LedgerHistory *history() const { return mainWindow->connection()->history(); }
    Dataset *expenses() const { return mainWindow->expenseList(); }
    QAbstractItemView *expenseGrid() const { return widget<DbGrid>("cxGrid2")->view(); }
    int rowOf(Dataset *d, qint64 id) const
    {
        for (int r = 0; r < d->recordCount(); ++r)
            if (d->value(r, d->keyField()).toLongLong() == id)
                return r;
        return -1;
    }
    QStringList items(Dataset *d) const
    {
        QStringList s;
        for (int r = 0; r < d->recordCount(); ++r)
            s << d->value(r, d->fieldIndex(QStringLiteral("消费者"))).toString();
        return s;
    }
    // Deletes an expense as the navigator does, answering OK.
    void deleteExpense(qint64 id)
    {
        expenses()->setCurrentRow(rowOf(expenses(), id));
        confirmAnswers.emplace(BoxAnswers::questions(),
                               BoxAnswers::YesNo([](const QString &, const QString &) { return true; }));
        QTest::mouseClick(widget<QWidget>("cxDBNavigator2")->findChild<QWidget *>("deleteButton"), Qt::LeftButton);
        confirmAnswers.reset();
        QCoreApplication::processEvents(); // the connection announces the change
    }
    void keys(QWidget *w, Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key_Z)
    {
        QTest::keyClick(w, key, modifiers);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    int expenseCount() const { return fixture->value(QStringLiteral("select count(*) from expen")).toInt(); }
    // The expense table as the file holds it, one "amount|date|item|remark" a row ("NULL" for empty).
    QStringList expenseFile() const
    {
        QStringList out;
        for (const QVariantList &r :
             fixture->rows(QStringLiteral("select 消费金额, 消费日期, 消费者, 备注 from expen order by id"))) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            out << cells.join(u'|');
        }
        return out;
    }
    // A click on a cell of the expense grid (columns: amount, item, date, remark).
    void clickCell(qint64 id, int column)
    {
        GridModel *model = widget<DbGrid>("cxGrid2")->model();
        model->arrangeNow();
        const QModelIndex at = model->indexOfDatasetRow(rowOf(expenses(), id), column);
        expenseGrid()->scrollTo(at);
        QTest::mouseClick(expenseGrid()->viewport(), Qt::LeftButton, {}, expenseGrid()->visualRect(at).center());
    }
    // One click on a cell of the highlighted row opens its editor.
    QWidget *openCellByClick(qint64 id, int column)
    {
        clickCell(id, column == 0 ? 1 : 0);
        clickCell(id, column);
        GridModel *model = widget<DbGrid>("cxGrid2")->model();
        const QModelIndex at = model->indexOfDatasetRow(rowOf(expenses(), id), column);
        // The view opens it after the double-click time, to tell a double click.
        return QTest::qWaitFor([&] { return expenseGrid()->indexWidget(at) != nullptr; }, 10000)
                   ? expenseGrid()->indexWidget(at)
                   : nullptr;
    }
    void navigator(const char *button)
    {
        QTest::mouseClick(widget<QWidget>("cxDBNavigator2")->findChild<QWidget *>(button), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        fixture = std::make_unique<LedgerFixture>();
        fixture->addIncome("8500", "2024-03-01", "工资", QVariant());
        groceries = fixture->addExpense("23.5", "2024-03-05", "买菜", "<b>不是粗体</b>");
        rent = fixture->addExpense("350", "2024-03-15", "房租", QVariant());
        april = fixture->addExpense("80", "2024-04-02", "四月", QVariant());
        errors = std::make_unique<ErrorCatcher>();
        mainWindow = std::make_unique<MainWindow>(MainWindowOptions{fixture->path(), [] { return QDate(2024, 3, 5); }});
        mainWindow->show();
        QApplication::setActiveWindow(mainWindow.get());
        QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
        widget<QTabWidget>("RzPageControl1")->setCurrentWidget(widget<QWidget>("TabSheet1"));
    }

    void cleanup()
    {
        mainWindow.reset();
        QCOMPARE(errors->take(), QStringList());
        errors.reset();
        fixture.reset();
    }

    void placedAfterTheFileMenu_data()
    {
        QTest::addColumn<bool>("fileMenu");
        QTest::newRow("after 文件") << true;
        QTest::newRow("first without 文件") << false;
    }
    void placedAfterTheFileMenu()
    {
        QFETCH(bool, fileMenu);
        QMainWindow window;
        LedgerParts parts;
        parts.window = &window;
        parts.connection = mainWindow->parts().connection;
        // Only the parts' 文件 places it: a menu that merely has that
        // menu's name does not.
        QMenu *file = window.menuBar()->addMenu(QStringLiteral("文件"));
        file->setObjectName(QStringLiteral("FileMenu"));
        if (fileMenu)
            parts.fileMenu = file;
        window.menuBar()->addMenu(QStringLiteral("录入"));
        EditMenu edit(parts);
        QStringList titles;
        for (QAction *a : window.menuBar()->actions())
            titles << a->text();
        const QStringList expected =
            fileMenu ? QStringList{"文件", "编辑(&E)", "录入"} : QStringList{"编辑(&E)", "文件", "录入"};
        QCOMPARE(titles, expected);
        QStringList texts;
        for (QAction *a : edit.menu()->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"撤销", "重做", "", "历史记录…", "回收站…"}));
        QVERIFY(!edit.undoAction()->isEnabled());
        QVERIFY(!edit.redoAction()->isEnabled());
        // The program's own window has it after its 文件.
        QCOMPARE(mainWindow->menuBar()->actions().value(1)->menu()->objectName(), QStringLiteral("EditMenu"));
    }

    // Delete on a month list, Ctrl+Z from the grid, Ctrl+Y, Ctrl+Shift+Z:
    // file, list and menu follow each time, and the month filter stays.
    void keyboardUndoAndRedoOnAFilteredList()
    {
        widget<QLineEdit>("Edit3")->setText(QStringLiteral("2024"));
        widget<QComboBox>("ComboBox4")->setCurrentText(QStringLiteral("3"));
        QTest::mouseClick(widget<QPushButton>("Button4"), Qt::LeftButton);
        QCOMPARE(items(expenses()), (QStringList{"买菜", "房租"}));
        deleteExpense(groceries);
        QCOMPARE(expenseCount(), 2);
        QCOMPARE(action("UndoAction")->text(), QStringLiteral("撤销 删除 2024-03-05 买菜 23.5"));
        expenses()->setCurrentRow(rowOf(expenses(), rent));

        expenseGrid()->setFocus();
        keys(expenseGrid(), Qt::ControlModifier);
        QCOMPARE(expenseCount(), 3);
        QCOMPARE(items(expenses()), (QStringList{"买菜", "房租"}));
        QCOMPARE(widget<DbGrid>("cxGrid2")->model()->rowCount(), 2);
        QCOMPARE(
            expenses()->value(expenses()->currentRow(), expenses()->fieldIndex(QStringLiteral("消费者"))).toString(),
            QStringLiteral("房租"));
        QCOMPARE(action("UndoAction")->text(), QStringLiteral("撤销"));
        QCOMPARE(action("RedoAction")->text(), QStringLiteral("重做 删除 2024-03-05 买菜 23.5"));

        keys(expenseGrid(), Qt::ControlModifier, Qt::Key_Y);
        QCOMPARE(expenseCount(), 2);
        QCOMPARE(items(expenses()), QStringList{"房租"});
        keys(expenseGrid(), Qt::ControlModifier);
        QCOMPARE(items(expenses()), (QStringList{"买菜", "房租"}));
        keys(expenseGrid(), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(items(expenses()), QStringList{"房租"});
        QCOMPARE(expenseCount(), 2);
        if (!qEnvironmentVariableIsEmpty("LEDGORA_SCREENSHOTS")) {
            auto *menu = widget<QMenu>("EditMenu");
            menu->popup(QPoint(0, 0));
            screenshot(menu, QStringLiteral("editmenu"));
            menu->hide();
            screenshot(mainWindow.get(), QStringLiteral("window"));
        }
    }

    // The history outlives the program: a new window offers the last step.
    void undoAfterRestart()
    {
        deleteExpense(groceries);
        mainWindow.reset();
        mainWindow = std::make_unique<MainWindow>(MainWindowOptions{fixture->path(), [] { return QDate(2024, 3, 5); }});
        mainWindow->show();
        QCOMPARE(action("UndoAction")->text(), QStringLiteral("撤销 删除 2024-03-05 买菜 23.5"));
        QCOMPARE(items(expenses()), (QStringList{"房租", "四月"}));
        action("UndoAction")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(items(expenses()), (QStringList{"买菜", "房租", "四月"}));
        QCOMPARE(expenseCount(), 3);
    }

    // In a text field Ctrl+Z takes back the typing, not the ledger's last step.
    void textFieldKeepsCtrlZ_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("item, a line") << "cxDBTextEdit2";
        QTest::newRow("remark, several lines") << "cxDBMemo2";
    }
    void textFieldKeepsCtrlZ()
    {
        QFETCH(QString, field);
        // Gives the ledger a step to undo. If Ctrl+Z went past the field, the count checked below
        // would rise from 2 to 3.
        deleteExpense(rent);
        auto *w = widget<QWidget>(field.toLatin1().constData());
        // The two fields are of different classes, a line edit and a plain text edit, and are read
        // here in the same way.
        auto text = [w] {
            if (auto *line = qobject_cast<QLineEdit *>(w))
                return line->text();
            return qobject_cast<QPlainTextEdit *>(w)->toPlainText();
        };
        w->setFocus();
        const QString before = text();
        QTest::keyClicks(w, QStringLiteral("abc"));
        QCOMPARE(text(), before + QStringLiteral("abc"));
        keys(w, Qt::ControlModifier);
        QCOMPARE(text(), before);
        QCOMPARE(expenseCount(), 2);
        QVERIFY(action("UndoAction")->isEnabled());
        // Typing has put the entry into editing. It is dropped here so that the window does not
        // close with unsaved input.
        expenses()->cancel();
    }

    // Once an entry is saved, Ctrl+Z and Ctrl+Y are the ledger's wherever
    // the focus stayed (the field typed last, or a cell's editor opened by
    // one click on the saved row): the post is taken back and done again,
    // and the box's own undo never takes the typing back into an entry
    // that a later click would save.
    void ctrlZAfterSaveUndoesThePost_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("remark") << "cxDBMemo2";
        QTest::newRow("item") << "cxDBTextEdit2";
        QTest::newRow("amount") << "cxDBCalcEdit2";
        QTest::newRow("date") << "cxDBDateEdit2";
        QTest::newRow("the saved row's remark cell") << "cell";
    }
    void ctrlZAfterSaveUndoesThePost()
    {
        QFETCH(QString, focus);
        const QStringList before = expenseFile();
        expenses()->setCurrentRow(rowOf(expenses(), april));
        navigator("insertButton");
        const QList<QPair<const char *, QString>> typed = {
            {"cxDBCalcEdit2", QStringLiteral("12.5")},
            {"cxDBDateEdit2", QStringLiteral("2024-03-20")},
            {"cxDBTextEdit2", QStringLiteral("午饭")},
            {"cxDBMemo2", QStringLiteral("和同事")},
        };
        QList<QPair<const char *, QString>> order;
        for (const auto &field : typed)
            (focus == QLatin1String(field.first) ? order.append(field) : order.prepend(field));
        for (const auto &[name, text] : order) {
            auto *w = widget<QWidget>(name);
            w->setFocus();
            Typing::type(w, text);
        }
        navigator("postButton");
        const QString saved = QStringLiteral("12.5|2024-03-20|午饭|和同事");
        QCOMPARE(expenseFile(), before + QStringList{saved});
        const qint64 added = fixture->value(QStringLiteral("select max(id) from expen")).toLongLong();
        QWidget *target =
            focus == QLatin1String("cell") ? openCellByClick(added, 3) : widget<QWidget>(focus.toLatin1());
        QVERIFY(target);
        target->setFocus();

        keys(target, Qt::ControlModifier);
        QCOMPARE(expenseFile(), before);
        QCOMPARE(expenses()->state(), Dataset::State::Browse);
        QCOMPARE(rowOf(expenses(), added), -1);
        clickCell(rent, 1);
        QCoreApplication::processEvents();
        QCOMPARE(expenseFile(), before);
        QCOMPARE(expenses()->state(), Dataset::State::Browse);

        QWidget *again = focus == QLatin1String("cell") ? expenseGrid() : target;
        again->setFocus();
        keys(again, Qt::ControlModifier, Qt::Key_Y);
        QCOMPARE(expenseFile(), before + QStringList{saved});
        QCOMPARE(expenses()->state(), Dataset::State::Browse);
    }

    // The box's own undo holds only the typing of the entry it shows now:
    // after a save, on the same entry or on another one with the same
    // remark, Ctrl+Z in the remark while another field is being typed
    // takes back nothing that was saved.
    void boxUndoKeepsToTheEntryTyped_data()
    {
        QTest::addColumn<bool>("sameEntry");
        QTest::newRow("the entry saved") << true;
        QTest::newRow("another entry, the same remark") << false;
    }
    void boxUndoKeepsToTheEntryTyped()
    {
        QFETCH(bool, sameEntry);
        auto *memo = widget<QPlainTextEdit>("cxDBMemo2");
        auto *item = widget<QLineEdit>("cxDBTextEdit2");
        clickCell(rent, 1);
        memo->setFocus();
        Typing::type(memo, QStringLiteral("<b>不是粗体</b>")); // the remark 买菜 has
        navigator("postButton");
        const QStringList saved = expenseFile();
        if (!sameEntry)
            clickCell(groceries, 1);
        item->setFocus();
        QTest::keyClick(item, Qt::Key_End);
        Typing::type(item, QStringLiteral("了"));
        QCOMPARE(expenses()->state(), Dataset::State::Edit);
        memo->setFocus();
        keys(memo, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QStringLiteral("<b>不是粗体</b>"));
        navigator("postButton");
        QStringList expected = saved;
        const int row = sameEntry ? 1 : 0;
        expected[row].replace(sameEntry ? QStringLiteral("房租") : QStringLiteral("买菜"),
                              sameEntry ? QStringLiteral("房租了") : QStringLiteral("买菜了"));
        QCOMPARE(expenseFile(), expected);
    }

    // An undo while an entry is being typed keeps what was typed; the list
    // takes the restored entry once the typed one is saved.
    void entryBeingTypedIsKept()
    {
        deleteExpense(rent);
        expenses()->setCurrentRow(rowOf(expenses(), april));
        auto *item = widget<QLineEdit>("cxDBTextEdit2");
        item->setFocus();
        // Puts the cursor behind the existing text, so that the x makes 四月x.
        QTest::keyClick(item, Qt::Key_End);
        QTest::keyClicks(item, QStringLiteral("x"));
        QCOMPARE(expenses()->state(), Dataset::State::Edit);
        action("UndoAction")->trigger();
        QCoreApplication::processEvents();
        // The restored entry is in the file at once, while the list waits because reloading would
        // lose the typed text.
        QCOMPARE(expenseCount(), 3);
        QCOMPARE(item->text(), QStringLiteral("四月x"));
        QCOMPARE(expenses()->state(), Dataset::State::Edit);
        QTest::mouseClick(widget<QWidget>("cxDBNavigator2")->findChild<QWidget *>("postButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        // One save shows both changes: 房租 is back in its place by date and the typed x is kept.
        QCOMPARE(items(expenses()), (QStringList{"买菜", "房租", "四月x"}));
        QCOMPARE(fixture->value(QStringLiteral("select 消费者 from expen where id = ?"), {april}).toString(),
                 QStringLiteral("四月x"));
    }

    // The statistics boxes already computed show a post and an undo at once,
    // with the texts of their last press.
    void statisticsFollow()
    {
        auto *pages = widget<QTabWidget>("RzPageControl1");
        auto press = [&](const char *button) { QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton); };
        auto label = [&](const char *name) { return widget<QLabel>(name)->text(); };
        pages->setCurrentWidget(widget<QWidget>("TabSheet3"));
        widget<QComboBox>("ComboBox1")->setCurrentText(QStringLiteral("2024"));
        widget<QComboBox>("ComboBox2")->setCurrentText(QStringLiteral("3"));
        press("Button3");
        press("Button1");
        // 453.5 is 23.5 + 350 + 80, the three expenses of 2024; 373.5 is 23.5 + 350, those of
        // March.
        QCOMPARE(label("l2"), QStringLiteral("453.5"));
        QCOMPARE(label("m2"), QStringLiteral("373.5"));
        // The navigator is on this page, so it has to be in front before its delete button can be
        // clicked.
        pages->setCurrentWidget(widget<QWidget>("TabSheet1"));
        deleteExpense(rent);
        pages->setCurrentWidget(widget<QWidget>("TabSheet3"));
        QCOMPARE(label("l2"), QStringLiteral("103.5"));
        // Income less expenses for March: 8500 - 23.5 = 8476.5 without the rent, and 8500 - 373.5
        // = 8126.5 once it is back.
        QCOMPARE(label("m3"), QStringLiteral("8476.5"));
        // A refresh that read the boxes afresh would compute December, which has no entries. The
        // March figures below show that the month of the last press is used.
        widget<QComboBox>("ComboBox2")->setCurrentText(QStringLiteral("12")); // typed, not pressed

        action("UndoAction")->trigger(); // from the menu, on the statistics page
        QCoreApplication::processEvents();
        QCOMPARE(label("l2"), QStringLiteral("453.5"));
        QCOMPARE(label("m2"), QStringLiteral("373.5"));
        QCOMPARE(label("m3"), QStringLiteral("8126.5"));
        QCOMPARE(widget<QComboBox>("ComboBox2")->currentText(), QStringLiteral("12"));

        // On another page: the boxes catch up when the page is shown.
        pages->setCurrentWidget(widget<QWidget>("TabSheet1"));
        action("RedoAction")->trigger();
        QCoreApplication::processEvents();
        // Still the figure from before the redo: a page that is not in front is left alone until
        // it is shown.
        QCOMPARE(label("l2"), QStringLiteral("453.5"));
        pages->setCurrentWidget(widget<QWidget>("TabSheet3"));
        QCOMPARE(label("l2"), QStringLiteral("103.5"));
    }

    void refusedUndoIsShown()
    {
        deleteExpense(groceries);
        fixture->exec(QStringLiteral("insert into expen (id, 消费金额) values (?, '1')"), {groceries});
        action("UndoAction")->trigger();
        const QStringList shown = errors->take();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("无法撤销“删除 2024-03-05 买菜 23.5”")),
                 qPrintable(shown.first()));
        QCOMPARE(fixture->value(QStringLiteral("select 消费金额 from expen where id = ?"), {groceries}).toString(),
                 QStringLiteral("1"));
        QCOMPARE(action("UndoAction")->text(), QStringLiteral("撤销 删除 2024-03-05 买菜 23.5"));
    }

    // A refused undo, from the menu or from the history window, closes its
    // progress window before the message comes: the message stays the
    // window on top however long it is left open (the progress window came
    // up over it after half a second, and blocked it), and a click on its
    // 关闭 closes it.
    void refusalComesAfterTheProgress_data()
    {
        QTest::addColumn<bool>("fromHistoryWindow");
        QTest::newRow("编辑 › 撤销") << false;
        QTest::newRow("历史记录 › 撤销到此步") << true;
    }
    void refusalComesAfterTheProgress()
    {
        QFETCH(bool, fromHistoryWindow);
        deleteExpense(groceries);
        fixture->exec(QStringLiteral("insert into expen (id, 消费金额) values (?, '1')"), {groceries});
        errors.reset(); // the real message box
        QString shown;
        QStringList onTop;
        bool progressLeft = true, closed = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            watch.stop();
            shown = box->text();
            const auto progress = [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (qobject_cast<QProgressDialog *>(w))
                        return true;
                return false;
            };
            progressLeft = progress();
            QTest::qWait(1000); // twice the time a progress window waits to come up
            progressLeft = progressLeft || progress();
            onTop << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className()
                                                        : "none");
            // Through the window system, which keeps a blocked window from input.
            QAbstractButton *ok = box->escapeButton();
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
            closed = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
            if (!closed) // unblock the test
                box->done(QMessageBox::Ok);
        });
        watch.start();
        std::unique_ptr<HistoryDialog> dialog;
        if (fromHistoryWindow) {
            dialog = std::make_unique<HistoryDialog>(history(), mainWindow.get());
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            QTest::mouseClick(dialog->findChild<QPushButton *>("UndoToButton"), Qt::LeftButton);
        } else {
            action("UndoAction")->trigger();
        }
        errors = std::make_unique<ErrorCatcher>();
        QVERIFY2(shown.startsWith(QStringLiteral("无法撤销“删除 2024-03-05 买菜 23.5”")), qPrintable(shown));
        QVERIFY(!progressLeft);
        QCOMPARE(onTop, QStringList{"QMessageBox"});
        QVERIFY(closed);
        QCOMPARE(fixture->value(QStringLiteral("select 消费金额 from expen where id = ?"), {groceries}).toString(),
                 QStringLiteral("1"));
    }

    void historyWindowJumpsBack()
    {
        deleteExpense(groceries);
        deleteExpense(rent);
        deleteExpense(april);
        QCOMPARE(expenseCount(), 0);
        HistoryDialog dialog(history(), mainWindow.get());
        dialog.show();
        QListWidget *list = dialog.list();
        QCOMPARE(list->count(), 3);
        QVERIFY(list->item(0)->text().startsWith(QStringLiteral("删除 2024-04-02 四月 80    ")));
        list->setCurrentRow(1); // the second deletion and the one after it
        QTest::mouseClick(dialog.findChild<QPushButton *>("UndoToButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(expenseCount(), 2);
        QCOMPARE(items(expenses()), (QStringList{"房租", "四月"}));
        QVERIFY(list->item(0)->text().endsWith(QStringLiteral("（已撤销）")));
        QVERIFY(!list->item(2)->text().endsWith(QStringLiteral("（已撤销）")));
        screenshot(&dialog, QStringLiteral("history"));
        list->setCurrentRow(1); // the older undone step: 房租 again
        QTest::mouseClick(dialog.findChild<QPushButton *>("RedoToButton"), Qt::LeftButton);
        QCOMPARE(expenseCount(), 1);
    }

    void recycleBinRestoresSeveral()
    {
        deleteExpense(groceries);
        deleteExpense(april);
        RecycleBinDialog dialog(history(), mainWindow.get());
        dialog.show();
        QTableWidget *table = dialog.table();
        QCOMPARE(table->rowCount(), 2);
        QStringList row;
        for (int c = 0; c < 5; ++c)
            row << table->item(1, c)->text();
        QCOMPARE(row, (QStringList{"支出", "23.5", "2024-03-05", "买菜", "<b>不是粗体</b>"}));
        QCOMPARE(table->item(1, 5)->text().left(10), QDate::currentDate().toString(Qt::ISODate));
        screenshot(&dialog, QStringLiteral("recyclebin"));
        table->selectAll();
        QTest::mouseClick(dialog.findChild<QPushButton *>("RestoreButton"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(expenseCount(), 3);
        QCOMPARE(items(expenses()), (QStringList{"买菜", "房租", "四月"}));
        QCOMPARE(action("UndoAction")->text(), QStringLiteral("撤销 从回收站恢复 2 条记录"));

        // Emptying asks first; Cancel keeps the entries.
        deleteExpense(rent);
        RecycleBinDialog again(history(), mainWindow.get());
        QStringList asked;
        confirmAnswers.emplace(BoxAnswers::questions(), BoxAnswers::YesNo([&](const QString &q, const QString &) {
                                   asked << q;
                                   return asked.size() > 1;
                               }));
        QTest::mouseClick(again.findChild<QPushButton *>("EmptyBinButton"), Qt::LeftButton);
        QCOMPARE(again.table()->rowCount(), 1);
        QTest::mouseClick(again.findChild<QPushButton *>("EmptyBinButton"), Qt::LeftButton);
        confirmAnswers.reset();
        QCOMPARE(again.table()->rowCount(), 0);
        QCOMPARE(asked.first(), QStringLiteral("要清空回收站吗？其中的 1 条记录将被永久删除，不能再恢复。"));
    }
};

QTEST_MAIN(TestEditMenu)
#include "tst_editmenu.moc"
