// The search window on the running program: 编辑 › 查找… and Ctrl+F from
// anywhere, results as the user types with their count and exact sums, a
// field that cannot be read said beside it while the others still apply,
// the quick date choices, sorting, an entry opened on its page (also when
// the page shows another month), the window following a post, an undo and
// another program's change, export, print, the searches remembered and
// saved, and the account: no field while the ledger never used accounts,
// then 全部账户 or one account, the 账户 column, and the window following a
// change of an entry's account and the account's deletion; the category,
// with those under it, and 未分类.
#include "store/accounts/accountbook.h"
#include "store/categories/categories.h"
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "tests/support/settingsfolder.h"
#include "tests/support/typing.h"
#include "ui/accounts/accountactions.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/search/searchmemory.h"
#include "ui/search/searchprint.h"
#include "ui/search/searchresultsmodel.h"
#include "ui/search/searchwindow.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Drives a real main window over a small ledger of seven entries and compares what the search
// window shows with literal expected rows. init() builds ledger, error catcher and main window
// afresh for a test or data row, and cleanup() takes them down in reverse dependency order. The
// helpers act through focus, keys and clicks, then call settle(), because searches come back later
// than the input that starts them; a check made before settling may see the previous result.
// Expected counts and sums rest on the entries and the fixed day, 5 March 2024, given in init().
class TestSearchWindow : public QObject {
    Q_OBJECT
    QTemporaryDir config;
    // The order of these three members matters: C++ destroys members in reverse, so the main
    // window goes before the error catcher and the ledger it works on, even when cleanup() has not
    // reset them.
    std::unique_ptr<LedgerFixture> fixture;
    std::unique_ptr<ErrorCatcher> errors;
    std::unique_ptr<MainWindow> mainWindow;
    // Keys of three entries, given anew by init(). Tests use them to find a row with rowOf() or to
    // move an entry to an account, since row numbers change with month, filter and sorting.
    qint64 lastYearsProperty = 0;
    qint64 salary = 0;
    qint64 propertyFee = 0;

