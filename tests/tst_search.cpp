// Finding entries of both kinds, read from the ledger on the file and on a
// server: text anywhere in the item or the remark (Chinese, Latin letters
// in either case, characters that mean something to SQL or to a regular
// expression taken as they are), amounts equal or between, date ranges,
// the kind, and the exact sums; what each field says of a text it cannot
// read while the other conditions still apply; the account, with an entry
// that entry_account does not name in the default account, and no account
// condition on a ledger that never used accounts; the category, with the
// categories under it, and 未分类.

#include "store/accounts/accountbook.h"
#include "store/accounts/accountspart.h"
#include "store/categories/categories.h"
#include "store/categories/categoriespart.h"
#include "store/schema/ledgerschema.h"
#include "store/search/searcher.h"
#include "store/search/searchquery.h"
#include "store/search/searchsnapshot.h"
#include "store/search/snapshotreader.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/money.h"
#include "tests/support/backendledger.h"

#include <QtTest>

namespace {

// The entries the tests search, on either back end.
void fill(BackendLedger &ledger)
{
    // The expected lists and sums in the cases below rest on these eight entries. Income comes to
    // 8500 + 0.1 + 0.2 = 8500.3 and expenses to 2000 + 350.25 + 12.5 + 2000 = 4362.75. A new row
    // here changes the counts, the sums and the "nothing given" list.
    ledger.addIncome(QStringLiteral("8500"), QStringLiteral("2025-03-05"), QStringLiteral("工资"),
                     QStringLiteral("三月 Salary"));
    ledger.addIncome(QStringLiteral("0.1"), QStringLiteral("2025-03-06"), QStringLiteral("利息"), QVariant());
    // This remark holds the one percent sign in the data, so a search for % that worked as a
    // wildcard would show up at once by finding more.
    ledger.addIncome(QStringLiteral("0.2"), QStringLiteral("2024-12-31"), QStringLiteral("利息"),
                     QStringLiteral("100%返还"));
    ledger.addExpense(QStringLiteral("2000"), QStringLiteral("2025-03-01"), QStringLiteral("物业费"),
                      QStringLiteral("一季度"));
    // The stored remark is a_b c\d, with a single backslash; it is the one entry with an
    // underscore or a backslash.
    ledger.addExpense(QStringLiteral("350.25"), QStringLiteral("2024-06-15"), QStringLiteral("物业"),
                      QStringLiteral("a_b c\\d"));
    ledger.addExpense(QStringLiteral("12.5"), QStringLiteral("2025-01-20"), QStringLiteral("O'Brien 书店"),
                      QStringLiteral("[注] .* 任意"));
    // The date carries a time of day, so a date condition has to compare the day: the entry must
    // count as 2025-02-10.
    ledger.addExpense(QStringLiteral("2000"), QStringLiteral("2025-02-10 09:30:00"), QStringLiteral("ABC超市"),
                      QStringLiteral("abc"));
    // With neither amount nor date, this entry can be found by text or kind, but an amount or date
    // condition leaves it out.
    ledger.addExpense(QVariant(), QVariant(), QStringLiteral("物业 未填"), QVariant());
}

// A form with these texts.
SearchForm form(const QString &text = {}, const QString &amountFrom = {}, const QString &amountTo = {},
                const QString &dateFrom = {}, const QString &dateTo = {}, SearchKind kind = SearchKind::Both)
{
    // The fields hold texts as typed, and an empty one sets no condition; SearchQuery::read() does
    // the parsing. Account and category stay unset here, and the cases that need them set them on
    // the returned form.
    SearchForm f;
    f.text = text;
    f.amountFrom = amountFrom;
    f.amountTo = amountTo;
    f.dateFrom = dateFrom;
    f.dateTo = dateTo;
    f.kind = kind;
    return f;
}

// What a search finds, one "kind item" per entry in the snapshot's order.
QStringList found(const SearchSnapshot &snapshot, const SearchResult &result)
{
    // result.found holds positions in entries(), not entry ids, so it has to be read with the very
    // snapshot that was searched.
    QStringList lines;
    for (std::uint32_t i : result.found) {
        const SearchSnapshot::Entry &e = snapshot.entries()[i];
        lines << (e.income ? QStringLiteral("收入 ") : QStringLiteral("消费 ")) + snapshot.itemText(e);
    }
    return lines;
}

} // namespace

