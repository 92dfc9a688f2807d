// The data grid of the income and expense pages: rows and headers, the
// footer sum, grouping, sorting, the header value filter, in-place editing,
// and the current row kept with the dataset's, on a window of its own.
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/flatgridview.h"
#include "ui/grid/griddelegate.h"
#include "ui/grid/gridfilterpopup.h"
#include "ui/grid/gridfooter.h"
#include "ui/grid/gridheader.h"
#include "ui/grid/gridmodel.h"
#include "ui/grid/gridview.h"
#include "ui/grid/groupbybox.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <optional>

namespace {
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> confirmAnswers;

// Positions in the list that incomeColumns() returns, and so the model's column numbers. They stay
// the same when a header section is moved, so the tests ask visualIndex() for the place on screen.
// The enum is unscoped so that its values pass as plain int.
enum Column { Amount = 0, Item = 1, Date = 2, Remark = 3 };

// Each entry gives the dataset field, the header caption and the width. The second column shows
// the field 进帐人 under the caption 进帐项, so setFieldValue() and SQL take the first name and header
// checks the second. The width -1 of the amount leaves the header's default width, and the amount
// is also the one column marked true.
QList<GridColumn> incomeColumns()
{
    return {{QStringLiteral("本次进帐"), QStringLiteral("本次进帐"), -1, true},
            {QStringLiteral("进帐人"), QStringLiteral("进帐项"), 128},
            {QStringLiteral("进帐时间"), QStringLiteral("进帐时间")},
            {QStringLiteral("备注"), QStringLiteral("备注"), 500}};
}

// A window with the grid over "select * from gain" of a fresh ledger.
struct GridWindow {
    // Builds the chain connection, dataset, data source, grid in that order, since each is handed
    // the one before it. The fixture has to outlive this object because the connection works on
    // its file, so tests declare the fixture first. The QVERIFY at the end marks the test as
    // failed but only leaves the constructor, so the calling test still runs on.
    explicit GridWindow(LedgerFixture &fixture, bool open = true)
    {
        connection.setDatabaseName(fixture.path());
        connection.open();
        dataset = std::make_unique<Dataset>(&connection);
        dataset->addSql(Statements::text(Statement::AllIncome));
        source.setDataset(dataset.get());
        window.resize(900, 400);
        auto *layout = new QVBoxLayout(&window);
        grid = new DbGrid(&source, incomeColumns(), &window);
        layout->addWidget(grid);
        // Attached before the dataset opens, so the rows arriving on open are checked too. In
        // QtTest mode a broken model rule, such as a wrong insert or remove notice, fails the test
        // that is running, even if no comparison in it looks at that.
        tester = std::make_unique<QAbstractItemModelTester>(grid->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // With `open` false the grid stands on a closed dataset, which emptyAndClosedLists() uses
        // and opens later.
        if (open)
            dataset->open();
        window.show();
        // Clicks and visualRect() need a window that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    GridModel *model() const { return grid->model(); }
    // The view showing the rows: the table, or the tree while grouped.
    QAbstractItemView *view() const { return grid->view(); }
    GridView *tree() const { return grid->treeView(); }
    // The display text of a shown row. `row` counts in the order of sorting and filtering, not in
    // the dataset's, and while the grid is grouped `parent` has to be the group that holds the
    // row.
    QString cell(int row, int column, const QModelIndex &parent = QModelIndex()) const
    {
        return model()->index(row, column, parent).data().toString();
    }
    // The column from top to bottom as shown, which makes it the usual check for sorting,
    // filtering and the rows inside one group.
    QStringList columnTexts(int column, const QModelIndex &parent = QModelIndex()) const
    {
        QStringList texts;
        for (int r = 0; r < model()->rowCount(parent); ++r)
            texts << cell(r, column, parent);
        return texts;
    }
    // The view's current dataset row.
    int selectedRow() const { return model()->datasetRow(view()->currentIndex()); }
    // The point is in the viewport's coordinates, so clicks made with it go to view()->viewport()
    // and not to the view itself.
    QPoint rowCenter(int row, int column = Item, const QModelIndex &parent = QModelIndex()) const
    {
        return view()->visualRect(model()->index(row, column, parent)).center();
    }

    // The order of these members matters because they are destroyed from the last to the first:
    // the tester goes before the model it watches, the window with its grid before the data
    // source, and the dataset before the connection it reads through.
    LedgerConnection connection;
    std::unique_ptr<Dataset> dataset;
    DataSource source;
    QWidget window;
    // Owned by `window`, its parent, and deleted with it.
    DbGrid *grid = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Searches the direct children of `parent` only, so a group of the second level needs its outer
// group as `parent`. Gives an invalid index when no group has the value. Like any QModelIndex the
// result is good only until the model rearranges its rows, so tests look a group up again after a
// change.
QModelIndex groupOf(GridModel *model, const QString &value, const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (i.data(GridModel::GroupValueRole).toString() == value)
            return i;
    }
    return QModelIndex();
}

// Plays a drag without the mouse: a real QDrag would run an event loop of its own and wait for a
// release. `pos` is in the coordinates of `target`. The drop is sent even if the target turned
// down the enter or the move, so a target that must refuse a column has to refuse it at the drop
// as well.
void sendDrop(QWidget *target, const QPoint &pos, QMimeData *mime)
{
    QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The events hold only the pointer, so the data can go no sooner than this. Callers pass a
    // fresh object each time and give up its ownership.
    delete mime;
}

// Enter in an editor commits through the event loop.
void commit(QLineEdit *editor)
{
    // The key only queues the commit, so the new text reaches the model during processEvents()
    // below.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions alone, so the closed editor is deleted here. The
    // caller's pointer is dead afterwards, and a further edit needs a new openEditor().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens the editor of an ungrouped cell; `row` is the shown row. Making the cell current first
// also moves the dataset to that row, and a move to another row posts a change still pending
// there. Gives null when the cell gets no line edit.
QLineEdit *openEditor(GridWindow &w, int row, int column)
{
    const QModelIndex index = w.model()->index(row, column);
    w.view()->setCurrentIndex(index);
    w.view()->edit(index);
    return qobject_cast<QLineEdit *>(w.view()->indexWidget(index));
}

} // namespace

// Each test builds its own ledger and window, so the tests do not depend on their order. Two kinds
// of row number appear throughout: dataset rows, as in setCurrentRow() and selectedRow(), and
// shown rows, as in cell() and rowCenter(). They are equal only while nothing is sorted, filtered
// or grouped.
class TestDbGrid : public QObject {
    Q_OBJECT

private:
    // Three incomes: 1500 (工资, March), 200.5 (奖金, February), 2000 (工资, March).
    void fill(LedgerFixture &f)
    {
        // The order of these calls is the order of dataset rows 0, 1 and 2, which the tests rely
        // on. The amounts add up to 3700.5, the footer most tests start from.
        f.addIncome(QStringLiteral("1500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"),
                    QStringLiteral("三月"));
        // The only 奖金 row, so SQL checks can find it by its item. Its remark is NULL, which has to
        // show as an empty cell.
        f.addIncome(QStringLiteral("200.5"), QStringLiteral("2024-02-10"), QStringLiteral("奖金"), QVariant());
        // The remark has two lines, to test that a cell shows them as one.
        f.addIncome(QStringLiteral("2000"), QStringLiteral("2024-03-20"), QStringLiteral("工资"),
                    QStringLiteral("第一行\n第二行"));
    }

public:
    // For `--screenshots FOLDER` under a real display (scripts/screenshots):
    // saves pictures of a filled grid, a grouped grid and a filter list for a
    // person to look at.
    void saveScreenshots(const QString &folder)
    {
        // Being public and not a slot, this function is not run by Qt Test as a test.
        LedgerFixture f;
        const char *items[] = {"工资", "奖金", "利息", "兼职", "报销"};
        // The remainders spread the values without random numbers, so the pictures show the same
        // rows each time. For i = 8 the row is 100 * 1 + 0.5 * 2 = 101 on 2024-09-09 for 兼职,
        // without a remark because 8 % 4 is 0. Days stop at 28, so each date exists in its month.
        for (int i = 0; i < 40; ++i)
            f.addIncome(QString::number(100 * (i % 7) + 0.5 * (i % 3)),
                        QStringLiteral("2024-%1-%2")
                            .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                            .arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                        QString::fromUtf8(items[i % 5]), i % 4 ? QStringLiteral("第 %1 笔").arg(i) : QVariant());
        GridWindow w(f);
        w.window.resize(960, 420);
        // Gives the event loop time to lay out and paint the new size before the picture is taken.
        QTest::qWait(200);
        w.window.grab().save(folder + QStringLiteral("/grid-filled.png"));
        const QPixmap header = w.grid->header()->grab();
        // The left 480 pixels of the header, three times as large in both directions, so that
        // small marks can be judged by eye.
        header.copy(0, 0, 480, header.height())
            .scaled(1440, 3 * header.height())
            .save(folder + QStringLiteral("/grid-header-zoom.png"));
        w.grid->headerClicked(Amount);
        QTest::qWait(100);
        // Takes in the group box, the header and 4 pixels of the rows, so the sort mark is seen
        // with its surroundings.
        const QPixmap sorted =
            w.grid->grab(QRect(0, 0, 400, w.grid->groupByBox()->height() + w.grid->header()->height() + 4));
        sorted.scaled(1200, 3 * sorted.height()).save(folder + QStringLiteral("/grid-sorted-zoom.png"));
        w.grid->groupBy(Item);
        w.grid->groupBy(Date);
        w.tree()->expand(w.model()->index(1, 0));
        QTest::qWait(200);
        w.window.grab().save(folder + QStringLiteral("/grid-grouped.png"));
        const QPixmap box =
            w.grid->grab(QRect(0, 0, 400, w.grid->groupByBox()->height() + w.grid->header()->height() + 4));
        box.scaled(1200, 3 * box.height()).save(folder + QStringLiteral("/grid-box-zoom.png"));
        // Back to a plain table, so the filter list is pictured over ungrouped and unsorted rows.
        w.grid->clearGrouping();
        w.model()->clearSort();
        GridFilterPopup *popup = w.grid->showFilterPopup(Item);
        QTest::qWait(200);
        // The popup is a window of its own: put it on the picture of the grid.
        QPixmap shot = w.window.grab();
        {
            // The painter lives in a block of its own because it has to be finished with the
            // pixmap before the pixmap is saved.
            QPainter p(&shot);
            // The popup's corner goes through screen coordinates, the only ones that two separate
            // windows share.
            p.drawPixmap(w.window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
        }
        shot.save(folder + QStringLiteral("/grid-filter.png"));
        popup->close();
    }
private slots:
    // Qt Test calls this before each test and each data row. Answers left by an earlier test refer
    // to that test's local variables, so they must not answer a box opened by the next one.
    void init() { confirmAnswers.reset(); }

    void showsRowsAndHeaders()
    {
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        QCOMPARE(w.model()->columnCount(), 4); // the id is not shown
        QStringList headers;
        for (int c = 0; c < 4; ++c)
            headers << w.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"本次进帐", "进帐项", "进帐时间", "备注"}));
        QCOMPARE(w.grid->header()->sectionSize(Item), 128);
        QCOMPARE(w.grid->header()->sectionSize(Remark), 500);
        // The width -1 from incomeColumns() ends up as the header's default.
        QCOMPARE(w.grid->header()->sectionSize(Amount), w.grid->header()->defaultSectionSize());
        QCOMPARE(w.model()->rowCount(), 3);
        QCOMPARE(w.columnTexts(Amount), QStringList({"1500", "200.5", "2000"}));
        QCOMPARE(w.columnTexts(Item), QStringList({"工资", "奖金", "工资"}));
        QCOMPARE(w.columnTexts(Date), QStringList({"2024-03-05", "2024-02-10", "2024-03-20"}));
        // A NULL remark shows as empty text, and a line break shows as a space so that the row
        // keeps to one line.
        QCOMPARE(w.columnTexts(Remark), QStringList({"三月", "", "第一行 第二行"}));
        // The edit role still holds the line break, so an editor starts from the stored text and
        // not from the shortened display.
        QCOMPARE(w.model()->index(2, Remark).data(Qt::EditRole).toString(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(w.model()->index(0, Amount).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        // 1500 + 200.5 + 2000.
        QCOMPARE(w.grid->footerText(), QStringLiteral("3700.5"));
        QCOMPARE(w.grid->footer()->text(Amount), QStringLiteral("3700.5"));
        QCOMPARE(w.grid->footer()->text(Item), QString());
        // The footer cell stands under the amount column.
        const QRect footerCell = w.grid->footer()->cellRect(Amount);
        // Header and footer are separate widgets with their own coordinates, so both left edges
        // are mapped to the window before they are compared.
        const int headerX =
            w.grid->header()->mapTo(&w.window, QPoint(w.grid->header()->sectionViewportPosition(Amount), 0)).x();
        QCOMPARE(w.grid->footer()->mapTo(&w.window, footerCell.topLeft()).x(), headerX);
        // Opening the dataset makes its first row current, and the view has to follow without a
        // click.
        QCOMPARE(w.selectedRow(), 0);
        QCOMPARE(GroupByBox::hintText(), QStringLiteral("拖动列标题到此处按该列分组"));
    }

    // A date with its time of day, as another program may store it, shows
    // whole in the date column of the default width.
    void dateWithTimeShowsWhole()
    {
        LedgerFixture f;
        f.addIncome(QStringLiteral("1"), QStringLiteral("2024-03-05 23:59:58"), QStringLiteral("工资"), QVariant());
        GridWindow w(f);
        const QModelIndex cell = w.model()->index(0, Date);
        QCOMPARE(cell.data().toString(), QStringLiteral("2024-03-05 23:59:58"));
        QWidget *view = w.view();
        // The space a style keeps free on each side of an item's text: the focus frame margin and
        // one pixel more. What is left of the cell's width is the room for the text itself.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int room = w.view()->visualRect(cell).width() - 2 * margin;
        // elidedText() returns its input unchanged only when the text fits, so equality means that
        // nothing is cut off.
        QCOMPARE(view->fontMetrics().elidedText(cell.data().toString(), Qt::ElideRight, room), cell.data().toString());
    }

    void exactFooterSum()
    {
        LedgerFixture f;
        // The two small amounts make 0.3 and the two large ones 1844674407370955.1614, together
        // 1844674407370955.4614. That has twenty digits, more than a double can hold, and counted
        // in ten-thousandths it no longer fits a signed 64-bit integer, so the sum needs exact
        // arithmetic with a wider range.
        f.addIncome(QStringLiteral("0.1"), QVariant(), QVariant(), QVariant());
        f.addIncome(QStringLiteral("0.2"), QVariant(), QVariant(), QVariant());
        // A row without an amount counts as a row, adds nothing to the sum and shows an empty
        // cell.
        f.addIncome(QVariant(), QVariant(), QStringLiteral("没有金额"), QVariant());
        f.addIncome(QStringLiteral("922337203685477.5807"), QVariant(), QVariant(), QVariant());
        f.addIncome(QStringLiteral("922337203685477.5807"), QVariant(), QVariant(), QVariant());
        GridWindow w(f);
        QCOMPARE(w.model()->rowCount(), 5);
        QCOMPARE(w.grid->footerText(), QStringLiteral("1844674407370955.4614"));
        QCOMPARE(w.cell(2, Amount), QString());
    }

    void footerFollowsInsertChangeAndDelete()
    {
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        // Insert and type: the footer follows the typing, post writes the row.
        w.dataset->setCurrentRow(1);
        // The new row takes the place of the current one and pushes it down: it becomes dataset
        // row 1, and 200.5 moves from row 1 to row 2.
        w.grid->insertRow();
        QCOMPARE(w.dataset->state(), Dataset::State::Insert);
        QCOMPARE(w.model()->rowCount(), 4);
        QCOMPARE(w.dataset->currentRow(), 1);
        // The view may take up the new current row only when the event loop runs, hence the
        // comparison that retries.
        QTRY_COMPARE(w.selectedRow(), 1);
        QCOMPARE(w.cell(1, Amount), QString());
        w.source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("99.5"));
        // 3700.5 + 99.5, although the row is not yet in the ledger.
        QCOMPARE(w.grid->footerText(), QStringLiteral("3800"));
        QCOMPARE(w.cell(1, Amount), QStringLiteral("99.5"));
        w.source.setFieldValue(QStringLiteral("进帐人"), QStringLiteral("利息"));
        w.grid->postRow();
        QCOMPARE(w.dataset->state(), Dataset::State::Browse);
        QCOMPARE(w.grid->footerText(), QStringLiteral("3800"));
        // Asks the ledger through the fixture and not through the dataset, so it shows that the
        // post reached the file.
        QCOMPARE(
            f.value(QStringLiteral("select count(*) from gain where 进帐人 = '利息' and 本次进帐 = '99.5'")).toInt(),
            1);

        // Change an amount: the footer follows, cancel puts it back.
        w.dataset->setCurrentRow(0);
        // Setting a field in browse state starts the edit by itself. The 1 replaces 1500: 3800 -
        // 1500 + 1 = 2301.
        w.source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("1"));
        QCOMPARE(w.grid->footerText(), QStringLiteral("2301"));
        w.grid->cancelRow();
        QCOMPARE(w.grid->footerText(), QStringLiteral("3800"));
        w.source.setFieldValue(QStringLiteral("本次进帐"), QVariant()); // NULL adds nothing
        // 3800 - 1500, as the amount is now NULL.
        QCOMPARE(w.grid->footerText(), QStringLiteral("2300"));
        w.grid->postRow();
        QCOMPARE(w.grid->footerText(), QStringLiteral("2300"));

        // Delete: Cancel keeps the row, OK deletes it.
        int asked = 0;
        QString question;
        // Stands in for a person who answers Cancel, and records the question so that its wording
        // can be checked. The later emplace() replaces this answer with one that agrees.
        confirmAnswers.emplace(BoxAnswers::questions(), BoxAnswers::YesNo([&](const QString &q, const QString &) {
                                   ++asked;
                                   question = q;
                                   return false;
                               }));
        w.dataset->setCurrentRow(2); // 200.5
        // The first try goes through the Delete key and the second calls deleteRow(), so both ways
        // are shown to ask.
        QTest::keyClick(w.view(), Qt::Key_Delete);
        QCOMPARE(asked, 1);
        QCOMPARE(question, QStringLiteral("Delete record?"));
        QCOMPARE(w.model()->rowCount(), 4);
        QCOMPARE(w.grid->footerText(), QStringLiteral("2300"));
        confirmAnswers.emplace(BoxAnswers::questions(), BoxAnswers::YesNo([&](const QString &, const QString &) {
                                   ++asked;
                                   return true;
                               }));
        w.grid->deleteRow();
        QCOMPARE(asked, 2);
        QCOMPARE(w.model()->rowCount(), 3);
        // 2300 - 200.5.
        QCOMPARE(w.grid->footerText(), QStringLiteral("2099.5"));
        // Three rows at first, one inserted and one deleted.
        QCOMPARE(f.value(QStringLiteral("select count(*) from gain")).toInt(), 3);
        // After the deletion another row is current, and the view has to stand on the same one as
        // the dataset.
        QCOMPARE(w.selectedRow(), w.dataset->currentRow());
    }

    void footerOfAMonth()
    {
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        // The statement is exchanged only while the dataset is closed, and the grid stays attached
        // to it throughout.
        w.dataset->close();
        w.dataset->clearSql();
        w.dataset->addSql(Statements::text(Statement::IncomeOfMonth));
        w.dataset->setParameter(QStringLiteral("b"), QStringLiteral("2024"));
        w.dataset->setParameter(QStringLiteral("c"), QStringLiteral("3"));
        w.dataset->open();
        QCOMPARE(w.model()->rowCount(), 2);
        // The two March rows, 1500 + 2000; the February one is left out.
        QCOMPARE(w.grid->footerText(), QStringLiteral("3500"));
        w.dataset->close();
        w.dataset->setParameter(QStringLiteral("c"), QStringLiteral("7"));
        w.dataset->open();
        QCOMPARE(w.model()->rowCount(), 0);
        // With no rows the footer is empty text, not 0.
        QCOMPARE(w.grid->footerText(), QString());
    }

    void emptyAndClosedLists()
    {
        LedgerFixture f;
        GridWindow w(f);
        QCOMPARE(w.model()->rowCount(), 0);
        QCOMPARE(w.grid->footerText(), QString());
        // An empty list has no current row at all, so code that reads the current index has to
        // cope with an invalid one.
        QVERIFY(!w.view()->currentIndex().isValid());
        // Inserting has to work without a current row to insert before, and cancelling has to lead
        // back to the empty list.
        w.grid->insertRow();
        QCOMPARE(w.model()->rowCount(), 1);
        w.grid->cancelRow();
        QCOMPARE(w.model()->rowCount(), 0);

        LedgerFixture g;
        fill(g);
        GridWindow closed(g, false);
        QCOMPARE(closed.model()->rowCount(), 0);
        QCOMPARE(closed.grid->footerText(), QString());
        closed.dataset->open();
        QCOMPARE(closed.model()->rowCount(), 3);
        // Grouped before the close, to show that closing takes away the group rows as well as the
        // data rows.
        closed.grid->groupBy(Item);
        closed.dataset->close();
        QCOMPARE(closed.model()->rowCount(), 0);
        QCOMPARE(closed.grid->footerText(), QString());
        // Has to exist before the refused call, as it collects the message that the call raises.
        ErrorCatcher errors;
        closed.grid->insertRow(); // refused with a message, nothing else
        QCOMPARE(errors.take().size(), 1);
    }

    void groupsByItem()
    {
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        w.grid->groupBy(Item);
        QCOMPARE(w.model()->grouping(), QList<int>{Item});
        QVERIFY(w.grid->header()->isSectionHidden(Item));
        QCOMPARE(w.model()->rowCount(), 2);
        // Pinyin order: 奖金 (jiang) before 工资 (gong)? g before j.
        const QModelIndex salary = w.model()->index(0, 0);
        const QModelIndex bonus = w.model()->index(1, 0);
        QCOMPARE(salary.data(GridModel::GroupValueRole).toString(), QStringLiteral("工资"));
        QCOMPARE(bonus.data(GridModel::GroupValueRole).toString(), QStringLiteral("奖金"));
        QCOMPARE(salary.data(GridModel::GroupCountRole).toInt(), 2);
        // 1500 + 2000, the two 工资 rows.
        QCOMPARE(salary.data(GridModel::GroupSumRole).toString(), QStringLiteral("3500"));
        QCOMPARE(bonus.data(GridModel::GroupCountRole).toInt(), 1);
        QCOMPARE(bonus.data(GridModel::GroupSumRole).toString(), QStringLiteral("200.5"));
        QCOMPARE(salary.data().toString(), QStringLiteral("进帐项 : 工资  (2 条，合计 3500)"));
        QCOMPARE(w.model()->rowCount(salary), 2);
        // Inside a group the rows keep the dataset's order.
        QCOMPARE(w.columnTexts(Amount, salary), QStringList({"1500", "2000"}));
        // The footer remains the total over all groups.
        QCOMPARE(w.grid->footerText(), QStringLiteral("3700.5"));
        // The current row's group is open and the row selected.
        QCOMPARE(w.selectedRow(), 0);
        QVERIFY(w.tree()->isExpanded(salary));
        QVERIFY(!w.tree()->isExpanded(bonus));
        // Expand and collapse.
        w.tree()->expand(bonus);
        QVERIFY(w.tree()->isExpanded(bonus));
        w.grid->collapseAll();
        QVERIFY(!w.tree()->isExpanded(salary));

        // Sums follow changes, inserts and deletes inside the groups.
        w.dataset->setCurrentRow(2);
        QVERIFY(w.tree()->isExpanded(w.model()->index(0, 0)));
        w.source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("2500"));
        // 1500 + 2500: the group's sum follows the typing before anything is posted.
        QCOMPARE(w.model()->index(0, 0).data(GridModel::GroupSumRole).toString(), QStringLiteral("4000"));
        w.grid->postRow();
        // Carries out at once the rearranging that follows a post, where other tests wait for it
        // with QTRY_COMPARE. The group is then fetched from the model again because the earlier
        // index may no longer be valid.
        w.model()->arrangeNow();
        QCOMPARE(w.model()->index(0, 0).data(GridModel::GroupSumRole).toString(), QStringLiteral("4000"));
        w.grid->insertRow(); // next to the row it was inserted before, in its group
        // The new row has no item yet but is counted in the group of the row it was inserted
        // before.
        QCOMPARE(w.model()->index(0, 0).data(GridModel::GroupCountRole).toInt(), 3);
        QTRY_COMPARE(w.selectedRow(), w.dataset->currentRow());
        w.source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("10"));
        // Changing the grouped field does not move the row while it is being edited; the new group
        // is looked for only after the post and arrangeNow().
        w.source.setFieldValue(QStringLiteral("进帐人"), QStringLiteral("利息"));
        w.grid->postRow();
        w.model()->arrangeNow(); // now in a group of its own
        QCOMPARE(w.model()->rowCount(), 3);
        const QModelIndex interest = groupOf(w.model(), QStringLiteral("利息"));
        QVERIFY(interest.isValid());
        QCOMPARE(interest.data(GridModel::GroupSumRole).toString(), QStringLiteral("10"));
        QCOMPARE(w.selectedRow(), w.dataset->currentRow());
        QVERIFY(w.tree()->isExpanded(interest));
        confirmAnswers.emplace(BoxAnswers::questions(),
                               BoxAnswers::YesNo([](const QString &, const QString &) { return true; }));
        w.grid->deleteRow(); // the group goes with its last row
        QCOMPARE(w.model()->rowCount(), 2);
        QVERIFY(!groupOf(w.model(), QStringLiteral("利息")).isValid());
        // 3700.5 and the 500 added by changing 2000 to 2500. The row of 10 is gone again.
        QCOMPARE(w.grid->footerText(), QStringLiteral("4200.5"));
    }

