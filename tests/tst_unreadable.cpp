// Amounts and dates in the file that the program cannot read, as the
// sqlite3 shell or another program may write them: the grid lists them in
// red and its header filter finds them, and every sum that leaves one out
// says so beside its result. Driven through the real window.
#include "store/dataset/dataset.h"
#include "tests/support/boxwatch.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridfooter.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/window/mainwindow.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// How the odd value is written: as text, blob, real or integer.
enum class As { Text, Blob, Real, Integer };

// Returns an empty string both for a label that is hidden and for one that does not exist, so
// comparing with QString() asserts that no note is shown, while a mistyped name would give the
// same result. isHidden() is true only for a label hidden explicitly, so labels on a page that is
// not in front can still be read.
QString label(MainWindow &window, const QString &name)
{
    const QLabel *l = window.findChild<QLabel *>(name);
    return l && !l->isHidden() ? l->text() : QString();
}

// Takes the button's object name, not its caption. The tests read the labels with QCOMPARE
// straight after the click, so they count on the new sums being in place when this returns.
void press(MainWindow &window, const char *button)
{
    QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

// Finds a column by its header text, so the tests do not depend on the order of the columns. The
// first match wins, and -1 means that no header matches.
int columnOf(GridModel *model, const QString &header)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == header)
            return c;
    return -1;
}

// Puts one odd value in: `column` of a new income entry, the other fields readable.
void addOdd(LedgerFixture &fixture, bool amount, As as, const QString &value)
{
    const QString column = amount ? QStringLiteral("本次进帐") : QStringLiteral("进帐时间");
    // The readable partner of the odd value, already quoted for SQL. In the date case it is an
    // amount of 50, which is where the 150 expected by dates() comes from: 100 + 50.
    const QString other = amount ? QStringLiteral("'2024-03-02'") : QStringLiteral("'50'");
    QString literal;
    // The way the literal is written decides what SQLite receives: quotes make text, x'..' makes a
    // blob from pairs of hex digits, and a bare number is a REAL (1E300) or an INTEGER (20240305).
    // The value is not escaped, so a test row must not contain a single quote.
    switch (as) {
    case As::Text: literal = QStringLiteral("'%1'").arg(value); break;
    case As::Blob: literal = QStringLiteral("x'%1'").arg(value); break;
    case As::Real:
    case As::Integer: literal = value; break;
    }
    // %1 stands for the odd literal in both statements and %2 for the readable one. Only their
    // places in the value list swap, so the arguments below keep one order.
    const QString sql =
        amount ? QStringLiteral("insert into gain(本次进帐, 进帐时间, 进帐人, 备注) values (%1, %2, '其他', '')")
               : QStringLiteral("insert into gain(本次进帐, 进帐时间, 进帐人, 备注) values (%2, %1, '其他', '')");
    fixture.exec(sql.arg(literal, other));
    Q_UNUSED(column);
}

} // namespace

