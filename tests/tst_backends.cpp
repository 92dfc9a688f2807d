// The store on its two back ends, the SQLite file and a PostgreSQL server:
// the same lists, sums, statistics, writes and refusals through Dataset,
// one table of cases with the back end as a column. The server is started
// once for the program (PgTestServer). Then what only a server has: changes
// told by other programs, two programs racing on one ledger, and a server
// that goes away in the middle of a post.

#include "aggregates.h"
#include "dataset.h"
#include "exporter.h"
#include "importcommand.h"
#include "importwriter.h"
#include "jetimport.h"
#include "ledgerhistory.h"
#include "ledgerconnection.h"
#include "ledgerfixture.h"
#include "mainwindow.h"
#include "money.h"
#include "peerprocess.h"
#include "pgbackend.h"
#include "pgconnection.h"
#include "pgledgersettings.h"
#include "program.h"
#include "pgtestserver.h"
#include "serverstatus.h"
#include "statementfile.h"
#include "statementlayout.h"
#include "storeinternal.h"
#include "testseed.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <thread>

#include <libpq-fe.h>
#include <sqlite3.h>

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

QString statementFixture(const char *name)
{
    return QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/") + QLatin1String(name);
}

ImportPlan planOf(const QString &path, LedgerConnection &ledger)
{
    ImportPlan plan = StatementLayout::recognise(StatementFile::load(path).sheet);
    ImportWriter::markDuplicates(ledger, plan);
    return plan;
}

// The ledger's entries as the export reads them, one line each.
QStringList entriesOf(LedgerConnection &ledger)
{
    QStringList out;
    for (const Exporter::Entry &e : Exporter::query(ledger, Exporter::Kinds::Both))
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(int(e.kind)).arg(e.amount, e.date, e.item, e.remark);
    return out;
}

// The exact sum of one kind's amounts, in units of money.
__int128 unitsOf(LedgerConnection &ledger, EntryKind kind)
{
    __int128 sum = 0;
    for (const Exporter::Entry &e : Exporter::query(ledger, Exporter::Kinds::Both))
        if (e.kind == kind)
            sum += Money::parse(e.amount).value_or(0);
    return sum;
}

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

// One of two programs racing on one entry of the server's ledger: for
// `duration` ms it reads the list, adds 1 to the entry's amount and saves,
// again and again; a refused save (the other program saved first) is
// thrown away and the list read again. Reports "ready", then at the end
// "done SAVED REFUSED".
int peerMain(const QStringList &args)
{
    LedgerConnection connection;
    PgBackend::use(connection, args.value(2));
    QRandomGenerator rng(args.value(3).toUInt());
    const int duration = args.value(4).toInt();
    try {
        connection.open();
    } catch (const LedgerError &e) {
        PeerProcess::say("BAD open " + e.message().toUtf8());
        return 3;
    }
    Dataset ds(&connection);
    ds.setFieldKind(QStringLiteral("本次进帐"), FieldKind::Amount);
    PeerProcess::say("ready");
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 5;
    qint64 saved = 0, refused = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration) {
        try {
            ds.close();
            ds.run(Statement::AllIncome);
            const int amount = ds.fieldIndex(QStringLiteral("本次进帐"));
            ds.edit();
            ds.setFieldText(amount, QString::number(ds.text(0, amount).toLongLong() + 1));
            if (rng.bounded(2))
                QThread::usleep(rng.bounded(500));
            ds.post();
            ++saved;
        } catch (const LedgerError &e) {
            if (e.kind() != Kind::Conflict) {
                PeerProcess::say(QByteArray("BAD ") + PeerProcess::kindName(e.kind()) + ' ' + e.detail().toUtf8());
                return 4;
            }
            ++refused;
        }
    }
    PeerProcess::say("done " + QByteArray::number(saved) + ' ' + QByteArray::number(refused));
    return 0;
}