    void groupsOnTwoLevelsAndUngroups()
    {
        LedgerFixture f;
        fill(f);
        // Shares item and date with the 1500 row, so one group of the second level holds two rows.
        f.addIncome(QStringLiteral("7"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QVariant());
        // Has neither item nor date, which makes the group of blanks.
        f.addIncome(QStringLiteral("8"), QVariant(), QVariant(), QVariant());
        GridWindow w(f);
        w.grid->groupBy(Item);
        w.grid->groupBy(Date);
        QCOMPARE(w.model()->grouping(), QList<int>({Item, Date}));
        QCOMPARE(w.model()->rowCount(), 3); // blanks, 工资, 奖金
        const QModelIndex blank = w.model()->index(0, 0);
        QCOMPARE(blank.data(GridModel::GroupValueRole).toString(), QString());
        QVERIFY(blank.data().toString().startsWith(QStringLiteral("进帐项 : (空白)")));
        const QModelIndex salary = groupOf(w.model(), QStringLiteral("工资"));
        QCOMPARE(salary.data(GridModel::GroupCountRole).toInt(), 3);
        // 1500 + 2000 + 7.
        QCOMPARE(salary.data(GridModel::GroupSumRole).toString(), QStringLiteral("3507"));
        // The children of an outer group are its date groups, two here, and not its three rows.
        QCOMPARE(w.model()->rowCount(salary), 2);
        const QModelIndex march5 = groupOf(w.model(), QStringLiteral("2024-03-05"), salary);
        // Levels count from 0, so the inner grouping is level 1.
        QCOMPARE(march5.data(GridModel::GroupLevelRole).toInt(), 1);
        QCOMPARE(march5.data(GridModel::GroupCountRole).toInt(), 2);
        QCOMPARE(march5.data(GridModel::GroupSumRole).toString(), QStringLiteral("1507"));
        QCOMPARE(w.columnTexts(Amount, march5), QStringList({"1500", "7"}));
        QVERIFY(march5.data().toString().startsWith(QStringLiteral("进帐时间 : 2024-03-05")));
        const QModelIndex march20 = groupOf(w.model(), QStringLiteral("2024-03-20"), salary);
        QCOMPARE(march20.data(GridModel::GroupSumRole).toString(), QStringLiteral("2000"));

        // Reverse the order of the item groups by a click on its chip.
        QTest::mouseClick(w.grid->groupByBox(), Qt::LeftButton, {}, w.grid->groupByBox()->chipRect(0).center());
        // The click turns round the whole order of the item groups, so the blanks, first before,
        // now come last.
        QCOMPARE(w.model()->groupOrder(Item), Qt::DescendingOrder);
        QCOMPARE(w.model()->index(0, 0).data(GridModel::GroupValueRole).toString(), QStringLiteral("奖金"));
        QCOMPARE(w.model()->index(2, 0).data(GridModel::GroupValueRole).toString(), QString());

        // A grouped column moves to the front of the grouping.
        w.grid->groupBy(Date, 0);
        // The second argument of groupBy() is the place in the grouping. A column that is already
        // grouped moves there and is not entered twice.
        QCOMPARE(w.model()->grouping(), QList<int>({Date, Item}));
        w.grid->ungroup(Date);
        QCOMPARE(w.model()->grouping(), QList<int>{Item});
        QVERIFY(!w.grid->header()->isSectionHidden(Date));
        w.grid->clearGrouping();
        QCOMPARE(w.model()->rowCount(), 5);
        QVERIFY(!w.grid->header()->isSectionHidden(Item));
        // Without groups the rows are back in the dataset's order.
        QCOMPARE(w.columnTexts(Amount), QStringList({"1500", "200.5", "2000", "7", "8"}));
    }

    // Ungrouped rows are shown in the table, grouped ones in the tree; the
    // header's widths, order, sort and filter marks, the footer, the current
    // row and the record keys go with the rows from one view to the other.
    void rowsMoveBetweenTableAndTree()
    {
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        // Checks which of the two views is in use. A failed check inside the lambda marks the test
        // as failed but returns only from the lambda.
        auto shows = [&](QAbstractItemView *view) {
            QCOMPARE(w.view(), view);
            QVERIFY(view->isVisible());
            QCOMPARE(view->model(), w.model());
            // The two views are of different classes, so one side is cast to give the conditional
            // a common type.
            QAbstractItemView *other =
                view == w.grid->flatView() ? static_cast<QAbstractItemView *>(w.tree()) : w.grid->flatView();
            QVERIFY(!other->isVisible());
            QVERIFY(other->model() != w.model()); // the hidden view never lays the rows out
            // There is one header for both views, and it is moved into the view that is showing.
            // That is how widths, order and marks can outlast the change.
            QCOMPARE(w.grid->header()->parentWidget(), view);
            QVERIFY(w.grid->header()->isVisible());
        };
        shows(w.grid->flatView());
        // Width, column order, sort and current row are all set away from their defaults, so a
        // loss of any of them in the change of views would show.
        w.grid->header()->resizeSection(Remark, 321);
        w.grid->header()->moveSection(w.grid->header()->visualIndex(Date), 0);
        w.grid->headerClicked(Amount);
        w.dataset->setCurrentRow(2);
        QCOMPARE(w.selectedRow(), 2);

        // The second round shows that a view which has been hidden once can take the rows again
        // with nothing lost.
        for (int round = 0; round < 2; ++round) {
            w.grid->groupBy(Item);
            shows(w.tree());
            QCOMPARE(w.dataset->currentRow(), 2);
            // Sorted by amount the rows are 200.5, 1500, 2000, and selectedRow() translates the
            // selected one back to its dataset row.
            QCOMPARE(w.selectedRow(), 2);
            w.grid->clearGrouping();
            shows(w.grid->flatView());
            QCOMPARE(w.selectedRow(), 2);
            QCOMPARE(w.grid->header()->sectionSize(Remark), 321);
            QCOMPARE(w.grid->header()->visualIndex(Date), 0);
            QVERIFY(w.grid->header()->isSortIndicatorShown());
            QCOMPARE(w.grid->header()->sortIndicatorSection(), int(Amount));
            QCOMPARE(w.columnTexts(Amount), QStringList({"200.5", "1500", "2000"}));
            QCOMPARE(w.grid->footerText(), QStringLiteral("3700.5"));
            QCOMPARE(w.grid->footer()->cellRect(Remark).width(), 321);
        }

        // A click and the record keys act on the table as on the tree.
        QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, w.rowCenter(0));
        // The top row shown is 200.5, which is dataset row 1.
        QCOMPARE(w.dataset->currentRow(), 1);
        QTest::keyClick(w.view(), Qt::Key_Insert);
        QVERIFY(w.dataset->isEditing());
        QTest::keyClick(w.view(), Qt::Key_Escape);
        QVERIFY(!w.dataset->isEditing());
        QCOMPARE(w.model()->rowCount(), 3);
    }

