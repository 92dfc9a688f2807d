// The ledger store: the statement catalogue on a ledger with known rows,
// parameter texts, exact sums, round trips, record operations and the
// optimistic and lock checks against a second connection.
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "tests/support/ledgerfixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

namespace {

using Kind = LedgerError::Kind;

// Reads one field of every row as text, in the dataset's row order, for comparison with a list
// written out in a test. The field index is used unchecked, so catalogueResults verifies that
// fieldIndex found the name before it calls this. An empty dataset gives an empty list.
QStringList column(const Dataset &ds, const QString &field)
{
    QStringList out;
    const int f = ds.fieldIndex(field);
    for (int r = 0; r < ds.recordCount(); ++r) {
        const QVariant v = ds.value(r, f);
        // An invalid QVariant stands for a missing value and becomes "NULL", which keeps it apart
        // from an empty text. The income amounts of init() therefore read 1500, 200.5, NULL, 99,
        // 7.
        out << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
    }
    return out;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each row of a
// _data table, so every case starts from a new ledger file and may change it freely. Most tests
// act through a Dataset on `connection` and then look at the same file through `fixture`, so that
// a value merely held in memory cannot pass for a stored one.
class TestStore : public QObject {
    Q_OBJECT

private:
    // Both pointers are owned by hand: init() creates the objects and cleanup() deletes them. A
    // test that replaces the connection has to delete the old one itself.
    LedgerFixture *fixture = nullptr;
    LedgerConnection *connection = nullptr;

    // Needs a fixture, whose path it opens, and overwrites `connection` without deleting what it
    // held. The tests that reopen, lockPastTheTimeout and shellCanStillWrite, delete the old
    // connection first. The name and the timeout are set before open().
    void openConnection(int busyTimeout = 5000)
    {
        connection = new LedgerConnection;
        connection->setDatabaseName(fixture->path());
        connection->setBusyTimeout(busyTimeout);
        connection->open();
    }

private slots:
    void init()
    {
        fixture = new LedgerFixture;
        // The income dates sit around the edges of July 2024: its first and last day, the day
        // before it, and a July of the year before. A filter that is a day out or ignores the year
        // changes the answer. The sums follow: 1500 + 200.5 = 1700.5 for the month, 99 more for
        // the year (1799.5) and 7 more for all income (1806.5).
        fixture->addIncome("1500", "2024-07-01", "工资", "七月");
        fixture->addIncome("200.5", "2024-07-31", "奖金", "");
        // Amount and remark are both missing here. The row must appear in the July list but adds
        // nothing to a sum, and its NULL remark has to stay distinct from the empty remark of the
        // row above.
        fixture->addIncome(QVariant(), "2024-07-15", "空金额", QVariant());
        fixture->addIncome("99", "2024-06-30", "利息", "六月");
        fixture->addIncome("7", "2023-07-10", "旧账", "去年七月");
        fixture->addExpense("350", "2024-07-05", "房租", "");
        fixture->addExpense("80", "2024-08-01", "买菜", "");
        openConnection();
    }

    void cleanup()
    {
        // The connection goes before the fixture, whose file it has open. It may be null if
        // shellCanStillWrite stops before reopening; deleting a null pointer does nothing.
        delete connection;
        delete fixture;
    }

    void catalogueTexts_data()
    {
        QTest::addColumn<int>("statement");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("trailingBlanks");
        // The statement travels as an int and is cast back in catalogueTexts. The label serves
        // twice, as the name of the test row and as the expected result of Statements::label. The
        // text is decoded as UTF-8 because of its Chinese column names.
        auto row = [](Statement s, const char *label, const char *text, int blanks) {
            QTest::newRow(label) << int(s) << QString::fromLatin1(label) << QString::fromUtf8(text) << blanks;
        };
        row(Statement::AllIncome, "AllIncome", "select * from gain", 0);
        row(Statement::AllExpense, "AllExpense", "select * from expen", 0);
        // The texts are pinned character for character, including the uneven spacing of "= :b" and
        // "=:c", the capital in Expen and the blanks at the end. The parameter names differ as
        // well: the month lists take b and c, the monthly income total a and b, the monthly
        // expense total c and d.
        row(Statement::IncomeOfMonth, "IncomeOfMonth",
            "select * from gain where year(进帐时间)= :b AND month(进帐时间)=:c ", 1);
        row(Statement::ExpenseOfMonth, "ExpenseOfMonth",
            "select * from Expen where year(消费日期)= :b AND month(消费日期)=:c ", 1);
        row(Statement::IncomeTotal, "IncomeTotal", "select sum(本次进帐) as l1 from gain", 0);
        row(Statement::ExpenseTotal, "ExpenseTotal", "select sum(消费金额) as l2 from expen", 0);
        row(Statement::IncomeTotalOfMonth, "IncomeTotalOfMonth",
            "select sum(本次进帐) as l1 from gain where year(进帐时间)= :a AND month(进帐时间)=:b ", 1);
        row(Statement::ExpenseTotalOfMonth, "ExpenseTotalOfMonth",
            "select sum(消费金额) as l2 from expen where year(消费日期)= :c AND month(消费日期)=:d ", 1);
        row(Statement::IncomeTotalOfYear, "IncomeTotalOfYear",
            "select sum(本次进帐) as l1 from gain where year(进帐时间)= :a  ", 2);
        row(Statement::ExpenseTotalOfYear, "ExpenseTotalOfYear",
            "select sum(消费金额) as l2 from expen where year(消费日期)= :c  ", 2);
    }

    void catalogueTexts()
    {
        QFETCH(int, statement);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(int, trailingBlanks);
        const auto s = Statement(statement);
        QCOMPARE(QString::fromLatin1(Statements::label(s)), label);
        QCOMPARE(Statements::text(s), text);
        const QString t = Statements::text(s);
        // trimmed() cuts blanks at both ends, but these texts begin with "select", so the
        // difference in length is the number of blanks at the end: 1 for a month statement, 2 for
        // a year total, 0 for the rest.
        QCOMPARE(t.size() - QStringView(t).trimmed().size(), qsizetype(trailingBlanks));
    }

    // Every statement on the fixture, with the parameters the pages bind.
    // Dates with a time of day (as converted from Access) and without it
    // count alike in every statement that takes a month or a year.
    void datesWithTimeOfDay()
    {
        // This ledger and its connection are separate from those of init(), so no other rows
        // count. The amounts are powers of two, which lets each sum name its rows: 7 can only be 1
        // + 2 + 4, and 24 only 8 + 16. The times lie at the edges, such as 23:59:59 on the last of
        // July and 00:00:01 on 1 August.
        LedgerFixture f;
        f.addIncome("1", "2024-07-31 23:59:59", "a", QVariant());
        f.addIncome("2", "2024-07-01", "b", QVariant());
        f.addIncome("4", "2024-08-01 00:00:01", "c", QVariant());
        f.addExpense("8", "2024-07-15 12:00:00", "d", QVariant());
        f.addExpense("16", "2024-12-31 23:59:59", "e", QVariant());
        LedgerConnection c;
        c.setDatabaseName(f.path());
        c.open();
        Dataset ds(&c);
        const struct {
            Statement statement;
            QList<QPair<QString, QString>> parameters;
            QStringList values; // the first column of each row
        } cases[] = {
            {Statement::IncomeOfMonth, {{"b", "2024"}, {"c", "7"}}, {"1", "2"}},
            {Statement::ExpenseOfMonth, {{"b", "2024"}, {"c", "12"}}, {"16"}},
            {Statement::IncomeTotalOfMonth, {{"a", "2024"}, {"b", "8"}}, {"4"}},
            {Statement::ExpenseTotalOfMonth, {{"c", "2024"}, {"d", "7"}}, {"8"}},
            {Statement::IncomeTotalOfYear, {{"a", "2024"}}, {"7"}},
            {Statement::ExpenseTotalOfYear, {{"c", "2024"}}, {"24"}},
        };
        for (const auto &k : cases) {
            ds.run(k.statement, k.parameters);
            // The list statements return id first, so their amount is field 1, while a total has
            // its single field at 0. Choosing by name lets one loop read both kinds.
            const int field = ds.fieldIndex(ds.fieldName(0) == "id" ? ds.fieldName(1) : ds.fieldName(0));
            QStringList got;
            for (int r = 0; r < ds.recordCount(); ++r)
                got << ds.cell(r, field).toVariant().toString();
            QVERIFY2(got == k.values,
                     qPrintable(QString::fromLatin1(Statements::label(k.statement)) + ": " + got.join(',')));
        }
    }

    void catalogueResults_data()
    {
        QTest::addColumn<int>("statement");
        QTest::addColumn<QStringList>("parameters"); // name, text, name, text...
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("values");
        auto row = [](const char *name, Statement s, QStringList p, const char *field, QStringList v) {
            QTest::newRow(name) << int(s) << p << QString::fromUtf8(field) << v;
        };
        row("all income", Statement::AllIncome, {}, "本次进帐", {"1500", "200.5", "NULL", "99", "7"});
        row("all expense", Statement::AllExpense, {}, "消费金额", {"350", "80"});
        row("income July 2024", Statement::IncomeOfMonth, {"b", "2024", "c", "7"}, "进帐人",
            {"工资", "奖金", "空金额"});
        // The statement spells the table Expen although the file is otherwise addressed with
        // expen. SQLite compares table names without regard to case, so the row is still found.
        row("expense July 2024 via Expen", Statement::ExpenseOfMonth, {"b", "2024", "c", "7"}, "消费者", {"房租"});
        row("income of an empty month", Statement::IncomeOfMonth, {"b", "2024", "c", "1"}, "进帐人", {});
        row("income total", Statement::IncomeTotal, {}, "l1", {"1806.5"});
        row("expense total", Statement::ExpenseTotal, {}, "l2", {"430"});
        row("income July 2024 total", Statement::IncomeTotalOfMonth, {"a", "2024", "b", "7"}, "l1", {"1700.5"});
        row("expense July 2024 total", Statement::ExpenseTotalOfMonth, {"c", "2024", "d", "7"}, "l2", {"350"});
        // A sum over no rows is NULL in SQL rather than 0, and the store's own sum must keep to
        // that. The next row asks for month 13, which is a whole number, so it is accepted as a
        // parameter and simply matches nothing.
        row("income empty month total", Statement::IncomeTotalOfMonth, {"a", "2024", "b", "1"}, "l1", {"NULL"});
        row("expense empty month total", Statement::ExpenseTotalOfMonth, {"c", "2024", "d", "13"}, "l2", {"NULL"});
        row("income 2024 total", Statement::IncomeTotalOfYear, {"a", "2024"}, "l1", {"1799.5"});
        row("expense 2024 total", Statement::ExpenseTotalOfYear, {"c", "2024"}, "l2", {"430"});
        row("expense empty year total", Statement::ExpenseTotalOfYear, {"c", "2013"}, "l2", {"NULL"});
    }

    void catalogueResults()
    {
        QFETCH(int, statement);
        QFETCH(QStringList, parameters);
        QFETCH(QString, field);
        QFETCH(QStringList, values);
        Dataset ds(connection);
        QList<QPair<QString, QString>> p;
        // Takes the flat list in pairs: {"b", "2024", "c", "7"} becomes b = 2024 and c = 7. An
        // empty list binds nothing, and a last name without a text would be left out.
        for (int i = 0; i + 1 < parameters.size(); i += 2)
            p << qMakePair(parameters[i], parameters[i + 1]);
        ds.run(Statement(statement), p);
        QVERIFY(ds.isActive());
        QVERIFY2(ds.fieldIndex(field) >= 0, qPrintable(field));
        QCOMPARE(column(ds, field), values);
        // After run() the current row is the first one, or -1 when nothing came back. A total over
        // no rows still returns one row, holding NULL, so it expects 0 here.
        QCOMPARE(ds.currentRow(), values.isEmpty() ? -1 : 0);
    }

    // The whole answer of each of the ten statements on the fixture of
    // init(), worked out by hand from its rows: the fields in their order,
    // then each row as its values joined by '|' (NULL for a missing value).
    // Dates are kept as they were written; a sum is exact decimal.
    void catalogueRows_data()
    {
        QTest::addColumn<int>("statement");
        QTest::addColumn<QStringList>("parameters"); // name, text, name, text...
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("rows");
        const QStringList income{"id", "本次进帐", "进帐时间", "进帐人", "备注"};
        const QStringList expense{"id", "消费金额", "消费日期", "消费者", "备注"};
        auto row = [](const char *name, Statement s, QStringList p, QStringList fields, QStringList rows) {
            QTest::newRow(name) << int(s) << p << fields << rows;
        };
        // The statements have no "order by", yet the rows are compared in sequence, which here is
        // the order of their ids. An empty remark leaves a bare '|' at the end, as in row 2, while
        // a missing one is spelled out, as in row 3.
        row("AllIncome", Statement::AllIncome, {}, income,
            {"1|1500|2024-07-01|工资|七月", "2|200.5|2024-07-31|奖金|", "3|NULL|2024-07-15|空金额|NULL",
             "4|99|2024-06-30|利息|六月", "5|7|2023-07-10|旧账|去年七月"});
        row("AllExpense", Statement::AllExpense, {}, expense, {"1|350|2024-07-05|房租|", "2|80|2024-08-01|买菜|"});
        row("IncomeOfMonth", Statement::IncomeOfMonth, {"b", "2024", "c", "7"}, income,
            {"1|1500|2024-07-01|工资|七月", "2|200.5|2024-07-31|奖金|", "3|NULL|2024-07-15|空金额|NULL"});
        row("IncomeOfMonth, June", Statement::IncomeOfMonth, {"b", "2024", "c", "6"}, income,
            {"4|99|2024-06-30|利息|六月"});
        row("ExpenseOfMonth", Statement::ExpenseOfMonth, {"b", "2024", "c", "8"}, expense, {"2|80|2024-08-01|买菜|"});
        row("IncomeTotal", Statement::IncomeTotal, {}, {"l1"}, {"1806.5"});
        row("ExpenseTotal", Statement::ExpenseTotal, {}, {"l2"}, {"430"});
        row("IncomeTotalOfMonth", Statement::IncomeTotalOfMonth, {"a", "2024", "b", "6"}, {"l1"}, {"99"});
        row("ExpenseTotalOfMonth", Statement::ExpenseTotalOfMonth, {"c", "2024", "d", "8"}, {"l2"}, {"80"});
        row("IncomeTotalOfYear", Statement::IncomeTotalOfYear, {"a", "2023"}, {"l1"}, {"7"});
        row("IncomeTotalOfYear, empty", Statement::IncomeTotalOfYear, {"a", "2025"}, {"l1"}, {"NULL"});
        row("ExpenseTotalOfYear", Statement::ExpenseTotalOfYear, {"c", "2024"}, {"l2"}, {"430"});
    }

    void catalogueRows()
    {
        QFETCH(int, statement);
        QFETCH(QStringList, parameters);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, rows);
        Dataset ds(connection);
        QList<QPair<QString, QString>> p;
        for (int i = 0; i + 1 < parameters.size(); i += 2)
            p << qMakePair(parameters[i], parameters[i + 1]);
        ds.run(Statement(statement), p);
        QStringList gotFields;
        for (int f = 0; f < ds.fieldCount(); ++f)
            gotFields << ds.fieldName(f);
        // The field names are compared first, so that a missing or moved field is reported as such
        // and not as rows that differ throughout.
        QCOMPARE(gotFields, fields);
        QStringList got;
        for (int r = 0; r < ds.recordCount(); ++r) {
            QStringList values;
            for (int f = 0; f < ds.fieldCount(); ++f) {
                const QVariant v = ds.value(r, f);
                // Unlike column(), this also counts a valid variant that holds a null as a missing
                // value.
                values << (v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("NULL"));
            }
            got << values.join(QLatin1Char('|'));
        }
        QCOMPARE(got, rows);
    }

    void parameterTexts_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<bool>("accepted");
        // Digits are accepted with leading zeros or blanks around them. Everything else is refused
        // as a whole, even "7.0", which equals 7, and texts that merely begin with a number.
        QTest::newRow("7") << "7" << true;
        QTest::newRow("07") << "07" << true;
        QTest::newRow("blanks") << " 7 " << true;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("with 年") << "2024年" << false;
        QTest::newRow("injection") << "7; drop table gain" << false;
        QTest::newRow("injection quote") << "7' or '1'='1" << false;
        QTest::newRow("decimal") << "7.0" << false;
    }