// The chart sums as text, figure by figure.
QStringList rendered(const Aggregates::MonthTotals &t)
{
    QStringList out{QStringLiteral("dates %1 amounts %2").arg(t.unreadable.dates).arg(t.unreadable.amounts)};
    for (int m = 0; m < 12; ++m)
        out << QStringLiteral("%1: %2 (%3) %4 (%5)")
                   .arg(m + 1)
                   .arg(t.income[std::size_t(m)].text())
                   .arg(t.incomeEntries[std::size_t(m)])
                   .arg(t.expense[std::size_t(m)].text())
                   .arg(t.expenseEntries[std::size_t(m)]);
    return out;
}
QStringList rendered(const Aggregates::ItemTotals &t)
{
    QStringList out{QStringLiteral("total %1 dates %2").arg(t.total.text()).arg(t.unreadable.dates)};
    for (const Aggregates::ItemTotal &i : t.items)
        out << QStringLiteral("%1 %2 (%3)").arg(Aggregates::itemLabel(i), i.total.text()).arg(i.entries);
    return out;
}
QStringList rendered(const Aggregates::YearTotals &t)
{
    QStringList out{QStringLiteral("dates %1").arg(t.unreadable.dates)};
    for (const Aggregates::YearTotal &y : t.years)
        out << QStringLiteral("%1: %2 %3").arg(y.year).arg(y.income.text(), y.expense.text());
    return out;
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
        // The filling is no step of the test's history.
        pg.exec("DELETE FROM ledgora_history");
        pg.exec("DELETE FROM ledgora_bin");
    }

    // The row of the expense list whose item is `item`.
    static int rowOf(const Dataset &ds, const QString &item)
    {
        const int field = ds.fieldIndex("消费者");
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.text(r, field) == item)
                return r;
        return -1;
    }

    // The expense list as another computer reads it now.
    QStringList expensesSeen(const QString &backend)
    {
        auto c = openLedger(backend);
        Dataset ds(c.get());
        ds.run(Statement::AllExpense);
        return shape(ds);
    }

    // One change of each kind to the expense list: a new entry, a change,
    // a deletion.
    static void change(Dataset &ds, const QString &kind)
    {
        if (kind == QLatin1String("post")) {
            ds.append();
            ds.setFieldText(ds.fieldIndex("消费金额"), QStringLiteral("23.50"));
            ds.setFieldText(ds.fieldIndex("消费日期"), QStringLiteral("2024-03-05"));
            ds.setFieldText(ds.fieldIndex("消费者"), QStringLiteral("买菜"));
            ds.post();
        } else if (kind == QLatin1String("edit")) {
            ds.setCurrentRow(rowOf(ds, QStringLiteral("电费")));
            ds.edit();
            ds.setFieldText(ds.fieldIndex("消费金额"), QStringLiteral("351.25"));
            ds.post();
        } else {
            ds.setCurrentRow(rowOf(ds, QStringLiteral("电费")));
            ds.remove();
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

    // The sums behind the charts and the report agree on both, to the
    // last decimal.
    void chartSums()
    {
        using namespace Aggregates;
        using Aggregates::Kind;
        m_file->addExpense(QStringLiteral("3"), QVariant(), QStringLiteral("无日期"), QVariant());
        auto file = openLedger(Sqlite);
        auto server = openLedger(Postgres);
        PgConnection pg;
        pg.setConnectionInfo(serverInfo());
        pg.open();
        pg.exec("INSERT INTO expen(消费金额, 消费者) VALUES (3, '无日期')");

        QCOMPARE(rendered(byYear(*server)), rendered(byYear(*file)));
        QCOMPARE(rendered(byYear(*server)),
                 (QStringList{"dates 1", "2023: -12.34 0", "2024: 9750.8 2050.51", "2025: 0 -0.5"}));
        QCOMPARE(rendered(byMonth(*server, 2024)), rendered(byMonth(*file, 2024)));
        QCOMPARE(rendered(byMonth(*server, 2024))[7], QStringLiteral("7: 8500.3 (4) 1700.51 (2)"));
        for (int month : {0, 7}) {
            QCOMPARE(rendered(byItem(*server, Kind::Income, 2024, month, 3)), rendered(byItem(*file, Kind::Income, 2024, month, 3)));
            QCOMPARE(rendered(byItem(*server, Kind::Expense, 2024, month, 0)), rendered(byItem(*file, Kind::Expense, 2024, month, 0)));
        }
        // An entry without an amount adds nothing to its item, and is not
        // one of the entries its sum counts.
        QCOMPARE(rendered(byItem(*server, Kind::Income, 2024, 7, 3)),
                 (QStringList{"total 8500.3 dates 0", "工资 8500.1 (2)", "奖金 0.2 (1)", "未填金额 0 (0)"}));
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
        // The changed entry keeps its place: the list is in the order of entry.
        for (int r = 1; r < seen.recordCount(); ++r)
            QVERIFY(seen.cell(r - 1, seen.keyField()).integer() < seen.cell(r, seen.keyField()).integer());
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

    // Undo and redo of a new entry, a change and a deletion: the labels the
    // menu shows, and the ledger as another computer reads it back.
    void undoRedo_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        for (const QString &b : {Sqlite, Postgres}) {
            QTest::addRow("%s post", qPrintable(b)) << b << "post" << "添加 2024-03-05 买菜 23.5";
            QTest::addRow("%s edit", qPrintable(b)) << b << "edit" << "修改 2024-02-29 电费 351.25";
            QTest::addRow("%s delete", qPrintable(b)) << b << "delete" << "删除 2024-02-29 电费 350";
        }
    }
    void undoRedo()
    {
        QFETCH(QString, backend);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        const QStringList before = expensesSeen(backend);
        auto c = openLedger(backend);
        Dataset ds(c.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        change(ds, kind);
        const QStringList after = expensesSeen(backend);
        QVERIFY(after != before);

        LedgerHistory *history = c->history();
        QCOMPARE(history->nextUndo().value_or(HistoryStep()).label, label);
        QSignalSpy applied(history, &LedgerHistory::applied);
        QCOMPARE(history->undo().label, label);
        QCOMPARE(applied.count(), 1);
        QVERIFY((applied.first().first().value<QHash<QString, QList<qint64>>>().contains(QStringLiteral("expen"))));
        QCOMPARE(expensesSeen(backend), before);
        QVERIFY(!history->nextUndo());
        QCOMPARE(history->nextRedo().value_or(HistoryStep()).label, label);
        history->redo();
        QCOMPARE(expensesSeen(backend), after);
        // Back once more, as the history list does it.
        QCOMPARE(history->steps().size(), 1);
        QCOMPARE(history->undoTo(history->steps().first().id), 1);
        QCOMPARE(expensesSeen(backend), before);
    }

    // A program that keeps no history (the sqlite3 shell on the file; on
    // the server a session that turns recording off) changed the entry
    // since: the undo is refused with the message, and nothing is changed.
    // A change by another computer running this program is a step of the
    // shared history instead: the next undo takes that one back first.
    void undoRefusedAfterOtherChange_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("kind");
        for (const QString &b : {Sqlite, Postgres})
            for (const char *kind : {"post", "edit"})
                QTest::addRow("%s %s", qPrintable(b), kind) << b << kind;
    }
    void undoRefusedAfterOtherChange()
    {
        QFETCH(QString, backend);
        QFETCH(QString, kind);
        auto mine = openLedger(backend);
        Dataset ds(mine.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        change(ds, kind);
        const QString item = kind == QLatin1String("post") ? QStringLiteral("买菜") : QStringLiteral("电费");

        auto theirs = openLedger(backend);
        Dataset other(theirs.get());
        setKinds(other);
        other.run(Statement::AllExpense);
        other.setCurrentRow(rowOf(other, item));
        other.edit();
        other.setFieldText(other.fieldIndex("备注"), QStringLiteral("另一台电脑改的"));
        other.post();
        QCOMPARE(mine->history()->nextUndo().value_or(HistoryStep()).label.left(2), QStringLiteral("修改"));
        QVERIFY(mine->history()->steps().size() == 2);
        mine->history()->undo(); // theirs
        QVERIFY(!expensesSeen(backend).join(u'\n').contains(QStringLiteral("另一台电脑改的")));

        const QByteArray update = "UPDATE expen SET 备注 = '别的程序改的' WHERE 消费者 = '" + item.toUtf8() + "'";
        if (backend == Postgres) {
            PgConnection pg;
            pg.setConnectionInfo(serverInfo());
            pg.open();
            pg.exec("BEGIN");
            pg.exec("SELECT set_config('ledgora.recording', 'off', true)");
            pg.exec(update);
            pg.exec("COMMIT");
        } else {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(m_file->path().toUtf8().constData(), &db), SQLITE_OK);
            const int rc = sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QCOMPARE(rc, SQLITE_OK);
        }
        const QStringList seen = expensesSeen(backend);
        try {
            mine->history()->undo();
            QFAIL("undone over another program's change");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Conflict);
            QVERIFY2(e.message().contains(QStringLiteral("已在别处被更改")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(item), qPrintable(e.message()));
        }
        QCOMPARE(expensesSeen(backend), seen);
        QVERIFY(mine->history()->nextUndo().has_value());
    }

    // A deleted entry waits in the recycle bin; restoring puts it back and
    // is a step of its own that can be undone.
    void recycleBin_data() { backends(); }
    void recycleBin()
    {
        QFETCH(QString, backend);
        const QStringList before = expensesSeen(backend);
        auto c = openLedger(backend);
        Dataset ds(c.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        change(ds, QStringLiteral("delete"));
        LedgerHistory *history = c->history();
        QList<BinEntry> bin = history->binEntries();
        QCOMPARE(bin.size(), 1);
        QCOMPARE(bin.first().table, QStringLiteral("expen"));
        QCOMPARE(bin.first().values[0].toString(), QStringLiteral("350"));
        QCOMPARE(bin.first().values[3].toString(), QStringLiteral("闰年"));
        QVERIFY(qAbs(bin.first().deleted.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        const QHash<QString, QList<qint64>> restored = history->restore({bin.first().id});
        QCOMPARE(restored.value(QStringLiteral("expen")).size(), 1);
        QCOMPARE(expensesSeen(backend), before);
        QVERIFY(history->binEntries().isEmpty());
        QCOMPARE(history->nextUndo().value_or(HistoryStep()).label, QStringLiteral("恢复 2024-02-29 电费 350"));
        history->undo();
        QCOMPARE(history->binEntries().size(), 1);
        QVERIFY(!expensesSeen(backend).join(u'\n').contains(QStringLiteral("电费")));
        history->emptyBin();
        QVERIFY(history->binEntries().isEmpty());
    }

    // Two computers taking back the same step at once: the server lets the
    // first take it; the second, which waited for it, finds it taken and
    // changes nothing.
    void sameStepTakenOnce()
    {
        auto c = openLedger(Postgres);
        Dataset ds(c.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        change(ds, QStringLiteral("post"));
        const QByteArray take =
            "SELECT status FROM ledgora_take_step(" + QByteArray::number(c->history()->nextUndo().value().id) + ", true)";
        const QByteArray info = serverInfo().toUtf8();
        PGconn *first = PQconnectdb(info.constData());
        QCOMPARE(PQstatus(first), CONNECTION_OK);
        auto value = [](PGconn *conn, const QByteArray &sql) {
            PGresult *r = PQexec(conn, sql.constData());
            const QByteArray v = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : PQresultErrorMessage(r);
            PQclear(r);
            return v;
        };
        PQclear(PQexec(first, "BEGIN"));
        QCOMPARE(value(first, take), QByteArray("ok"));
        QByteArray second;
        std::thread other([&] {
            PGconn *conn = PQconnectdb(info.constData());
            second = value(conn, take);
            PQfinish(conn);
        });
        QTest::qWait(300); // the second waits for the first's lock
        QVERIFY(second.isEmpty());
        PQclear(PQexec(first, "COMMIT"));
        other.join();
        PQfinish(first);
        QCOMPARE(second, QByteArray("taken"));
        QVERIFY(!c->history()->nextUndo());
        QVERIFY(!expensesSeen(Postgres).join(u'\n').contains(QStringLiteral("买菜")));
    }

    // A writer that names its step (an import), before or after its
    // writes: the whole transaction is one step of that name.
    void namedStep_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("nameFirst");
        for (const QString &b : {Sqlite, Postgres}) {
            QTest::addRow("%s named first", qPrintable(b)) << b << true;
            QTest::addRow("%s named after", qPrintable(b)) << b << false;
        }
    }
    void namedStep()
    {
        QFETCH(QString, backend);
        QFETCH(bool, nameFirst);
        const QStringList before = expensesSeen(backend);
        auto c = openLedger(backend);
        LedgerHistory *history = c->history();
        const QString name = QStringLiteral("导入测试账单 2 笔");
        const QByteArray insert = "INSERT INTO expen(消费金额, 消费日期, 消费者) VALUES (1.5, '2024-08-01', '导入一'), "
                                  "(2.5, '2024-08-02', '导入二')";
        LedgerBackend &writer = StoreInternal::backend(*c);
        writer.begin();
        history->prepareWrite();
        if (nameFirst)
            history->labelStep(name);
        if (backend == Postgres)
            static_cast<PgBackend *>(StoreInternal::server(*c))->connection().exec(insert);
        else
            QCOMPARE(sqlite3_exec(StoreInternal::handle(*c), insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        if (!nameFirst)
            history->labelStep(name);
        writer.commit();

        QCOMPARE(expensesSeen(backend).size(), before.size() + 2);
        const QList<HistoryStep> steps = history->steps();
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.first().label, name);
        QCOMPARE(history->undo().label, name);
        QCOMPARE(expensesSeen(backend), before);
    }

    // The server keeps no more than its limits: at every hundredth step the
    // oldest steps beyond history_steps go, and bin entries past bin_days.
    void serverHistoryTrimmed()
    {
        auto setLimits = [&](const char *steps, const char *binDays) {
            const QString out = m_server.psql(
                Database, QStringLiteral("UPDATE ledgora_setting SET value = CASE name WHEN 'history_steps' THEN '%1' "
                                         "WHEN 'bin_days' THEN '%2' ELSE value END")
                              .arg(QLatin1String(steps), QLatin1String(binDays)));
            QVERIFY2(out.isEmpty(), qPrintable(out));
        };
        setLimits("5", "0");
        auto c = openLedger(Postgres);
        PgConnection pg;
        pg.setConnectionInfo(serverInfo());
        pg.open();
        pg.exec("DELETE FROM expen WHERE 消费者 = '电费'");
        for (int i = 0; i < 100; ++i)
            pg.exec("INSERT INTO expen(消费金额, 消费者) VALUES ($1, '逐笔')", {PgParam::bigint(i)});
        const int kept = int(c->history()->steps().size());
        setLimits("10000", "30");
        QVERIFY2(kept >= 5 && kept < 100, qPrintable(QString::number(kept)));
        QCOMPARE(pg.exec("SELECT count(*) FROM ledgora_bin").value(0, 0).toLongLong(), 0);
        // The newest are the ones kept.
        QCOMPARE(c->history()->nextUndo().value_or(HistoryStep()).label, QStringLiteral("添加 逐笔 99"));
    }

    // The history is the ledger's: a program started again, or another
    // computer, finds it and can take the step back.
    void historySurvivesRestart_data() { backends(); }
    void historySurvivesRestart()
    {
        QFETCH(QString, backend);
        const QStringList before = expensesSeen(backend);
        {
            auto c = openLedger(backend);
            Dataset ds(c.get());
            setKinds(ds);
            ds.run(Statement::AllExpense);
            change(ds, QStringLiteral("post"));
        }
        auto again = openLedger(backend);
        const QList<HistoryStep> steps = again->history()->steps();
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.first().label, QStringLiteral("添加 2024-03-05 买菜 23.5"));
        QVERIFY(!steps.first().undone);
        again->history()->undo();
        QCOMPARE(expensesSeen(backend), before);
    }

    // The server stops in the middle of typing an entry: the save is
    // refused with a message that says nothing was saved, the entry stays
    // as typed, and once the server is back the same save goes through,
    // once.
    void serverGoneMidPost_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("new entry") << true;
        QTest::newRow("changed entry") << false;
    }
    void serverGoneMidPost()
    {
        QFETCH(bool, inserting);
        auto c = openLedger(Postgres);
        QSignalSpy lost(c.get(), &LedgerConnection::serverLost);
        QSignalSpy back(c.get(), &LedgerConnection::serverReconnected);
        Dataset ds(c.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        const int item = ds.fieldIndex("消费者");
        if (inserting) {
            ds.append();
            ds.setFieldText(ds.fieldIndex("消费金额"), QStringLiteral("66.6"));
            ds.setFieldText(ds.fieldIndex("消费日期"), QStringLiteral("2024-07-09"));
        } else {
            ds.edit();
        }
        ds.setFieldText(item, QStringLiteral("停电时输入"));
        const Dataset::State typing = ds.state();

        m_server.stop(PgTestServer::Stop::Fast);
        try {
            ds.post();
            QFAIL("saved without a server");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Unreachable);
            QVERIFY2(e.message().contains(QStringLiteral("更改没有保存")), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("您输入的内容仍然保留")));
        }
        QCOMPARE(ds.state(), typing);
        QCOMPARE(ds.text(ds.currentRow(), item), QStringLiteral("停电时输入"));
        QVERIFY(lost.count() > 0 || lost.wait(2000));

        QVERIFY(m_server.start().isEmpty());
        QVERIFY(back.wait(5000));
        ds.post();
        QCOMPARE(ds.state(), Dataset::State::Browse);

        auto other = openLedger(Postgres);
        Dataset seen(other.get());
        seen.run(Statement::AllExpense);
        int found = 0;
        for (int r = 0; r < seen.recordCount(); ++r)
            found += seen.text(r, item) == QStringLiteral("停电时输入");
        QCOMPARE(found, 1);
        QCOMPARE(seen.recordCount(), int(std::size(ExpenseEntries)) + (inserting ? 1 : 0));
    }

    // The connection is cut while the server is committing a save: it is
    // not known whether the save went through, and the message says so;
    // the entry stays as typed and can be saved once the connection is back.
    void connectionCutDuringCommit_data()
    {
        QTest::addColumn<bool>("wentThrough");
        QTest::newRow("commit lost") << false;
        QTest::newRow("only its answer lost") << true;
    }
    void connectionCutDuringCommit()
    {
        QFETCH(bool, wentThrough);
        // A check at commit time that takes a while, so that the cut comes
        // in the middle of the commit.
        QString out = m_server.psql(Database, QStringLiteral(
            "CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(5); "
            "RETURN NULL; END $$; CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON expen DEFERRABLE "
            "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION slow_commit();"));
        QVERIFY2(out.isEmpty(), qPrintable(out));
        auto c = openLedger(Postgres);
        QSignalSpy back(c.get(), &LedgerConnection::serverReconnected);
        Dataset ds(c.get());
        ds.run(Statement::AllExpense);
        ds.append();
        const int item = ds.fieldIndex("消费者");
        ds.setFieldText(item, QStringLiteral("提交时断线"));
        const QByteArray admin = m_server.connectionInfo(QStringLiteral("postgres"), Database).toUtf8();
        // Another connection ends ours as soon as it is seen committing.
        std::thread cutter([admin] {
            PGconn *conn = PQconnectdb(admin.constData());
            for (int tries = 0; tries < 100; ++tries) {
                PGresult *r = PQexec(conn, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                           "WHERE query = 'COMMIT' AND state = 'active' AND pid <> pg_backend_pid()");
                const bool done = PQntuples(r) > 0;
                PQclear(r);
                if (done)
                    break;
                QThread::msleep(20);
            }
            PQfinish(conn);
        });
        try {
            ds.post();
            cutter.join();
            QFAIL("saved through a cut connection");
        } catch (const LedgerError &e) {
            cutter.join();
            QCOMPARE(e.kind(), Kind::Unreachable);
            QVERIFY2(e.message().contains(QStringLiteral("不能确定这次更改是否已经保存")), qPrintable(e.message()));
        }
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.text(ds.currentRow(), item), QStringLiteral("提交时断线"));
        out = m_server.psql(Database, QStringLiteral("DROP TRIGGER slow_commit ON expen; DROP FUNCTION slow_commit();"));
        QVERIFY2(out.isEmpty(), qPrintable(out));
        // As if the server had committed the entry and only the answer was
        // lost: the entry is there, under the key the save gave it.
        if (wentThrough) {
            out = m_server.psql(Database, QStringLiteral("INSERT INTO expen(id, 消费者) SELECT last_value, '提交时断线' "
                                                         "FROM expen_id_seq"));
            QVERIFY2(out.isEmpty(), qPrintable(out));
        }

        QVERIFY(back.count() > 0 || back.wait(5000));
        ds.post();
        QCOMPARE(ds.text(ds.currentRow(), item), QStringLiteral("提交时断线"));
        Dataset seen(c.get());
        seen.run(Statement::AllExpense);
        QCOMPARE(seen.recordCount(), int(std::size(ExpenseEntries)) + 1); // saved once
    }

    // Two programs on one server add to the same entry as fast as they
    // can: every save acknowledged is in the entry, every refused one is
    // not, and the race did refuse some.
    void twoProgramsRace()
    {
        {
            auto c = openLedger(Postgres);
            Dataset ds(c.get());
            ds.run(Statement::AllIncome);
            while (ds.recordCount() > 1)
                ds.remove();
            ds.edit();
            ds.setFieldText(ds.fieldIndex("本次进帐"), QStringLiteral("0"));
            ds.post();
        }
        const quint32 seed = testSeed();
        struct Peer {
            QProcess process;
            QByteArray output;
        } peers[2];
        for (int i = 0; i < 2; ++i) {
            peers[i].process.start(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--peer"), serverInfo(), QString::number(seed + quint32(i)),
                                    QStringLiteral("2000")});
            QVERIFY2(peers[i].process.waitForStarted(), qPrintable(peers[i].process.errorString()));
        }
        for (Peer &p : peers) {
            while (!p.output.contains("ready\n") && p.process.state() == QProcess::Running && p.process.waitForReadyRead(60000))
                p.output += p.process.readAllStandardOutput();
            QVERIFY2(p.output.contains("ready\n"), p.output.constData());
        }
        for (Peer &p : peers)
            p.process.write("go\n");
        for (Peer &p : peers)
            QVERIFY(p.process.waitForBytesWritten(5000));
        qint64 saved = 0, refused = 0;
        for (Peer &p : peers) {
            QVERIFY(p.process.waitForFinished(60000));
            p.output += p.process.readAllStandardOutput();
            QVERIFY2(p.process.exitCode() == 0, p.output.constData());
            const QList<QByteArray> done = p.output.mid(p.output.indexOf("done ")).trimmed().split(' ');
            QCOMPARE(done.size(), 3);
            saved += done[1].toLongLong();
            refused += done[2].toLongLong();
        }
        auto c = openLedger(Postgres);
        Dataset ds(c.get());
        ds.run(Statement::IncomeTotal);
        QCOMPARE(ds.text(0, 0), QString::number(saved));
        qInfo("saved %lld, refused %lld", saved, refused);
        QVERIFY2(saved > 10, "the programs hardly saved");
        QVERIFY2(refused > 0, "no save ran into the other program's");
    }

    // A statement imported into either ledger: the same entries with the
    // exact sums it reported, a second import of it adds nothing (by the
    // order numbers, or for a plain CSV by the entries themselves; here
    // through the command line), and the export's file is the same byte
    // for byte.
    void importsAlike_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("added");
        QTest::newRow("alipay") << "alipay_utf8.csv" << "已导入 4 笔：收入 1 笔，共 8500.00 元；消费 3 笔，共 1442.22 元。";
        QTest::newRow("wechat") << "wechat_utf8_bom.csv" << "已导入 4 笔：收入 1 笔，共 200.00 元；消费 3 笔，共 59.30 元。";
        QTest::newRow("csv") << "kinds_utf8.csv" << "";
    }
    void importsAlike()
    {
        QFETCH(QString, file);
        QFETCH(QString, added);
        QStringList entries[2];
        QByteArray exported[2];
        QTemporaryDir dir;
        for (int b = 0; b < 2; ++b) {
            const QString backend = b ? Postgres : Sqlite;
            auto ledger = openLedger(backend);
            const QStringList before = entriesOf(*ledger);
            const __int128 income = unitsOf(*ledger, EntryKind::Income), expense = unitsOf(*ledger, EntryKind::Expense);
            const ImportWriter::Summary summary = ImportWriter::write(*ledger, planOf(statementFixture(file.toUtf8()), *ledger));
            if (!added.isEmpty())
                QCOMPARE(summary.text().section(u'\n', 0, 0), added);
            QVERIFY(summary.addedCount() > 0);
            entries[b] = entriesOf(*ledger);
            QCOMPARE(entries[b].size(), before.size() + summary.addedCount());
            QVERIFY(unitsOf(*ledger, EntryKind::Income) - income == summary.added[int(EntryKind::Income)].units);
            QVERIFY(unitsOf(*ledger, EntryKind::Expense) - expense == summary.added[int(EntryKind::Expense)].units);
            // One step of the history, taken back as one.
            const std::optional<HistoryStep> step = ledger->history()->nextUndo();
            QVERIFY(step);
            QVERIFY2(step->label.startsWith(QStringLiteral("导入")) && step->label.endsWith(QStringLiteral(" %1 笔").arg(summary.addedCount())),
                     qPrintable(step->label));
            ledger->close();

            LedgerConnection again;
            if (b)
                PgBackend::use(again, serverInfo());
            else
                again.setDatabaseName(m_file->path());
            QString out, err;
            QTextStream outStream(&out), errStream(&err);
            QCOMPARE(runImportCommand(statementFixture(file.toUtf8()), again, outStream, errStream), 0);
            QVERIFY2(out.contains(QStringLiteral("已导入 0 笔")), qPrintable(out + err));
            QVERIFY2(out.contains(QStringLiteral("重复 %1 笔").arg(summary.addedCount())), qPrintable(out));
            again.open(); // the command closes what it opened
            QCOMPARE(entriesOf(again), entries[b]);

            const QString path = dir.filePath(backend + QStringLiteral(".csv"));
            Exporter::write(path, Exporter::Format::Csv, Exporter::Kinds::Both, Exporter::query(again, Exporter::Kinds::Both));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            exported[b] = f.readAll();

            // Undone, the whole import goes, and the statement may come in again.
            QVERIFY(again.history()->undo().label.startsWith(QStringLiteral("导入")));
            QCOMPARE(entriesOf(again), before);
            QCOMPARE(ImportWriter::summarize(planOf(statementFixture(file.toUtf8()), again)).addedCount(), summary.addedCount());
        }
        QCOMPARE(entries[1], entries[0]);
        QVERIFY(exported[0].count("\r\n") > qsizetype(std::size(IncomeEntries) + std::size(ExpenseEntries)));
        QCOMPARE(exported[1], exported[0]);
    }

    // A cancelled import leaves the ledger as it was, its order numbers
    // too: the same statement then comes in whole.
    // An old ledger's entries come in the same on both: the duplicate of an
    // entry already there is found by its exact amount, the rest are one
    // step of the history, and a row the ledger refuses adds nothing.
    void oldLedgerImportAlike()
    {
        QStringList entries[2];
        const QString backendsUsed[2] = {Sqlite, Postgres};
        for (int b = 0; b < 2; ++b) {
            fill();
            auto ledger = openLedger(backendsUsed[b]);
            const QStringList before = entriesOf(*ledger);
            JetLedger old;
            old.tables[0].name = QStringLiteral("gain");
            old.tables[0].nameInFile = QStringLiteral("gain");
            old.tables[1].name = QStringLiteral("expen");
            old.tables[1].nameInFile = QStringLiteral("expen");
            // "0.10" is the file's "0.1" from 2024-07-01: the one duplicate.
            old.tables[0].entries = {{QStringLiteral("0.10"), QStringLiteral("2024-07-01"), QStringLiteral("工资"), QVariant()},
                                     {QStringLiteral("1234.5"), QStringLiteral("2010-05-01"), QStringLiteral("年终奖"),
                                      QStringLiteral("旧账本\n第二行")}};
            old.tables[1].entries = {{QStringLiteral("-0.0001"), QStringLiteral("2010-05-02"), QStringLiteral("找零"), QString()}};
            const JetImport::Duplicates duplicates = JetImport::findDuplicates(ledger.get(), old);
            QCOMPARE(duplicates.count(), 1);
            QCOMPARE(duplicates.tables[0], (std::vector<bool>{true, false}));
            const std::vector<bool> chosen[2] = {{false, true}, {true}};
            const JetImport::Added added = JetImport::addEntries(ledger.get(), old, chosen);
            QCOMPARE(added.tables[0] + added.tables[1], 2);
            entries[b] = entriesOf(*ledger);
            QCOMPARE(entries[b].size(), before.size() + 2);
            const std::optional<HistoryStep> step = ledger->history()->nextUndo();
            QVERIFY(step);
            QCOMPARE(step->label, QStringLiteral("导入旧账本 2 条记录"));
            ledger->history()->undo();
            QCOMPARE(entriesOf(*ledger), before);

            // Nothing of an import with a row the server refuses stays (the
            // file keeps such a text, and its lists mark it as unreadable).
            if (backendsUsed[b] == Postgres) {
                JetLedger bad = old;
                bad.tables[1].entries.push_back({QStringLiteral("很多"), QStringLiteral("2010-05-03"), QVariant(), QString()});
                const std::vector<bool> all[2] = {{false, true}, {true, true}};
                try {
                    JetImport::addEntries(ledger.get(), bad, all);
                    QFAIL("an amount that is no number was taken");
                } catch (const LedgerError &e) {
                    QVERIFY2(e.message().contains(QStringLiteral("第 2 条记录")), qPrintable(e.message()));
                }
                QCOMPARE(entriesOf(*ledger), before);
            }
        }
        QCOMPARE(entries[1], entries[0]);
    }

    void importCancelled_data() { backends(); }
    void importCancelled()
    {
        QFETCH(QString, backend);
        auto ledger = openLedger(backend);
        const QStringList before = entriesOf(*ledger);
        const QString wechat = statementFixture("wechat_utf8_bom.csv");
        qint64 told = -1;
        const auto summary = ImportWriter::write(*ledger, planOf(wechat, *ledger), [&](qint64 done, qint64) {
            told = done;
            return false;
        });
        QVERIFY(summary.cancelled);
        QCOMPARE(told, 4);
        QCOMPARE(entriesOf(*ledger), before);
        QCOMPARE(ImportWriter::summarize(planOf(wechat, *ledger)).addedCount(), 4);
    }

    // A row the server refuses (a date it cannot take) is named by its line
    // among rows it takes, and nothing of the import is written.
    void serverRefusalNamesTheRow()
    {
        auto ledger = openLedger(Postgres);
        const QStringList before = entriesOf(*ledger);
        ImportPlan plan;
        plan.source = StatementSource::Generic;
        for (int line = 2; line <= 5; ++line) {
            ImportRow r;
            r.line = line;
            r.ticked = true;
            r.units = 12500 * line;
            r.date = line == 4 ? QDate(12345, 1, 1) : QDate(2024, 3, line); // no ISO text for the year 12345
            r.item = QStringLiteral("菜");
            plan.rows.push_back(r);
        }
        try {
            ImportWriter::write(*ledger, plan);
            QFAIL("the server took a date it cannot hold");
        } catch (const LedgerError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("写入第 4 行（消费，日期）时出错，没有导入任何记录。")),
                     qPrintable(e.message() + e.detail()));
        }
        QCOMPARE(entriesOf(*ledger), before);
    }

    // A shared ledger remembered in the settings is what a start without
    // options opens; a password is never remembered with it.
    void rememberedServerOpens()
    {
        QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ledgora"),
                               QStringLiteral("Ledgora"));
            PgLedgerSettings::save(settings, serverInfo() + QStringLiteral(" password=secret"));
        }
        ErrorCatcher errors;
        QString where;
        int entries = -1;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<MainWindow *>(w)) {
                    where = form->connection->isServer() ? form->connection->filePath() : QString();
                    entries = form->expenseList->recordCount();
                    form->close();
                }
        });
        QCOMPARE(runProgram(), 0);
        QCOMPARE(errors.messages, QStringList());
        QVERIFY2(where.contains(Database), qPrintable(where));
        QCOMPARE(entries, int(std::size(ExpenseEntries)));
        QFile conf(config.filePath(QStringLiteral("Ledgora/Ledgora.conf")));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        QVERIFY(!conf.readAll().contains("secret"));
    }

    // The window on a server: a change another program commits shows in
    // the list within two seconds, without 显示; a list with an entry
    // being typed keeps it and follows once it is saved. The edit menu
    // offers to take back the last of them, whoever made it.
    void windowFollowsServer()
    {
        MainWindowOptions options;
        options.server = serverInfo();
        MainWindow window(options);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Dataset *expenses = window.expenseList;
        Dataset *income = window.incomeList;
        QCOMPARE(expenses->recordCount(), int(std::size(ExpenseEntries)));
        expenses->setCurrentRow(2);
        const QString current = expenses->text(2, expenses->fieldIndex("消费者"));
        income->edit();
        const int incomeItem = income->fieldIndex("进帐人");
        income->setFieldText(incomeItem, QStringLiteral("正在输入"));

        auto other = openLedger(Postgres);
        Dataset theirs(other.get());
        theirs.run(Statement::AllExpense);
        theirs.insert();
        theirs.setFieldText(theirs.fieldIndex("消费者"), QStringLiteral("另一台电脑"));
        theirs.post();
        Dataset theirIncome(other.get());
        theirIncome.run(Statement::AllIncome);
        theirIncome.append();
        theirIncome.setFieldText(theirIncome.fieldIndex("进帐人"), QStringLiteral("另一台电脑"));
        theirIncome.post();

        QTRY_COMPARE_WITH_TIMEOUT(expenses->recordCount(), int(std::size(ExpenseEntries)) + 1, 2000);
        QCOMPARE(expenses->text(expenses->currentRow(), expenses->fieldIndex("消费者")), current);
        QTest::qWait(300);
        QCOMPARE(income->state(), Dataset::State::Edit);
        QCOMPARE(income->text(income->currentRow(), incomeItem), QStringLiteral("正在输入"));
        QCOMPARE(income->recordCount(), int(std::size(IncomeEntries)));
        income->post();
        QTRY_COMPARE_WITH_TIMEOUT(income->recordCount(), int(std::size(IncomeEntries)) + 1, 2000);

        auto *undo = window.findChild<QAction *>(QStringLiteral("UndoAction"));
        auto *bin = window.findChild<QAction *>(QStringLiteral("RecycleBinAction"));
        QVERIFY(undo && bin);
        window.findChild<QMenu *>(QStringLiteral("EditMenu"))->aboutToShow();
        QVERIFY(undo->isEnabled());
        QVERIFY(bin->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("撤销 修改 2024-07-01 正在输入 0.1"));
        for (const char *name : {"ShowLedgerAction", "BackupAction", "RestoreAction"}) {
            auto *action = window.findChild<QAction *>(QLatin1String(name));
            QVERIFY2(action && !action->isEnabled() && !action->toolTip().isEmpty(), name);
        }
        QVERIFY(window.findChild<QAction *>(QStringLiteral("BackupAction"))->toolTip().contains(QStringLiteral("pg_dump")));
        for (const char *name : {"ImportStatementAction", "ExportAction", "ImportOldLedger"}) {
            auto *action = window.findChild<QAction *>(QLatin1String(name));
            QVERIFY2(action && action->isEnabled(), name);
        }

        m_server.stop(PgTestServer::Stop::Fast);
        QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), ServerStatus::lostMessage(), 2000);
        if (qEnvironmentVariableIsSet("LEDGORA_SCREENSHOT"))
            window.grab().save(qEnvironmentVariable("LEDGORA_SCREENSHOT"));
        QVERIFY(m_server.start().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().isEmpty(), 5000);
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--peer") == 0) {
        QCoreApplication app(argc, argv);
        return peerMain(app.arguments());
    }
    QApplication app(argc, argv);
    TestBackends test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backends.moc"
