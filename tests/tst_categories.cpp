// The categories over the item texts, read back from the ledger on the file
// and on a server: the default tree of a new ledger, the changes of the
// tree (each one step of the history) and the refusals of bad input, the
// merge of two items, the sums by category, the rules for imported rows,
// and the completion of items by text and by pinyin initials.

#include "store/categories/categories.h"
#include "store/categories/categoriespart.h"
#include "store/categories/categorysums.h"
#include "store/categories/importrules.h"
#include "store/categories/itemcompletion.h"
#include "store/categories/pinyininitials.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/values/ledgererror.h"
#include "tests/support/backendledger.h"

#include <QtTest>

#include <QThread>

#include <latch>

namespace {

using Kind = Aggregates::Kind;

// The ledger of a test with the part in place and its tables empty.
struct Ledger {
    // A ledger that could not be set up is left alone here; the tests read failure() themselves
    // before they call open(). A server's tables outlive a single test, so they are emptied at
    // this point, while those of a file are dealt with in open().
    explicit Ledger(const QString &backend, bool emptyTables = true) : ledger(backend)
    {
        if (!ledger.failure().isEmpty())
            return;
        if (emptyTables && ledger.isServer())
            ledger.execAsOwner(
                QStringLiteral("DELETE FROM category; DELETE FROM item_category; DELETE FROM import_rule"));
    }
    // Has to run before paths() or anything else that uses the connection. It brings the schema up
    // to date with the categories part alone, which is why the tests find that part at parts()[0].
    void open()
    {
        connection = ledger.open();
        schema = LedgerSchema::bringUpToDate(*connection, {&categoriesPart()});
        QVERIFY2(schema.available("categories"), qPrintable(schema.message()));
        // The default categories of a file can be deleted only now, since bringUpToDate may just
        // have made them. The deletion goes through the test ledger and not through the history,
        // so the step counts in the tests start at nothing.
        if (!ledger.isServer() && emptyOnFile)
            ledger.exec(QStringLiteral("DELETE FROM category"));
    }
    // "餐饮/外卖" for each category, in the tree's order.
    QStringList paths(Kind kind) const
    {
        const QList<Category> all = Categories(*connection).list(kind);
        QStringList list;
        for (const Category &c : all)
            list << Categories::pathOf(all, c.id).replace(QStringLiteral(" › "), QStringLiteral("/"));
        return list;
    }
    BackendLedger ledger;
    // Set to false before open() to keep the default tree of a file. It has no effect on a server
    // ledger, where the constructor's second argument decides.
    bool emptyOnFile = true;
    // Declared after ledger and therefore destroyed before it, so the connection is closed while
    // the ledger it came from still exists.
    std::unique_ptr<LedgerConnection> connection;
    // Holds what bringUpToDate found, including whether the part was made on this opening or was
    // there already.
    LedgerSchema schema;
};

// Runs a change that is expected to fail and gives back the message of its LedgerError. An empty
// string means that the change went through; exceptions of other types are not caught and reach
// the test.
QString refusal(const std::function<void()> &change)
{
    try {
        change();
    } catch (const LedgerError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Most tests here run once for each row of their backend column and build a Ledger of their own,
// so that they can be run singly and in any order. Where a _data function only calls addColumn(),
// the rows come from BackendLedger.
class TestCategories : public QObject {
    Q_OBJECT
private slots:
    void defaultTreeOfANewLedger_data();
    void defaultTreeOfANewLedger();
    void deliveredLedgerHasTheDefaultTree();
    void treeChangesAreSteps_data() { BackendLedger::addColumn(); }
    void treeChangesAreSteps();
    void badInputRefused_data();
    void badInputRefused();
    void mergeIsOneStep_data() { BackendLedger::addColumn(); }
    void mergeIsOneStep();
    void sumsByCategory_data() { BackendLedger::addColumn(); }
    void sumsByCategory();
    void rules_data() { BackendLedger::addColumn(); }
    void rules();
    void twoProgramsAddAtOnce_data() { BackendLedger::addColumn(); }
    void twoProgramsAddAtOnce();
    void completionByTextAndInitials();
};

void TestCategories::defaultTreeOfANewLedger_data()
{
    QTest::addColumn<bool>("withEntries");
    QTest::newRow("new ledger") << false;
    QTest::newRow("ledger with entries") << true;
}

// A new file gets the default tree; one with entries keeps its items, all
// under 未分类, and an entry the shell adds later is unfiled too.
void TestCategories::defaultTreeOfANewLedger()
{
    QFETCH(bool, withEntries);
    Ledger l(BackendLedger::Sqlite);
    // This test is about the default tree itself, so open() must not delete it.
    l.emptyOnFile = false;
    // A ledger of an older program: the part is made on opening.
    l.ledger.dropOwnParts();
    // The entry has to be there before open(), because the choice between the default tree and an
    // empty one is made when the part is created.
    if (withEntries)
        l.ledger.addExpense(QStringLiteral("12.5"), QStringLiteral("2024-03-05"), QStringLiteral("菜"), QVariant());
    l.open();
    const QStringList expense = l.paths(Kind::Expense);
    if (withEntries) {
        QVERIFY(expense.isEmpty());
        QVERIFY(l.paths(Kind::Income).isEmpty());
    } else {
        // Only the start of the expense tree is compared in full, with one more path looked up
        // further down, so categories can be added at the end of the defaults without touching
        // this test. The short income list is compared whole.
        QCOMPARE(expense.mid(0, 4), (QStringList{"餐饮", "餐饮/买菜", "餐饮/外卖", "餐饮/堂食"}));
        QVERIFY(expense.contains(QStringLiteral("居住/物业费")));
        QCOMPARE(l.paths(Kind::Income), (QStringList{"工资", "奖金", "投资收益", "其他收入"}));
    }
    // The row is written straight into the table, with no filing made for it. An item is thus
    // unfiled simply because nothing files it, and needs no record that says so.
    l.ledger.exec(QStringLiteral("insert into expen (消费金额, 消费日期, 消费者) values (3, '2024-03-06', '新项目')"));
    // Month 0 asks for the whole year.
    const CategoryTotals sums = CategorySums::byCategory(*l.connection, Kind::Expense, 2024, 0);
    // The unfiled items are gathered in a group at the end of the list, after the real categories.
    QCOMPARE(sums.categories.last().name, QStringLiteral("未分类"));
    QCOMPARE(sums.categories.last().items.last().item, QStringLiteral("新项目"));
}

// The delivered new ledger and a new server ledger hold the same default
// tree as a new ledger that the program upgrades.
void TestCategories::deliveredLedgerHasTheDefaultTree()
{
    // Filled from a ledger whose part was dropped and made again, this is the measure for the two
    // ledgers below. The inner block ends that ledger before the others are opened.
    QStringList made;
    {
        Ledger l(BackendLedger::Sqlite);
        l.emptyOnFile = false;
        l.ledger.dropOwnParts();
        l.open();
        made = l.paths(Kind::Expense) + l.paths(Kind::Income);
        // Upgraded shows that open() created the part just now, so the list really comes from the
        // program's own defaults.
        QCOMPARE(l.schema.parts()[0].state, LedgerSchema::State::Upgraded);
    }
    QVERIFY(made.contains(QStringLiteral("交通/打车")));
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres}) {
        // The second argument keeps the constructor from emptying the server's tables, which would
        // remove the very tree to be compared.
        Ledger l(backend, false);
        QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
        l.emptyOnFile = false;
        l.open();
        // Current shows that the part was in place before this opening, so the tree was delivered
        // with the ledger and not added on the way.
        QCOMPARE(l.schema.parts()[0].state, LedgerSchema::State::Current);
        if (backend == BackendLedger::Postgres && l.paths(Kind::Expense).isEmpty())
            continue; // another case of this program emptied the server's tables
        QCOMPARE(l.paths(Kind::Expense) + l.paths(Kind::Income), made);
    }
}

// Builds a small tree, changes it in every way the history has to cover, and then walks back. The
// expected lists depend on each other: each one is the state left by all the calls above it.
void TestCategories::treeChangesAreSteps()
{
    QFETCH(QString, backend);
    Ledger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    l.open();
    Categories c(*l.connection);
    LedgerHistory *history = l.connection->history();
    // No parent means the top level. add() returns the new id, which later calls use as a parent
    // or as the category to change.
    const qint64 food = c.add(Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
    const qint64 takeaway = c.add(Kind::Expense, food, QStringLiteral("外卖"));
    const qint64 home = c.add(Kind::Expense, std::nullopt, QStringLiteral("居住"));
    c.add(Kind::Expense, home, QStringLiteral("物业费"));
    // Two items filed in one call make one step, and its label gives their number. A single item
    // is named in the label instead, as the merge test shows.
    c.file(Kind::Expense, {QStringLiteral("美团"), QStringLiteral("饿了么")}, takeaway);
    QCOMPARE(l.paths(Kind::Expense), (QStringList{"餐饮", "餐饮/外卖", "居住", "居住/物业费"}));
    QCOMPARE(history->nextUndo()->label, QStringLiteral("把 2 个项目归入“餐饮 › 外卖”"));

    c.rename(Kind::Expense, takeaway, QStringLiteral("外卖快餐"));
    QCOMPARE(history->nextUndo()->label, QStringLiteral("把分类“外卖”改名为“外卖快餐”"));
    // The last argument is the position among the new siblings: 0 puts the category before 物业费,
    // which was there first.
    c.move(Kind::Expense, takeaway, home, 0);
    QCOMPARE(l.paths(Kind::Expense), (QStringList{"餐饮", "居住", "居住/外卖快餐", "居住/物业费"}));
    // Moving a category takes its children along, so 居住 goes to the front with both of its own
    // still under it and in the same order.
    c.move(Kind::Expense, home, std::nullopt, 0);
    QCOMPARE(l.paths(Kind::Expense), (QStringList{"居住", "居住/外卖快餐", "居住/物业费", "餐饮"}));
    // Deleting a category hands its items and children to its parent.
    c.remove(Kind::Expense, takeaway);
    // 美团 was filed under the deleted category. By now that category's parent is 居住, not 餐饮 where
    // it was created, so the item goes to 居住.
    QCOMPARE(c.filings(Kind::Expense).value(QStringLiteral("美团")), home);
    // A top-level category has no parent to inherit from it. Its child 物业费 becomes top-level
    // itself, after 餐饮, and its items become unfiled, which is why no filing is left.
    c.remove(Kind::Expense, home);
    QCOMPARE(l.paths(Kind::Expense), (QStringList{"餐饮", "物业费"}));
    QVERIFY(c.filings(Kind::Expense).isEmpty());

    // Each change is one step: undoing them all comes back to nothing.
    QCOMPARE(history->steps().size(), 10);
    // Undoing the last deletion has to bring back three things together: the category at its old
    // position, the child under it, and the filings of its items.
    history->undo();
    QCOMPARE(l.paths(Kind::Expense), (QStringList{"居住", "居住/物业费", "餐饮"}));
    QCOMPARE(c.filings(Kind::Expense).value(QStringLiteral("饿了么")), home);
    // The second undo returns 外卖快餐 to its place before 物业费 and takes the items back from 居住, where
    // the deletion had put them.
    history->undo();
    QCOMPARE(l.paths(Kind::Expense), (QStringList{"居住", "居住/外卖快餐", "居住/物业费", "餐饮"}));
    QCOMPARE(c.filings(Kind::Expense).value(QStringLiteral("美团")), takeaway);
    // Runs through the remaining steps, whatever their number, until nothing is left to undo.
    while (history->nextUndo())
        history->undo();
    QVERIFY(l.paths(Kind::Expense).isEmpty());
    // Redo starts from the oldest undone step, so just the very first category comes back.
    history->redo();
    QCOMPARE(l.paths(Kind::Expense), (QStringList{"餐饮"}));
}

// The change column is a small command that badInputRefused() reads: the words at the start choose
// the call, and what follows them is the name. Each message is the full text the user would see,
// so both backends must refuse in the same words.
void TestCategories::badInputRefused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres}) {
        const QByteArray b = backend.toLatin1();
        // After “add top” a single blank is left as the name, so this row checks that a name of
        // blanks counts as empty.
        QTest::addRow("%s empty", b.constData()) << backend << "add top  "
                                                 << "分类名称不能为空。";
        // The name has 21 characters, one more than the 20 allowed, so the row stands right at the
        // edge.
        QTest::addRow("%s too long", b.constData())
            << backend << "add top 一二三四五六七八九十一二三四五六七八九十一"
            << "分类名称最多 20 个字，“一二三四五六七八九十一二三四五六七八九十一”太长了。";
        QTest::addRow("%s duplicate sibling", b.constData()) << backend << "add child 外卖"
                                                             << "“餐饮”下已经有名为“外卖”的分类。";
        // The child carries this name only after it has been moved to the top level; under 餐饮 it
        // would have no top-level sibling to clash with.
        QTest::addRow("%s duplicate top", b.constData()) << backend << "rename child 餐饮"
                                                         << "已经有名为“餐饮”的顶层分类。";
        QTest::addRow("%s reserved", b.constData()) << backend << "add top 未分类"
                                                    << "“未分类”留给还没有归类的项目，请换一个名称。";
        QTest::addRow("%s loop", b.constData()) << backend << "move top under grandchild"
                                                << "不能把“餐饮”移到它自己或它下面的分类之下。";
        // 餐饮, 外卖 and 午餐 already fill the three levels. The command has one word more in front of
        // the name than the others, so the name is cut out differently for it.
        QTest::addRow("%s fourth level", b.constData()) << backend << "add under grandchild 更深"
                                                        << "分类最多 3 级，“餐饮 › 外卖 › 午餐”下不能再加分类。";
        QTest::addRow("%s empty rule", b.constData()) << backend << "rule"
                                                      << "规则要看的文字不能为空：空的规则会套用到每一行。";
    }
}

