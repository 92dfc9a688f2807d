// The grid's arrangement on its own, with no model or view: which rows a
// column filter keeps, the order of a sort with ties and NULLs, the groups
// and their exact sums, and the bookkeeping when rows come, change and go,
// compared with an arrangement made afresh.
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/values/money.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/testseed.h"
#include "ui/grid/gridarrangement.h"
#include "ui/grid/keysort.h"

#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>

namespace {

// The values are positions in incomeColumns(), passed as plain ints to setFilter(), setSort() and
// setGrouping(), so the two lists must keep one order. They are not field indices of the dataset;
// the tests look those up by name.
enum Column { Amount = 0, Item = 1, Date = 2, Remark = 3 };

// The names must match the fields that Statement::AllIncome yields, and the kinds repeat what
// Ledger sets on its dataset. A kind changed here needs the same change there, or the arrangement
// and the dataset would read one cell in two ways.
std::vector<GridArrangement::Column> incomeColumns()
{
    return {{QStringLiteral("本次进帐"), FieldKind::Amount, true},
            {QStringLiteral("进帐人"), FieldKind::Text, false},
            {QStringLiteral("进帐时间"), FieldKind::Date, false},
            {QStringLiteral("备注"), FieldKind::Memo, false}};
}

// The ledger the tables below are written against, in id order (1..10).
// Stored values include what another program may have left: an amount in
// exponent form, one that is no number, a date that is no date, blanks.
void fillLedger(LedgerFixture &fixture)
{
    // A default QVariant stands for NULL. It is kept apart from the empty texts in entries 3 and
    // 6, so the tests can show that both count as blank.
    const QVariant null;
    // The members follow the arguments of addIncome(), with the date before the item, unlike the
    // Column enum. Entries 1, 2 and 6 all amount to 1500 in different forms. Entries 7 and 8 hold
    // 9223372036854775807 units of 1/10000, the largest signed 64-bit number, so any sum over both
    // needs a wider type.
    struct Entry {
        QVariant amount, date, item, remark;
    } entries[] = {
        {QStringLiteral("1500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QStringLiteral("三月")},
        {QStringLiteral("1.5e3"), QStringLiteral("2024-01-02"), QStringLiteral("奖金"), null},
        {null, QStringLiteral("2024-02-01"), QStringLiteral("工资"), QStringLiteral("")},
        {QStringLiteral("abc"), QStringLiteral("2024/13"), QStringLiteral("item10"), QStringLiteral("一\n二")},
        {QStringLiteral("-20.5"), null, QStringLiteral("item2"), QStringLiteral("三月")},
        {qlonglong(1500), QStringLiteral("2023-12-31"), QStringLiteral(""), null},
        {QStringLiteral("922337203685477.5807"), QStringLiteral("2024-03-05"), QStringLiteral("利息"), null},
        {QStringLiteral("922337203685477.5807"), QStringLiteral("2024-03-06"), QStringLiteral("利息"), null},
        {QStringLiteral("0.0001"), QStringLiteral("2024-03-05"), null, QStringLiteral("一\n二")},
        {QStringLiteral("8500"), QStringLiteral("2024-01-02"), QStringLiteral("工资"), QStringLiteral("三月")},
    };
    // The ids come from the order of insertion and the expected lists below name rows by them, so
    // a new entry belongs at the end of the array.
    for (const Entry &e : entries)
        fixture.addIncome(e.amount, e.date, e.item, e.remark);
}

// The order of the members matters: they are destroyed in reverse, the dataset before the
// connection it points to, and the connection before the fixture whose file it has open.
struct Ledger {
    LedgerFixture fixture;
    LedgerConnection connection;
    std::unique_ptr<Dataset> dataset;

    // Passing false leaves the ledger without entries, for a test that writes its own rows and
    // then reopens the dataset.
    explicit Ledger(bool filled = true)
    {
        // The entries go in before the dataset opens, so its first load already holds them and no
        // row signals are involved.
        if (filled)
            fillLedger(fixture);
        connection.setDatabaseName(fixture.path());
        connection.open();
        dataset = std::make_unique<Dataset>(&connection);
        // Three of the four fields get a kind; the item stays with the dataset's default.
        dataset->setFieldKind(QStringLiteral("本次进帐"), FieldKind::Amount);
        dataset->setFieldKind(QStringLiteral("进帐时间"), FieldKind::Date);
        dataset->setFieldKind(QStringLiteral("备注"), FieldKind::Memo);
        dataset->addSql(Statements::text(Statement::AllIncome));
        dataset->open();
    }
    // Takes a row of the dataset, not a position on screen. GridArrangement::order() lists such
    // rows by position, so ids() can turn an order into ids that do not depend on how the dataset
    // loaded them.
    qint64 idOf(int row) const { return dataset->cell(row, dataset->keyField()).integer(); }
    // The ids of the rows in an arrangement's order, "1 3 10".
    QString ids(const GridArrangement &a) const
    {
        QStringList out;
        for (int r : a.order())
            out << QString::number(idOf(r));
        return out.join(QLatin1Char(' '));
    }
};

using Filter = GridArrangement::FilterValue;

// Every group as "value count sum", indented by its level, in the order
// the tree shows them.
void addGroupLines(const GridArrangement &a, const std::vector<int> &groups, QStringList &lines)
{
    // Walks depth first: a group's line, then its children's lines, then its next sibling. The
    // numbers are indices into groups(), for the top level and for children alike.
    for (int g : groups) {
        const GridArrangement::Group &grp = a.groups()[std::size_t(g)];
        // Value id 0 is the group of blanks, NULL and empty text together. Begin and end are
        // half-open positions in the order, so their difference is the count of entries: "  利息 2
        // ..." is a second-level group holding two.
        lines << QStringLiteral("%1%2 %3 %4")
                     .arg(QString(grp.level * 2, QLatin1Char(' ')),
                          grp.valueId == 0 ? QStringLiteral("(空白)") : a.groupValue(g))
                     .arg(grp.end - grp.begin)
                     .arg(Money::toText(a.groupSum(g, 0)));
        addGroupLines(a, grp.children, lines);
    }
}

// Turns the whole tree into plain texts, so that one comparison covers order, nesting, counts and
// sums, and a failure shows readable lines.
QStringList groupLines(const GridArrangement &a)
{
    QStringList lines;
    addGroupLines(a, a.topGroups(), lines);
    return lines;
}

} // namespace

// Qt Test runs the private slots in turn and feeds each one from the slot of the same name ending
// in _data, where there is one. Each run builds its own Ledger, so no case sees the changes of
// another.
class TestGridArrangement : public QObject {
    Q_OBJECT
private slots:
    void filters_data();
    void filters();
    void filterChoices();
    void sorting_data();
    void sorting();
    void grouping_data();
    void grouping();
    void groupingManyTexts();
    void followsChanges_data();
    void followsChanges();
    void keySortIsStable_data();
    void keySortIsStable();
};

// A filter is written as blanks, value, unreadable: {true, {}} asks for blanks, {false, text} for
// a value and {false, {}, true} for cells that cannot be read. The total covers just the rows
// kept, with NULL and unreadable amounts adding nothing.
void TestGridArrangement::filters_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("total");

    // Entry 3 matches but has no amount: 1500 + 0 + 8500 = 10000.
    QTest::newRow("text") << int(Item) << Filter{false, QStringLiteral("工资")} << "1 3 10"
                          << "10000";
    QTest::newRow("text blanks: NULL and empty") << int(Item) << Filter{true, {}} << "6 9"
                                                 << "1500.0001";
    // The text 1500, the text 1.5e3 and the integer 1500 are one value to the filter, and 3 × 1500
    // = 4500.
    QTest::newRow("amount by value, whatever its form")
        << int(Amount) << Filter{false, QStringLiteral("1500")} << "1 2 6"
        << "4500";
    QTest::newRow("amount blanks, not the unreadable") << int(Amount) << Filter{true, {}} << "3"
                                                       << "0";
    // The text abc is present but is no number: it must not be found among the blanks, and it
    // counts as 0 in the total.
    QTest::newRow("unreadable amount") << int(Amount) << Filter{false, {}, true} << "4"
                                       << "0";
    // A filter that matches nothing is still accepted; it leaves an empty order and a total of 0.
    QTest::newRow("amount nobody has") << int(Amount) << Filter{false, QStringLiteral("7")} << ""
                                       << "0";
    // 1500 + 922337203685477.5807 + 0.0001 = 922337203686977.5808, exact to the last digit, which
    // a sum in double would lose.
    QTest::newRow("date as stored") << int(Date) << Filter{false, QStringLiteral("2024-03-05")} << "1 7 9"
                                    << "922337203686977.5808";
    QTest::newRow("unreadable date") << int(Date) << Filter{false, {}, true} << "4"
                                     << "0";
    QTest::newRow("date blanks") << int(Date) << Filter{true, {}} << "5"
                                 << "-20.5";
    QTest::newRow("memo with its line break") << int(Remark) << Filter{false, QStringLiteral("一\n二")} << "4 9"
                                              << "0.0001";
    // Entries 2 and 6 give 3000, entry 3 nothing, and 7 and 8 give 1844674407370955.1614. In units
    // of 1/10000 the sum is beyond even an unsigned 64-bit number.
    QTest::newRow("memo blanks") << int(Remark) << Filter{true, {}} << "2 3 6 7 8"
                                 << "1844674407373955.1614";
}

// Each change of filter is followed by rebuild() before the order or the total is read. The
// dataset itself is never filtered; only the arrangement's list of its rows is.
void TestGridArrangement::filters()
{
    QFETCH(int, column);
    QFETCH(Filter, filter);
    QFETCH(QString, ids);
    QFETCH(QString, total);
    Ledger ledger;
    GridArrangement a(incomeColumns());
    // The arrangement is lent a plain pointer. Ledger is declared first and so outlives it.
    a.reset(ledger.dataset.get());
    QVERIFY(a.setFilter(column, filter));
    a.rebuild();
    QCOMPARE(ledger.ids(a), ids);
    QCOMPARE(Money::toText(a.total(0)), total);

    // A second filter narrows the first; dropping both shows every row.
    QVERIFY(a.setFilter(Remark, Filter{false, QStringLiteral("三月")}));
    // In the memo cases the second filter falls on the column already filtered, and the check
    // below holds there too. It also holds for an empty result, as with amount blanks: entry 3 has
    // an empty remark.
    a.rebuild();
    for (int r : a.order())
        QCOMPARE(ledger.dataset->text(r, ledger.dataset->fieldIndex(QStringLiteral("备注"))), QStringLiteral("三月"));
    // At least one filter is set at this point, so clearing has something to change and must
    // return true.
    QVERIFY(a.clearFilters());
    a.rebuild();
    QCOMPARE(ledger.ids(a), QStringLiteral("1 2 3 4 5 6 7 8 9 10"));
}

void TestGridArrangement::filterChoices()
{
    Ledger ledger;
    GridArrangement a(incomeColumns());
    a.reset(ledger.dataset.get());
    // Collects the texts the filter list would show, in its order, so a comparison covers both the
    // choices and their sorting.
    const auto displays = [&](int column) {
        QStringList out;
        for (const GridArrangement::FilterChoice &c : a.filterChoices(column))
            out << c.display;
        return out;
    };
    // Equal amounts make one choice: 1500 stands for entries 1, 2 and 6, and the largest amount
    // for 7 and 8. Blanks and unreadable amounts lead, then the values run by size and not by
    // text.
    QCOMPARE(displays(Amount),
             (QStringList{"(空白)", "(无法识别的金额)", "-20.5", "0.0001", "1500", "8500", "922337203685477.5807"}));
    // NULL and empty remarks share the blank choice. The line break of the stored remark is shown
    // as a space, so the display text is not the value to filter by.
    QCOMPARE(displays(Remark), (QStringList{"(空白)", "三月", "一 二"}));
    // The choices of one column come from the rows the other filters keep.
    a.setFilter(Item, Filter{false, QStringLiteral("工资")});
    a.rebuild();
    // The item filter leaves entries 1, 3 and 10, with 1500, NULL and 8500. None of them is
    // unreadable, so that choice is gone.
    QCOMPARE(displays(Amount), (QStringList{"(空白)", "1500", "8500"}));
    QCOMPARE(displays(Date), (QStringList{"2024-01-02", "2024-02-01", "2024-03-05"}));
}

// The expected ids also pin down the ties: entries of equal key must stay in ledger order
// whichever way the sort runs.
void TestGridArrangement::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("ids");