// Each test prepares a ledger through LedgerFixture, opens a real MainWindow on that path and then
// checks the statistics labels, the grid and its footer, or the stored rows. The ledger has to be
// complete before the window is built. The window gets 2024-03-05 as today's date, which keeps the
// month and year results the same whenever the tests run.
class TestUnreadable : public QObject {
    Q_OBJECT

private slots:
    // An odd amount: left out of every sum, with a note; marked and found.
    void amounts_data()
    {
        // The enum travels through the data table as an int, which QTest can store without
        // registering a type, and the test casts it back with As(as).
        QTest::addColumn<int>("as");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("numericColumn"); // the column declared NUMERIC
        QTest::newRow("text beyond the limit") << int(As::Text) << "1000000000000000" << false;
        QTest::newRow("not a number") << int(As::Text) << "abc" << false;
        QTest::newRow("thousands separator") << int(As::Text) << "1,234.50" << false;
        QTest::newRow("empty text") << int(As::Text) << "" << false;
        QTest::newRow("blob") << int(As::Blob) << "0102" << false;
        QTest::newRow("real 1E300") << int(As::Real) << "1E300" << false;
        // NUMERIC affinity turns text that looks like a number into a number on insert, so here
        // the same digits reach the program as an INTEGER. The value lies above 922337203685477,
        // the largest integer that amountsStoredAsNumbers() expects to be readable.
        QTest::newRow("NUMERIC column, beyond the limit") << int(As::Text) << "1000000000000000" << true;
        QTest::newRow("NUMERIC column, real") << int(As::Real) << "1E300" << true;
    }
    void amounts()
    {
        QFETCH(int, as);
        QFETCH(QString, value);
        QFETCH(bool, numericColumn);
        LedgerFixture fixture;
        if (numericColumn)
            fixture.exec(QStringLiteral("drop table gain; create table gain(id integer primary key, 本次进帐 NUMERIC, "
                                        "进帐时间 text, 进帐人 text, 备注 text)"));
        // The readable entry goes in first, so it is row 0 of the grid and the odd one is row 1.
        // The checks below rely on that order.
        fixture.addIncome(QStringLiteral("100"), QStringLiteral("2024-03-01"), QStringLiteral("工资"), QString());
        addOdd(fixture, true, As(as), value);
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ErrorCatcher errors;

        const QString note = QStringLiteral("（不含 1 条金额无法识别的记录，已在“收入进帐”页的列表中标红）");
        press(window, "Button3");
        QCOMPARE(label(window, "l1"), QStringLiteral("100"));
        QCOMPARE(label(window, "l1Note"), note);
        QCOMPARE(label(window, "l2Note"), QString());
        QCOMPARE(label(window, "l3"), QStringLiteral("100"));
        // l3 must carry a note as well, but its wording is left open: this only requires that it
        // is not empty.
        QVERIFY(!label(window, "l3Note").isEmpty());
        press(window, "Button1"); // March 2024
        QCOMPARE(label(window, "m1"), QStringLiteral("100"));
        QCOMPARE(label(window, "m1Note"), note);
        press(window, "Button2"); // 2024
        QCOMPARE(label(window, "y1"), QStringLiteral("100"));
        QCOMPARE(label(window, "y1Note"), note);
        QCOMPARE(errors.take(), QStringList());
        // To look at the page and the grid: LEDGORA_UNREADABLE_SCREENSHOTS=folder.
        const QString folder = qEnvironmentVariable("LEDGORA_UNREADABLE_SCREENSHOTS");
        if (!folder.isEmpty()) {
            window.showStatisticsPage();
            window.grab().save(folder + QStringLiteral("/statistics.png"));
            window.showIncomePage();
            // Lets the events left pending by the page change run before the picture is taken.
            QCoreApplication::processEvents();
            window.grab().save(folder + QStringLiteral("/income.png"));
        }

        // The grid: the odd cell in red, the footer's note, the filter that finds it.
        DbGrid *grid = window.incomePage()->grid();
        GridModel *model = grid->model();
        const int amount = columnOf(model, QStringLiteral("本次进帐"));
        // Both entries are listed: the odd one is left out of the sums, never out of the grid.
        QCOMPARE(model->rowCount(), 2);
        // A readable cell returns no colour at all, so an invalid QVariant is the sign of an
        // unmarked cell here and in the later tests.
        QCOMPARE(model->index(0, amount).data(Qt::ForegroundRole), QVariant());
        QCOMPARE(model->index(1, amount).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(model->index(1, amount).data(Qt::ToolTipRole).toString().contains(QStringLiteral("无法识别的金额")));
        // text() gives the bare sum, while shownText() is what the footer displays, with the note
        // appended.
        QCOMPARE(grid->footer()->text(amount), QStringLiteral("100"));
        QCOMPARE(grid->footer()->shownText(amount), QStringLiteral("100（不含 1 条无法识别的金额）"));
        GridModel::FilterChoice odd;
        for (const GridModel::FilterChoice &c : model->filterChoices(amount))
            if (c.display == QStringLiteral("(无法识别的金额)"))
                odd = c;
        // The choice was picked by its display text. This checks that its value carries the
        // unreadable flag too, since that value is what setFilter() receives.
        QVERIFY(odd.value.unreadable);
        model->setFilter(amount, odd.value);
        QTRY_COMPARE(model->rowCount(), 1);
        // Filtered rows are numbered anew: row 0 of the model is now the odd entry, which is still
        // row 1 of the dataset.
        QCOMPARE(model->datasetRow(model->index(0, 0)), 1);
        // The footer sums only the rows that pass the filter. The 100 is filtered out, so the sum
        // is 0, and the note stays because the odd row is the one left.
        QCOMPARE(grid->footer()->shownText(amount), QStringLiteral("0（不含 1 条无法识别的金额）"));
        model->clearFilters();
        QTRY_COMPARE(model->rowCount(), 2);

        // The note follows the rows: the readable one deleted, the odd one
        // (now the first) corrected.
        Dataset *gain = window.incomeList();
        // remove() and edit() act on the current row, so each needs setCurrentRow() first.
        // Deleting row 0 moves the odd entry up, which is why the same index is used again below.
        gain->setCurrentRow(0);
        gain->remove();
        QTRY_COMPARE(model->rowCount(), 1);
        QCOMPARE(grid->footer()->shownText(amount), QStringLiteral("0（不含 1 条无法识别的金额）"));
        gain->setCurrentRow(0);
        gain->edit();
        gain->setFieldText(gain->fieldIndex(QStringLiteral("本次进帐")), QStringLiteral("5"));
        gain->post();
        // Once the amount reads 5 it joins the sum and the note disappears, so the footer shows
        // the plain number.
        QTRY_COMPARE(grid->footer()->shownText(amount), QStringLiteral("5"));
    }

    // An amount another tool stored as a number, in a column without a
    // declared type (so SQLite keeps it a REAL or an INTEGER): shown as the
    // canonical text the sums read, in the grid and in the amount box.
    void amountsStoredAsNumbers_data()
    {
        QTest::addColumn<QString>("literal"); // as the other tool wrote it
        QTest::addColumn<QString>("shown");
        QTest::newRow("real") << "12.5"
                              << "12.5";
        QTest::newRow("integer") << "7"
                                 << "7";
        QTest::newRow("negative real") << "-0.07"
                                       << "-0.07";
        QTest::newRow("real, four places") << "1234.5678"
                                           << "1234.5678";
        // Amounts are shown with at most four decimal places, rounded: 0.123456 becomes 0.1235.
        // The row above has exactly four and keeps them all.
        QTest::newRow("real with more places") << "0.123456"
                                               << "0.1235";
        // SQLite stores this as a REAL, and it has to appear as plain digits, with neither an
        // exponent nor a trailing ".0".
        QTest::newRow("real in the exponent window") << "1.5e3"
                                                     << "1500";
        QTest::newRow("largest integer held") << "922337203685477"
                                              << "922337203685477";
    }
    void amountsStoredAsNumbers()
    {
        QFETCH(QString, literal);
        QFETCH(QString, shown);
        LedgerFixture fixture;
        fixture.exec(QStringLiteral("drop table gain; create table gain(id integer primary key, 本次进帐, "
                                    "进帐时间 text, 进帐人 text, 备注 text)"));
        fixture.exec(QStringLiteral("insert into gain(本次进帐, 进帐时间, 进帐人) values (%1, '2024-03-02', '其他')")
                         .arg(literal));
        // Guards the setup: if the column had turned the literal into text, the checks below would
        // pass without testing stored numbers.
        QVERIFY(fixture.value(QStringLiteral("select typeof(本次进帐) from gain")).toString()
                != QStringLiteral("text"));
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ErrorCatcher errors;
        window.showIncomePage();
        GridModel *model = window.incomePage()->grid()->model();
        const int amount = columnOf(model, QStringLiteral("本次进帐"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, amount).data().toString(), shown);
        QCOMPARE(model->index(0, amount).data(Qt::ForegroundRole), QVariant()); // readable
        // With a single row the footer's sum must equal the cell, which shows that the sum reads
        // the same text as the grid displays.
        QCOMPARE(window.incomePage()->grid()->footer()->text(amount), shown);
        // The amount box follows the current record, so the row is selected before the box is
        // read.
        window.incomeList()->setCurrentRow(0);
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("cxDBCalcEdit1"))->text(), shown);
        press(window, "Button3");
        QCOMPARE(label(window, "l1"), shown);
        QCOMPARE(errors.take(), QStringList());
    }

    // A history table's name taken by another tool's view: the ledger is
    // written without history.
    void historyTablesTakenByAnotherTool_data()
    {
        QTest::addColumn<QString>("made");
        QTest::newRow("a view") << "create view ledgora_history as select 1 as step";
        QTest::newRow("a view of the settings") << "create view ledgora_setting as select 'a' as name, 'b' as value";
        QTest::newRow("a view of the bin") << "create view ledgora_bin as select 1 as id";
    }
    void historyTablesTakenByAnotherTool()
    {
        QFETCH(QString, made);
        // Created before the window, because the box it has to record appears while the window
        // starts.
        BoxWatch boxes(QStringLiteral("继续使用"));
        LedgerFixture fixture;
        fixture.addIncome(QStringLiteral("100"), QStringLiteral("2024-03-01"), QStringLiteral("工资"), QString());
        fixture.exec(made);
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(boxes.texts.size(), 1); // told at the start, as every view is
        ErrorCatcher errors;
        Dataset *gain = window.incomeList();
        gain->append();
        gain->setFieldText(gain->fieldIndex(QStringLiteral("本次进帐")), QStringLiteral("5"));
        gain->setFieldText(gain->fieldIndex(QStringLiteral("进帐时间")), QStringLiteral("2024-03-05"));
        gain->post();
        // Goes back to the older entry, so that changing an existing row is tested as well as
        // appending a new one.
        gain->setCurrentRow(0);
        gain->edit();
        gain->setFieldText(gain->fieldIndex(QStringLiteral("本次进帐")), QStringLiteral("120"));
        gain->post();
        QCOMPARE(errors.take(), QStringList());
        // Reads the table through the fixture rather than the window, so it proves that both
        // writes reached the ledger: the edited 100 is now 120, and the appended 5 follows it by
        // id.
        QCOMPARE(fixture.rows(QStringLiteral("select 本次进帐 from gain order by id")),
                 (QList<QVariantList>{{"120"}, {"5"}}));
    }

    // An odd date: listed, left out of month and year sums with a note,
    // counted in the overall sum; a readable one counts where it belongs.
    void dates_data()
    {
        QTest::addColumn<int>("as");
        QTest::addColumn<QString>("value");
        // Says whether the date passes without a note or a red mark, not whether the entry belongs
        // to a month. The blank row is readable in this sense and still has no month.
        QTest::addColumn<bool>("readable");
        QTest::newRow("slashes") << int(As::Text) << "2024/03/05" << false;
        QTest::newRow("not a date") << int(As::Text) << "abc" << false;
        QTest::newRow("julian day, real") << int(As::Real) << "2460374.5" << false;
        QTest::newRow("integer") << int(As::Integer) << "20240305" << false;
        QTest::newRow("blob") << int(As::Blob) << "32303234" << false;
        QTest::newRow("short parts are a date") << int(As::Text) << "2024-3-5" << true;
        QTest::newRow("with a time of day") << int(As::Text) << "2024-03-05 10:30:00" << true;
        QTest::newRow("blank is no date") << int(As::Text) << "  " << true;
    }
    void dates()
    {
        QFETCH(int, as);
        QFETCH(QString, value);
        QFETCH(bool, readable);
        LedgerFixture fixture;
        fixture.addIncome(QStringLiteral("100"), QStringLiteral("2024-03-01"), QStringLiteral("工资"), QString());
        addOdd(fixture, false, As(as), value);
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ErrorCatcher errors;
        const bool blank = value.trimmed().isEmpty();
        const QString note =
            readable ? QString() : QStringLiteral("（不含 1 条日期无法识别的记录，已在“收入进帐”页的列表中标红）");
        // Three outcomes for the entry of 50: "2024-3-5" counts in March, giving 150 and no note;
        // "2024/03/05" is left out, giving 100 and the note; a blank date is left out too, giving
        // 100 but no note.
        const QString inMonth = readable && !blank ? QStringLiteral("150") : QStringLiteral("100");

        press(window, "Button3");
        // The overall sum does not depend on the date, so it is 150 in every case and never has a
        // note.
        QCOMPARE(label(window, "l1"), QStringLiteral("150"));
        QCOMPARE(label(window, "l1Note"), QString());
        press(window, "Button1");
        QCOMPARE(label(window, "m1"), inMonth);
        QCOMPARE(label(window, "m1Note"), note);
        QCOMPARE(label(window, "m3Note").isEmpty(), readable);
        press(window, "Button2");
        QCOMPARE(label(window, "y1"), inMonth);
        QCOMPARE(label(window, "y1Note"), note);
        QCOMPARE(errors.take(), QStringList());

        GridModel *model = window.incomePage()->grid()->model();
        const int date = columnOf(model, QStringLiteral("进帐时间"));
        QCOMPARE(model->rowCount(), 2);
        // Only the presence of a colour is checked here; amounts() checks that it is red.
        QCOMPARE(model->index(1, date).data(Qt::ForegroundRole).isValid(), !readable);
        bool offered = false;
        for (const GridModel::FilterChoice &c : model->filterChoices(date))
            offered |= c.display == QStringLiteral("(无法识别的日期)");
        // The filter offers its entry for unreadable dates exactly when the column holds one.
        QCOMPARE(offered, !readable);
    }
};

// Supplies main() with the application object and runs the private slots. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUnreadable)
#include "tst_unreadable.moc"
