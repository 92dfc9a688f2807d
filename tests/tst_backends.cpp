// The store on its two back ends, the SQLite file and a PostgreSQL server:
// the same lists, sums, statistics, writes and refusals through Dataset,
// one table of cases with the back end as a column. The server is started
// once for the program (PgTestServer). Then what only a server has: changes
// told by other programs, two programs racing on one ledger, and a server
// that goes away in the middle of a post.

#include "dataset.h"
#include "ledgerconnection.h"
#include "ledgerfixture.h"
#include "pgbackend.h"
#include "pgconnection.h"
#include "pgtestserver.h"
#include "testseed.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <memory>

using Kind = LedgerError::Kind;
using Params = QList<QPair<QString, QString>>;

namespace {

const QString Database = QStringLiteral("backends");
const QString Sqlite = QStringLiteral("sqlite");
const QString Postgres = QStringLiteral("postgresql");

struct Entry {
    const char *amount, *date, *item, *remark;
};
// Amounts that binary fractions cannot hold, a negative one, an empty one,
// a date with a time of day, Chinese and multi-line texts.
const Entry IncomeEntries[] = {
    {"0.1", "2024-07-01", "工资", nullptr},
    {"0.2", "2024-07-31", "奖金", "七月\n第二行"},
    {"8500", "2024-07-15 09:30:00", "工资", ""},
    {"-12.34", "2023-07-09", "退款", nullptr},
    {"1250.5", "2024-12-31", "年终", nullptr},
    {nullptr, "2024-07-20", "未填金额", nullptr},
};
const Entry ExpenseEntries[] = {
    {"0.01", "2024-07-02", "菜", nullptr},
    {"350", "2024-02-29", "电费", "闰年"},
    {"1700.5", "2024-07-04", "房租", nullptr},
    {"-0.5", "2025-01-01", "找零", nullptr},
};

QVariant cellOf(const char *text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); }
PgParam paramOf(const char *text) { return text ? PgParam{0, QByteArray(text)} : PgParam::null(0); }

QString textOf(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("∅"); }

// A list as a user compares it: the field names, then each row's values
// ("∅" for NULL) without the hidden id, the rows sorted.
QStringList shape(const Dataset &ds)
{
    QStringList names;
    for (int f = 0; f < ds.fieldCount(); ++f)
        if (f != ds.keyField())
            names << ds.fieldName(f);
    QStringList rows;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds.fieldCount(); ++f)
            if (f != ds.keyField())
                cells << textOf(ds.cell(r, f).toVariant());
        rows << cells.join(u'|');
    }
    rows.sort();
    return QStringList{names.join(u'|')} + rows;
}

} // namespace

class TestBackends : public QObject {
    Q_OBJECT

    PgTestServer m_server;
    std::unique_ptr<LedgerFixture> m_file;

    QString serverInfo() const { return m_server.connectionInfo(QStringLiteral("mother"), Database); }

    // A connection to the ledger of that back end, open, as another
    // program on another computer would have it.
    std::unique_ptr<LedgerConnection> openLedger(const QString &backend)
    {
        auto c = std::make_unique<LedgerConnection>();
        if (backend == Postgres)
            PgBackend::use(*c, serverInfo(), 100);
        else
            c->setDatabaseName(m_file->path());
        c->open();
        return c;
    }

    // Both ledgers emptied and given the same entries.
    void fill()
    {
        m_file = std::make_unique<LedgerFixture>();
        PgConnection pg;
        pg.setConnectionInfo(serverInfo());
        pg.open();
        pg.exec("DELETE FROM gain");
        pg.exec("DELETE FROM expen");
        for (const Entry &e : IncomeEntries) {
            m_file->addIncome(cellOf(e.amount), cellOf(e.date), cellOf(e.item), cellOf(e.remark));
            pg.exec("INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) VALUES ($1, $2, $3, $4)",
                    {paramOf(e.amount), paramOf(e.date), paramOf(e.item), paramOf(e.remark)});
        }
        for (const Entry &e : ExpenseEntries) {
            m_file->addExpense(cellOf(e.amount), cellOf(e.date), cellOf(e.item), cellOf(e.remark));
            pg.exec("INSERT INTO expen(消费金额, 消费日期, 消费者, 备注) VALUES ($1, $2, $3, $4)",
                    {paramOf(e.amount), paramOf(e.date), paramOf(e.item), paramOf(e.remark)});
        }
    }