    // Finds a control by object name anywhere below the main window. A missing name ends the whole
    // run through qFatal, so callers may use the result without a null check.
    template<typename T>
    T *widget(const char *name) const
    {
        T *w = mainWindow->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // The search window has to exist as a child of the main window even before it is first shown:
    // accountGone() gets here through useAccounts() and settle() before it presses Ctrl+F.
    SearchWindow *searchWindow() const { return widget<SearchWindow>("SearchWindow"); }
    // Opens the window with Ctrl+F from the income page's grid.
    SearchWindow *openWithCtrlF()
    {
        QWidget *from = mainWindow->incomePage();
        from->setFocus();
        // The key goes to whatever holds the focus, as a real key press would; the page itself is
        // the fallback when no widget of the program has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : from, Qt::Key_F,
                        Qt::ControlModifier);
        SearchWindow *w = searchWindow();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("the search window was not shown");
        // Being exposed does not mean that the entries are read, so the rows and sums are only
        // worth checking after this.
        settle();
        return w;
    }
    // Until the entries are read and the last search has come back.
    void settle()
    {
        // Events are handled once before asking isBusy(), so that a change still waiting in the
        // queue can start its search. Otherwise the window might look idle simply because the
        // search had not begun. A timeout after 20 seconds only warns, and the test goes on to its
        // own comparison.
        QCoreApplication::processEvents();
        if (!QTest::qWaitFor([&] { return !searchWindow()->isBusy(); }, 20000))
            qWarning("the search window is still busy");
    }
    // Replaces the text of a field, or empties it when text is empty, and waits for the search
    // that follows. The field is looked up without a check, so the name must be that of a line
    // edit in the search window.
    void type(const char *field, const QString &text)
    {
        auto *edit = searchWindow()->findChild<QLineEdit *>(QLatin1String(field));
        edit->setFocus();
        Typing::retype(edit, text);
        settle();
    }
    // Reads the label itself, so tests compare the counts and sums exactly as the user sees them.
    QString summary() const { return searchWindow()->findChild<QLabel *>("searchSummary")->text(); }
    // The rows listed, one "kind|amount|date|item|remark" each.
    QStringList listed() const
    {
        const SearchResultsModel *m = searchWindow()->results();
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            // The columns come from the model, so a row grows when accounts come into use:
            // "消费|2000|2023-06-01|物业|100% 预付" gains "|银行卡" at its end. An entry without a remark
            // keeps an empty cell, as in "消费|abc|2024-01-09|物业 错金额|".
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->data(m->index(r, c), Qt::DisplayRole).toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    QComboBox *accountField() const { return searchWindow()->findChild<QComboBox *>("searchAccount"); }
    QStringList accountChoices() const
    {
        QStringList items;
        for (int i = 0; i < accountField()->count(); ++i)
            items << accountField()->itemText(i);
        return items;
    }
    // Picks an account in the field as the user does: the keyboard on the
    // closed field, one item at a time.
    void chooseAccount(const QString &name) { choose("searchAccount", name); }
    // Works for any combo box of the search window, by its object name. The items passed on the
    // way may start searches of their own, and the closing settle() waits until the window is idle
    // again.
    void choose(const char *fieldName, const QString &name)
    {
        auto *field = searchWindow()->findChild<QComboBox *>(QLatin1String(fieldName));
        field->setFocus();
        const int wanted = field->findText(name);
        // Checked before the loop, because with an index of -1 the loop would never reach its end.
        // QVERIFY2 returns from this helper only; the calling test carries on, though it is
        // already marked as failed.
        QVERIFY2(wanted >= 0, qPrintable(name));
        // One key moves one item: from 全部账户 at 0 to 银行卡 at 2 takes two Downs, and from there to
        // 默认账户 at 1 one Up.
        while (field->currentIndex() != wanted)
            QTest::keyClick(field, field->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
        settle();
    }
    // The accounts in use, with 银行卡 holding last year's 物业 and 工资.
    qint64 useAccounts()
    {
        AccountActions *actions = mainWindow->accountActions();
        if (!actions->ensureAvailable())
            qWarning("the accounts are not available");
        AccountBook *book = actions->book();
        const qint64 bank = book->addAccount(QStringLiteral("银行卡"), QStringLiteral("银行卡"));
        // Entries are named by table and key: "expen" for the expense, "gain" for the income. The
        // other five entries stay in the default account.
        book->setAccount(QStringLiteral("expen"), {lastYearsProperty}, bank);
        book->setAccount(QStringLiteral("gain"), {salary}, bank);
        settle();
        return bank;
    }
    // Looks only through the rows the dataset holds now, so -1 also means that the entry exists
    // but the page shows another month. The result is a dataset row, not a grid row, which a
    // filter can shift or leave out.
    int rowOf(Dataset *d, qint64 id) const
    {
        for (int r = 0; r < d->recordCount(); ++r)
            if (d->value(r, d->keyField()).toLongLong() == id)
                return r;
        return -1;
    }

public:
    void saveScreenshots(const QString &folder);

private slots:
    void initTestCase()
    {
        // The program's settings in a folder of this test's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }

    void init()
    {
        // Remembered and saved searches would otherwise pass from one test to the next, and
        // rememberedAndSaved() counts on finding exactly one of each. Before the first test there
        // may be no such file, and the result of the removal is ignored.
        QFile::remove(config.filePath(QStringLiteral("Ledgora/Ledgora.conf")));
        SettingsFolder::use(config.path());
        fixture = std::make_unique<LedgerFixture>();
        // The entries go in before the main window opens the ledger. Between them they cover the
        // cases the tests need: two fractions to add exactly, two spellings of Bank, a literal
        // percent sign, an entry of last year, and an amount that is not a number.
        salary = fixture->addIncome("8500", "2024-03-01", "工资", QVariant());
        fixture->addIncome("0.1", "2024-02-11", "利息", QStringLiteral("活期 Bank"));
        fixture->addIncome("0.2", "2023-12-20", "利息", QStringLiteral("定期 bank"));
        propertyFee = fixture->addExpense("350.25", "2024-03-15", "物业费", QStringLiteral("一季度"));
        lastYearsProperty = fixture->addExpense("2000", "2023-06-01", "物业", QStringLiteral("100% 预付"));
        fixture->addExpense("23.5", "2024-03-05", "买菜", QStringLiteral("早市"));
        fixture->addExpense("abc", "2024-01-09", "物业 错金额", QVariant());
        // Made before the main window, so that errors while it opens the ledger are caught as
        // well.
        errors = std::make_unique<ErrorCatcher>();
        // The day is given as a function returning 5 March 2024, which makes the quick date
        // choices independent of the computer's clock.
        mainWindow = std::make_unique<MainWindow>(MainWindowOptions{fixture->path(), [] { return QDate(2024, 3, 5); }});
        mainWindow->show();
        QApplication::setActiveWindow(mainWindow.get());
        QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
    }

    void cleanup()
    {
        // The window is closed before the caught errors are compared, so an error raised during
        // closing fails the test too. The ledger is removed last, when the window no longer uses
        // it.
        mainWindow.reset();
        QCOMPARE(errors->take(), QStringList());
        errors.reset();
        fixture.reset();
    }

    void inTheEditMenuAndCtrlF()
    {
        auto *find = widget<QAction>("FindAction");
        QCOMPARE(find->text(), QStringLiteral("查找(&F)…"));
        QCOMPARE(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QVERIFY(widget<QMenu>("EditMenu")->actions().contains(find));
        SearchWindow *w = openWithCtrlF();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("查找"));
        // Every entry at first, with the sums.
        QCOMPARE(listed().size(), 7);
        // Income is 8500 + 0.1 + 0.2 = 8500.3 and expenses are 350.25 + 2000 + 23.5 = 2373.75,
        // which leaves 6126.55. The entry with amount "abc" is one of the four expenses counted
        // but adds nothing to the sum, hence the note in brackets.
        QCOMPARE(summary(), QStringLiteral("共 7 条：收入 3 条 8500.3，消费 4 条 2373.75，差额 6126.55"
                                           "（1 条的金额无法识别，未计入合计）"));
        // Ctrl+F again, in the search window, goes back to the text.
        w->findChild<QTableView *>("searchResults")->setFocus();
        // The focus was put on the results just before, so finding it in the text field afterwards
        // shows that the key moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w->findChild<QLineEdit *>("searchText"));
    }

    void typingFindsWithSums_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("summary");
        // Rows are expected in the order init() added them, not by date: 2023-06-01 stands before
        // 2024-01-09. The sum is 350.25 + 2000, with "abc" left out.
        QTest::newRow("chinese")
            << QStringLiteral("物业")
            << QStringList{"消费|350.25|2024-03-15|物业费|一季度", "消费|2000|2023-06-01|物业|100% 预付",
                           "消费|abc|2024-01-09|物业 错金额|"}
            << QStringLiteral(
                   "共 3 条：收入 0 条 0，消费 3 条 2350.25，差额 -2350.25（1 条的金额无法识别，未计入合计）");
        // The two amounts also test exact sums: 0.1 + 0.2 must read 0.3, where binary floating
        // point would give 0.30000000000000004.
        QTest::newRow("latin either case")
            << QStringLiteral("BANK")
            << QStringList{"收入|0.1|2024-02-11|利息|活期 Bank", "收入|0.2|2023-12-20|利息|定期 bank"}
            << QStringLiteral("共 2 条：收入 2 条 0.3，消费 0 条 0，差额 0.3");
        QTest::newRow("percent as it is")
            << QStringLiteral("100%") << QStringList{"消费|2000|2023-06-01|物业|100% 预付"}
            << QStringLiteral("共 1 条：收入 0 条 0，消费 1 条 2000，差额 -2000");
        // Taken as a pattern, this text would match the three entries whose item begins with 物;
        // taken literally it matches none. An empty result still has a full summary, with zeros.
        QTest::newRow("regex as it is") << QStringLiteral("物.*") << QStringList()
                                        << QStringLiteral("共 0 条：收入 0 条 0，消费 0 条 0，差额 0");
    }
    void typingFindsWithSums()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QFETCH(QString, summary);
        openWithCtrlF();
        type("searchText", text);
        QCOMPARE(listed(), rows);
        // The fetched value named summary hides the method of that name, so the method needs
        // this-> to be reached.
        QCOMPARE(this->summary(), summary);
    }

    void badFieldSaidBeside_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("errorLabel");
        QTest::addColumn<QString>("error");
        QTest::newRow("amount") << "searchAmountFrom"
                                << "两千"
                                << "searchAmountError"
                                << "“两千”不是金额：请写数字，最多四位小数，例如 2000 或 12.5";
        QTest::newRow("date") << "searchDateFrom"
                              << "2024-13-01"
                              << "searchDateError"
                              << "“2024-13-01”不是日期：请写成 年-月-日，例如 2025-03-01";
    }
    void badFieldSaidBeside()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, errorLabel);
        QFETCH(QString, error);
        openWithCtrlF();
        type("searchText", QStringLiteral("物业"));
        // The buffer behind qPrintable lives until the end of this statement, which is long enough
        // because type() returns only after the search has settled.
        type(qPrintable(field), text);
        auto *label = searchWindow()->findChild<QLabel *>(errorLabel);
        QCOMPARE(label->text(), error);
        QVERIFY(label->isVisible());
        // The text still applies.
        QCOMPARE(listed().size(), 3);
        // Mended: the message goes.
        type(qPrintable(field), QString());
        QCOMPARE(label->text(), QString());
    }

    void rangeBackwardsSaid()
    {
        openWithCtrlF();
        type("searchDateFrom", QStringLiteral("2024-03-31"));
        type("searchDateTo", QStringLiteral("2024-03-01"));
        QCOMPARE(searchWindow()->findChild<QLabel *>("searchDateError")->text(),
                 QStringLiteral("结束日期 2024-03-01 早于开始日期 2024-03-31"));
        // With the dates reversed neither bound is applied. The start date alone would leave no
        // entry, as the latest is of 2024-03-15, and the end date alone would leave five; only
        // ignoring both gives seven.
        QCOMPARE(listed().size(), 7);
        type("searchAmountFrom", QStringLiteral("100"));
        type("searchAmountTo", QStringLiteral("10"));
        QCOMPARE(searchWindow()->findChild<QLabel *>("searchAmountError")->text(),
                 QStringLiteral("结束金额 10 小于起始金额 100"));
    }

    void quickDates_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("found");
        // The range runs to the end of the month, not to the current day: the property fee of 15
        // March is found although the day is 5 March. It joins the salary and 买菜 to make three.
        QTest::newRow("本月") << "searchThisMonth"
                              << "2024-03-01"
                              << "2024-03-31" << 3;
        // 2024 is a leap year, so the month has to end on the 29th. Only the interest of 11
        // February falls into it.
        QTest::newRow("上月") << "searchLastMonth"
                              << "2024-02-01"
                              << "2024-02-29" << 1;
        QTest::newRow("今年") << "searchThisYear"
                              << "2024-01-01"
                              << "2024-12-31" << 5;
        QTest::newRow("去年") << "searchLastYear"
                              << "2023-01-01"
                              << "2023-12-31" << 2;
        QTest::newRow("全部") << "searchAllDates"
                              << ""
                              << "" << 7;
    }
    void quickDates()
    {
        QFETCH(QString, button);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, found);
        openWithCtrlF();
        // A start date is typed first so that the button has something to replace. For 全部 this is
        // what makes the empty field a result of the click and not its initial state.
        type("searchDateFrom", QStringLiteral("2000-01-01"));
        QTest::mouseClick(searchWindow()->findChild<QPushButton *>(button), Qt::LeftButton);
        settle();
        QCOMPARE(searchWindow()->findChild<QLineEdit *>("searchDateFrom")->text(), from);
        QCOMPARE(searchWindow()->findChild<QLineEdit *>("searchDateTo")->text(), to);
        QCOMPARE(listed().size(), found);
    }

    void sortedByAColumn()
    {
        openWithCtrlF();
        type("searchText", QStringLiteral("物业"));
        QHeaderView *header = searchWindow()->resultsView()->horizontalHeader();
        // The section position is relative to the viewport, which is also where the click goes;
        // the five pixels put it inside the column's header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(SearchResultsModel::AmountColumn) + 5, 5));
        settle();
        QStringList amounts;
        for (const QString &row : listed())
            amounts << row.section(u'|', 1, 1);
        // Amounts must sort as numbers: as text, "2000" would come before "350.25". The first
        // click may give either direction, so both are accepted, with the unreadable amount after
        // the numbers when ascending and before them when descending.
        const QStringList ascending{"350.25", "2000", "abc"};
        const QStringList descending{"abc", "2000", "350.25"};
        QVERIFY2(amounts == ascending || amounts == descending, qPrintable(amounts.join(u' ')));
        const QStringList first = amounts;
        // A new search keeps the order.
        type("searchText", QStringLiteral("物"));
        amounts.clear();
        for (const QString &row : listed())
            amounts << row.section(u'|', 1, 1);
        // The shorter text 物 finds the same three entries, so the two lists can be compared as
        // they are and a difference can only come from the order.
        QCOMPARE(amounts, first);
    }

    void openedOnItsPage_data()
    {
        QTest::addColumn<bool>("monthShown");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("page shows every entry") << false << false;
        QTest::newRow("page shows another month") << true << false;
        QTest::newRow("grid filtered to another item") << false << true;
    }
    void openedOnItsPage()
    {
        QFETCH(bool, monthShown);
        QFETCH(bool, filtered);
        LedgerPage *page = mainWindow->expensePage();
        GridModel *grid = page->grid()->model();
        if (filtered) {
            // The item column's header filter keeps 买菜 only.
            int itemColumn = -1;
            // The column is looked up by its heading, so the test does not depend on where the
            // grid places it.
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("消费项"))
                    itemColumn = c;
            QVERIFY(itemColumn >= 0);
            GridModel::FilterValue only;
            only.text = QStringLiteral("买菜");
            grid->setFilter(itemColumn, only);
            grid->arrangeNow();
            // Makes sure that the entry is really hidden by the filter before the search window is
            // asked to open it; otherwise the later check in the grid would prove nothing.
            QVERIFY(!grid->indexOfDatasetRow(rowOf(mainWindow->expenseList(), lastYearsProperty)).isValid());
        }
        if (monthShown) {
            page->yearField()->setText(QStringLiteral("2024"));
            page->monthField()->setCurrentText(QStringLiteral("3"));
            page->showMonth();
            // The entry is of June 2023, so with March 2024 shown it is not in the dataset at all.
            // Opening it has to change the month, which is checked further down by the month field
            // reading 6.
            QCOMPARE(rowOf(mainWindow->expenseList(), lastYearsProperty), -1);
        }
        openWithCtrlF();
        type("searchText", QStringLiteral("预付"));
        QCOMPARE(listed().size(), 1);
        QTableView *view = searchWindow()->resultsView();
        view->setFocus();
        view->setCurrentIndex(searchWindow()->results()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(widget<QTabWidget>("RzPageControl1")->currentWidget(), page);
        Dataset *list = mainWindow->expenseList();
        QVERIFY(rowOf(list, lastYearsProperty) >= 0);
        QCOMPARE(list->currentRow(), rowOf(list, lastYearsProperty));
        if (monthShown)
            QCOMPARE(page->monthField()->currentText(), QStringLiteral("6"));
        // Seen in the grid, as its current row.
        grid->arrangeNow();
        // Being current in the dataset is not enough: with the filter case, the row must also have
        // a place in the grid again. The next comparison goes the other way, from the grid's
        // current cell back to the dataset row.
        const QModelIndex shown = grid->indexOfDatasetRow(list->currentRow());
        QVERIFY(shown.isValid());
        QCOMPARE(grid->datasetRow(page->grid()->view()->currentIndex()), list->currentRow());
        // A double-click does the same.
        mainWindow->expensePage()->showAll();
        // Moves the current row away from where the Return key left it, after showing all entries
        // again, so that the last comparison depends on the double-click.
        list->setCurrentRow(0);
        const QRect cell = view->visualRect(searchWindow()->results()->index(0, 1));
        QApplication::setActiveWindow(searchWindow());
        QVERIFY(QTest::qWaitForWindowActive(searchWindow()));
        // The press, then the double-click as the window system delivers it.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cell.center());
        QMouseEvent dblClick(QEvent::MouseButtonDblClick, cell.center(), view->viewport()->mapToGlobal(cell.center()),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &dblClick);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
        QCOMPARE(list->currentRow(), rowOf(list, lastYearsProperty));
    }

    void followsTheLedger()
    {
        openWithCtrlF();
        type("searchText", QStringLiteral("物业"));
        QCOMPARE(listed().size(), 3);
        // A post on the expense page.
        Dataset *list = mainWindow->expenseList();
        // The post goes through the expense page's own dataset, the way a user's entry does, so
        // that the undo action has something to take back.
        list->append();
        list->setFieldText(list->fieldIndex(QStringLiteral("消费金额")), QStringLiteral("12"));
        list->setFieldText(list->fieldIndex(QStringLiteral("消费日期")), QStringLiteral("2024-03-20"));
        list->setFieldText(list->fieldIndex(QStringLiteral("消费者")), QStringLiteral("物业 停车"));
        list->post();
        settle();
        QVERIFY2(listed().contains(QStringLiteral("消费|12|2024-03-20|物业 停车|")), qPrintable(listed().join(u'\n')));
        // Undone.
        widget<QAction>("UndoAction")->trigger();
        settle();
        QCOMPARE(listed().size(), 3);
        // Another program's entry, seen when the program looks.
        fixture->addExpense("7", "2024-03-21", "物业 别人记的", QVariant());
        mainWindow->connection()->lookForChangesElsewhere();
        settle();
        QVERIFY2(listed().contains(QStringLiteral("消费|7|2024-03-21|物业 别人记的|")),
                 qPrintable(listed().join(u'\n')));
    }

    void byAccount()
    {
        openWithCtrlF();
        // A ledger that never used accounts: every entry is in its default
        // account, and there is nothing to choose.
        QVERIFY(!accountField()->isVisibleTo(searchWindow()));
        // Five columns without accounts; the account column is there only once accounts are in
        // use, and the rows returned by listed() get a sixth cell.
        QCOMPARE(searchWindow()->results()->columnCount(), 5);

        // The search window is already open here, so the field, its choices and the column must
        // appear without reopening it.
        const qint64 bank = useAccounts();
        QVERIFY(accountField()->isVisibleTo(searchWindow()));
        QCOMPARE(accountChoices(), QStringList({"全部账户", "默认账户", "银行卡"}));
        QCOMPARE(
            searchWindow()->results()->headerData(SearchResultsModel::AccountColumn, Qt::Horizontal, Qt::DisplayRole),
            QVariant(QStringLiteral("账户")));
        type("searchText", QStringLiteral("物业"));
        QCOMPARE(listed(), QStringList({"消费|350.25|2024-03-15|物业费|一季度|默认账户",
                                        "消费|2000|2023-06-01|物业|100% 预付|银行卡",
                                        "消费|abc|2024-01-09|物业 错金额||默认账户"}));
        chooseAccount(QStringLiteral("银行卡"));
        QCOMPARE(listed(), QStringList({"消费|2000|2023-06-01|物业|100% 预付|银行卡"}));
        QCOMPARE(summary(), QStringLiteral("共 1 条：收入 0 条 0，消费 1 条 2000，差额 -2000"));
        QCOMPARE(searchWindow()->form().summary(), QStringLiteral("“物业” · 账户 银行卡"));
        chooseAccount(QStringLiteral("默认账户"));
        QCOMPARE(listed(), QStringList({"消费|350.25|2024-03-15|物业费|一季度|默认账户",
                                        "消费|abc|2024-01-09|物业 错金额||默认账户"}));

        // An entry put into the account while the window is open.
        chooseAccount(QStringLiteral("银行卡"));
        // With the text cleared only the account narrows the search: last year's 2000 and the
        // salary of 8500. Adding the property fee of 350.25 brings it to three entries, with 8500
        // - 2350.25 = 6149.75.
        type("searchText", QString());
        QCOMPARE(listed().size(), 2);
        AccountBook *book = mainWindow->accountActions()->book();
        book->setAccount(QStringLiteral("expen"), {propertyFee}, bank);
        settle();
        QCOMPARE(listed().size(), 3);
        QCOMPARE(summary(), QStringLiteral("共 3 条：收入 1 条 8500，消费 2 条 2350.25，差额 6149.75"));
    }

    void accountGone()
    {
        const qint64 bank = useAccounts();
        openWithCtrlF();
        type("searchText", QStringLiteral("物业"));
        chooseAccount(QStringLiteral("银行卡"));
        QCOMPARE(listed().size(), 1);
        // Deleted, its entries moved to the default account: the search
        // keeps the choice, says so and finds in every account.
        AccountBook *book = mainWindow->accountActions()->book();
        // The second argument is the account that takes over the entries of the deleted one, so no
        // entry is lost and all three 物业 entries are found afterwards.
        book->deleteAccount(bank, book->defaultAccount().id);
        settle();
        QCOMPARE(accountField()->currentText(), QStringLiteral("银行卡（已不在账本里）"));
        QCOMPARE(searchWindow()->findChild<QLabel *>("searchAccountError")->text(),
                 QStringLiteral("账户“银行卡”已不在账本里，已按全部账户查找"));
        QCOMPARE(listed().size(), 3);
        // Remembered with the account, run again.
        searchWindow()->close();
        // Closing the window is what remembers this search. It keeps both the key and the name, so
        // the name can still be shown after the account itself is gone.
        const QList<SearchForm> recent = SearchMemory::recent();
        QVERIFY(!recent.isEmpty());
        QCOMPARE(recent.first().account, std::optional<qint64>(bank));
        QCOMPARE(recent.first().accountName, QStringLiteral("银行卡"));
    }

    void byCategory()
    {
        openWithCtrlF();
        auto *field = searchWindow()->findChild<QComboBox *>("searchCategory");
        QVERIFY(field->isVisibleTo(searchWindow()));
        // Reads the field anew at each call, because its items change as categories are added
        // while the window is open.
        auto choices = [&] {
            QStringList items;
            for (int i = 0; i < field->count(); ++i)
                items << field->itemText(i);
            return items;
        };
        // Both trees, each category by its path, its kind before it.
        QCOMPARE(choices().mid(0, 2), QStringList({"全部分类", "未分类"}));
        QVERIFY2(choices().contains(QStringLiteral("消费：居住 › 物业费")), qPrintable(choices().join(u',')));
        QVERIFY2(choices().contains(QStringLiteral("收入：工资")), qPrintable(choices().join(u',')));
        Categories categories(*mainWindow->connection());
        using Kind = Categories::Kind;
        const qint64 housing = categories.add(Kind::Expense, std::nullopt, QStringLiteral("住房"));
        const qint64 management = categories.add(Kind::Expense, housing, QStringLiteral("物业管理"));
        // Filing goes by item name, so it covers entries that already carry that name. 物业费 goes to
        // the upper category and 物业 to the one below it, which lets the next two searches tell a
        // category with its children from a child alone.
        categories.file(Kind::Expense, {QStringLiteral("物业费")}, housing);
        categories.file(Kind::Expense, {QStringLiteral("物业")}, management);
        settle();
        QCOMPARE(choices().mid(choices().indexOf(QStringLiteral("消费：住房"))),
                 QStringList({"消费：住房", "消费：住房 › 物业管理"}));
        choose("searchCategory", QStringLiteral("消费：住房"));
        QCOMPARE(listed(),
                 QStringList({"消费|350.25|2024-03-15|物业费|一季度", "消费|2000|2023-06-01|物业|100% 预付"}));
        choose("searchCategory", QStringLiteral("消费：住房 › 物业管理"));
        QCOMPARE(listed(), QStringList({"消费|2000|2023-06-01|物业|100% 预付"}));
        QCOMPARE(searchWindow()->form().summary(), QStringLiteral("分类 消费：住房 › 物业管理"));
        choose("searchCategory", QStringLiteral("未分类"));
        type("searchText", QStringLiteral("物业"));
        // Filing 物业 does not reach the item "物业 错金额", since the whole name counts. It is the one
        // 物业 entry left unfiled, and filing it below empties the list while the window stays open.
        QCOMPARE(listed(), QStringList({"消费|abc|2024-01-09|物业 错金额|"}));
        QCOMPARE(searchWindow()->form().summary(), QStringLiteral("“物业” · 未分类"));
        // Filed while the window is open.
        categories.file(Kind::Expense, {QStringLiteral("物业 错金额")}, management);
        settle();
        QCOMPARE(listed(), QStringList());
    }

    void exported()
    {
        openWithCtrlF();
        type("searchText", QStringLiteral("利息"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("found.csv"));
        searchWindow()->exportTo(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file must start with the UTF-8 byte order mark, by which spreadsheet programs
        // recognise the encoding. The comparison skips these three bytes, then expects quoted
        // cells, CRLF line ends and the rows without the summary.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes.mid(3)),
                 QStringLiteral("\"收支\",\"金额\",\"日期\",\"项目\",\"备注\"\r\n"
                                "\"收入\",\"0.1\",\"2024-02-11\",\"利息\",\"活期 Bank\"\r\n"
                                "\"收入\",\"0.2\",\"2023-12-20\",\"利息\",\"定期 bank\"\r\n"));
        const QString workbook = dir.filePath(QStringLiteral("found.xlsx"));
        searchWindow()->exportTo(workbook);
        QVERIFY(QFile(workbook).size() > 0);
    }

    void printed()
    {
        openWithCtrlF();
        type("searchText", QStringLiteral("物业"));
        QTemporaryDir dir;
        QPdfWriter pdf(dir.filePath(QStringLiteral("found.pdf")));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        QCOMPARE(SearchPrint::paint(*searchWindow()->results(), QStringLiteral("“物业”"), &pdf), 1);
        // The size is read while the writer still exists. QPdfWriter completes its file when the
        // painter on it ends, so paint() must have ended its painter before returning.
        QVERIFY(QFile(dir.filePath(QStringLiteral("found.pdf"))).size() > 1000);
        QVERIFY(searchWindow()->findChild<QPushButton *>("searchPrint")->isEnabled());
    }

    void rememberedAndSaved()
    {
        openWithCtrlF();
        type("searchText", QStringLiteral("物业"));
        type("searchDateFrom", QStringLiteral("2024-01-01"));
        // Opening an entry remembers the search at once.
        searchWindow()->resultsView()->setCurrentIndex(searchWindow()->results()->index(0, 0));
        QTest::keyClick(searchWindow()->resultsView(), Qt::Key_Return);
        QCOMPARE(SearchMemory::recent().size(), 1);
        QCOMPARE(SearchMemory::recent().first().text, QStringLiteral("物业"));
        auto *recent = searchWindow()->findChild<QComboBox *>("searchRecent");
        // One search is remembered but the field has two items: the search is at index 1, after an
        // item that is not a search. Its open end date is written out as 最晚.
        QCOMPARE(recent->count(), 2);
        QCOMPARE(recent->itemText(1), QStringLiteral("“物业” · 2024-01-01 至 最晚"));

        // Saved under a name, then run again from the menu.
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setTextValue(QStringLiteral("今年物业"));
            dialog->accept();
        });
        QTest::mouseClick(searchWindow()->findChild<QPushButton *>("searchSave"), Qt::LeftButton);
        QCOMPARE(SearchMemory::saved().size(), 1);
        // The fields are emptied first, so the text and date found after running the saved search
        // can only come from what was saved.
        type("searchText", QString());
        type("searchDateFrom", QString());
        QCOMPARE(listed().size(), 7);
        searchWindow()->close();
        QMenu *saved = widget<QMenu>("SavedSearchesMenu");
        // value(0) gives a null pointer when the menu is empty, which the next line turns into a
        // failed test instead of a crash.
        QAction *run = saved->actions().value(0);
        QVERIFY(run);
        QCOMPARE(run->text(), QStringLiteral("今年物业"));
        run->trigger();
        settle();
        QVERIFY(searchWindow()->isVisible());
        QCOMPARE(searchWindow()->form().text, QStringLiteral("物业"));
        QCOMPARE(searchWindow()->form().dateFrom, QStringLiteral("2024-01-01"));
        // The saved start date leaves out the 2000 of June 2023, so two of the three 物业 entries
        // remain.
        QCOMPARE(listed().size(), 2);
    }
};

