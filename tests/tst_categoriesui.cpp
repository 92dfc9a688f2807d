// The categories in the running window: 编辑 › 分类… (a new ledger's tree,
// adding, filing an item by dragging, moving by keyboard, a refusal in
// Chinese, a merge that says its count first and is undone in one step by
// 编辑 › 撤销), 编辑 › 导入规则…, the completion of the item box by pinyin
// initials, and the change of the item of every entry the grid lists.
//
// `tst_categoriesui --screenshots FOLDER` draws the windows instead.

#include "store/categories/categories.h"
#include "store/categories/importrules.h"
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/execanswers.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/categories/categoriesdialog.h"
#include "ui/categories/categorysumsdialog.h"
#include "ui/categories/newitemprompt.h"
#include "ui/categories/rulesdialog.h"
#include "ui/charts/ledgerreport.h"
#include "ui/common/confirmation.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/griddelegate.h"
#include "ui/grid/gridmodel.h"
#include "ui/transfer/importpreviewdialog.h"
#include "ui/transfer/importpreviewmodel.h"
#include "ui/transfer/transferactions.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <QTreeWidget>
#include <optional>

#include <memory>

namespace {

// A person answering the import's and the export's dialogs, the file
// dialogs and the import's message boxes (see DialogAnswers).
std::optional<ExecAnswers> previewRuns;
// Both holders are empty except during importByRules, which fills them just before the import and
// resets them right after it, because their callbacks refer to that test's local variables.
std::optional<BoxAnswers> messageRuns;

// Answers the next input box with `text` (OK), as the user would type it.
void answerInput(const QString &text)
{
    // The answer has to be armed before the call that opens the box. That call blocks in the box's
    // own event loop, and the zero timer fires inside it. The text is captured by value because
    // this function has returned by then.
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        // With no input box open when the timer fires, the answer is lost and nothing is accepted.
        // So each call answers at most one box.
        if (!box)
            return;
        box->setTextValue(text);
        box->accept();
    });
}

} // namespace

// Drives a real main window on a ledger file made for each test. init() sets up a settings folder,
// each test calls open() to build ledger, error catcher and window, and cleanup() takes them down
// again. Tests change things through the window's actions and dialogs and check the result there,
// through the fixture, or both.
class TestCategoriesUi : public QObject {
    Q_OBJECT
    std::unique_ptr<LedgerFixture> fixture;
    // Collects the error messages shown during a test. cleanup() expects it to be empty, so a test
    // that provokes a message must take() it.
    std::unique_ptr<ErrorCatcher> errors;
    std::unique_ptr<MainWindow> window;
    // The settings folder of the current test. newItemAsksOnce reads the settings file in it
    // directly.
    std::unique_ptr<QTemporaryDir> config;