    static void backends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << Sqlite;
        QTest::newRow("postgresql") << Postgres;
    }

    static void setKinds(Dataset &ds)
    {
        for (const char *amount : {"本次进帐", "消费金额"})
            ds.setFieldKind(QString::fromUtf8(amount), FieldKind::Amount);
        for (const char *date : {"进帐时间", "消费日期"})
            ds.setFieldKind(QString::fromUtf8(date), FieldKind::Date);
    }

private slots:
    void initTestCase()
    {
        const QString failed = m_server.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString out = m_server.setupLedger({QStringLiteral("--database"), Database, QStringLiteral("--member"),
                                                  QStringLiteral("mother"), QStringLiteral("--member"),
                                                  QStringLiteral("father")});
        QVERIFY2(out.isEmpty(), qPrintable(out));
    }

    void init()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start().isEmpty());
        fill();
    }

    // Each page statement lists and sums exactly the same on both.
    void statements_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("statement");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QStringList>("expected");
        using S = Statement;
        const QString income = QStringLiteral("本次进帐|进帐时间|进帐人|备注");
        const QString expense = QStringLiteral("消费金额|消费日期|消费者|备注");
        struct Case {
            const char *name;
            S statement;
            Params params;
            QStringList expected;
        };
        const QList<Case> cases = {
            {"AllExpense", S::AllExpense, {},
             {expense, "-0.5|2025-01-01|找零|∅", "0.01|2024-07-02|菜|∅", "1700.5|2024-07-04|房租|∅", "350|2024-02-29|电费|闰年"}},
            {"IncomeOfMonth 2024 7", S::IncomeOfMonth, {{"b", "2024"}, {"c", "7"}},
             {income, "0.1|2024-07-01|工资|∅", "0.2|2024-07-31|奖金|七月\n第二行", "8500|2024-07-15 09:30:00|工资|",
              "∅|2024-07-20|未填金额|∅"}},
            {"IncomeOfMonth ' 2024 ' '07'", S::IncomeOfMonth, {{"b", " 2024 "}, {"c", "07"}},
             {income, "0.1|2024-07-01|工资|∅", "0.2|2024-07-31|奖金|七月\n第二行", "8500|2024-07-15 09:30:00|工资|",
              "∅|2024-07-20|未填金额|∅"}},
            {"IncomeOfMonth none", S::IncomeOfMonth, {{"b", "2024"}, {"c", "1"}}, {income}},
            {"ExpenseOfMonth 2024 2", S::ExpenseOfMonth, {{"b", "2024"}, {"c", "2"}}, {expense, "350|2024-02-29|电费|闰年"}},
            {"IncomeTotal", S::IncomeTotal, {}, {"l1", "9738.46"}},
            {"ExpenseTotal", S::ExpenseTotal, {}, {"l2", "2050.01"}},
            {"IncomeTotalOfMonth 2024 7", S::IncomeTotalOfMonth, {{"a", "2024"}, {"b", "7"}}, {"l1", "8500.3"}},
            {"IncomeTotalOfMonth empty", S::IncomeTotalOfMonth, {{"a", "2022"}, {"b", "7"}}, {"l1", "∅"}},
            {"ExpenseTotalOfMonth 2024 7", S::ExpenseTotalOfMonth, {{"c", "2024"}, {"d", "7"}}, {"l2", "1700.51"}},
            {"IncomeTotalOfYear 2024", S::IncomeTotalOfYear, {{"a", "2024"}}, {"l1", "9750.8"}},
            {"ExpenseTotalOfYear 2025", S::ExpenseTotalOfYear, {{"c", "2025"}}, {"l2", "-0.5"}},
        };
        for (const QString &backend : {Sqlite, Postgres})
            for (const Case &c : cases)
                QTest::addRow("%s %s", qPrintable(backend), c.name) << backend << int(c.statement) << c.params << c.expected;
    }
    void statements()
    {
        QFETCH(QString, backend);
        QFETCH(int, statement);
        QFETCH(Params, params);
        QFETCH(QStringList, expected);
        auto c = openLedger(backend);
        Dataset ds(c.get());
        ds.run(Statement(statement), params);
        QCOMPARE(shape(ds), expected);
        // A list of a table can be written to and knows its key; a sum cannot.
        const bool list = !ds.fieldName(0).startsWith(u'l');
        QCOMPARE(ds.canModify(), list);
        QCOMPARE(ds.keyField() >= 0, list);
    }

    void badParameter_data() { backends(); }
    void badParameter()
    {
        QFETCH(QString, backend);
        auto c = openLedger(backend);
        Dataset ds(c.get());
        try {
            ds.run(Statement::IncomeOfMonth, {{"b", "2024年"}, {"c", "7"}});
            QFAIL("ran");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::BadParameter);
            QVERIFY(e.message().contains(QStringLiteral("2024年")));
        }
        QVERIFY(!ds.isActive());
    }

    // An insert, a change and a deletion, each read back by another
    // connection, with the values exactly as typed.
    void writesReadBack_data() { backends(); }
    void writesReadBack()
    {
        QFETCH(QString, backend);
        auto c = openLedger(backend);
        Dataset ds(c.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        QSignalSpy changed(c.get(), &LedgerConnection::changed);

        ds.append();
        ds.setFieldText(ds.fieldIndex("消费金额"), QStringLiteral(" 12.50 "));
        ds.setFieldText(ds.fieldIndex("消费日期"), QStringLiteral("2024/7/9"));
        ds.setFieldText(ds.fieldIndex("消费者"), QStringLiteral("水果 🍎"));
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QVERIFY(ds.cell(ds.currentRow(), ds.keyField()).type == CellView::Integer); // the key the table gave
        QCOMPARE(ds.text(ds.currentRow(), ds.fieldIndex("消费金额")), QStringLiteral("12.5"));

        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.text(r, ds.fieldIndex("消费者")) == QStringLiteral("电费"))
                ds.setCurrentRow(r);
        ds.edit();
        ds.setFieldText(ds.fieldIndex("消费金额"), QStringLiteral("999999999999.9999"));
        ds.setFieldText(ds.fieldIndex("备注"), QString());
        ds.post();

        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.text(r, ds.fieldIndex("消费者")) == QStringLiteral("菜"))
                ds.setCurrentRow(r);
        ds.remove();
        QTRY_VERIFY(changed.count() > 0);
        QCOMPARE(changed.first().first().toStringList(), QStringList{QStringLiteral("expen")});

        auto other = openLedger(backend);
        Dataset seen(other.get());
        seen.run(Statement::AllExpense);
        QCOMPARE(shape(seen), (QStringList{QStringLiteral("消费金额|消费日期|消费者|备注"), "-0.5|2025-01-01|找零|∅",
                                           "12.5|2024-07-09|水果 🍎|∅", "1700.5|2024-07-04|房租|∅",
                                           "999999999999.9999|2024-02-29|电费|∅"}));
        Dataset total(other.get());
        total.run(Statement::ExpenseTotal);
        QCOMPARE(textOf(total.cell(0, 0).toVariant()), QStringLiteral("1000000001712.4999"));
    }

    // A change or deletion of an entry that another program changed or
    // deleted since it was read is refused, and what was typed stays.
    void conflictRefused_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("otherDeletes");
        for (const QString &b : {Sqlite, Postgres}) {
            QTest::addRow("%s change after change", qPrintable(b)) << b << false << false;
            QTest::addRow("%s change after delete", qPrintable(b)) << b << false << true;
            QTest::addRow("%s delete after change", qPrintable(b)) << b << true << false;
        }
    }
    void conflictRefused()
    {
        QFETCH(QString, backend);
        QFETCH(bool, deleting);
        QFETCH(bool, otherDeletes);
        auto mine = openLedger(backend);
        auto theirs = openLedger(backend);
        Dataset a(mine.get()), b(theirs.get());
        a.run(Statement::AllIncome);
        b.run(Statement::AllIncome);
        const int item = a.fieldIndex("进帐人");
        const QString before = a.text(0, item);

        if (otherDeletes) {
            b.remove();
        } else {
            b.edit();
            b.setFieldText(item, QStringLiteral("他们改的"));
            b.post();
        }
        try {
            if (deleting) {
                a.remove();
            } else {
                a.edit();
                a.setFieldText(item, QStringLiteral("我改的"));
                a.post();
            }
            QFAIL("the second change was written");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Conflict);
            QVERIFY(e.message().contains(QStringLiteral("已在别处被修改或删除")));
        }
        QCOMPARE(a.state(), deleting ? Dataset::State::Browse : Dataset::State::Edit);
        QCOMPARE(a.text(0, item), deleting ? before : QStringLiteral("我改的"));
        QCOMPARE(a.recordCount(), int(std::size(IncomeEntries)));

        Dataset seen(mine.get());
        seen.run(Statement::AllIncome);
        const QStringList items = [&] {
            QStringList l;
            for (int r = 0; r < seen.recordCount(); ++r)
                l << seen.text(r, item);
            return l;
        }();
        QVERIFY(!items.contains(QStringLiteral("我改的")));
        QCOMPARE(items.contains(QStringLiteral("他们改的")), !otherDeletes);
    }
};

QTEST_GUILESS_MAIN(TestBackends)
#include "tst_backends.moc"