// addColumn<SearchForm>() and QFETCH carry the form in a QVariant, which needs this declaration.
// It stands outside the unnamed namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(SearchForm)

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void conditions_data();
    void conditions();
    void exactSums_data() { BackendLedger::addColumn(); }
    void exactSums();
    void fieldErrors_data();
    void fieldErrors();
    void quickDates();
    void readInParts_data() { BackendLedger::addColumn(); }
    void readInParts();
    void textAcrossItemAndRemark();
    void accounts_data();
    void accounts();
    void accountsReadInParts_data() { BackendLedger::addColumn(); }
    void accountsReadInParts();
    void noAccountsInUse();
    void categories_data();
    void categories();
};

void TestSearch::conditions_data()
{
    // The values streamed into a row have to follow the order of these columns.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<SearchForm>("form");
    QTest::addColumn<QStringList>("expected");
    struct Case {
        const char *name;
        SearchForm form;
        QStringList expected;
    };
    // Both ends of a range are included: 0.1 to 12.5 finds 0.1, 0.2 and 12.5, and up to 0.15 finds
    // 0.1 but not 0.2. A first amount alone means equal, while a first date alone means from that
    // day on. The date 2025-2-10 is accepted without its zero and finds the entry of 09:30 that
    // day. Expected entries stand in snapshot order, income before expenses.
    const QList<Case> cases = {
        {"chinese part of item", form(QStringLiteral("物业")), {"消费 物业费", "消费 物业", "消费 物业 未填"}},
        {"in the remark", form(QStringLiteral("季度")), {"消费 物业费"}},
        {"latin any case", form(QStringLiteral("salary")), {"收入 工资"}},
        {"latin upper finds lower", form(QStringLiteral("ABC")), {"消费 ABC超市"}},
        {"percent as it is", form(QStringLiteral("100%")), {"收入 利息"}},
        {"percent alone", form(QStringLiteral("%")), {"收入 利息"}},
        {"underscore as it is", form(QStringLiteral("_")), {"消费 物业"}},
        {"backslash as it is", form(QStringLiteral("c\\d")), {"消费 物业"}},
        {"quote as it is", form(QStringLiteral("O'B")), {"消费 O'Brien 书店"}},
        {"bracket as it is", form(QStringLiteral("[注]")), {"消费 O'Brien 书店"}},
        {"dot star as it is", form(QStringLiteral(".*")), {"消费 O'Brien 书店"}},
        {"dot star finds no other", form(QStringLiteral("工.*")), {}},
        {"amount equal", form({}, QStringLiteral("2000")), {"消费 物业费", "消费 ABC超市"}},
        {"amount between",
         form({}, QStringLiteral("0.1"), QStringLiteral("12.5")),
         {"收入 利息", "收入 利息", "消费 O'Brien 书店"}},
        {"amount up to", form({}, {}, QStringLiteral("0.15")), {"收入 利息"}},
        {"date range",
         form({}, {}, {}, QStringLiteral("2025-01-01"), QStringLiteral("2025-03-01")),
         {"消费 物业费", "消费 O'Brien 书店", "消费 ABC超市"}},
        {"date from, time of day",
         form({}, {}, {}, QStringLiteral("2025-2-10")),
         {"收入 工资", "收入 利息", "消费 物业费", "消费 ABC超市"}},
        {"kind", form(QStringLiteral("物业"), {}, {}, {}, {}, SearchKind::Income), {}},
        {"all combined",
         form(QStringLiteral("物业"), QStringLiteral("300"), QStringLiteral("3000"), QStringLiteral("2025-01-01"),
              QStringLiteral("2025-12-31"), SearchKind::Expense),
         {"消费 物业费"}},
        {"nothing given",
         SearchForm(),
         {"收入 工资", "收入 利息", "收入 利息", "消费 物业费", "消费 物业", "消费 O'Brien 书店", "消费 ABC超市",
          "消费 物业 未填"}},
    };
    // Every case runs on both back ends with the same expected list, so a difference between them
    // fails under a row name that says which one it was.
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres})
        for (const Case &c : cases)
            QTest::addRow("%s: %s", qPrintable(backend), c.name) << backend << c.form << c.expected;
}

void TestSearch::conditions()
{
    QFETCH(QString, backend);
    QFETCH(SearchForm, form);
    QFETCH(QStringList, expected);
    BackendLedger ledger(backend);
    // QFAIL returns from the slot, so a ledger that could not be set up is not filled or opened.
    if (!ledger.failure().isEmpty())
        QFAIL(qPrintable(ledger.failure()));
    // The entries go in before the snapshot is read, because the search looks at the snapshot and
    // not at the ledger.
    fill(ledger);
    auto connection = ledger.open();
    const auto snapshot = SearchSnapshot::read(*connection);
    SearchQuery::Errors errors;
    const SearchQuery query = SearchQuery::read(form, &errors);
    // A field that cannot be read drops its condition, which would make the list below too long;
    // checking the errors first points at the real cause.
    QVERIFY(!errors.any());
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, query)), expected);
}