    void groupsAndUngroupsByDragAndDrop()
    {
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        // The grid's address marks its drag data, so a column can be told apart from that of
        // another grid.
        const quintptr id = quintptr(w.grid);
        GroupByBox *box = w.grid->groupByBox();
        // A header dropped into the box groups by it.
        sendDrop(box, box->rect().center(), GridHeader::columnMime(QStringLiteral("header"), id, Item));
        // The drop names the model's column, and the grouping lists the same number.
        QCOMPARE(w.model()->grouping(), QList<int>{Item});
        // A second header dropped before the first chip groups outside it.
        sendDrop(box, QPoint(1, box->height() / 2), GridHeader::columnMime(QStringLiteral("header"), id, Date));
        // A drop to the left of the first chip puts the column at the front of the grouping, so
        // Date becomes the outer level.
        QCOMPARE(w.model()->grouping(), QList<int>({Date, Item}));
        // Another grid's column is not taken.
        sendDrop(box, box->rect().center(), GridHeader::columnMime(QStringLiteral("header"), id + 1, Amount));
        // Here `id + 1` plays the other grid, and the refusal has to leave the grouping as it was.
        QCOMPARE(w.model()->grouping(), QList<int>({Date, Item}));
        // A chip dropped on the header row ungroups there.
        QHeaderView *header = w.grid->header();
        // The data says "group" for a chip and "header" for a column title. The drop at the left
        // edge both ends the grouping by Item and makes it the first column.
        sendDrop(header->viewport(), QPoint(1, header->height() / 2),
                 GridHeader::columnMime(QStringLiteral("group"), id, Item));
        QCOMPARE(w.model()->grouping(), QList<int>{Date});
        QCOMPARE(header->visualIndex(Item), 0);
        QVERIFY(!header->isSectionHidden(Item));
        // A header dropped on the header row moves the column.
        const int end = header->sectionViewportPosition(Remark) + header->sectionSize(Remark) - 2;
        // Two pixels inside the right edge of the last column, so the dropped column goes behind
        // it.
        sendDrop(header->viewport(), QPoint(end, header->height() / 2),
                 GridHeader::columnMime(QStringLiteral("header"), id, Amount));
        QCOMPARE(header->visualIndex(Amount), header->count() - 1);
        QCOMPARE(w.model()->columnCount(), 4); // the model's columns stay; only the view moves
    }