    // Finds a control of the window by object name and type. The result is never null, so callers
    // use it unchecked.
    template<typename T>
    T *widget(const char *name) const
    {
        T *w = window->findChild<T *>(QLatin1String(name));
        // Ends the whole run, not just one test: QVERIFY returns without a value and so can't be
        // used in a function that returns a pointer.
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // Builds ledger, error catcher and window, in that order. A QVERIFY that fails in here leaves
    // only this helper; the calling test still goes on.
    void open(bool withEntries)
    {
        fixture = std::make_unique<LedgerFixture>();
        if (withEntries) {
            // A ledger of an older program, with its items: all unfiled.
            fixture->dropOwnParts();
            // Four entries but three different items, as 买菜 comes twice. The tests rely on these
            // numbers: 23.5 + 12 = 35.5 for 买菜, 73.5 in all, every date in March 2024, and ids in
            // this order.
            fixture->addExpense("23.5", "2024-03-05", "买菜", QVariant());
            fixture->addExpense("12", "2024-03-06", "买菜", QVariant());
            fixture->addExpense("30", "2024-03-07", "美团平台商户", QVariant());
            fixture->addExpense("8", "2024-03-08", "菜", QVariant());
        }
        // Made before the window and kept until after it is gone, so that messages from starting
        // and closing are caught as well.
        errors = std::make_unique<ErrorCatcher>();
        // The window gets a fixed date in the month of the sample entries, so that a result need
        // not depend on the day the tests run.
        window = std::make_unique<MainWindow>(MainWindowOptions{fixture->path(), [] { return QDate(2024, 3, 5); }});
        window->show();
        // Keyboard focus needs an active window; completionByInitials checks the focus widget and
        // types into it.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        widget<QTabWidget>("RzPageControl1")->setCurrentWidget(widget<QWidget>("TabSheet1"));
    }
    // The action returns while the dialog stays open, so the test can work with it directly. The
    // dialog is found among the window's children and must not be used after the window is gone;
    // the result is null if none was made.
    CategoriesDialog *categories()
    {
        widget<QAction>("categoriesAction")->trigger();
        return window->findChild<CategoriesDialog *>();
    }
    // Reads the items through the fixture and not from the window's list, so it shows what has
    // been saved. Ordering by id keeps each position tied to the same entry, whatever happens to
    // its item.
    QStringList fileItems() const
    {
        QStringList items;
        for (const QVariantList &r : fixture->rows(QStringLiteral("select 消费者 from expen order by id")))
            items << r[0].toString();
        return items;
    }

public:
    void saveScreenshots(const QString &folder);

private slots:
    void init()
    {
        // The program's settings (whether new items are asked about) fresh
        // for each test, in a folder of its own.
        config = std::make_unique<QTemporaryDir>();
        // Set before open() makes the window, so that the variable is already in place when the
        // program first looks for its settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    }
    void cleanup()
    {
        // The window goes first: it works on the fixture's ledger, and messages from its closing
        // must still reach the catcher checked next.
        window.reset();
        // The catcher exists only if the test got as far as making it in open().
        if (errors)
            QCOMPARE(errors->take(), QStringList());
        errors.reset();
        fixture.reset();
    }

    void newLedgerHasTheDefaultTree()
    {
        open(false);
        CategoriesDialog *d = categories();
        QVERIFY(d && d->isVisible());
        const QStringList lines = d->lines(Aggregates::Kind::Expense);
        // Each level of the tree is indented by two spaces, so these are one top-level category
        // and its three children.
        QCOMPARE(lines.mid(0, 4), (QStringList{"餐饮", "  买菜", "  外卖", "  堂食"}));
        QCOMPARE(lines.last(), QStringLiteral("未分类"));
        QCOMPARE(d->lines(Aggregates::Kind::Income), (QStringList{"工资", "奖金", "投资收益", "其他收入", "未分类"}));
    }

    // One long chain: every step starts from the tree the step before has left, so a step can't be
    // moved or dropped without changing the later expectations.
    void manageTheTree()
    {
        open(true);
        CategoriesDialog *d = categories();
        QTreeWidget *tree = d->tree(Aggregates::Kind::Expense);
        // An existing ledger: every item under 未分类, with its count.
        QCOMPARE(d->lines(Aggregates::Kind::Expense),
                 (QStringList{"未分类", "  买菜 2 条", "  美团平台商户 1 条", "  菜 1 条"}));
        answerInput(QStringLiteral("餐饮"));
        // false adds a top-level category. true, used next, puts the new one below the category
        // just added, as the expected lines further down show.
        d->addCategory(false);
        answerInput(QStringLiteral("外卖"));
        d->addCategory(true);
        answerInput(QStringLiteral("居住"));
        d->addCategory(false);
        // A duplicate among siblings is refused in Chinese, and nothing changes.
        answerInput(QStringLiteral("居住"));
        d->addCategory(false);
        // take() also empties the catcher; otherwise this expected refusal would make cleanup()
        // fail.
        QCOMPARE(errors->take(), QStringList{"已经有名为“居住”的顶层分类。"});
        // Filing by dragging an item onto a category.
        auto row = [&](const QString &text) {
            // Searches all levels and gives null if there is no such row. Rows are looked up
            // afresh for each step, so no pointer has to outlive a change to the tree.
            return tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        };
        // Calls the dialog's drop handling directly with dragged row and target, without
        // simulating the mouse.
        d->drop(row(QStringLiteral("美团平台商户")), row(QStringLiteral("外卖")));
        // 居住 up above 餐饮 by Ctrl+Up.
        tree->setCurrentItem(row(QStringLiteral("居住")));
        QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
        // 居住 was added after 餐饮 and has moved up one place. The filed item has left 未分类 and sits
        // at the third level, indented by four spaces.
        QCOMPARE(d->lines(Aggregates::Kind::Expense), (QStringList{"居住", "餐饮", "  外卖", "    美团平台商户 1 条",
                                                                   "未分类", "  买菜 2 条", "  菜 1 条"}));
        // A merge says how many entries change before it changes them.
        QStringList questions;
        // Agrees to each question and records its text. It stays in force to the end of the test,
        // so it also covers the deletion below.
        BoxAnswers answers(BoxAnswers::questions(), [&](const QString &q, const QString &) {
            questions << q;
            return true;
        });
        tree->setCurrentItem(row(QStringLiteral("买菜")));
        // The merge first asks for the target item in an input box, which this answers; the
        // question with the count comes after it.
        answerInput(QStringLiteral("菜"));
        d->mergeChosen();
        QCOMPARE(questions, QStringList{"把“买菜”的 2 条记录改为“菜”？可以用 编辑 › 撤销 一步撤回。"});
        // The first two entries change from 买菜 to 菜 and the fourth had that item already, so 2 + 1
        // = 3 entries are listed under it below.
        QCOMPARE(fileItems(), (QStringList{"菜", "菜", "美团平台商户", "菜"}));
        // mid(4) skips 居住, 餐饮, 外卖 and 美团平台商户. 买菜 no longer has entries and is gone from the tree.
        QCOMPARE(d->lines(Aggregates::Kind::Expense).mid(4), (QStringList{"未分类", "  菜 3 条"}));
        // One step: 编辑 › 撤销 brings the entries and the tree back.
        widget<QAction>("UndoAction")->trigger();
        // Lets work queued by the undo run before the file and the tree are compared.
        QCoreApplication::processEvents();
        QCOMPARE(fileItems(), (QStringList{"买菜", "买菜", "美团平台商户", "菜"}));
        QCOMPARE(d->lines(Aggregates::Kind::Expense).mid(4), (QStringList{"未分类", "  买菜 2 条", "  菜 1 条"}));
        // The page's list follows the merge and its undo.
        Dataset *list = window->expenseList();
        QCOMPARE(list->value(0, list->fieldIndex(QStringLiteral("消费者"))).toString(), QStringLiteral("买菜"));
        // Deleting a category hands its items to its parent.
        tree->setCurrentItem(row(QStringLiteral("外卖")));
        // The item was below 外卖, itself below 餐饮, so it moves up one level and its indent shrinks
        // from four spaces to two.
        d->deleteChosen();
        QCOMPARE(d->lines(Aggregates::Kind::Expense).mid(0, 3), (QStringList{"居住", "餐饮", "  美团平台商户 1 条"}));
    }

    void completionByInitials()
    {
        open(true);
        auto *edit = widget<QLineEdit>("cxDBTextEdit2");
        edit->setFocus();
        edit->selectAll();
        // The initials of 买菜 (mai cai). Of the three items only this one matches: 菜 has just c,
        // and 美团平台商户 starts with m and t.
        QTest::keyClicks(edit, QStringLiteral("mc"));
        auto *popup = edit->findChild<QListWidget *>(QStringLiteral("itemSuggestions"));
        QVERIFY(popup);
        // The list may appear a moment after the keys, so this waits for it instead of checking
        // once.
        QTRY_VERIFY(popup->isVisible());
        QStringList shown;
        for (int r = 0; r < popup->model()->rowCount(); ++r)
            shown << popup->model()->index(r, 0).data().toString();
        QCOMPARE(shown, (QStringList{"买菜"}));
        // "c" by initials and by text: the most used first.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("c"));
        shown.clear();
        for (int r = 0; r < popup->model()->rowCount(); ++r)
            shown << popup->model()->index(r, 0).data().toString();
        // 菜 has one entry and 买菜 two, yet 菜 is expected first: its initials begin with c, while in
        // 买菜 the c comes second.
        QCOMPARE(shown, (QStringList{"菜", "买菜"}));
        // The editor keeps the focus; Down, Down, Return choose the second.
        QCOMPARE(QApplication::focusWidget(), edit);
        // No suggestion is chosen when the list opens: the first Down goes to 菜, the second to 买菜.
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        QCOMPARE(edit->text(), QStringLiteral("买菜"));
        Dataset *list = window->expenseList();
        // Choosing a suggestion starts an edit of the current entry and writes the item into its
        // field, but doesn't save it. The cancel() below drops that edit, so the ledger stays as
        // it was.
        QVERIFY(list->isEditing());
        QCOMPARE(list->value(list->currentRow(), list->fieldIndex(QStringLiteral("消费者"))).toString(),
                 QStringLiteral("买菜"));
        list->cancel();
        // An item another program adds is offered once typing has paused.
        fixture->exec(
            QStringLiteral("insert into expen (消费金额, 消费日期, 消费者) values (1, '2024-03-09', '名创优品')"));
        // The entry was inserted through the fixture, behind the window's back, so the window's
        // connection is told to look for it.
        window->connection()->lookForChangesElsewhere();
        // This wait is the pause in typing. The keys typed after it then ask for suggestions that
        // include the new item.
        QTest::qWait(1800);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("mc"));
        // 名创优品 (ming chuang you pin) also begins with m and c. It has one entry against two for 买菜
        // and is expected second.
        QTRY_COMPARE(popup->model()->rowCount(), 2);
        QCOMPARE(popup->model()->index(1, 0).data().toString(), QStringLiteral("名创优品"));
        list->cancel();
    }

    // The grid's item cell completes too; its other cells do not.
    void gridItemCellCompletes()
    {
        open(true);
        auto *grid = widget<DbGrid>("cxGrid2");
        // The column is found by its field name, so the test doesn't depend on the order of
        // columns. -1 means not found and stops the test before it is used as an index.
        int itemColumn = -1;
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns()[c].field == QStringLiteral("消费者"))
                itemColumn = c;
        QVERIFY(itemColumn >= 0);
        // Brings the model's rows up to date now, so that the indexes taken below point at a real
        // row.
        grid->model()->arrangeNow();
        QStyleOptionViewItem option;
        // Column 0 stands for the cells without completion, which tests something only as long as
        // the item is in another column.
        for (int c : {itemColumn, 0}) {
            // The editor is made outside the view's normal editing, so the test owns it and
            // deletes it after each pass.
            std::unique_ptr<QWidget> editor(
                grid->delegate()->createEditor(grid->view()->viewport(), option, grid->model()->index(0, c)));
            QCOMPARE(editor->findChild<QListWidget *>(QStringLiteral("itemSuggestions")) != nullptr, c == itemColumn);
        }
    }