void TestSearch::exactSums()
{
    QFETCH(QString, backend);
    BackendLedger ledger(backend);
    if (!ledger.failure().isEmpty())
        QFAIL(qPrintable(ledger.failure()));
    fill(ledger);
    // A hundred more tenths: added as doubles they would not come to 10.
    for (int i = 0; i < 100; ++i)
        ledger.addIncome(QStringLiteral("0.1"), QStringLiteral("2023-01-01"), QStringLiteral("零钱"), QVariant());
    // SQLite keeps a text in an amount column, so an amount that is no number can be tried on the
    // file.
    if (!ledger.isServer())
        ledger.exec(QStringLiteral(
            "insert into expen (消费金额, 消费日期, 消费者) values ('abc', '2025-01-01', '物业 坏金额')"));
    auto connection = ledger.open();
    const auto snapshot = SearchSnapshot::read(*connection);
    const SearchResult all = Searcher::search(*snapshot, SearchQuery::read(SearchForm()));
    // 8500.3 from fill() and 100 × 0.1 = 10 make 8510.3.
    QCOMPARE(Money::toText(all.incomeUnits), QStringLiteral("8510.3"));
    // The entry without an amount and, on the file, the one with abc add nothing, so the sum stays
    // 4362.75 on both back ends.
    QCOMPARE(Money::toText(all.expenseUnits), QStringLiteral("4362.75"));
    // 8510.3 − 4362.75 = 4147.55; the difference is income less expenses.
    QCOMPARE(Money::toText(all.differenceUnits()), QStringLiteral("4147.55"));
    QCOMPARE(all.incomeCount, 103);
    // Entries count even when their amount does not: fill() has five expenses, one of them without
    // an amount, and the file has the abc entry as a sixth.
    QCOMPARE(all.expenseCount, ledger.isServer() ? 5 : 6);
    // An amount that was not filled in is not unreadable. The server's ledger has such an entry
    // and still reports 0; on the file abc is the one counted.
    QCOMPARE(all.unreadableAmounts, ledger.isServer() ? 0 : 1);
    // An amount condition leaves out the entries without a readable amount.
    const SearchResult property = Searcher::search(
        *snapshot, SearchQuery::read(form(QStringLiteral("物业"), QStringLiteral("0"), QStringLiteral("99999"))));
    // The range 0 to 99999 takes in every readable amount here, so what drops out is 物业 未填 with no
    // amount and, on the file, 物业 坏金额 with abc.
    QCOMPARE(found(*snapshot, property), QStringList({"消费 物业费", "消费 物业"}));
    // 2000 + 350.25 = 2350.25.
    QCOMPARE(Money::toText(property.expenseUnits), QStringLiteral("2350.25"));
}

void TestSearch::fieldErrors_data()
{
    QTest::addColumn<SearchForm>("form");
    // Four texts in this order, empty where the field was read without trouble; fieldErrors()
    // builds its list in the same order.
    QTest::addColumn<QStringList>("errors"); // amountFrom, amountTo, dateFrom, dateTo
    QTest::addColumn<QStringList>("expected");
    // Without its amount condition the search goes by 物业 alone, so the entry that has no amount is
    // found too.
    QTest::newRow("amount not one") << form(QStringLiteral("物业"), QStringLiteral("abc"))
                                    << QStringList{"“abc”不是金额：请写数字，最多四位小数，例如 2000 或 12.5", "", "",
                                                   ""}
                                    << QStringList{"消费 物业费", "消费 物业", "消费 物业 未填"};
    // The message goes to the end field, but both bounds are dropped: had 3000 been kept as a
    // start, none of the three entries would be found.
    QTest::newRow("amount range backwards")
        << form(QStringLiteral("物业"), QStringLiteral("3000"), QStringLiteral("1000"))
        << QStringList{"", "结束金额 1000 小于起始金额 3000", "", ""}
        << QStringList{"消费 物业费", "消费 物业", "消费 物业 未填"};
    // With an end that cannot be read, 2000 means at least 2000, so 工资 with 8500 is found. With an
    // empty end it would mean equal to 2000, as in "amount equal".
    QTest::newRow("bad end keeps the start")
        << form({}, QStringLiteral("2000"), QStringLiteral("1,000"))
        << QStringList{"", "“1,000”不是金额：请写数字，最多四位小数，例如 2000 或 12.5", "", ""}
        << QStringList{"收入 工资", "消费 物业费", "消费 ABC超市"};
    // 2025-02-30 has the right shape but is no day of the calendar, so the shape alone does not
    // make a date.
    QTest::newRow("date not one") << form(QStringLiteral("物业"), {}, {}, QStringLiteral("2025-02-30"))
                                  << QStringList{"", "", "“2025-02-30”不是日期：请写成 年-月-日，例如 2025-03-01", ""}
                                  << QStringList{"消费 物业费", "消费 物业", "消费 物业 未填"};
    // The dates drop out as a pair, while the amount still applies and, with no end given, means
    // equal to 2000.
    QTest::newRow("date range backwards")
        << form({}, QStringLiteral("2000"), {}, QStringLiteral("2025-12-31"), QStringLiteral("2025-01-01"))
        << QStringList{"", "", "", "结束日期 2025-01-01 早于开始日期 2025-12-31"}
        << QStringList{"消费 物业费", "消费 ABC超市"};
}