    void sortsAndReverses()
    {
        LedgerFixture f;
        // The amounts are chosen so that text order would be wrong: as text, 100 comes before 30
        // and 30 before 4.5. The items mix upper and lower case for the same reason.
        f.addIncome(QStringLiteral("30"), QStringLiteral("2024-01-02"), QStringLiteral("b项"), QStringLiteral("x"));
        f.addIncome(QStringLiteral("4.5"), QStringLiteral("2023-12-31"), QStringLiteral("A项"), QVariant());
        f.addIncome(QStringLiteral("100"), QStringLiteral("2024-10-01"), QStringLiteral("c项"), QStringLiteral("y"));
        f.addIncome(QVariant(), QStringLiteral("2024-02-01"), QStringLiteral("a项"), QStringLiteral("z"));
        GridWindow w(f);
        GridHeader *header = w.grid->header();
        // Clicks 10 pixels in from the section's left edge, clear of the edge where a header is
        // resized and of the filter arrow at the right end.
        auto clickHeader = [&](int column, Qt::KeyboardModifiers mods = {}) {
            const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, at);
        };
        // Amounts by value (4.5 < 30 < 100), the blank first.
        clickHeader(Amount);
        QCOMPARE(w.model()->sortColumn(), int(Amount));
        QCOMPARE(header->sortIndicatorSection(), int(Amount));
        QCOMPARE(w.columnTexts(Amount), QStringList({"", "4.5", "30", "100"}));
        clickHeader(Amount);
        QCOMPARE(w.model()->sortOrder(), Qt::DescendingOrder);
        // The second click on the same column turns the order round, and the blank moves to the
        // end with it.
        QCOMPARE(w.columnTexts(Amount), QStringList({"100", "30", "4.5", ""}));
        // Dates in time order.
        clickHeader(Date);
        // A click on another column starts in ascending order again, although the amounts were
        // descending.
        QCOMPARE(w.columnTexts(Date), QStringList({"2023-12-31", "2024-01-02", "2024-02-01", "2024-10-01"}));
        // Texts without regard to case, ties in the dataset's order.
        clickHeader(Item);
        // A项 and a项 count as equal, so dataset row 1 comes before dataset row 3.
        QCOMPARE(w.columnTexts(Item), QStringList({"A项", "a项", "b项", "c项"}));
        // The dataset keeps its own order; Ctrl+click drops the sort.
        QCOMPARE(w.dataset->value(0, w.dataset->fieldIndex(QStringLiteral("本次进帐"))).toString(),
                 QStringLiteral("30"));
        clickHeader(Item, Qt::ControlModifier);
        QCOMPARE(w.model()->sortColumn(), -1);
        QCOMPARE(w.columnTexts(Amount), QStringList({"30", "4.5", "100", ""}));