    // Amounts by value, NULL and unreadable first, ties in ledger order.
    QTest::newRow("amount up") << int(Amount) << false << "3 4 5 9 1 2 6 10 7 8";
    // Not the ascending list reversed: 7 8 and 1 2 6 keep their order inside the tie. So do 3 and
    // 4, which shows that NULL and unreadable amounts tie with each other.
    QTest::newRow("amount down") << int(Amount) << true << "7 8 10 1 2 6 9 5 3 4";
    // Texts: blanks first, pinyin order (gong, jiang, li), then Latin
    // letters, digits by value.
    QTest::newRow("text up") << int(Item) << false << "6 9 1 3 10 2 7 8 5 4";
    // Descending puts item10 above item2, since 10 is more than 2, and moves the blanks to the
    // end, where 6 still comes before 9.
    QTest::newRow("text down") << int(Item) << true << "4 5 7 8 2 1 3 10 6 9";
    // Dates by their text: NULL first, one that is no date where its text falls.
    QTest::newRow("date up") << int(Date) << false << "5 6 2 10 3 1 7 9 8 4";
    // Column -1 means no sort. On a new arrangement that is already so, yet sorting() expects
    // setSort() to return true here as well.
    QTest::newRow("none: ledger order") << -1 << false << "1 2 3 4 5 6 7 8 9 10";
}