void TestSearch::fieldErrors()
{
    QFETCH(SearchForm, form);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, expected);
    BackendLedger ledger(BackendLedger::Sqlite);
    fill(ledger);
    auto connection = ledger.open();
    const auto snapshot = SearchSnapshot::read(*connection);
    SearchQuery::Errors said;
    const SearchQuery query = SearchQuery::read(form, &said);
    // The messages are compared before the results, so a wrong text is told apart from a wrong
    // search.
    QCOMPARE(QStringList({said.amountFrom, said.amountTo, said.dateFrom, said.dateTo}), errors);
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, query)), expected);
}

void TestSearch::quickDates()
{
    // The day is passed in, so the result does not hang on the clock. January is the month where
    // LastMonth has to go back into the year before: 2025-01-15 gives December 2024.
    const QDate today(2025, 1, 15);
    using QuickDates::Choice;
    QCOMPARE(QuickDates::range(Choice::ThisMonth, today),
             std::make_pair(QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31")));
    QCOMPARE(QuickDates::range(Choice::LastMonth, today),
             std::make_pair(QStringLiteral("2024-12-01"), QStringLiteral("2024-12-31")));
    QCOMPARE(QuickDates::range(Choice::ThisYear, today),
             std::make_pair(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")));
    QCOMPARE(QuickDates::range(Choice::LastYear, today),
             std::make_pair(QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")));
    // Two empty texts are what a form without date conditions holds, so this choice clears the
    // dates.
    QCOMPARE(QuickDates::range(Choice::All, today), std::make_pair(QString(), QString()));
}

// A text is found within one item or one remark, never across the end of
// one and the start of the next.
void TestSearch::textAcrossItemAndRemark()
{
    BackendLedger ledger(BackendLedger::Sqlite);
    ledger.addExpense(QStringLiteral("1"), QStringLiteral("2025-01-01"), QStringLiteral("买菜"),
                      QStringLiteral("早市"));
    ledger.addExpense(QStringLiteral("2"), QStringLiteral("2025-01-02"), QStringLiteral("市场"), QStringLiteral("菜"));
    auto connection = ledger.open();
    const auto snapshot = SearchSnapshot::read(*connection);
    // 买菜 and 早市 belong to one entry; run together as 买菜早市 they would contain 菜早.
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, SearchQuery::read(form(QStringLiteral("菜早"))))),
             QStringList());
    // The same across two entries: the remark 早市 followed by the next item 市场 would give 早市市场,
    // which contains 市市.
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, SearchQuery::read(form(QStringLiteral("市市"))))),
             QStringList());
    // The text is in the item of the first entry and in the remark of the second, so both fields
    // are searched, and each entry is listed once.
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, SearchQuery::read(form(QStringLiteral("菜"))))),
             QStringList({"消费 买菜", "消费 市场"}));
}