    void rulesWindow()
    {
        open(true);
        widget<QAction>("importRulesAction")->trigger();
        auto *d = window->findChild<RulesDialog *>();
        QVERIFY(d && d->isVisible());
        // A pattern of spaces alone counts as empty and is refused.
        d->patternEdit()->setText(QStringLiteral("  "));
        d->itemEdit()->setText(QStringLiteral("外卖"));
        d->addFromForm();
        QCOMPARE(errors->take(), QStringList{"规则要看的文字不能为空：空的规则会套用到每一行。"});
        // The item typed before the refusal is still in the form, so only the pattern is filled in
        // again.
        d->patternEdit()->setText(QStringLiteral("美团"));
        d->addFromForm();
        // Index 1 is 商品 and, in the next box, index 2 is 开头是. The first rule kept the initial
        // choices, 交易对方 and 包含.
        d->fieldBox()->setCurrentIndex(1);
        d->matchBox()->setCurrentIndex(2);
        d->patternEdit()->setText(QStringLiteral("过桥米线"));
        d->itemEdit()->setText(QStringLiteral("堂食"));
        d->addFromForm();
        QCOMPARE(d->lines(), (QStringList{"交易对方 包含“美团” → 外卖", "商品 开头是“过桥米线” → 堂食"}));
        // The rule added last is the table's current row, so Ctrl+Up moves it above the first one.
        QTest::keyClick(d->table(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(d->lines(), (QStringList{"商品 开头是“过桥米线” → 堂食", "交易对方 包含“美团” → 外卖"}));
        // Two rows are stored: the refused rule left nothing behind, and moving a rule didn't
        // duplicate it.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from import_rule")).toInt(), 2);
    }

    // The import preview proposes items by the rules, names the rule, and
    // offers to remember an item the user types as a rule for the rest.
    void importByRules()
    {
        open(false);
        ImportRules(*window->connection())
            .add({0, ImportRule::Field::Counterparty, ImportRule::Match::Contains, QStringLiteral("拉面"),
                  QStringLiteral("堂食"), 0});
        QStringList questions;
        BoxAnswers answers(BoxAnswers::questions(), [&](const QString &q, const QString &) {
            questions << q;
            return true;
        });
        // Runs in place of the preview's exec() and must return the dialog's result code.
        // importFile() below continues with that code.
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog>(), [&](QDialog &dialog) {
            auto &preview = static_cast<ImportPreviewDialog &>(dialog);
            ImportPreviewModel *model = preview.model();
            int noodles = -1, shirts = -1;
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString counterparty = model->subjectOf(r).counterparty;
                if (counterparty == QStringLiteral("兰州拉面馆"))
                    noodles = r;
                // The row must be ticked: the new item is typed into it and later looked for in
                // the ledger, which an unticked row would not reach.
                if (counterparty == QStringLiteral("示例服饰店") && model->plan().rows[std::size_t(r)].ticked)
                    shirts = r;
            }
            // The checks sit in a lambda of their own because QVERIFY and QCOMPARE return without
            // a value, while the outer callback returns an int. A failed check leaves only the
            // inner lambda; the import still runs.
            [&] {
                QVERIFY(noodles >= 0 && shirts >= 0);
                QCOMPARE(model->index(noodles, ImportPreviewModel::Item).data().toString(), QStringLiteral("堂食"));
                QCOMPARE(model->index(noodles, ImportPreviewModel::Reason).data().toString(),
                         QStringLiteral("按规则：交易对方包含“拉面” → 堂食"));
                // Sets the item as if the user had typed it. This raises the question about
                // remembering it, which is answered with yes and so adds a rule.
                QVERIFY(model->setData(model->index(shirts, ImportPreviewModel::Item), QStringLiteral("衣服")));
                QCOMPARE(questions, QStringList{"以后‘示例服饰店’都记为‘衣服’？"});
            }();
            return preview.importNow() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        QStringList told;
        messageRuns.emplace(BoxAnswers::notices(), [&](const QString &t, const QString &) {
            told << t;
            return true;
        });
        window->transferActions()->importFile(QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/alipay_gbk.csv"));
        // Removed before the test returns, since both callbacks hold references to its local
        // variables.
        previewRuns.reset();
        messageRuns.reset();
        QCOMPARE(told.size(), 1);
        QVERIFY(fileItems().contains(QStringLiteral("堂食")));
        QVERIFY(fileItems().contains(QStringLiteral("衣服")));
        // The remembered rule comes after the existing one and matches the whole name (equals),
        // not a part of it.
        QCOMPARE(fixture->rows(QStringLiteral("select field, match, pattern, item from import_rule order by position")),
                 (QList<QVariantList>{{"counterparty", "contains", "拉面", "堂食"},
                                      {"counterparty", "equals", "示例服饰店", "衣服"}}));
        // Empties the catcher, so that messages collected during the import don't reach the
        // comparison in cleanup().
        errors->take();
    }

    // The sums by category, down to the items, and from an item to its
    // entries on the page.
    void sumsByCategory()
    {
        open(true);
        CategoriesDialog *d = categories();
        answerInput(QStringLiteral("餐饮"));
        d->addCategory(false);
        QTreeWidget *tree = d->tree(Aggregates::Kind::Expense);
        auto row = [&](const QString &text) {
            return tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        };
        d->drop(row(QStringLiteral("买菜")), row(QStringLiteral("餐饮")));
        d->drop(row(QStringLiteral("菜")), row(QStringLiteral("餐饮")));
        widget<QAction>("categorySumsAction")->trigger();
        auto *sums = window->findChild<CategorySumsDialog *>();
        QVERIFY(sums && sums->isVisible());
        sums->setPeriod(Aggregates::Kind::Expense, 2024, 3);
        // Each line holds name, sum and number of entries. 买菜 is 23.5 + 12 = 35.5 and 菜 is 8,
        // which gives 43.5 from 3 entries for 餐饮; with the 30 left unfiled the total is 73.5.
        QCOMPARE(sums->lines(),
                 (QStringList{"餐饮 43.5 3", "  买菜 35.5 2", "  菜 8 1", "未分类 30 1", "  美团平台商户 30 1"}));
        QCOMPARE(sums->totalLabel()->text(), QStringLiteral("合计：73.5"));
        // The first child of the first category is 买菜. Opening it shows the page with the grid cut
        // down to that item's two entries.
        sums->open(sums->tree()->topLevelItem(0)->child(0));
        QCOMPARE(widget<QTabWidget>("RzPageControl1")->currentWidget(), widget<QWidget>("TabSheet1"));
        auto *grid = widget<DbGrid>("cxGrid2");
        QCOMPARE(grid->shownKeys().size(), 2);
        // A later entry counts at once.
        fixture->exec(
            QStringLiteral("insert into expen (消费金额, 消费日期, 消费者) values (1.5, '2024-03-09', '菜')"));
        window->connection()->lookForChangesElsewhere();
        QCoreApplication::processEvents();
        // 43.5 + 1.5 = 45, and 3 + 1 = 4 entries; the new date lies in the period shown.
        QTRY_COMPARE(sums->lines().value(0), QStringLiteral("餐饮 45 4"));
    }

    // The report groups the period by category; 图表's 按分类… opens the
    // sums of its period.
    void reportAndChartsByCategory()
    {
        open(true);
        Categories(*window->connection()).add(Aggregates::Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
        // This older ledger started without categories, so the first one is the 餐饮 just added.
        const qint64 food = Categories(*window->connection()).list(Aggregates::Kind::Expense).first().id;
        Categories(*window->connection()).file(Aggregates::Kind::Expense, {QStringLiteral("买菜")}, food);
        const LedgerReport::Data data = LedgerReport::collect(*window->connection(), 2024, 3, {}, true);
        QVERIFY(data.expenseCategories);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        LedgerReport::savePdf(data, pdf);
        QProcess text;
        // Needs pdftotext on the machine; without it the process doesn't start and the check below
        // fails. The dash sends the text to standard output.
        text.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        // Turns each run of spaces and line breaks into one space, so that name, sum and count
        // from separate table columns can be matched as one string.
        const QString shown = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(shown.contains(QStringLiteral("2024年3月 支出按分类")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("餐饮 35.5 2")), qPrintable(shown));
        // The unfiled items are 美团平台商户 with 30 and 菜 with 8, so 38 from two entries.
        QVERIFY2(shown.contains(QStringLiteral("未分类 38 2")), qPrintable(shown));

        auto *charts = widget<QWidget>("chartCategories");
        // isHidden() asks only about the button itself; isVisible() would also be false when the
        // page around it isn't the one shown.
        QVERIFY(!charts->isHidden());
        QTest::mouseClick(charts, Qt::LeftButton);
        auto *sums = window->findChild<CategorySumsDialog *>();
        QVERIFY(sums && sums->isVisible());
    }

    // A saved entry with a new item asks once where it goes (the program's
    // settings fresh, as at a first start); an item the ledger has, or the
    // new one typed again, asks nothing; "以后不再询问" in the box turns the
    // question off and the settings file keeps it.
    void newItemAsksOnce()
    {
        open(true);
        const qint64 food =
            Categories(*window->connection()).add(Aggregates::Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
        QStringList asked;
        // The box names the item; 餐饮 is chosen, and for 面包 "以后不再询问"
        // is ticked too.
        QStringList boxes;
        DialogAnswers person([&](QDialog &box) {
            // Returning false leaves any other dialog unanswered by this handler.
            if (box.windowTitle() != QStringLiteral("新项目"))
                return false;
            const QString text = box.findChild<QLabel *>()->text();
            // Cuts the item out from between the Chinese quotes. For “面包”是… the text starts at 1
            // and the closing quote is at 3, so mid(1, 2) gives 面包.
            const qsizetype from = text.indexOf(QStringLiteral("“")) + 1;
            const QString item = text.mid(from, text.indexOf(QStringLiteral("”"), from) - from);
            asked << item;
            boxes << text;
            auto *choice = box.findChild<QComboBox *>();
            // The category is chosen by its id, stored as the entry's data, and not by its
            // position or name.
            choice->setCurrentIndex(choice->findData(qlonglong(food)));
            box.findChild<QCheckBox *>()->setChecked(item == QStringLiteral("面包"));
            QTest::mouseClick(box.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return true;
        });
        Dataset *list = window->expenseList();
        // Saves a new expense with the given item. The events processed after post() give a
        // question about the item the chance to appear and be answered before the next entry.
        auto add = [&](const QString &item) {
            list->append();
            list->setFieldValue(list->fieldIndex(QStringLiteral("消费金额")), QStringLiteral("5"));
            list->setFieldValue(list->fieldIndex(QStringLiteral("消费者")), item);
            list->post();
            QCoreApplication::processEvents();
        };
        add(QStringLiteral("酸奶"));
        add(QStringLiteral("买菜")); // an item the ledger has: no question
        add(QStringLiteral("酸奶")); // the new item again: asked already
        QCOMPARE(asked, QStringList{"酸奶"});
        QCOMPARE(Categories(*window->connection()).filings(Aggregates::Kind::Expense).value(QStringLiteral("酸奶")),
                 food);
        add(QStringLiteral("面包"));
        QCOMPARE(boxes.last(), QStringLiteral("“面包”是一个新项目。它归入哪个分类？"));
        QCOMPARE(Categories(*window->connection()).filings(Aggregates::Kind::Expense).value(QStringLiteral("面包")),
                 food);
        QSettings kept(config->filePath(QStringLiteral("Ledgora/Ledgora.conf")), QSettings::IniFormat);
        QCOMPARE(kept.value(QStringLiteral("categories/askNewItem")), QVariant(false));
        // 牛奶 is new too, but the question is switched off by now, so the list of asked items
        // doesn't grow.
        add(QStringLiteral("牛奶"));
        QCOMPARE(asked, (QStringList{"酸奶", "面包"}));
        // 编辑 › 新项目时询问分类 turns it back on.
        auto *ask = widget<QAction>("askNewItemAction");
        ask->setChecked(true);
        QVERIFY(NewItemPrompt::asks());
    }

    void changeTheItemOfListedEntries()
    {
        open(true);
        auto *grid = widget<DbGrid>("cxGrid2");
        QMenu *menu = grid->createContextMenu(window.get(), -1);
        QAction *change = menu->findChild<QAction *>(QStringLiteral("gridChangeItem"));
        QVERIFY(change);
        // With no rows selected, the menu entry covers every entry the grid lists, here all four.
        QCOMPARE(change->text(), QStringLiteral("更改列表中这 4 条记录的项目(&T)…"));
        answerInput(QStringLiteral("餐饮"));
        change->trigger();
        // The caller owns the menu. It is made anew each time, since its entries depend on what is
        // listed or selected.
        delete menu;
        QCoreApplication::processEvents();
        QCOMPARE(fileItems(), (QStringList{"餐饮", "餐饮", "餐饮", "餐饮"}));
        widget<QAction>("UndoAction")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(fileItems(), (QStringList{"买菜", "买菜", "美团平台商户", "菜"}));
        // The items of the listed entries filed under a category at once.
        Categories(*window->connection()).add(Aggregates::Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
        menu = grid->createContextMenu(window.get(), -1);
        QAction *file = menu->findChild<QAction *>(QStringLiteral("gridFileItems"));
        QVERIFY(file);
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                box->setTextValue(QStringLiteral("餐饮"));
                box->accept();
            }
        });
        file->trigger();
        delete menu;
        // Filings are kept per item and not per entry: four entries, but three different items.
        QCOMPARE(Categories(*window->connection()).filings(Aggregates::Kind::Expense).size(), 3);
    }

    // Rows chosen with Ctrl and Shift (a click, the arrows) get the new item,
    // the others keep theirs; the current row is the one clicked last; one
    // step of 编辑 › 撤销 takes it back.
    void changeTheItemOfSelectedEntries_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+click") << "ctrl";
        QTest::newRow("Shift+click") << "shift";
        QTest::newRow("Shift+Down") << "keys";
    }
    void changeTheItemOfSelectedEntries()
    {
        QFETCH(QString, how);
        open(true);
        auto *grid = widget<DbGrid>("cxGrid2");
        Dataset *list = window->expenseList();
        QAbstractItemView *view = grid->view();
        auto click = [&](int datasetRow, Qt::KeyboardModifiers modifiers) {
            // Goes through the model because a row's place in the grid can differ from its place
            // in the dataset. The rectangle is in viewport coordinates, which is why the click
            // goes to the viewport.
            const QRect cell = view->visualRect(grid->model()->indexOfDatasetRow(datasetRow));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
        };
        const int item = list->fieldIndex(QStringLiteral("消费者"));
        auto rowOf = [&](const QString &text) {
            // Returns the first match. Both items looked up here occur only once, so the row is
            // unambiguous.
            for (int r = 0; r < list->recordCount(); ++r)
                if (list->value(r, item).toString() == text)
                    return r;
            return -1;
        };
        const int first = rowOf(QStringLiteral("美团平台商户"));
        const int last = rowOf(QStringLiteral("菜"));
        QVERIFY(first >= 0 && last >= 0);
        // The plain click selects one row and is the starting point that the Ctrl, Shift and arrow
        // variants extend.
        click(first, Qt::NoModifier);
        QCOMPARE(list->currentRow(), first);
        if (how == "ctrl") {
            click(last, Qt::ControlModifier);
        } else if (how == "shift") {
            click(last, Qt::ShiftModifier);
        } else {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        }
        // Shift+Down takes whichever row comes next in the grid, so the row is read back from the
        // view. With a click it is the row clicked last.
        const int current = how == "keys" ? grid->model()->datasetRow(view->currentIndex()) : last;
        QCOMPARE(list->currentRow(), current);
        const QList<qint64> chosen = grid->selectedKeys();
        QCOMPARE(chosen.size(), 2);
        QMenu *menu = grid->createContextMenu(window.get(), -1);
        QAction *change = menu->findChild<QAction *>(QStringLiteral("gridChangeItem"));
        QVERIFY(change);
        QCOMPARE(change->text(), QStringLiteral("更改选中的 2 条记录的项目(&T)…"));
        answerInput(QStringLiteral("外卖"));
        change->trigger();
        delete menu;
        QCoreApplication::processEvents();
        QStringList expected = {"买菜", "买菜", "美团平台商户", "菜"};
        const QList<QVariantList> ids = fixture->rows(QStringLiteral("select id from expen order by id"));
        // The nth id belongs to the nth expected item, as both follow the ids. Only the chosen
        // entries get 外卖, so the expectation fits whichever second row was selected.
        for (int r = 0; r < ids.size(); ++r)
            if (chosen.contains(ids[r][0].toLongLong()))
                expected[r] = QStringLiteral("外卖");
        // Makes sure both chosen keys were found among the ids; otherwise the expectation itself
        // would be wrong.
        QCOMPARE(expected.count(QStringLiteral("外卖")), 2);
        QCOMPARE(fileItems(), expected);
        widget<QAction>("UndoAction")->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(fileItems(), (QStringList{"买菜", "买菜", "美团平台商户", "菜"}));
    }
};

// Walks through the windows on the sample ledger and saves each as a picture in the folder. Each
// dialog is closed before the next one opens.
void TestCategoriesUi::saveScreenshots(const QString &folder)
{
    // Called by hand, since the test framework, which otherwise calls it before each test, isn't
    // running here.
    init();
    open(true);
    // Under a display without a window manager the window may never be
    // told it is active: the page is chosen here again.
    widget<QTabWidget>("RzPageControl1")->setCurrentWidget(widget<QWidget>("TabSheet1"));
    window->resize(900, 560);
    CategoriesDialog *d = categories();
    d->setKind(Aggregates::Kind::Expense);
    answerInput(QStringLiteral("餐饮"));
    d->addCategory(false);
    answerInput(QStringLiteral("外卖"));
    d->addCategory(true);
    QTreeWidget *tree = d->tree(Aggregates::Kind::Expense);
    d->drop(tree->findItems(QStringLiteral("美团平台商户"), Qt::MatchExactly | Qt::MatchRecursive).value(0),
            tree->findItems(QStringLiteral("外卖"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
    // Gives the dialog time to lay out and paint before it is grabbed.
    QTest::qWait(200);
    d->grab().save(folder + QStringLiteral("/categories.png"));
    d->close();
    widget<QAction>("importRulesAction")->trigger();
    auto *rules = window->findChild<RulesDialog *>();
    rules->patternEdit()->setText(QStringLiteral("美团"));
    rules->itemEdit()->setText(QStringLiteral("外卖"));
    rules->addFromForm();
    QTest::qWait(200);
    rules->grab().save(folder + QStringLiteral("/rules.png"));
    rules->close();
    widget<QAction>("categorySumsAction")->trigger();
    auto *sums = window->findChild<CategorySumsDialog *>();
    sums->setPeriod(Aggregates::Kind::Expense, 2024, 3);
    QTest::qWait(200);
    sums->grab().save(folder + QStringLiteral("/sums.png"));
    sums->close();
    auto *edit = widget<QLineEdit>("cxDBTextEdit2");
    // After the dialogs, the main window has to be active again for the edit to get the focus and
    // the typed key.
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    edit->setFocus();
    QTest::qWait(300);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("c"));
    QTest::qWait(300);
    QPixmap shot = window->grab();
    QWidget *popup = edit->findChild<QListWidget *>(QStringLiteral("itemSuggestions"));
    // The suggestion list isn't part of the window's own picture, so it is grabbed separately and
    // painted in at its place on the screen, converted to window coordinates.
    if (popup->isVisible()) {
        QPainter painter(&shot);
        painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    shot.save(folder + QStringLiteral("/completion.png"));
    // Drops the typed c, so that the clicks on other rows below don't meet an unsaved edit.
    window->expenseList()->cancel();
    // Two rows selected with Ctrl, and the grid's menu for them.
    {
        auto *grid = widget<DbGrid>("cxGrid2");
        QAbstractItemView *view = grid->view();
        const QRect first = view->visualRect(grid->model()->indexOfDatasetRow(1));
        const QRect third = view->visualRect(grid->model()->indexOfDatasetRow(3));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
        QMenu *menu = grid->createContextMenu(window.get(), -1);
        // popup() returns at once, where exec() would block until the menu closed and leave no
        // chance to take the picture.
        menu->popup(view->viewport()->mapToGlobal(third.center()));
        QTest::qWait(300);
        QPixmap rows = window->grab();
        QPainter painter(&rows);
        painter.drawPixmap(window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
        // The painter must let go of the picture before it is saved.
        painter.end();
        rows.save(folder + QStringLiteral("/selectedrows.png"));
        menu->close();
        delete menu;
    }
    // The question about a new item.
    NewItemPrompt::setAsks(true);
    // Armed before the entry is saved, because the question then blocks in its own event loop.
    // After half a second the open box is grabbed and rejected, which lets the program go on.
    QTimer::singleShot(500, [folder] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            box->grab().save(folder + QStringLiteral("/newitem.png"));
            static_cast<QDialog *>(box)->reject();
        }
    });
    Dataset *list = window->expenseList();
    list->append();
    list->setFieldValue(list->fieldIndex(QStringLiteral("消费金额")), QStringLiteral("5"));
    list->setFieldValue(list->fieldIndex(QStringLiteral("消费者")), QStringLiteral("酸奶"));
    list->post();
    // Longer than the half second of the timer, so the question has been drawn and closed before
    // the window goes.
    QTest::qWait(1500);
    // Done explicitly because members are destroyed in reverse order, which would remove the
    // settings folder before the window.
    window.reset();
}

LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestCategoriesUi)
#include "tst_categoriesui.moc"