void TestGridArrangement::sorting()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, ids);
    Ledger ledger;
    GridArrangement a(incomeColumns());
    a.reset(ledger.dataset.get());
    QVERIFY(a.setSort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder));
    a.rebuild();
    QCOMPARE(ledger.ids(a), ids);
}

// Each expected line is what addGroupLines() writes: the value, the count and the sum, with two
// spaces of indent for the second level.
void TestGridArrangement::grouping_data()
{
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("groups");

    QTest::newRow("item") << QList<int>{Item} << false
                          << QStringList{"(空白) 2 1500.0001",           "工资 3 10000",  "奖金 1 1500",
                                         "利息 2 1844674407370955.1614", "item2 1 -20.5", "item10 1 0"};
    QTest::newRow("item, descending") << QList<int>{Item} << true
                                      << QStringList{"item10 1 0",  "item2 1 -20.5", "利息 2 1844674407370955.1614",
                                                     "奖金 1 1500", "工资 3 10000",  "(空白) 2 1500.0001"};
    // The children's counts and sums add up to their parent's: under 三月, 10000 and -20.5 make
    // 9979.5 over 2 + 1 entries. A group of blanks can stand at either level.
    QTest::newRow("remark then item") << QList<int>{Remark, Item} << false
                                      << QStringList{"(空白) 5 1844674407373955.1614",
                                                     "  (空白) 1 1500",
                                                     "  工资 1 0",
                                                     "  奖金 1 1500",
                                                     "  利息 2 1844674407370955.1614",
                                                     "三月 3 9979.5",
                                                     "  工资 2 10000",
                                                     "  item2 1 -20.5",
                                                     "一 二 2 0.0001",
                                                     "  (空白) 1 0.0001",
                                                     "  item10 1 0"};
}