// A ledger larger than a part of the reader is read whole, each entry once,
// an id below zero (which another program may store in the file) too.
void TestSearch::readInParts()
{
    QFETCH(QString, backend);
    BackendLedger ledger(backend);
    if (!ledger.failure().isEmpty())
        QFAIL(qPrintable(ledger.failure()));
    // Two full parts and five rows more, so income alone cannot be read in two parts, and the last
    // part is a short one.
    constexpr int Count = 2 * SnapshotReader::PartRows + 5;
    // Row i gets the amount i and the item 项i, so the sum shows a row that was lost or read twice,
    // and a single row can be searched by its number.
    ledger.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                               "insert into gain (本次进帐, 进帐时间, 进帐人) select i, '2024-01-01', '项' || i from n")
                    .arg(Count));
    ledger.exec(QStringLiteral("insert into expen (消费金额, 消费日期, 消费者) values (5, '2024-01-02', '第一条')"));
    // A reader that started from id 0 and asked for greater ids would pass over this row.
    if (!ledger.isServer())
        ledger.exec(QStringLiteral(
            "insert into expen (id, 消费金额, 消费日期, 消费者) values (-5, 7, '2024-01-03', '负的编号')"));
    auto connection = ledger.open();
    SnapshotReader reader(*connection);
    int parts = 0;
    // readSome() returns true once the reading is done, and take() comes after that. The last call
    // is not counted, so at least three parts here mean at least four calls.
    while (!reader.readSome())
        ++parts;
    QVERIFY(parts >= 3);
    const auto snapshot = reader.take();
    const int expenses = ledger.isServer() ? 1 : 2;
    // The size is checked apart from the sums, since a row read twice and another lost could still
    // leave the count right.
    QCOMPARE(qsizetype(snapshot->entries().size()), qsizetype(Count + expenses));
    const SearchResult all = Searcher::search(*snapshot, SearchQuery::read(SearchForm()));
    QCOMPARE(all.incomeCount, Count);
    // The amounts 1 to n add up to n(n + 1) / 2. With the 6005 rows that accountsReadInParts()
    // speaks of, this is 6005 × 6006 / 2 = 18033015. The product is taken in 64 bits.
    QCOMPARE(Money::toText(all.incomeUnits), QString::number(qint64(Count) * (Count + 1) / 2));
    // The file has the entry with the negative id as well: 5 + 7 = 12.
    QCOMPARE(Money::toText(all.expenseUnits), ledger.isServer() ? QStringLiteral("5") : QStringLiteral("12"));
    // The highest number is not part of a longer one, so exactly one entry can match, and it comes
    // from the end of the income rows.
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, SearchQuery::read(form(QStringLiteral("项%1").arg(Count))))),
             QStringList({QStringLiteral("收入 项%1").arg(Count)}));
}

namespace {

// The ledger of fill() with its accounts in use: 银行卡 holds 工资 and 物业费,
// 信用卡 holds ABC超市, the rest is in the default account; 物业 is named by
// a row of entry_account whose account another program deleted.
struct AccountsLedger {
    // The order matters: entries first, as their ids are needed; then the accounts part, which
    // makes the tables on the file; then the accounts, and last the rows that tie entries to them.
    explicit AccountsLedger(const QString &backend) : ledger(backend)
    {
        // After a failure connection and book stay null, so a case checks ledger.failure() before
        // it uses them.
        if (!ledger.failure().isEmpty())
            return;
        // On a server the account tables exist before this case runs, so rows in them are cleared.
        // The default account is kept, because entries without an account are shown under it.
        if (ledger.isServer()) {
            ledger.exec(QStringLiteral("DELETE FROM entry_account"));
            ledger.exec(QStringLiteral("DELETE FROM account WHERE is_default = 0"));
        }
        salary =
            ledger.addIncome(QStringLiteral("8500"), QStringLiteral("2025-03-05"), QStringLiteral("工资"), QVariant());
        ledger.addIncome(QStringLiteral("0.1"), QStringLiteral("2025-03-06"), QStringLiteral("利息"), QVariant());
        fee = ledger.addExpense(QStringLiteral("2000"), QStringLiteral("2025-03-01"), QStringLiteral("物业费"),
                                QStringLiteral("一季度"));
        property = ledger.addExpense(QStringLiteral("350.25"), QStringLiteral("2024-06-15"), QStringLiteral("物业"),
                                     QVariant());
        market = ledger.addExpense(QStringLiteral("2000"), QStringLiteral("2025-02-10"), QStringLiteral("ABC超市"),
                                   QVariant());
        connection = ledger.open();
        // FirstUse is needed: without it the part stays NotYet on a file that has not used
        // accounts, as noAccountsInUse() shows, and the book would have no tables.
        schema = LedgerSchema::bringUpToDate(*connection, {&accountsPart()}, LedgerSchema::Use::FirstUse);
        book = std::make_unique<AccountBook>(connection.get());
        bank = book->addAccount(QStringLiteral("银行卡"), QStringLiteral("银行卡"));
        card = book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        // The table is given with the ids, because gain and expen number their entries separately
        // and the same id can occur in both.
        book->setAccount(QStringLiteral("gain"), {salary}, bank);
        book->setAccount(QStringLiteral("expen"), {fee}, bank);
        book->setAccount(QStringLiteral("expen"), {market}, card);
        // The row is written past the AccountBook, which was given no such account. No account has
        // the id 987654, so 物业 must be read as in the default account.
        ledger.exec(QStringLiteral("insert into entry_account (entry_table, entry_id, account) values ('expen', %1, "
                                   "987654)")
                        .arg(property));
    }