// Sets up a tree of three levels, carries out the one change of the row, and checks the message
// and that nothing was left behind.
void TestCategories::badInputRefused()
{
    QFETCH(QString, backend);
    QFETCH(QString, change);
    QFETCH(QString, message);
    Ledger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    l.open();
    Categories c(*l.connection);
    const qint64 top = c.add(Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
    const qint64 child = c.add(Kind::Expense, top, QStringLiteral("外卖"));
    const qint64 grandchild = c.add(Kind::Expense, child, QStringLiteral("午餐"));
    c.add(Kind::Expense, std::nullopt, QStringLiteral("居住"));
    c.move(Kind::Expense, child, top, 0);
    // Tree and step count are recorded after all of the preparation, so they describe the state
    // that a refused change has to leave untouched.
    const QStringList before = l.paths(Kind::Expense);
    const int steps = int(l.connection->history()->steps().size());
    // Drops the first two words. section() keeps further separators, so a name made of blanks
    // survives: “add top” followed by two blanks gives one blank.
    const QString name = change.section(u' ', 2);
    const QString got = refusal([&] {
        if (change.startsWith(QLatin1String("add top")))
            c.add(Kind::Expense, std::nullopt, name);
        else if (change.startsWith(QLatin1String("add child")))
            c.add(Kind::Expense, top, name);
        else if (change.startsWith(QLatin1String("add under grandchild")))
            c.add(Kind::Expense, grandchild, change.section(u' ', 3));
        else if (change.startsWith(QLatin1String("rename child"))) {
            // This move is meant to succeed. It brings the child next to 餐饮, so that the rename
            // after it is refused as a duplicate at the top level.
            c.move(Kind::Expense, child, std::nullopt, 0);
            c.rename(Kind::Expense, child, name);
        } else if (change.startsWith(QLatin1String("move top")))
            c.move(Kind::Expense, top, grandchild, 0);
        else
            ImportRules(*l.connection)
                .add({0, ImportRule::Field::Goods, ImportRule::Match::Contains, QStringLiteral("  "),
                      QStringLiteral("外卖"), 0});
    });
    QCOMPARE(got, message);
    // The rename rows are left out because their preparing move has changed the tree and added a
    // step. In the other rows a refusal must leave the tree as it was and no step in the history.
    if (!change.startsWith(QLatin1String("rename"))) {
        QCOMPARE(l.paths(Kind::Expense), before);
        QCOMPARE(int(l.connection->history()->steps().size()), steps);
    }
}

// A merge rewrites entries and moves a filing. The test checks both halves, and that a single undo
// takes both back.
void TestCategories::mergeIsOneStep()
{
    QFETCH(QString, backend);
    Ledger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    l.ledger.addExpense(QStringLiteral("3"), QStringLiteral("2024-03-05"), QStringLiteral("买菜"), QVariant());
    l.ledger.addExpense(QStringLiteral("4"), QStringLiteral("2024-03-06"), QStringLiteral("买菜"), QVariant());
    l.ledger.addExpense(QStringLiteral("5"), QStringLiteral("2024-03-07"), QStringLiteral("菜"), QVariant());
    l.open();
    Categories c(*l.connection);
    const qint64 food = c.add(Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
    c.file(Kind::Expense, {QStringLiteral("买菜")}, food);
    // Recorded after the filing and before the merge, to be compared with the state after the
    // undo.
    const QStringList entries = l.ledger.state();
    QCOMPARE(c.entriesOf(Kind::Expense, QStringLiteral("买菜")), 2);
    // merge() returns the number of entries it renamed. The two of 买菜 join the one of 菜, which
    // makes the three counted next.
    QCOMPARE(c.merge(Kind::Expense, QStringLiteral("买菜"), QStringLiteral("菜")), 2);
    QCOMPARE(c.entriesOf(Kind::Expense, QStringLiteral("菜")), 3);
    // The merged item's filing goes to the item it went into.
    QCOMPARE(c.filings(Kind::Expense), (QHash<QString, qint64>{{QStringLiteral("菜"), food}}));
    LedgerHistory *history = l.connection->history();
    QCOMPARE(history->nextUndo()->label, QStringLiteral("把项目“买菜”并入“菜”"));
    history->undo();
    // The entries and, below, the filing are both back after one undo, and the next step to undo
    // is the filing made before the merge. So the merge was exactly one step.
    QCOMPARE(l.ledger.state(), entries);
    QCOMPARE(c.filings(Kind::Expense), (QHash<QString, qint64>{{QStringLiteral("买菜"), food}}));
    QCOMPARE(history->nextUndo()->label, QStringLiteral("把“买菜”归入“餐饮”"));
    // Merging an item into itself is refused with a message of its own instead of passing as a
    // change of nothing.
    QCOMPARE(refusal([&] { c.merge(Kind::Expense, QStringLiteral("菜"), QStringLiteral("菜")); }),
             QStringLiteral("“菜”和它自己不能合并。"));
}

// The amounts are chosen so that each rule shows in a figure: one item in a child category, one
// directly in its parent, one unfiled, an empty category, and an entry of 2023 that must not
// count.
void TestCategories::sumsByCategory()
{
    QFETCH(QString, backend);
    Ledger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    l.ledger.addExpense(QStringLiteral("0.1"), QStringLiteral("2024-03-05"), QStringLiteral("美团"), QVariant());
    l.ledger.addExpense(QStringLiteral("0.2"), QStringLiteral("2024-04-05"), QStringLiteral("美团"), QVariant());
    l.ledger.addExpense(QStringLiteral("10.05"), QStringLiteral("2024-03-06"), QStringLiteral("菜"), QVariant());
    l.ledger.addExpense(QStringLiteral("100"), QStringLiteral("2024-03-07"), QStringLiteral("物业"), QVariant());
    l.ledger.addExpense(QStringLiteral("7"), QStringLiteral("2023-03-07"), QStringLiteral("菜"), QVariant());
    l.open();
    Categories c(*l.connection);
    const qint64 food = c.add(Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
    const qint64 takeaway = c.add(Kind::Expense, food, QStringLiteral("外卖"));
    c.add(Kind::Expense, std::nullopt, QStringLiteral("居住"));
    c.file(Kind::Expense, {QStringLiteral("美团")}, takeaway);
    c.file(Kind::Expense, {QStringLiteral("菜")}, food);
    // Puts path, total and number of entries into one line for each category, so a failed
    // comparison shows which figure is wrong.
    auto lines = [](const CategoryTotals &t) {
        QStringList list;
        for (const CategoryTotal &c : t.categories)
            list << QStringLiteral("%1 %2 %3").arg(c.path, c.total.text()).arg(c.entries);
        return list;
    };
    const CategoryTotals year = CategorySums::byCategory(*l.connection, Kind::Expense, 2024, 0);
    // A category includes what lies below it: 餐饮 has 10.05 of its own and 0.1 + 0.2 from 外卖, 10.35
    // in three entries. The sum of 0.1 and 0.2 must read exactly 0.3, and 居住 is listed although it
    // has no entries.
    QCOMPARE(lines(year), (QStringList{"餐饮 10.35 3", "餐饮 › 外卖 0.3 2", "居住 0 0", "未分类 100 1"}));
    // Only the top level adds up to the total, 10.35 + 0 + 100 = 110.35; adding the line of 外卖 too
    // would count its 0.3 twice.
    QCOMPARE(year.total.text(), QStringLiteral("110.35"));
    const CategoryTotals march = CategorySums::byCategory(*l.connection, Kind::Expense, 2024, 3);
    // In March the 0.2 of April drops out: 10.05 + 0.1 = 10.15 in two entries.
    QCOMPARE(lines(march), (QStringList{"餐饮 10.15 2", "餐饮 › 外卖 0.1 1", "居住 0 0", "未分类 100 1"}));
    // The items of a category include those filed further down, here 美团 from 外卖. Without a
    // category the call gives the unfiled items.
    QCOMPARE(CategorySums::itemsUnder(year, food), (QStringList{"菜", "美团"}));
    QCOMPARE(CategorySums::itemsUnder(year, std::nullopt), (QStringList{"物业"}));
    // topLevel() does not keep the order of categories: 未分类, which stands last there, comes first
    // here with its 100, the largest sum.
    QCOMPARE(year.topLevel().first().name, QStringLiteral("未分类"));
}

// The rules are tried in the order of the list and the first that fits decides. The test changes
// that order and the list itself, and looks at which item the same row gets.
void TestCategories::rules()
{
    QFETCH(QString, backend);
    Ledger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    l.open();
    ImportRules rules(*l.connection);
    const qint64 first = rules.add({0, ImportRule::Field::Counterparty, ImportRule::Match::Contains,
                                    QStringLiteral("美团"), QStringLiteral("外卖"), 0});
    rules.add({0, ImportRule::Field::Goods, ImportRule::Match::BeginsWith, QStringLiteral("过桥米线"),
               QStringLiteral("堂食"), 0});
    const qint64 third = rules.add({0, ImportRule::Field::Category, ImportRule::Match::Equals,
                                    QStringLiteral("餐饮美食"), QStringLiteral("餐饮"), 0});
    QList<ImportRule> list = rules.list();
    QCOMPARE(list.size(), 3);
    // This row fits all three rules: 美团 is contained in the counterparty, the goods begin with
    // 过桥米线, and the category is equal. Only the order can therefore decide between them.
    const RuleSubject row{QStringLiteral("美团平台商户"), QStringLiteral("过桥米线套餐"), QStringLiteral("餐饮美食")};
    QCOMPARE(ImportRules::firstMatch(list, row)->item, QStringLiteral("外卖"));
    // Position 0 puts the rule at the head of the list, where it now wins over the counterparty
    // rule that decided before.
    rules.move(third, 0);
    QCOMPARE(ImportRules::firstMatch(rules.list(), row)->item, QStringLiteral("餐饮"));
    QCOMPARE(rules.list().first().description(), QStringLiteral("交易分类等于“餐饮美食” → 餐饮"));
    rules.remove(third);
    rules.remove(first);
    // With the other two removed, the goods rule is the only one left and gets its turn.
    QCOMPARE(ImportRules::firstMatch(rules.list(), row)->item, QStringLiteral("堂食"));
    // 米线 is only the end of 过桥米线, so a rule that asks for the beginning does not fit, and the
    // result is empty.
    QVERIFY(!ImportRules::firstMatch(rules.list(), {QStringLiteral("x"), QStringLiteral("米线"), QString()}));
    // Kept in the ledger, and each change a step.
    l.connection->history()->undo();
    // The undo brings back the rule removed last, which stands beside the goods rule again.
    QCOMPARE(rules.list().size(), 2);
    // Three additions, one move and two removals make six. The undone removal still counts here,
    // since steps() keeps a step that can be redone.
    QCOMPARE(l.connection->history()->steps().size(), 6);
    QCOMPARE(l.connection->history()->nextRedo()->label, QStringLiteral("删除规则：交易对方包含“美团” → 外卖"));
}

// Two programs on one ledger (two computers on the shared one) add
// categories and rules at the same time: every one is added, none is
// refused, each with an id of its own.
void TestCategories::twoProgramsAddAtOnce()
{
    QFETCH(QString, backend);
    Ledger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    l.open();
    // Passed to the threads so that each can open the same ledger through a connection of its own,
    // as separate programs would.
    const QString where = l.ledger.where();
    constexpr int Each = 40;
    // Holds each thread until the other is connected as well, so that the additions overlap
    // instead of running one after the other.
    std::latch start(2);
    // One list for each thread, so they need no lock; the test reads them only after both have
    // ended.
    QStringList failures[2];
    auto program = [&](int n) {
        try {
            // Opened inside the thread, so the connection is made, used and closed in one and the
            // same thread.
            const std::unique_ptr<LedgerConnection> connection = BackendLedger::openAt(where, 30000);
            Categories categories(*connection);
            ImportRules rules(*connection);
            start.arrive_and_wait();
            for (int i = 0; i < Each; ++i) {
                // The numbers of the program and of the round make each name unique. Equal names
                // at the top level would be refused as duplicates and hide what is being tested.
                categories.add(Kind::Expense, std::nullopt, QStringLiteral("程序%1 分类%2").arg(n).arg(i));
                rules.add({0, ImportRule::Field::Counterparty, ImportRule::Match::Contains,
                           QStringLiteral("商户%1-%2").arg(n).arg(i), QStringLiteral("外卖")});
            }
        } catch (const LedgerError &e) {
            // An error is kept as text for the main thread to report, because an exception must
            // not leave the function of a thread.
            failures[n] << e.message() + QLatin1Char(' ') + e.detail();
        }
    };
    // Threads of Qt's: a connection to the server listens on a socket.
    const std::unique_ptr<QThread> first(QThread::create(program, 0));
    const std::unique_ptr<QThread> second(QThread::create(program, 1));
    first->start();
    second->start();
    // Both threads have to end before their lists are read, and before the QThread objects are
    // destroyed, which must not happen while they run.
    first->wait();
    second->wait();
    // Comparing with an empty list, and not just asking whether it is empty, makes a failure print
    // the collected messages.
    QCOMPARE(failures[0], QStringList());
    QCOMPARE(failures[1], QStringList());
    // Read through the connection of the test, which made none of these additions: 2 × 40 = 80
    // categories, and as many rules, must have reached the ledger itself.
    QCOMPARE(l.paths(Kind::Expense).size(), 2 * Each);
    QCOMPARE(ImportRules(*l.connection).list().size(), 2 * Each);
    // The next one added after them gets an id none of them has.
    const qint64 next = Categories(*l.connection).add(Kind::Expense, std::nullopt, QStringLiteral("最后"));
    QCOMPARE(l.paths(Kind::Expense).size(), 2 * Each + 1);
    QVERIFY(next > 0);
}

void TestCategories::completionByTextAndInitials()
{
    QCOMPARE(PinyinInitials::of(QStringLiteral("买菜")), QStringLiteral("mc"));
    QCOMPARE(PinyinInitials::of(QStringLiteral("物业费")), QStringLiteral("wyf"));
    // Latin letters are taken over in lower case and the blank is dropped, so mixed names can be
    // typed in one go.
    QCOMPARE(PinyinInitials::of(QStringLiteral("KFC 午餐")), QStringLiteral("kfcwc"));
    // Each item comes with a number. The four are given from the largest to the smallest, and the
    // expected matches below keep that order.
    const ItemCompletion completion({{QStringLiteral("买菜"), 30},
                                     {QStringLiteral("午餐"), 20},
                                     {QStringLiteral("美菜网"), 10},
                                     {QStringLiteral("早餐"), 5}});
    // Part of the initials is enough: 美菜网 has mcw and is found by mc.
    QCOMPARE(completion.matches(QStringLiteral("mc")), (QStringList{"买菜", "美菜网"}));
    QCOMPARE(completion.matches(QStringLiteral("M")), (QStringList{"买菜", "美菜网"}));
    // Text typed as characters is looked for anywhere in the item, here at its end.
    QCOMPARE(completion.matches(QStringLiteral("餐")), (QStringList{"午餐", "早餐"}));
    // The initials too are searched at any position: c is the second letter in all four of them.
    QCOMPARE(completion.matches(QStringLiteral("c")), (QStringList{"买菜", "午餐", "美菜网", "早餐"}));
    // Nothing typed gives no suggestions rather than the whole list.
    QVERIFY(completion.matches(QString()).isEmpty());
}

// No widgets are used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestCategories)
#include "tst_categories.moc"