void TestGridArrangement::grouping()
{
    QFETCH(QList<int>, columns);
    QFETCH(bool, descending);
    QFETCH(QStringList, groups);
    Ledger ledger;
    GridArrangement a(incomeColumns());
    a.reset(ledger.dataset.get());
    QVERIFY(a.setGrouping(columns));
    // Only the first grouping column is turned round, which is enough since the descending case
    // groups by one column.
    if (descending)
        QVERIFY(a.setGroupOrder(columns.first(), Qt::DescendingOrder));
    a.rebuild();
    QCOMPARE(groupLines(a), groups);
    // Each last-level group covers its own rows of the order; a group's path
    // finds it again.
    for (std::size_t g = 0; g < a.groups().size(); ++g) {
        QCOMPARE(a.groupAtPath(a.pathOf(int(g))), int(g));
        const GridArrangement::Group &grp = a.groups()[g];
        // Levels count from 0, so with two columns the last is level 1. Groups above it are passed
        // over, as leafGroupAt() answers with the innermost group at a position.
        if (grp.level == columns.size() - 1)
            for (int p = grp.begin; p < grp.end; ++p)
                QCOMPARE(a.leafGroupAt(p), int(g));
    }
    // Grouping hides no row, so the total is that of all ten entries: 1844674407370955.1614 from 7
    // and 8, and 12979.5001 from the others.
    QCOMPARE(Money::toText(a.total(0)), QStringLiteral("1844674407383934.6615"));
}