    // Members are destroyed in reverse order, so the book, which was given a plain pointer to the
    // connection, goes before the connection, and the connection before the ledger. Keep this
    // order when adding members.
    BackendLedger ledger;
    std::unique_ptr<LedgerConnection> connection;
    LedgerSchema schema;
    std::unique_ptr<AccountBook> book;
    qint64 salary = 0, fee = 0, property = 0, market = 0, bank = 0, card = 0;
};

} // namespace

void TestSearch::accounts_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("account"); // "" for every account
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres}) {
        // The lambda streams the back end itself, so a row below gives the other three columns in
        // order: account, text, expected.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(backend), name) << backend;
        };
        row("every account") << QString() << QString()
                             << QStringList{"收入 工资", "收入 利息", "消费 物业费", "消费 物业", "消费 ABC超市"};
        row("bank card") << QStringLiteral("银行卡") << QString() << QStringList{"收入 工资", "消费 物业费"};
        row("credit card") << QStringLiteral("信用卡") << QString() << QStringList{"消费 ABC超市"};
        // Without a row of entry_account, or with one whose account is gone.
        row("default account") << QStringLiteral("默认账户") << QString() << QStringList{"收入 利息", "消费 物业"};
        // Conditions are joined by "and": 物业 also matches the text, but it is in the default
        // account and stays out.
        row("with a text") << QStringLiteral("银行卡") << QStringLiteral("物业") << QStringList{"消费 物业费"};
    }
}

void TestSearch::accounts()
{
    QFETCH(QString, backend);
    QFETCH(QString, account);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    AccountsLedger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    QVERIFY2(l.schema.available("accounts"), qPrintable(l.schema.message()));
    // The second argument asks for the accounts; the cases above leave it out and search without
    // them.
    const auto snapshot = SearchSnapshot::read(*l.connection, true);
    QStringList names;
    for (const SearchSnapshot::Account &a : snapshot->accounts())
        names << a.name;
    // The default account comes first and the others follow as they were added. Accounts left on a
    // server would appear here, which is why the constructor clears them.
    QCOMPARE(names, QStringList({"默认账户", "银行卡", "信用卡"}));
    SearchForm f = form(text);
    if (!account.isEmpty()) {
        // The search goes by the id; the name is there for the message when the id is no longer
        // found.
        f.account = l.book->accountNamed(account)->id;
        f.accountName = account;
    }
    SearchQuery::Errors errors;
    SearchQuery query = SearchQuery::read(f, &errors);
    // read() sees the form alone, so whether the account exists can be judged only here, against
    // the snapshot.
    query.checkAccount(f, *snapshot, &errors);
    QVERIFY(!errors.any());
    const SearchResult result = Searcher::search(*snapshot, query);
    QCOMPARE(found(*snapshot, result), expected);
    // Each entry found says its account.
    for (std::uint32_t i : result.found)
        if (!account.isEmpty())
            QCOMPARE(snapshot->accountName(snapshot->entries()[i]), account);

    // An account deleted since the search was made: said, and left out.
    SearchForm gone = form(QStringLiteral("物业"));
    // The snapshot has no account with this id, which stands in for one that was deleted after the
    // form was filled in.
    gone.account = 424242;
    gone.accountName = QStringLiteral("旧卡");
    SearchQuery goneQuery = SearchQuery::read(gone, &errors);
    goneQuery.checkAccount(gone, *snapshot, &errors);
    QCOMPARE(errors.account, QStringLiteral("账户“旧卡”已不在账本里，已按全部账户查找"));
    // 物业费 is in the bank card and 物业 in the default account, so finding both shows that the
    // account condition was dropped while the text still applied.
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, goneQuery)), QStringList({"消费 物业费", "消费 物业"}));
}