        // Selecting a sorted row makes the right dataset row current.
        w.grid->headerClicked(Amount);
        w.grid->headerClicked(Amount); // 100, 30, 4.5, blank
        QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, w.rowCenter(0));
        // The top row is 100, which was added third and so is dataset row 2.
        QCOMPARE(w.dataset->currentRow(), 2);
        // A posted change puts the row where the sort wants it.
        w.source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("1"));
        QCOMPARE(w.cell(0, Amount), QStringLiteral("1")); // stays while being edited
        w.grid->postRow();
        // The row moves after the post, when the event loop runs, so the test retries. The 1 now
        // stands between 4.5 and the blank, and the row is still the current one.
        QTRY_COMPARE(w.columnTexts(Amount), QStringList({"30", "4.5", "1", ""}));
        QCOMPARE(w.dataset->currentRow(), 2);
        QCOMPARE(w.selectedRow(), 2);
    }

    void filtersByHeaderValues()
    {
        LedgerFixture f;
        fill(f);
        // A row with a blank item, so that the item list offers (空白). The total becomes 3705.5.
        f.addIncome(QStringLiteral("5"), QStringLiteral("2024-04-01"), QVariant(), QVariant());
        GridWindow w(f);
        GridHeader *header = w.grid->header();
        // The arrow at the right end of the item header opens its value list.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->filterButtonRect(Item).center());
        auto *popup = w.grid->findChild<GridFilterPopup *>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        // 工资 occurs in two rows but is offered once. The entry for all rows comes first and the
        // one for blanks second.
        QCOMPARE(popup->entries(), QStringList({"(全部)", "(空白)", "工资", "奖金"}));
        QCOMPARE(w.model()->sortColumn(), -1); // the arrow does not sort
        // A click on a value filters by it; the footer sums the rows shown.
        const QRect salary = popup->list()->visualRect(popup->list()->model()->index(2, 0));
        QTest::mouseClick(popup->list()->viewport(), Qt::LeftButton, {}, salary.center());
        // The popup is deleted after the choice and not merely hidden. Waiting for that keeps
        // findChild() from meeting an old one.
        QTRY_VERIFY(!w.grid->findChild<GridFilterPopup *>());
        QCOMPARE(w.model()->rowCount(), 2);
        QCOMPARE(w.columnTexts(Amount), QStringList({"1500", "2000"}));
        QCOMPARE(w.grid->footerText(), QStringLiteral("3500"));
        QVERIFY(header->filteredSections().contains(Item));
        // A second column's list offers only what the first one leaves.
        GridFilterPopup *dates = w.grid->showFilterPopup(Date);
        // The February and April rows are filtered out by item, and since no remaining date is
        // blank there is no entry for blanks.
        QCOMPARE(dates->entries(), QStringList({"(全部)", "2024-03-05", "2024-03-20"}));
        // choose() counts in entries(), with (全部) as 0, so this is 2024-03-20.
        dates->choose(2);
        QCOMPARE(w.columnTexts(Amount), QStringList({"2000"}));
        QCOMPARE(w.grid->footerText(), QStringLiteral("2000"));
        // The amount list compares by value; blanks can be chosen.
        GridFilterPopup *items = w.grid->showFilterPopup(Item);
        // Only the row of 2000 has the date in force, so 工资 is the one item left.
        QCOMPARE(items->entries(), QStringList({"(全部)", "工资"}));
        QCOMPARE(items->list()->currentIndex().row(), 1); // the value in force
        items->choose(0);                                 // (全部)
        // Choosing all items ends the item filter only; the date filter still holds and is ended
        // in its own list.
        GridFilterPopup *again = w.grid->showFilterPopup(Date);
        again->choose(0);
        QVERIFY(!w.model()->hasFilters());
        QCOMPARE(w.model()->rowCount(), 4);
        QCOMPARE(w.grid->footerText(), QStringLiteral("3705.5"));
        GridFilterPopup *blanks = w.grid->showFilterPopup(Item);
        blanks->choose(1); // (空白)
        QCOMPARE(w.columnTexts(Amount), QStringList({"5"}));
        w.model()->clearFilters();
        GridFilterPopup *amounts = w.grid->showFilterPopup(Amount);
        // In text order 1500 would come first and 5 last.
        QCOMPARE(amounts->entries(), QStringList({"(全部)", "5", "200.5", "1500", "2000"}));
        amounts->choose(2);
        QCOMPARE(w.columnTexts(Item), QStringList({"奖金"}));
        w.model()->clearFilters();

        // A row being inserted shows whatever the filters; after the post
        // the filters hold again.
        w.model()->setFilter(Item, GridModel::FilterValue{false, QStringLiteral("奖金")});
        QCOMPARE(w.model()->rowCount(), 1);
        w.grid->insertRow();
        // The new row has no item and does not match the filter, yet it has to be visible to be
        // filled in.
        QCOMPARE(w.model()->rowCount(), 2);
        w.source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("1"));
        // 200.5 + 1: the footer counts the rows shown, the inserted one included.
        QCOMPARE(w.grid->footerText(), QStringLiteral("201.5"));
        w.grid->postRow();
        // The item was left blank, so the posted row is hidden by the filter. It is saved all the
        // same, as the count of five rows in the ledger shows.
        QTRY_COMPARE(w.model()->rowCount(), 1);
        QCOMPARE(w.grid->footerText(), QStringLiteral("200.5"));
        QCOMPARE(f.value(QStringLiteral("select count(*) from gain")).toInt(), 5);
    }

    void editsAmountsInPlace()
    {
        ErrorCatcher errors;
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        // Refused: the cell keeps what was typed; saving gives one message
        // and writes nothing; Esc gives the stored amount back.
        using Refusal = std::pair<const char *, const char *>;
        // Each pair is the text typed and a part of the message expected for it: one that is no
        // number, and one with five decimal places.
        for (const auto &[typed, quoted] :
             {Refusal{"12abc", "“12abc”不是有效的金额"}, Refusal{"1.23456", "小数超过了四位"}}) {
            QLineEdit *editor = openEditor(w, 1, Amount);
            QVERIFY(editor);
            QCOMPARE(editor->text(), QStringLiteral("200.5"));
            editor->setText(QString::fromUtf8(typed));
            commit(editor);
            // Leaving the editor does not judge the text. The check comes with the save, so the
            // person can go on to other cells first.
            QVERIFY(errors.messages.isEmpty());
            QCOMPARE(w.dataset->state(), Dataset::State::Edit);
            QCOMPARE(w.cell(1, Amount), QString::fromUtf8(typed));
            QCOMPARE(w.grid->footerText(), QStringLiteral("3700.5")); // the sum keeps the amount it replaces
            QTest::keyClick(w.view(), Qt::Key_Return, Qt::ControlModifier);
            const QStringList messages = errors.take();
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.first().contains(QString::fromUtf8(quoted)), qPrintable(messages.first()));
            // The refused save keeps the row in edit state, so the typed text can be corrected or
            // dropped.
            QCOMPARE(w.dataset->state(), Dataset::State::Edit);
            QCOMPARE(f.value(QStringLiteral("select 本次进帐 from gain where 进帐人 = '奖金'")).toString(),
                     QStringLiteral("200.5"));
            QTest::keyClick(w.view(), Qt::Key_Escape);
            QCOMPARE(w.dataset->state(), Dataset::State::Browse);
            QCOMPARE(w.cell(1, Amount), QStringLiteral("200.5"));
            QCOMPARE(w.grid->footerText(), QStringLiteral("3700.5"));
        }

        // Accepted: written through the data source (auto-edit).
        QLineEdit *editor = openEditor(w, 1, Amount);
        // The spaces around the amount are removed before it is stored, as the cell shows below.
        editor->setText(QStringLiteral(" 300.25 "));
        commit(editor);
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(w.dataset->state(), Dataset::State::Edit);
        QCOMPARE(w.cell(1, Amount), QStringLiteral("300.25"));
        // 1500 + 300.25 + 2000.
        QCOMPARE(w.grid->footerText(), QStringLiteral("3800.25"));
        // Ctrl+Enter posts.
        QTest::keyClick(w.view(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(w.dataset->state(), Dataset::State::Browse);
        QCOMPARE(f.value(QStringLiteral("select 本次进帐 from gain where 进帐人 = '奖金'")).toString(),
                 QStringLiteral("300.25"));

        // Empty writes NULL; a date is checked and written as YYYY-MM-DD.
        editor = openEditor(w, 1, Amount);
        editor->setText(QString());
        commit(editor);
        // 3800.25 - 300.25: an emptied amount adds nothing.
        QCOMPARE(w.grid->footerText(), QStringLiteral("3500"));
        editor = openEditor(w, 1, Date);
        // A day that does not exist. Like a bad amount it stays in the cell as typed and is
        // refused with one message on saving.
        editor->setText(QStringLiteral("2024-02-30"));
        commit(editor);
        QCOMPARE(w.cell(1, Date), QStringLiteral("2024-02-30"));
        QTest::keyClick(w.view(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(errors.take().size(), 1);
        editor = openEditor(w, 1, Date);
        // Corrects the refused date in the same edit; month and day are filled up to two digits.
        editor->setText(QStringLiteral("2024-2-9"));
        commit(editor);
        QCOMPARE(w.cell(1, Date), QStringLiteral("2024-02-09"));
        editor = openEditor(w, 1, Item);
        // Puts the cursor at the end without a selection, so the insert adds to the text and does
        // not replace a selected one.
        editor->end(false);
        editor->insert(QStringLiteral("一"));
        commit(editor);
        QCOMPARE(w.cell(1, Item), QStringLiteral("奖金一"));
        // Esc drops the pending change.
        QTest::keyClick(w.view(), Qt::Key_Escape);
        QCOMPARE(w.dataset->state(), Dataset::State::Browse);
        // Esc takes back the amount, date and item changed since the last post, so the amount is
        // the 300.25 posted earlier and not the first 200.5.
        QCOMPARE(w.cell(1, Amount), QStringLiteral("300.25"));
        QCOMPARE(w.cell(1, Item), QStringLiteral("奖金"));
        QVERIFY(errors.messages.isEmpty());
    }

    void selectionFollowsCurrentRowBothWays()
    {
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        QCOMPARE(w.selectedRow(), 0);
        // View to dataset: a click, a cursor key, a selection from code.
        QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, w.rowCenter(2));
        QCOMPARE(w.dataset->currentRow(), 2);
        // From row 2 up to row 1, so the keyboard moves the dataset just as the click did.
        QTest::keyClick(w.view(), Qt::Key_Up);
        QCOMPARE(w.dataset->currentRow(), 1);
        w.view()->setCurrentIndex(w.model()->index(0, Remark));
        QCOMPARE(w.dataset->currentRow(), 0);
        // Dataset to view.
        w.dataset->setCurrentRow(2);
        QCOMPARE(w.selectedRow(), 2);
        // The whole row is selected, not just the current cell.
        QVERIFY(w.view()->selectionModel()->isRowSelected(2, QModelIndex()));
        // Moving posts a pending change.
        w.source.setFieldValue(QStringLiteral("备注"), QStringLiteral("改过"));
        QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, w.rowCenter(0));
        QCOMPARE(w.dataset->currentRow(), 0);
        QCOMPARE(w.dataset->state(), Dataset::State::Browse);
        // The click on another row was the only step after the change, so it was the move that
        // wrote the remark to the ledger.
        QCOMPARE(f.value(QStringLiteral("select count(*) from gain where 备注 = '改过'")).toInt(), 1);
        // Insert and the context menu.
        QTest::keyClick(w.view(), Qt::Key_Insert);
        QCOMPARE(w.dataset->state(), Dataset::State::Insert);
        // Inserted before row 0, which was current, so the new row is row 0 itself.
        QTRY_COMPARE(w.selectedRow(), 0);
        QCOMPARE(w.model()->rowCount(), 4);
        // The menu has a parent and an owning pointer. That goes well because the pointer is
        // declared after the window and deletes the menu first, which takes it off the parent's
        // list.
        std::unique_ptr<QMenu> menu(w.grid->createContextMenu(&w.window));
        QAction *cancel = menu->findChild<QAction *>(QStringLiteral("gridCancel"));
        QVERIFY(cancel && cancel->isEnabled());
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        cancel->trigger();
        QCOMPARE(w.model()->rowCount(), 3);
        // The actions are enabled for the state at the time the menu is made, so the browse state
        // after the cancel is checked on a new menu.
        menu.reset(w.grid->createContextMenu(&w.window));
        QCOMPARE(menu->findChild<QAction *>(QStringLiteral("gridInsert"))->text(), QStringLiteral("添加"));
        QCOMPARE(menu->findChild<QAction *>(QStringLiteral("gridDelete"))->text(), QStringLiteral("删除"));
        // In browse state there is nothing to post.
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("gridPost"))->isEnabled());
        menu->findChild<QAction *>(QStringLiteral("gridInsert"))->trigger();
        QCOMPARE(w.dataset->state(), Dataset::State::Insert);
        w.grid->cancelRow();
    }

    void failedPostKeepsTheEditingRow_data()
    {
        // Each row names one way to leave the edited row; the test picks the action by this text.
        QTest::addColumn<QString>("move");
        QTest::newRow("a click on another row") << "click";
        QTest::newRow("the cursor key down") << "down";
        QTest::newRow("another current index from code") << "code";
    }

    void failedPostKeepsTheEditingRow()
    {
        QFETCH(QString, move);
        ErrorCatcher errors;
        LedgerFixture f;
        fill(f);
        GridWindow w(f);
        w.dataset->setCurrentRow(1);
        // Starts the edit on the values read when the dataset opened. The update below then
        // changes the same row in the ledger, so the post fails.
        w.source.setFieldValue(QStringLiteral("本次进帐"), QStringLiteral("999"));
        // Another program changes the row meanwhile: the post will conflict.
        f.exec(QStringLiteral("update gain set 本次进帐 = '1' where 进帐人 = '奖金'"));
        // Each try to move gives one message and leaves the row being edited.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (move == QLatin1String("click"))
                QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, w.rowCenter(2));
            else if (move == QLatin1String("down"))
                QTest::keyClick(w.view(), Qt::Key_Down);
            else
                w.view()->setCurrentIndex(w.model()->index(0, Amount));
            // One move may give one message only, although putting the selection back changes the
            // current index again.
            QCOMPARE(errors.take().size(), 1);
            QCOMPARE(w.dataset->currentRow(), 1);
            QCOMPARE(w.dataset->state(), Dataset::State::Edit);
            QCOMPARE(w.cell(1, Amount), QStringLiteral("999"));
            // The view has already been asked to move, so it has to return to the row that the
            // dataset did not leave.
            QCOMPARE(w.selectedRow(), 1);
            QVERIFY(w.view()->selectionModel()->isRowSelected(1, QModelIndex()));
            // 1500 + 999 + 2000: the typed amount is still counted.
            QCOMPARE(w.grid->footerText(), QStringLiteral("4499"));
        }
        w.grid->cancelRow();
        // Cancel brings back the 200.5 that was read at first, not the 1 now in the ledger.
        QCOMPARE(w.grid->footerText(), QStringLiteral("3700.5"));
        // With the edit dropped there is nothing left to post, and the same click that failed
        // before now moves the row.
        QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, w.rowCenter(2));
        QCOMPARE(w.dataset->currentRow(), 2);
        QVERIFY(errors.messages.isEmpty());
    }
};

LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestDbGrid)
#include "tst_dbgrid.moc"