// Three thousand items, each on two entries: short ones that the list
// keeps once and long ones it keeps per cell. Each must make a group of its
// own with its two entries, however the texts' places in memory fall.
void TestGridArrangement::groupingManyTexts()
{
    Ledger ledger(false);
    // Even numbers make short items such as 项8, odd ones long items such as 一条很长的项目名称第00007号. The
    // join with two constant rows writes each entry twice, and the amount is the item's own
    // number, so the sums can be foretold.
    ledger.fixture.exec(
        QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < 2999) "
                       "insert into gain(本次进帐, 进帐时间, 进帐人, 备注) "
                       "select cast(i as text), '2024-03-05', "
                       "case when i % 2 = 0 then '项' || i else printf('一条很长的项目名称第%05d号', i) end, null "
                       "from n, (select 1 union all select 2)"));
    // The rows were written through the fixture and the dataset was loaded while the ledger was
    // empty, so it must be read again to see them.
    ledger.dataset->close();
    ledger.dataset->open();
    QCOMPARE(ledger.dataset->recordCount(), 6000);
    GridArrangement a(incomeColumns());
    a.reset(ledger.dataset.get());
    QVERIFY(a.setGrouping({Item}));
    a.rebuild();
    QCOMPARE(int(a.topGroups().size()), 3000);
    QSet<QString> values;
    for (int g : a.topGroups()) {
        const GridArrangement::Group &grp = a.groups()[std::size_t(g)];
        const QString value = a.groupValue(g);
        values.insert(value);
        QCOMPARE(grp.end - grp.begin, 2);
        // The long text has ten characters before its five digits, the short one a single
        // character. Both give back the number i, and the group's sum must be 2 × i: item 00007
        // sums to 14.
        const QString number = value.startsWith(QStringLiteral("项")) ? value.mid(1) : value.mid(10, 5);
        QCOMPARE(Money::toText(a.groupSum(g, 0)), QString::number(2 * number.toInt()));
    }
    // Counting distinct values catches two groups of the same item, which the count of groups
    // alone would not show.
    QCOMPARE(values.size(), 3000);
}

void TestGridArrangement::followsChanges_data()
{
    QTest::addColumn<QList<int>>("grouping");
    QTest::addColumn<int>("sortColumn");
    QTest::newRow("plain") << QList<int>{} << -1;
    QTest::newRow("sorted") << QList<int>{} << int(Amount);
    QTest::newRow("grouped and sorted") << QList<int>{Item, Date} << int(Amount);
}