// The accounts of entries in every part are read, each with its entry, on
// both tables: one entry in a hundred is in the bank card.
void TestSearch::accountsReadInParts()
{
    QFETCH(QString, backend);
    AccountsLedger l(backend);
    QVERIFY2(l.ledger.failure().isEmpty(), qPrintable(l.ledger.failure()));
    constexpr int Count = 2 * SnapshotReader::PartRows + 5;
    // Both tables get the same load, since their entries are told apart in entry_account by the
    // table's name.
    for (const bool income : {true, false}) {
        const QString table = income ? QStringLiteral("gain") : QStringLiteral("expen");
        const QString item = income ? QStringLiteral("进帐人") : QStringLiteral("消费者");
        l.ledger.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                     "insert into %2 (%3, %4, %5) select i, '2024-01-01', '批' || i from n")
                          .arg(QString::number(Count), table,
                               income ? QStringLiteral("本次进帐") : QStringLiteral("消费金额"),
                               income ? QStringLiteral("进帐时间") : QStringLiteral("消费日期"), item));
        // substr() counts from 1, so position 2 starts after 批: 批300 gives 300 and gets a row,
        // 批301 does not. The rows are spread over the whole range, so every part of the reading
        // has some.
        l.ledger.exec(QStringLiteral("insert into entry_account (entry_table, entry_id, account) select '%1', id, %2 "
                                     "from %1 where %3 like '批%' and cast(substr(%3, 2) as integer) % 100 = 0")
                          .arg(table, QString::number(l.bank), item));
    }
    const auto snapshot = SearchSnapshot::read(*l.connection, true);
    SearchForm f;
    // The id alone is enough for the search; the name matters for checkAccount(), which is not
    // called here.
    f.account = l.bank;
    SearchQuery query = SearchQuery::read(f);
    const SearchResult inBank = Searcher::search(*snapshot, query);
    // 工资 and 物业费, and 60 of each table's 6005.
    QCOMPARE(inBank.incomeCount, 1 + Count / 100);
    // The division drops the rest: 6005 / 100 = 60, and the one entry from the constructor makes
    // 61 in each table.
    QCOMPARE(inBank.expenseCount, 1 + Count / 100);
    // The counts could be right with the accounts tied to the wrong entries, so the items are
    // looked at as well.
    for (std::uint32_t i : inBank.found) {
        const QString item = snapshot->itemText(snapshot->entries()[i]);
        QVERIFY2(item == QStringLiteral("工资") || item == QStringLiteral("物业费") || item.mid(1).toInt() % 100 == 0,
                 qPrintable(item));
    }
}

// A ledger that never used accounts: nothing is written to it, the
// snapshot has no accounts, and an account condition leaves every entry in.
void TestSearch::noAccountsInUse()
{
    BackendLedger ledger(BackendLedger::Sqlite);
    fill(ledger);
    auto connection = ledger.open();
    // A plain call, without FirstUse, stands for opening a ledger whose accounts nobody has used.
    const LedgerSchema schema = LedgerSchema::bringUpToDate(*connection, {&accountsPart()});
    QCOMPARE(schema.parts().front().state, LedgerSchema::State::NotYet);
    // available() is false here, so the snapshot is not asked to read account tables that the file
    // does not have.
    const auto snapshot = SearchSnapshot::read(*connection, schema.available("accounts"));
    QVERIFY(snapshot->accounts().empty());
    SearchForm f = form(QStringLiteral("物业"));
    f.account = 2;
    f.accountName = QStringLiteral("银行卡");
    SearchQuery::Errors errors;
    SearchQuery query = SearchQuery::read(f, &errors);
    query.checkAccount(f, *snapshot, &errors);
    // In accounts() an unknown id gives a message. Here the ledger has no accounts at all, so the
    // condition is dropped in silence.
    QVERIFY(!errors.any());
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, query)),
             QStringList({"消费 物业费", "消费 物业", "消费 物业 未填"}));
    // With no accounts an entry has an empty account name, not that of the default account.
    QCOMPARE(snapshot->accountName(snapshot->entries().front()), QString());
}