// Calls init() and cleanup() itself, as this does not run as a test function. The pictures build
// on one another: accounts come into use only after the first window picture and the print, so
// those two still have five columns.
void TestSearchWindow::saveScreenshots(const QString &folder)
{
    init();
    QMenu *edit = widget<QMenu>("EditMenu");
    // popup() returns at once, where exec() would wait for a choice; the short wait gives the menu
    // time to be drawn before it is grabbed.
    edit->popup(mainWindow->mapToGlobal(QPoint(40, 20)));
    QTest::qWait(200);
    edit->grab().save(folder + QStringLiteral("/search-edit-menu.png"));
    edit->close();
    SearchWindow *w = openWithCtrlF();
    type("searchText", QStringLiteral("物业"));
    // An amount that cannot be read is entered on purpose, so that the picture shows the message
    // beside the field. It is cleared again before the print.
    type("searchAmountTo", QStringLiteral("两千"));
    w->grab().save(folder + QStringLiteral("/search-window.png"));
    type("searchAmountTo", QString());
    QPdfWriter pdf(folder + QStringLiteral("/search-print.pdf"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Page size, margins and resolution have to be set before painting begins, since they decide
    // the area paint() lays the rows out on.
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    pdf.setResolution(150);
    SearchPrint::paint(*w->results(), w->form().summary(), &pdf);
    useAccounts();
    type("searchText", QStringLiteral("物业"));
    chooseAccount(QStringLiteral("银行卡"));
    w->grab().save(folder + QStringLiteral("/search-window-account.png"));
    chooseAccount(QStringLiteral("全部账户"));
    w->grab().save(folder + QStringLiteral("/search-window-all-accounts.png"));
    {
        // The block ends the life of this object before cleanup() destroys the main window whose
        // connection it was given. The account field was set back to 全部账户 above, so only the
        // category narrows this last picture.
        Categories categories(*mainWindow->connection());
        const qint64 housing = categories.add(Categories::Kind::Expense, std::nullopt, QStringLiteral("住房"));
        const qint64 management = categories.add(Categories::Kind::Expense, housing, QStringLiteral("物业管理"));
        categories.file(Categories::Kind::Expense, {QStringLiteral("物业费")}, housing);
        categories.file(Categories::Kind::Expense, {QStringLiteral("物业")}, management);
        settle();
        type("searchText", QString());
        choose("searchCategory", QStringLiteral("消费：住房"));
        w->grab().save(folder + QStringLiteral("/search-window-category.png"));
    }
    cleanup();
}

LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestSearchWindow)
#include "tst_searchwindow.moc"