void TestGridArrangement::followsChanges()
{
    // Random entries come, change and go through the dataset; the
    // arrangement follows each one as the grid's model does, and is redone
    // when it says rows may stand out of place (the model does that once
    // the dataset is browsing again). Before that, its sums must be exact
    // for the rows as they stand; after it, order and groups must be those
    // of an arrangement made afresh.
    QFETCH(QList<int>, grouping);
    QFETCH(int, sortColumn);
    const quint32 seed = testSeed();
    std::mt19937 rng(seed);
    Ledger ledger;
    Dataset &d = *ledger.dataset;
    // Sets up the followed arrangement and each fresh one with the same grouping and sort, so a
    // difference between them can only come from following the changes.
    const auto arranged = [&](GridArrangement &a) {
        a.reset(&d);
        a.setGrouping(grouping);
        a.setSort(sortColumn, Qt::DescendingOrder);
        a.rebuild();
    };
    GridArrangement a(incomeColumns());
    arranged(a);
    // The arrangement answers either with a place for the new row or with a wish for a rebuild;
    // exactly one of the two is carried out. The slots run directly, in the thread that emits, so
    // they are done before the emitting call goes on.
    QObject::connect(&d, &Dataset::rowInserted, &d, [&](int row) {
        const GridArrangement::Insertion ins = a.rowInserted(row);
        if (ins.rebuild)
            a.rebuild();
        else
            a.place(ins);
    });
    QObject::connect(&d, &Dataset::rowRemoved, &d, [&](int row) {
        if (a.take(a.rowRemoved(row)))
            a.rebuild();
    });
    // A changed row is only reported. Its row may now stand in the wrong place or group until the
    // loop below asks dirty() and rebuilds.
    QObject::connect(&d, &Dataset::rowChanged, &d, [&](int row) { a.rowChanged(row); });

    const QStringList items{"工资", "奖金", "", "利息"};
    const QStringList dates{"2024-01-02", "2024-03-05", ""};
    const auto pick = [&](const QStringList &from) { return from[int(rng() % std::uint32_t(from.size()))]; };
    // One amount in five is empty. The others are a step of 100 units, one cent, or 37 units,
    // 0.0037, times a number from -1000000 to 999999, so negative sums and fine fractions both
    // occur.
    const auto amount = [&] {
        // Whole cents and finer amounts, which the grid keeps apart.
        const std::int64_t step = rng() % 2 ? 37 : 100;
        return rng() % 5 == 0 ? QString() : Money::toText(__int128(std::int64_t(rng() % 2000000) - 1000000) * step);
    };
    const int amountField = d.fieldIndex(QStringLiteral("本次进帐"));
    const int itemField = d.fieldIndex(QStringLiteral("进帐人"));
    const int dateField = d.fieldIndex(QStringLiteral("进帐时间"));
    // Adds the amounts anew from the dataset for a range of positions, as a check independent of
    // the arrangement's running sums. Missing or unreadable amounts count as 0.
    const auto sumOver = [&](int begin, int end) {
        __int128 sum = 0;
        for (int p = begin; p < end; ++p)
            sum += Money::unitsOf(d.value(a.order()[std::size_t(p)], amountField)).value_or(0);
        return sum;
    };
    for (int step = 0; step < 90; ++step) {
        const int op = int(rng() % 3);
        const int row = int(rng() % std::uint32_t(d.recordCount()));
        d.setCurrentRow(row);
        // Below three rows an insert is forced, so removal never leaves fewer than two and the
        // random row above is never taken modulo zero.
        if (op == 0 || d.recordCount() < 3) {
            d.insert();
            d.setFieldText(amountField, amount());
            d.setFieldText(itemField, pick(items));
            d.setFieldText(dateField, pick(dates));
            d.post();
        } else if (op == 1) {
            d.edit();
            // An amount can move the row within the sort and always bears on the sums; an item can
            // move it to another group. The text picked may equal the old one, so a change that
            // changes nothing is tried as well.
            if (rng() % 2)
                d.setFieldText(amountField, amount());
            else
                d.setFieldText(itemField, pick(items));
            d.post();
        } else {
            d.remove();
        }
        const QString where = QStringLiteral("step %1, operation %2").arg(step).arg(op);
        GridArrangement fresh(incomeColumns());
        arranged(fresh);
        QVERIFY2(int(a.order().size()) == d.recordCount(), qPrintable(where));
        QVERIFY2(a.total(0) == fresh.total(0), qPrintable(where));
        QVERIFY2(a.total(0) == sumOver(0, int(a.order().size())), qPrintable(where));
        for (std::size_t g = 0; g < a.groups().size(); ++g) {
            const GridArrangement::Group &grp = a.groups()[g];
            // A group that lost its last row must be gone at once, not left empty until the next
            // rebuild.
            QVERIFY2(grp.end > grp.begin, qPrintable(where));
            QVERIFY2(a.groupSum(int(g), 0) == sumOver(grp.begin, grp.end), qPrintable(where));
        }
        // Rebuilding only when asked is part of the test: if the arrangement calls itself in
        // order, the comparisons below take it at its word.
        if (a.dirty())
            a.rebuild();
        QVERIFY2(a.order() == fresh.order(), qPrintable(where));
        QVERIFY2(groupLines(a) == groupLines(fresh), qPrintable(where));
    }
}