// The ledger of fill() with its categories: 住房 › 物业管理 under the
// expense tree holds 物业; 住房 itself holds 物业费; 薪酬 of the income tree
// holds 工资, and an income item 物业费 (filed nowhere) stays 未分类.
void TestSearch::categories_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("category"); // a path, "未分类", or "" for every category
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(backend), name) << backend;
        };
        // The income entry 物业费 is added by categories() on top of fill(), so it is in this list
        // and in no other case of this file.
        row("every category") << QString() << QStringLiteral("物业")
                              << QStringList{"收入 物业费", "消费 物业费", "消费 物业", "消费 物业 未填"};
        // 物业 is filed under 物业管理, not under 住房 itself, so finding it means that the search goes
        // down the tree.
        row("with those under it") << QStringLiteral("住房") << QString() << QStringList{"消费 物业费", "消费 物业"};
        row("a category under another") << QStringLiteral("住房 › 物业管理") << QString() << QStringList{"消费 物业"};
        row("the income tree") << QStringLiteral("薪酬") << QString() << QStringList{"收入 工资"};
        // The text keeps this short: 利息, ABC超市 and the other items filed nowhere would be found
        // without it.
        row("unfiled") << QStringLiteral("未分类") << QStringLiteral("物业")
                       << QStringList{"收入 物业费", "消费 物业 未填"};
    }
}

void TestSearch::categories()
{
    QFETCH(QString, backend);
    QFETCH(QString, category);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    BackendLedger ledger(backend);
    QVERIFY2(ledger.failure().isEmpty(), qPrintable(ledger.failure()));
    // The server already has these tables, so categories in them are cleared, as the owner, before
    // the case adds its own.
    if (ledger.isServer())
        ledger.execAsOwner(QStringLiteral("DELETE FROM category; DELETE FROM item_category"));
    fill(ledger);
    // The item has the same text as an expense that gets filed below. Filing goes by kind and
    // item, so this one must stay 未分类.
    ledger.addIncome(QStringLiteral("5"), QStringLiteral("2025-01-01"), QStringLiteral("物业费"), QVariant());
    auto connection = ledger.open();
    const LedgerSchema schema = LedgerSchema::bringUpToDate(*connection, {&categoriesPart()});
    QVERIFY2(schema.available("categories"), qPrintable(schema.message()));
    Categories categories(*connection);
    using Kind = Categories::Kind;
    // An empty parent puts a category at the top of its kind's tree; 物业管理 is then added with the
    // id of 住房 as its parent.
    const qint64 housing = categories.add(Kind::Expense, std::nullopt, QStringLiteral("住房"));
    const qint64 management = categories.add(Kind::Expense, housing, QStringLiteral("物业管理"));
    const qint64 pay = categories.add(Kind::Income, std::nullopt, QStringLiteral("薪酬"));
    // What is filed is the item's whole text, not an entry. 物业 未填 begins with 物业 but is another
    // item, so it stays unfiled.
    categories.file(Kind::Expense, {QStringLiteral("物业费")}, housing);
    categories.file(Kind::Expense, {QStringLiteral("物业")}, management);
    categories.file(Kind::Income, {QStringLiteral("工资")}, pay);

    // The third argument asks for the categories; the accounts are switched off by the second.
    const auto snapshot = SearchSnapshot::read(*connection, false, true);
    QVERIFY(snapshot->hasCategories());
    SearchForm f = form(text);
    // 未分类 is a flag of its own in the form, not a category with an id, so it is not looked up by
    // path.
    if (category == QStringLiteral("未分类")) {
        f.unfiled = true;
    } else if (!category.isEmpty()) {
        for (const SearchSnapshot::Category &c : snapshot->categories())
            if (c.path == category)
                f.category = c.id;
        // A path that matches no category would leave the form without a condition and search
        // everything, so a wrong path stops the case here.
        QVERIFY2(f.category, qPrintable(category));
        f.categoryPath = category;
    }
    SearchQuery::Errors errors;
    SearchQuery query = SearchQuery::read(f, &errors);
    query.checkCategory(f, *snapshot, &errors);
    QVERIFY(!errors.any());
    QCOMPARE(found(*snapshot, Searcher::search(*snapshot, query)), expected);

    // A category deleted since: said, and left out.
    if (f.category) {
        // Removing 住房 leaves 物业管理 in the ledger, so a form that names the lower category by id
        // still holds; the else branch checks that.
        categories.remove(Kind::Expense, housing);
        // The earlier snapshot still has 住房, so the ledger is read again before the form is
        // checked.
        const auto after = SearchSnapshot::read(*connection, false, true);
        SearchQuery again = SearchQuery::read(f, &errors);
        again.checkCategory(f, *after, &errors);
        if (*f.category == housing) {
            QCOMPARE(errors.category, QStringLiteral("分类“住房”已不在账本里，已按全部分类查找"));
            // With the condition dropped and no text given, all entries are found: the eight of
            // fill() and the income entry 物业费.
            QCOMPARE(found(*after, Searcher::search(*after, again)).size(), 8 + 1);
        } else {
            QVERIFY(errors.category.isEmpty());
        }
    }
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