    void parameterTexts()
    {
        QFETCH(QString, month);
        QFETCH(bool, accepted);
        // Each text is tried on a list and on a total, because the two name their parameters
        // differently: year and month are b and c in the list, but a and b in the total.
        for (Statement s : {Statement::IncomeOfMonth, Statement::IncomeTotalOfMonth}) {
            Dataset ds(connection);
            const bool total = s == Statement::IncomeTotalOfMonth;
            try {
                ds.run(s, {{total ? "a" : "b", "2024"}, {total ? "b" : "c", month}});
                // A text that should be refused but runs stops the test here. The failed check
                // returns from the function and throws nothing, so the handler below does not
                // mistake it for a refusal.
                QVERIFY2(accepted, "a text that is not a whole number ran");
                const QStringList expected = total ? QStringList{"1700.5"} : QStringList{"工资", "奖金", "空金额"};
                QCOMPARE(column(ds, total ? "l1" : "进帐人"), expected);
            } catch (const LedgerError &e) {
                QVERIFY2(!accepted, qPrintable(e.message()));
                QCOMPARE(e.kind(), Kind::BadParameter);
                // The message has to quote the text just as it was typed, blanks and all; for the
                // empty text that is an empty pair of quotation marks.
                QVERIFY2(e.message().contains(QStringLiteral("“%1”").arg(month)), qPrintable(e.message()));
                QVERIFY(!ds.isActive());
                QCOMPARE(ds.recordCount(), 0);
            }
        }
        // All five income rows are still there, so the texts that carry SQL were not executed as
        // such.
        QCOMPARE(fixture->value("select count(*) from gain").toInt(), 5);
    }