void TestGridArrangement::keySortIsStable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("descending");
    QTest::newRow("a few, ascending") << 7 << false;
    QTest::newRow("a few, descending") << 7 << true;
    QTest::newRow("many, ascending") << 200000 << false;
    QTest::newRow("many, descending") << 200000 << true;
}

// The grid's sort of many rows against a stable comparison sort: keys that
// tie often, both ends of the range, negative keys, and keys that differ
// only in their top byte or only in their lowest.
void TestGridArrangement::keySortIsStable()
{
    QFETCH(int, rows);
    QFETCH(bool, descending);
    const quint32 seed = testSeed();
    std::mt19937_64 rng(seed);
    // The ends of the range try the sign bit, 1 << 56 is the lowest bit of the top byte, and 255
    // and 256 lie on both sides of the lowest byte's limit.
    const std::int64_t edges[] = {std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(),
                                  -1,
                                  0,
                                  1,
                                  std::int64_t(1) << 56,
                                  -(std::int64_t(1) << 56),
                                  255,
                                  256};
    std::vector<KeyedRow> items;
    for (int r = 0; r < rows; ++r) {
        std::int64_t key;
        // Case 1 gives only 50 keys, from -2000 to 2900, so 200000 rows tie about a thousand times
        // on each. The default case gives 0, 1 << 60 or 2 << 60, equal in all but the top byte.
        switch (rng() % 4) {
        case 0: key = edges[rng() % std::size(edges)]; break;
        case 1: key = std::int64_t(rng() % 50) * 100 - 2000; break;
        case 2: key = std::int64_t(rng()); break;
        default: key = std::int64_t(rng() % 3) << 60; break;
        }
        // The row number records where the item started, which is what makes the order within a
        // tie visible afterwards.
        items.push_back({key, r});
    }
    std::vector<KeyedRow> expected = items;
    // Descending compares with > and does not reverse an ascending result, so ties keep their
    // starting order in both directions.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const KeyedRow &x, const KeyedRow &y) { return descending ? x.key > y.key : x.key < y.key; });
    sortByKey(items, descending);
    for (int i = 0; i < rows; ++i) {
        const QString where = QStringLiteral("position %1").arg(i);
        QVERIFY2(items[std::size_t(i)].key == expected[std::size_t(i)].key, qPrintable(where));
        // Equal keys alone would pass for an unstable sort; the row numbers must agree as well.
        QVERIFY2(items[std::size_t(i)].row == expected[std::size_t(i)].row, qPrintable(where));
    }
}

QTEST_GUILESS_MAIN(TestGridArrangement)
#include "tst_gridarrangement.moc"