    void sumsAreExact()
    {
        fixture->exec("delete from gain");
        // The recursion adds 1 while i is below 1000000, so it yields exactly that many rows of
        // 0.01, which come to 10000. A double cannot hold 0.01 exactly, and a million additions
        // let the error show, as the last check of this test relies on.
        fixture->exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
                      "insert into gain(本次进帐, 进帐时间) select '0.01', '2024-03-01' from n");
        // The fixture's own expenses fall in July and August, so the March total sees these five
        // rows alone: 0.1 + 0.2 + 0.1 + 0.2 + 1 = 1.6.
        fixture->exec("insert into expen(消费金额, 消费日期) values ('0.1', '2024-03-02'), ('0.2', '2024-03-02'), "
                      "(0.1, '2024-03-03'), (0.2, '2024-03-03'), (1, '2024-03-03')");
        Dataset ds(connection);
        ds.run(Statement::IncomeTotal);
        QCOMPARE(ds.value(0, 0).toString(), QStringLiteral("10000"));
        ds.run(Statement::ExpenseTotalOfMonth, {{"c", "2024"}, {"d", "3"}});
        // Text amounts, REAL amounts another program stored, and an integer.
        QCOMPARE(ds.value(0, 0).toString(), QStringLiteral("1.6"));
        // The built-in sum the sqlite3 shell uses adds doubles; ours does not.
        QVERIFY(fixture->value("select total(本次进帐) from gain").toDouble() != 10000.0);
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("remark");
        QString longRemark;
        // Lines are added until the text has at least 100000 UTF-16 units and is then cut to
        // exactly that. Its characters take one unit each, so the cut cannot split a surrogate
        // pair. The "\r\n" endings must come back unchanged.
        for (int i = 0; longRemark.size() < 100000; ++i)
            longRemark += QStringLiteral("第%1行：买菜、水电、房租 rent;\r\n").arg(i);
        longRemark.truncate(100000);
        QTest::newRow("negative") << "-12.34"
                                  << "1999-12-31"
                                  << "Zoë Müller"
                                  << "退款";
        QTest::newRow("largest with four decimals") << "999999999999.9999"
                                                    << "2100-06-01"
                                                    << "王五"
                                                    << "";
        QTest::newRow("long remark") << "0.01"
                                     << "2003-02-28"
                                     << "李四" << longRemark;
        // These characters take two UTF-16 units each, so a conversion that handles units one by
        // one would damage them.
        QTest::newRow("beyond the BMP") << "8500"
                                        << "2024-02-29" << QString::fromUtf8("𠀀𠀁 家")
                                        << QString::fromUtf8("😀 表情\n第二行");
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, item);
        QFETCH(QString, remark);
        Dataset ds(connection);
        ds.run(Statement::AllIncome);
        ds.insert();
        const QStringList fields{"本次进帐", "进帐时间", "进帐人", "备注"};
        const QStringList values{amount, date, item, remark};
        for (int i = 0; i < 4; ++i)
            ds.setFieldValue(ds.fieldIndex(fields[i]), values[i]);
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);

        // The first check reads the file through the fixture. The item serves as the key, since no
        // row of init() uses any of these names, and exactly one match shows that the post wrote
        // one row.
        const auto stored = fixture->rows("select 本次进帐, 进帐时间, 进帐人, 备注 from gain where 进帐人 = ?", {item});
        QCOMPARE(stored.size(), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(stored[0][i].toString(), values[i]);

        // Running the statement again makes the dataset read the stored row, where the values just
        // posted could otherwise still be answering from memory.
        ds.run(Statement::AllIncome);
        int row = column(ds, "进帐人").indexOf(item);
        QVERIFY(row >= 0);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ds.value(row, ds.fieldIndex(fields[i])).toString(), values[i]);
    }

    void insertCancelAndDelete()
    {
        Dataset ds(connection);
        ds.run(Statement::AllIncome);
        // The new record takes the place of current row 1 and counts at once, giving 6 records
        // while the file still has 5. cancel() must undo both, leaving row 1 on the entry that was
        // there before.
        ds.setCurrentRow(1);
        ds.insert();
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(ds.recordCount(), 6);
        ds.setFieldValue(ds.fieldIndex("本次进帐"), "5");
        ds.cancel();
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(ds.currentRow(), 1);
        QCOMPARE(ds.fieldValue(ds.fieldIndex("进帐人")).toString(), QStringLiteral("奖金"));
        QCOMPARE(fixture->value("select count(*) from gain").toInt(), 5);

        // remove() writes to the file at once, with no post(). The current row keeps its index, so
        // the record that followed the deleted one moves up into it.
        ds.remove();
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(fixture->value("select count(*) from gain where 进帐人 = '奖金'").toInt(), 0);
        QCOMPARE(ds.fieldValue(ds.fieldIndex("进帐人")).toString(), QStringLiteral("空金额"));
    }

    // Every write this program commits is announced once, on the next pass
    // of the event loop, so that other views of the ledger can catch up.
    void writesAreAnnounced()
    {
        QSignalSpy spy(connection, &LedgerConnection::changed);
        Dataset ds(connection);
        ds.run(Statement::AllIncome);
        ds.insert();
        ds.setFieldValue(ds.fieldIndex("本次进帐"), "5");
        ds.post();
        ds.remove();
        // Nothing may arrive while the calls are still running. QTRY_COMPARE then turns the event
        // loop, and the post and the removal come out as a single signal that lists the table gain
        // once.
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("gain")});

        // An insertion that is cancelled commits nothing. The wait gives a stray signal time to
        // arrive, without which the count would stay at 1 even if one were on its way.
        ds.insert();
        ds.cancel();
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
    }

    // Moving on posts the pending change, as a list does.
    void movingPostsPendingChange()
    {
        Dataset ds(connection);
        ds.run(Statement::AllExpense);
        ds.edit();
        ds.setFieldValue(ds.fieldIndex("备注"), "押金");
        ds.setCurrentRow(1);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(fixture->value("select 备注 from expen where 消费者 = '房租'").toString(), QStringLiteral("押金"));
    }

    void changedElsewhereIsRefused_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("deleteHere");
        QTest::newRow("changed, then change here") << "update gain set 备注 = '别处' where id = 1" << false;
        QTest::newRow("deleted, then change here") << "delete from gain where id = 1" << false;
        QTest::newRow("changed, then delete here") << "update gain set 本次进帐 = '1501' where id = 1" << true;
    }

    void changedElsewhereIsRefused()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, deleteHere);
        Dataset ds(connection);
        // run() leaves the current row on the first record, id 1, which is the one the other
        // writer is about to change. The snapshots before and after that write later show that the
        // refused attempt altered neither this row nor its neighbours.
        ds.run(Statement::AllIncome);
        const auto before = fixture->rows("select * from gain where id <> 1");
        fixture->exec(elsewhere);
        const auto afterOther = fixture->rows("select * from gain");
        try {
            if (deleteHere) {
                ds.remove();
            } else {
                ds.edit();
                ds.setFieldValue(ds.fieldIndex("备注"), "这里");
                ds.post();
            }
            QFAIL("a change made elsewhere was overwritten");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Conflict);
            QVERIFY(e.message().contains(QStringLiteral("在别处被修改或删除")));
        }
        // A refused deletion leaves the dataset browsing, while a refused post stays in Edit with
        // the typed remark kept. The list still has 5 records even when the row is already gone
        // from the file.
        QCOMPARE(ds.state(), deleteHere ? Dataset::State::Browse : Dataset::State::Edit);
        if (!deleteHere)
            QCOMPARE(ds.fieldValue(ds.fieldIndex("备注")).toString(), QStringLiteral("这里"));
        QCOMPARE(ds.recordCount(), 5);
        QCOMPARE(fixture->rows("select * from gain"), afterOther);
        QCOMPARE(fixture->rows("select * from gain where id <> 1"), before);
    }

    void lockPastTheTimeout()
    {
        // The old connection is deleted before the pointer is replaced. The shorter timeout of 200
        // keeps the test from sitting out the default of 5000.
        delete connection;
        openConnection(200);
        Dataset ds(connection);
        // The rows are read and the entry typed before the lock is taken, so that post() is the
        // one step that meets it.
        ds.run(Statement::AllIncome);
        ds.insert();
        ds.setFieldValue(ds.fieldIndex("本次进帐"), "12");
        ds.setFieldValue(ds.fieldIndex("进帐人"), "锁");

        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(fixture->path()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        try {
            ds.post();
            QFAIL("posted through another program's lock");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Busy);
            QVERIFY(e.message().contains(QStringLiteral("锁定")));
        }
        // The failed post keeps the entry pending. Once COMMIT releases the lock, the same post()
        // is simply called again, and a count of 1 shows that the first attempt left no row
        // behind.
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.fieldValue(ds.fieldIndex("进帐人")).toString(), QStringLiteral("锁"));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        ds.post();
        QCOMPARE(fixture->value("select count(*) from gain where 进帐人 = '锁'").toInt(), 1);
    }

    // The ledger stays a plain SQLite file that the sqlite3 shell can write.
    void shellCanStillWrite()
    {
        Dataset ds(connection);
        ds.run(Statement::AllIncome);
        ds.insert();
        ds.setFieldValue(ds.fieldIndex("本次进帐"), "3");
        ds.post();
        delete connection;
        // Cleared so that cleanup() does not delete the connection a second time if a check below
        // returns early.
        connection = nullptr;
        QProcess shell;
        // Needs the sqlite3 program on the search path; if it cannot start, waitForFinished()
        // returns false and the test fails. Of the four statements only the integrity check prints
        // anything, so the whole output must be "ok".
        shell.start("sqlite3",
                    {fixture->path(), "insert into gain(本次进帐) values ('1'); update expen set 备注 = 'x'; "
                                      "delete from gain where id = 2; pragma integrity_check;"});
        QVERIFY(shell.waitForFinished());
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray("ok"));
        openConnection();
    }
};

// Runs the tests under a QCoreApplication, without a GUI, which still provides the event loop that
// writesAreAnnounced waits on. The moc file is included because the Q_OBJECT class is declared in
// a source file.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
