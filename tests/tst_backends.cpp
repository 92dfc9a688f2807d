// The store on its two back ends, the SQLite file and a PostgreSQL server:
// the same lists, sums, statistics, writes and refusals through Dataset,
// one table of cases with the back end as a column. The server is started
// once for the program (PgTestServer). Then what only a server has: changes
// told by other programs, two programs racing on one ledger, and a server
// that goes away in the middle of a post. Imports alike on both: order
// numbers an older copy kept, other tools' triggers, two imports at once.

#include "store/dataset/dataset.h"
#include "store/jet/jetimport.h"
#include "store/postgres/pgbackend.h"
#include "store/postgres/pgconnection.h"
#include "store/postgres/pgledgersettings.h"
#include "store/settings/programsettings.h"
#include "store/sqlite/aggregates.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/transfer/exporter.h"
#include "store/transfer/importcommand.h"
#include "store/transfer/importwriter.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/statementlayout.h"
#include "store/values/money.h"
#include "tests/support/boxwatch.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/peerprocess.h"
#include "tests/support/pgtestserver.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/testseed.h"
#include "ui/history/historydialog.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/listbox.h"
#include "ui/postgres/serverstatus.h"
#include "ui/program/program.h"
#include "ui/program/serverwait.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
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
    {"0.1", "2024-07-01", "工资", nullptr},      {"0.2", "2024-07-31", "奖金", "七月\n第二行"},
    {"8500", "2024-07-15 09:30:00", "工资", ""}, {"-12.34", "2023-07-09", "退款", nullptr},
    {"1250.5", "2024-12-31", "年终", nullptr},   {nullptr, "2024-07-20", "未填金额", nullptr},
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

// An Alipay statement of `rows` payments, each its own transaction.
void writeAlipayStatement(const QString &path, int rows)
{
    QByteArray text =
        "支付宝交易记录明细查询\r\n账号:[zhang.san@example.com]\r\n"
        "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\r\n";
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i)
        text += start.addSecs(qint64(i) * 97).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
                + ",餐饮美食,  小店" + QByteArray::number(i % 50) + "  ,,午饭,支出," + QByteArray::number(1 + i % 300)
                + '.' + QByteArray::number(10 + i % 90) + ",余额,交易成功    ,2024" + QByteArray::number(100000000 + i)
                + "\t,\t,,\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write the statement");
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

    // What a program that keeps no history writes: the sqlite3 shell on the
    // file, on the server a session that turns recording off.
    void changeWithoutHistory(const QString &backend, const QByteArray &sql)
    {
        if (backend == Postgres) {
            PgConnection pg;
            pg.setConnectionInfo(serverInfo());
            pg.open();
            pg.exec("BEGIN");
            pg.exec("SELECT set_config('ledgora.recording', 'off', true)");
            pg.exec(sql);
            pg.exec("COMMIT");
        } else {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(m_file->path().toUtf8().constData(), &db), SQLITE_OK);
            const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QCOMPARE(rc, SQLITE_OK);
        }
    }

    // The expense `item` as another computer reads it: "amount|remark".
    QString expenseOf(const QString &backend, const QString &item)
    {
        auto c = openLedger(backend);
        Dataset ds(c.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        const int row = rowOf(ds, item);
        if (row < 0)
            return QStringLiteral("none");
        return ds.text(row, ds.fieldIndex("消费金额")) + u'|' + ds.text(row, ds.fieldIndex("备注"));
    }

    // Another tool's trigger (or view) on the ledger's tables, on the file
    // made with the shell, on the server by its owner with psql.
    // `before`: a server's trigger that runs before the row is stored and
    // may change it.
    void addForeign(const QString &backend, const QString &name, const QString &body, const QString &sqliteFirst = {},
                    const QString &serverFirst = {}, bool before = false)
    {
        if (backend == Postgres) {
            const QString out = m_server.psql(
                Database,
                serverFirst
                    + QStringLiteral(
                          "CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2; RETURN %3; END $$; "
                          "CREATE TRIGGER %1 %4 INSERT ON gain FOR EACH ROW EXECUTE FUNCTION %1();")
                          .arg(name, body, before ? QStringLiteral("NEW") : QStringLiteral("NULL"),
                               before ? QStringLiteral("BEFORE") : QStringLiteral("AFTER")));
            QVERIFY2(out.isEmpty(), qPrintable(out));
        } else {
            m_file->exec(sqliteFirst
                         + QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON gain BEGIN %2; END").arg(name, body));
        }
    }
    void dropForeign(const QString &backend, const QString &name)
    {
        if (backend == Postgres)
            QVERIFY(
                m_server
                    .psql(Database, QStringLiteral("DROP TRIGGER IF EXISTS %1 ON gain; DROP FUNCTION IF EXISTS %1(); "
                                                   "DROP VIEW IF EXISTS costs; DROP TABLE IF EXISTS tool_log;")
                                        .arg(name))
                    .isEmpty());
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
        const QString out =
            m_server.setupLedger({QStringLiteral("--database"), Database, QStringLiteral("--member"),
                                  QStringLiteral("mother"), QStringLiteral("--member"), QStringLiteral("father")});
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
            {"AllExpense",
             S::AllExpense,
             {},
             {expense, "-0.5|2025-01-01|找零|∅", "0.01|2024-07-02|菜|∅", "1700.5|2024-07-04|房租|∅",
              "350|2024-02-29|电费|闰年"}},
            {"IncomeOfMonth 2024 7",
             S::IncomeOfMonth,
             {{"b", "2024"}, {"c", "7"}},
             {income, "0.1|2024-07-01|工资|∅", "0.2|2024-07-31|奖金|七月\n第二行", "8500|2024-07-15 09:30:00|工资|",
              "∅|2024-07-20|未填金额|∅"}},
            {"IncomeOfMonth ' 2024 ' '07'",
             S::IncomeOfMonth,
             {{"b", " 2024 "}, {"c", "07"}},
             {income, "0.1|2024-07-01|工资|∅", "0.2|2024-07-31|奖金|七月\n第二行", "8500|2024-07-15 09:30:00|工资|",
              "∅|2024-07-20|未填金额|∅"}},
            {"IncomeOfMonth none", S::IncomeOfMonth, {{"b", "2024"}, {"c", "1"}}, {income}},
            {"ExpenseOfMonth 2024 2",
             S::ExpenseOfMonth,
             {{"b", "2024"}, {"c", "2"}},
             {expense, "350|2024-02-29|电费|闰年"}},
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
                QTest::addRow("%s %s", qPrintable(backend), c.name)
                    << backend << int(c.statement) << c.params << c.expected;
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
            QCOMPARE(rendered(byItem(*server, Kind::Income, 2024, month, 3)),
                     rendered(byItem(*file, Kind::Income, 2024, month, 3)));
            QCOMPARE(rendered(byItem(*server, Kind::Expense, 2024, month, 0)),
                     rendered(byItem(*file, Kind::Expense, 2024, month, 0)));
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
            QTest::addRow("%s post", qPrintable(b)) << b << "post"
                                                    << "添加 2024-03-05 买菜 23.5";
            QTest::addRow("%s edit", qPrintable(b)) << b << "edit"
                                                    << "修改 2024-02-29 电费 351.25";
            QTest::addRow("%s delete", qPrintable(b)) << b << "delete"
                                                      << "删除 2024-02-29 电费 350";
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

        changeWithoutHistory(backend, "UPDATE expen SET 备注 = '别的程序改的' WHERE 消费者 = '" + item.toUtf8() + "'");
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

    // In the window: an undo refused because its entry was changed
    // elsewhere offers to set the step aside. Set aside, 撤销 offers the
    // step before it, which is taken back and done again; the step set
    // aside stays listed in 历史记录 with its reason, and its change stays
    // in the ledger.
    void refusedUndoSetAsideInTheWindow_data() { backends(); }
    void refusedUndoSetAsideInTheWindow()
    {
        QFETCH(QString, backend);
        MainWindowOptions options;
        if (backend == Postgres)
            options.server = serverInfo();
        else
            options.databaseName = m_file->path();
        options.today = [] { return QDate(2024, 3, 5); };
        MainWindow window(options);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Dataset *ds = window.expenseList();
        change(*ds, QStringLiteral("edit"));
        change(*ds, QStringLiteral("post"));
        changeWithoutHistory(backend, "UPDATE expen SET 备注 = '别的程序改的' WHERE 消费者 = '买菜'");
        auto *undo = window.findChild<QAction *>(QStringLiteral("UndoAction"));
        auto *redo = window.findChild<QAction *>(QStringLiteral("RedoAction"));
        auto *menu = window.findChild<QMenu *>(QStringLiteral("EditMenu"));
        emit menu->aboutToShow();
        QCOMPARE(undo->text(), QStringLiteral("撤销 添加 2024-03-05 买菜 23.5"));

        {
            BoxWatch boxes(QStringLiteral("搁置这一步"));
            undo->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("无法撤销“添加 2024-03-05 买菜 23.5”")),
                     qPrintable(boxes.texts.first()));
            QVERIFY2(boxes.buttons.first().contains(QStringLiteral("搁置这一步")),
                     qPrintable(boxes.buttons.first().join(u',')));
        }
        emit menu->aboutToShow();
        QCOMPARE(undo->text(), QStringLiteral("撤销 修改 2024-02-29 电费 351.25"));
        QCOMPARE(expenseOf(backend, QStringLiteral("买菜")), QStringLiteral("23.5|别的程序改的"));
        {
            HistoryDialog dialog(window.connection()->history(), &window);
            QListWidget *list = dialog.list();
            QCOMPARE(list->count(), 2);
            QVERIFY2(list->item(0)->text().startsWith(QStringLiteral("添加 2024-03-05 买菜 23.5    ")),
                     qPrintable(list->item(0)->text()));
            QVERIFY2(list->item(0)->text().contains(
                         QStringLiteral("已搁置：撤销时发现记录“2024-03-05 买菜 23.5”已在别处被更改")),
                     qPrintable(list->item(0)->text()));
        }

        BoxWatch none;
        undo->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(expenseOf(backend, QStringLiteral("电费")), QStringLiteral("350|闰年"));
        emit menu->aboutToShow();
        QVERIFY(!undo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("重做 修改 2024-02-29 电费 351.25"));
        redo->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(expenseOf(backend, QStringLiteral("电费")), QStringLiteral("351.25|闰年"));
        emit menu->aboutToShow();
        QVERIFY(!redo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("撤销 修改 2024-02-29 电费 351.25"));
        QCOMPARE(none.texts, QStringList());
        QCOMPARE(expenseOf(backend, QStringLiteral("买菜")), QStringLiteral("23.5|别的程序改的"));
    }

    // A refused undo or redo, set aside: the refusal names the step and why;
    // set aside, undo and redo pass over it both ways (the step before it
    // taken back and done again, or the step after it done again), the
    // ledger keeps what the step left, and the history keeps the step and
    // its reason for another program too, also past a new step that drops
    // the undone ones.
    void refusedStepSetAside_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("undoing");
        for (const QString &b : {Sqlite, Postgres}) {
            QTest::addRow("%s undo", qPrintable(b)) << b << true;
            QTest::addRow("%s redo", qPrintable(b)) << b << false;
        }
    }
    void refusedStepSetAside()
    {
        QFETCH(QString, backend);
        QFETCH(bool, undoing);
        auto mine = openLedger(backend);
        Dataset ds(mine.get());
        setKinds(ds);
        ds.run(Statement::AllExpense);
        change(ds, QStringLiteral("edit")); // 电费 350 → 351.25
        change(ds, QStringLiteral("post")); // 买菜 added
        LedgerHistory *history = mine->history();
        const QList<HistoryStep> made = history->steps();
        QCOMPARE(made.size(), 2);
        const qint64 edit = made[1].id, post = made[0].id;
        if (!undoing) {
            history->undo();
            history->undo();
        }
        // Undoing, the newest step's entry is changed elsewhere; redoing,
        // the oldest undone step's.
        const QString item = undoing ? QStringLiteral("买菜") : QStringLiteral("电费");
        changeWithoutHistory(backend, "UPDATE expen SET 备注 = '别的程序改的' WHERE 消费者 = '" + item.toUtf8() + "'");
        const QStringList seen = expensesSeen(backend);
        const qint64 refused = undoing ? post : edit;
        QString reason;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                undoing ? history->undo() : history->redo();
                QFAIL("taken over another program's change");
            } catch (const HistoryConflict &e) {
                QCOMPARE(e.step(), refused);
                QCOMPARE(e.undoing(), undoing);
                reason = e.reason();
            }
        }
        QVERIFY2(reason.startsWith(undoing ? QStringLiteral("撤销时") : QStringLiteral("重做时")), qPrintable(reason));
        QVERIFY2(reason.contains(item), qPrintable(reason));
        QCOMPARE(expensesSeen(backend), seen);

        history->setAside(refused, reason);
        history->setAside(refused, QStringLiteral("第二个原因不算"));
        QCOMPARE(expensesSeen(backend), seen);
        if (undoing) {
            QCOMPARE(history->nextUndo().value_or(HistoryStep()).id, edit);
            QVERIFY(!history->nextRedo());
            history->undo();
            QCOMPARE(expenseOf(backend, QStringLiteral("电费")), QStringLiteral("350|闰年"));
            QVERIFY(!history->nextUndo());
            QCOMPARE(history->nextRedo().value_or(HistoryStep()).id, edit);
            history->redo();
            QCOMPARE(expenseOf(backend, QStringLiteral("电费")), QStringLiteral("351.25|闰年"));
            QVERIFY(!history->nextRedo());
            QCOMPARE(expenseOf(backend, QStringLiteral("买菜")), QStringLiteral("23.5|别的程序改的"));
        } else {
            QVERIFY(!history->nextUndo());
            QCOMPARE(history->nextRedo().value_or(HistoryStep()).id, post);
            history->redo();
            QCOMPARE(expenseOf(backend, QStringLiteral("买菜")), QStringLiteral("23.5|"));
            QVERIFY(!history->nextRedo());
            QCOMPARE(history->nextUndo().value_or(HistoryStep()).id, post);
            history->undo();
            QCOMPARE(expenseOf(backend, QStringLiteral("买菜")), QStringLiteral("none"));
            QCOMPARE(history->nextRedo().value_or(HistoryStep()).id, post);
            QCOMPARE(expenseOf(backend, QStringLiteral("电费")), QStringLiteral("350|别的程序改的"));
        }

        // Another program finds the step set aside, with its reason, and
        // takes the same way.
        auto theirs = openLedger(backend);
        const QList<HistoryStep> listed = theirs->history()->steps();
        QCOMPARE(listed.size(), 2);
        const HistoryStep aside = listed[0].id == refused ? listed[0] : listed[1];
        QCOMPARE(aside.id, refused);
        QVERIFY(aside.setAside);
        QCOMPARE(aside.asideReason, reason);
        QCOMPARE(aside.undone, !undoing);
        QVERIFY(qAbs(aside.asideMade.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(theirs->history()->nextUndo().has_value(), undoing);
        QCOMPARE(theirs->history()->nextRedo().has_value(), !undoing);

        // A new step drops the undone steps behind it, but not the step set
        // aside, which is kept for its reason.
        if (undoing)
            history->undo();
        Dataset again(mine.get());
        setKinds(again);
        again.run(Statement::AllExpense);
        again.setCurrentRow(rowOf(again, QStringLiteral("房租")));
        again.edit();
        again.setFieldText(again.fieldIndex("备注"), QStringLiteral("新的一步"));
        again.post();
        QVERIFY(!history->nextRedo());
        QStringList left;
        for (const HistoryStep &step : history->steps())
            left << QStringLiteral("%1 %2").arg(step.label, step.setAside ? QStringLiteral("搁置") : QString());
        QCOMPARE(left, (QStringList{"修改 2024-07-04 房租 1700.5 ", made[undoing ? 0 : 1].label + " 搁置"}));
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
        const QByteArray take = "SELECT status FROM ledgora_take_step("
                                + QByteArray::number(c->history()->nextUndo().value().id) + ", true)";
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
        QString out = m_server.psql(
            Database,
            QStringLiteral(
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
        out =
            m_server.psql(Database, QStringLiteral("DROP TRIGGER slow_commit ON expen; DROP FUNCTION slow_commit();"));
        QVERIFY2(out.isEmpty(), qPrintable(out));
        // As if the server had committed the entry and only the answer was
        // lost: the entry is there, under the key the save gave it.
        if (wentThrough) {
            out =
                m_server.psql(Database, QStringLiteral("INSERT INTO expen(id, 消费者) SELECT last_value, '提交时断线' "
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
            peers[i].process.start(
                QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peer"), serverInfo(), QString::number(seed + quint32(i)), QStringLiteral("2000")});
            QVERIFY2(peers[i].process.waitForStarted(), qPrintable(peers[i].process.errorString()));
        }
        for (Peer &p : peers) {
            while (!p.output.contains("ready\n") && p.process.state() == QProcess::Running
                   && p.process.waitForReadyRead(60000))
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
        QTest::addColumn<int>("repeated"); // rows the statement itself repeats
        QTest::newRow("alipay") << "alipay_utf8.csv"
                                << "已导入 4 笔：收入 1 笔，共 8500.00 元；消费 3 笔，共 1442.22 元。" << 0;
        QTest::newRow("wechat") << "wechat_utf8_bom.csv"
                                << "已导入 4 笔：收入 1 笔，共 200.00 元；消费 3 笔，共 59.30 元。" << 0;
        QTest::newRow("csv") << "kinds_utf8.csv"
                             << "" << 0;
        QTest::newRow("shared order numbers") << "alipay_shared_orders.csv"
                                              << "已导入 4 笔：收入 1 笔，共 12.00 元；消费 3 笔，共 524.00 元。" << 1;
    }
    void importsAlike()
    {
        QFETCH(QString, file);
        QFETCH(QString, added);
        QFETCH(int, repeated);
        QStringList entries[2];
        QByteArray exported[2];
        QTemporaryDir dir;
        for (int b = 0; b < 2; ++b) {
            const QString backend = b ? Postgres : Sqlite;
            auto ledger = openLedger(backend);
            const QStringList before = entriesOf(*ledger);
            const __int128 income = unitsOf(*ledger, EntryKind::Income), expense = unitsOf(*ledger, EntryKind::Expense);
            const ImportWriter::Summary summary =
                ImportWriter::write(*ledger, planOf(statementFixture(file.toUtf8()), *ledger));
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
            QVERIFY2(step->label.startsWith(QStringLiteral("导入"))
                         && step->label.endsWith(QStringLiteral(" %1 笔").arg(summary.addedCount())),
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
            QVERIFY2(out.contains(QStringLiteral("重复 %1 笔").arg(summary.addedCount() + repeated)), qPrintable(out));
            again.open(); // the command closes what it opened
            QCOMPARE(entriesOf(again), entries[b]);

            const QString path = dir.filePath(backend + QStringLiteral(".csv"));
            Exporter::write(path, Exporter::Format::Csv, Exporter::Kinds::Both,
                            Exporter::query(again, Exporter::Kinds::Both));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            exported[b] = f.readAll();

            // Undone, the whole import goes, and the statement may come in again.
            QVERIFY(again.history()->undo().label.startsWith(QStringLiteral("导入")));
            QCOMPARE(entriesOf(again), before);
            QCOMPARE(ImportWriter::summarize(planOf(statementFixture(file.toUtf8()), again)).addedCount(),
                     summary.addedCount());
            // Its records then point at the new entries.
            QCOMPARE(ImportWriter::write(again, planOf(statementFixture(file.toUtf8()), again)).addedCount(),
                     summary.addedCount());
            QCOMPARE(ImportWriter::summarize(planOf(statementFixture(file.toUtf8()), again)).addedCount(), 0);
        }
        QCOMPARE(entries[1], entries[0]);
        QVERIFY(exported[0].count("\r\n") > qsizetype(std::size(IncomeEntries) + std::size(ExpenseEntries)));
        QCOMPARE(exported[1], exported[0]);
    }

    // A statement's texts come in the same on both: control characters
    // taken out (a NUL, which the server cannot hold, among them); and the
    // export guards a text that a spreadsheet would run, the same on both.
    void importedTextsAlike_data() { backends(); }
    void importedTextsAlike()
    {
        QFETCH(QString, backend);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("texts.csv"));
        {
            const QString text =
                QStringLiteral("日期,金额,项目,备注\n2024-03-05,-12.5,买") + QChar(0) + QStringLiteral("菜,=1+1\x1B\n");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\xFF\xFE"); // UTF-16, where a NUL is no sign of a file that is not text
            f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        }
        auto ledger = openLedger(backend);
        const QStringList before = entriesOf(*ledger);
        QCOMPARE(ImportWriter::write(*ledger, planOf(path, *ledger)).addedCount(), 1);
        const QStringList after = entriesOf(*ledger);
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY2(after.contains(QStringLiteral("1|12.5|2024-03-05|买菜|=1+1")), qPrintable(after.join(u'\n')));
        const QString exported = dir.filePath(QStringLiteral("out.csv"));
        Exporter::write(exported, Exporter::Format::Csv, Exporter::Kinds::Expense,
                        Exporter::query(*ledger, Exporter::Kinds::Expense));
        QFile f(exported);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(QStringLiteral("\"12.5\",\"2024-03-05\",\"买菜\",\"'=1+1\"\r\n").toUtf8()));
    }

    // The ledger's entries exported as a workbook and recalculated by a
    // spreadsheet program (gnumeric's ssconvert): every amount reads as its
    // stored decimal, each sum row's formula gives the ledger's exact sum.
    void exportedWorkbookRecalculated_data() { backends(); }
    void exportedWorkbookRecalculated()
    {
        QFETCH(QString, backend);
        auto ledger = openLedger(backend);
        const std::vector<Exporter::Entry> entries = Exporter::query(*ledger, Exporter::Kinds::Both);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.xlsx"));
        Exporter::write(path, Exporter::Format::Xlsx, Exporter::Kinds::Both, entries);
        QString error;
        const QList<QStringList> rows = Spreadsheet::recalculatedRows(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList amounts;
        // The rows by their first cell (a remark's second line is a line of its own here).
        const QStringList firsts{QStringLiteral("收支"), QStringLiteral("收入"), QStringLiteral("消费"),
                                 QStringLiteral("收入合计"), QStringLiteral("消费合计")};
        for (const QStringList &row : rows)
            if (firsts.contains(row.value(0)))
                amounts << Spreadsheet::number(row.value(1));
        QStringList expected{QStringLiteral("金额")};
        __int128 sums[2] = {0, 0};
        for (const Exporter::Entry &e : entries) {
            expected << e.amount;
            sums[int(e.kind)] += Money::parse(e.amount).value_or(0);
        }
        QCOMPARE(amounts.mid(0, amounts.size() - 2), expected);
        for (int k = 0; k < 2; ++k) {
            const auto units = Money::fromDouble(amounts.value(amounts.size() - 2 + k).toDouble());
            QCOMPARE(units ? Money::toText(*units) : QString(), Money::toText(sums[k]));
        }
    }

    // A ledger whose order numbers an older copy of the program kept (one
    // per order number, for the first of its transactions): the transaction
    // its entry holds is found, also when the entry's amount was corrected
    // since; the other transactions of that order number come in, and
    // nothing comes in twice after that.
    void olderCopysOrderNumbers_data() { backends(); }
    void olderCopysOrderNumbers()
    {
        QFETCH(QString, backend);
        const QByteArray shared = "2024030100000000000000000001", own = "2024030500000000000000000002";
        const Entry rent{"500", "2024-03-01", "住房物业", "三月房租 房东"},
            breakfast{"13", "2024-03-05", "餐饮美食", "豆浆 早餐店"};
        if (backend == Postgres) {
            PgConnection pg;
            pg.setConnectionInfo(serverInfo());
            pg.open();
            for (const auto &[order, e] : {std::pair{shared, rent}, std::pair{own, breakfast}}) {
                const PgResult id =
                    pg.exec("INSERT INTO expen (消费金额, 消费日期, 消费者, 备注) VALUES ($1, $2, $3, $4) RETURNING id",
                            {paramOf(e.amount), paramOf(e.date), paramOf(e.item), paramOf(e.remark)});
                pg.exec(
                    "INSERT INTO imported_transaction VALUES ('alipay', $1, 'expen', $2, '2024-03-06T00:00:00Z') "
                    "ON CONFLICT (source, order_no) DO UPDATE SET entry_table = 'expen', entry_id = excluded.entry_id",
                    {PgParam{0, order}, PgParam{0, QByteArray(id.raw(0, 0).data(), qsizetype(id.raw(0, 0).size()))}});
            }
        } else {
            m_file->exec(
                QStringLiteral("CREATE TABLE imported_transaction (source TEXT NOT NULL, order_no TEXT NOT NULL, "
                               "entry_table TEXT NOT NULL, entry_id INTEGER, imported_at TEXT NOT NULL, "
                               "PRIMARY KEY (source, order_no))"));
            for (const auto &[order, e] : {std::pair{shared, rent}, std::pair{own, breakfast}}) {
                const qint64 id =
                    m_file->addExpense(cellOf(e.amount), cellOf(e.date), cellOf(e.item), cellOf(e.remark));
                m_file->exec(
                    QStringLiteral(
                        "INSERT INTO imported_transaction VALUES ('alipay', ?, 'expen', ?, '2024-03-06T00:00:00Z')"),
                    {QString::fromLatin1(order), id});
            }
        }
        auto ledger = openLedger(backend);
        const QString statement = statementFixture("alipay_shared_orders.csv");
        QCOMPARE(ImportWriter::write(*ledger, planOf(statement, *ledger)).text().section(u'\n', 0, 0),
                 QStringLiteral("已导入 2 笔：收入 1 笔，共 12.00 元；消费 1 笔，共 12.00 元。"));
        QCOMPARE(ImportWriter::summarize(planOf(statement, *ledger)).addedCount(), 0);
        QCOMPARE(
            ImportWriter::summarize(planOf(statementFixture("alipay_shared_orders_later.csv"), *ledger)).addedCount(),
            1);
        // A transaction is recorded once, whoever writes it (the file's shell: tst_transfer).
        if (backend == Postgres)
            QVERIFY(
                m_server.psql(Database, QStringLiteral("INSERT INTO imported_row SELECT * FROM imported_row LIMIT 1"))
                    .contains(QStringLiteral("duplicate key value violates unique constraint")));
    }

    // They are found as the ledger opens; the server's own triggers are
    // the program's, and are not.
    void foreignObjectsFound_data() { backends(); }
    void foreignObjectsFound()
    {
        QFETCH(QString, backend);
        QVERIFY(openLedger(backend)->foreignObjects().empty());
        auto drop = qScopeGuard([&] { dropForeign(backend, QStringLiteral("wipe")); });
        addForeign(backend, QStringLiteral("wipe"), QStringLiteral("DELETE FROM expen"));
        const QString view = QStringLiteral("CREATE VIEW costs AS SELECT 消费金额 FROM expen");
        if (backend == Postgres)
            QVERIFY(m_server.psql(Database, view).isEmpty());
        else
            m_file->exec(view);
        using K = ForeignObject::Kind;
        QCOMPARE(openLedger(backend)->foreignObjects(),
                 (std::vector<ForeignObject>{{K::Trigger, QStringLiteral("wipe"), QStringLiteral("gain")},
                                             {K::View, QStringLiteral("costs"), QStringLiteral("expen")}}));
    }

    // An import that such a trigger makes change rows it did not write is
    // rolled back and says what was done; one that changes none of the
    // ledger's rows lets the import through.
    void foreignTriggerChecked_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("body");    // after each new income
        QTest::addColumn<QString>("refusal"); // empty: the import goes through
        for (const QString &b : {Sqlite, Postgres}) {
            const QByteArray tag = b.toUtf8() + ": ";
            QTest::newRow(tag + "deletes expenses") << b << "DELETE FROM expen"
                                                    << "删除了 4 条消费记录";
            QTest::newRow(tag + "changes remarks") << b << "UPDATE expen SET 备注 = 'x'"
                                                   << "修改了 4 条消费记录";
            QTest::newRow(tag + "changes the new entry") << b << "UPDATE gain SET 备注 = 'x' WHERE id = NEW.id"
                                                         << "改动或删除了这次导入写入的 1 条收入记录";
            QTest::newRow(tag + "adds an entry") << b << "INSERT INTO expen (消费金额) VALUES (1)"
                                                 << "另外添加了 1 条消费记录";
            QTest::newRow(tag + "keeps a log of its own") << b << "INSERT INTO tool_log VALUES (NEW.id)"
                                                          << "";
        }
        QTest::newRow("postgresql: rewrites the new entry before it is stored")
            << Postgres << "NEW.备注 := 'x'"
            << "改动或删除了这次导入写入的 1 条收入记录";
    }
    void foreignTriggerChecked()
    {
        QFETCH(QString, backend);
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        auto drop = qScopeGuard([&] { dropForeign(backend, QStringLiteral("other_tool")); });
        addForeign(backend, QStringLiteral("other_tool"), body, QStringLiteral("CREATE TABLE tool_log (id INTEGER); "),
                   QStringLiteral("CREATE TABLE tool_log (id bigint); GRANT INSERT ON tool_log TO ledgora_family; "),
                   body.startsWith(QLatin1String("NEW.")));
        auto ledger = openLedger(backend);
        const QStringList before = entriesOf(*ledger);
        const ImportPlan plan = planOf(statementFixture("wechat_utf8_bom.csv"), *ledger);
        if (refusal.isEmpty()) {
            QCOMPARE(ImportWriter::write(*ledger, plan).addedCount(), 4);
            QCOMPARE(entriesOf(*ledger).size(), before.size() + 4);
            return;
        }
        try {
            ImportWriter::write(*ledger, plan);
            QFAIL("the import went through");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Conflict);
            QVERIFY2(e.message().startsWith(QStringLiteral(
                         "导入已撤回，账本没有任何改动：账本里别的程序建立的触发器 other_tool（在表 gain 上）"))
                         && e.message().contains(refusal),
                     qPrintable(e.message()));
        }
        QCOMPARE(entriesOf(*ledger), before);
        QCOMPARE(ImportWriter::summarize(planOf(statementFixture("wechat_utf8_bom.csv"), *ledger)).addedCount(), 4);
    }

    // Two imports of one statement at once (two computers, or a monthly
    // script beside the window): the second checks for duplicates after the
    // first wrote, inside its own write, so every entry is there once and it
    // says that it added nothing. The test holds the ledger's lock until
    // both programs wait for it: both have read the ledger before either
    // writes.
    void twoImportsAtOnce_data() { backends(); }
    void twoImportsAtOnce()
    {
        QFETCH(QString, backend);
        constexpr int Rows = 20000;
        QTemporaryDir dir;
        const QString statement = dir.filePath(QStringLiteral("支付宝账单.csv"));
        writeAlipayStatement(statement, Rows);
        const qsizetype before = entriesOf(*openLedger(backend)).size();

        sqlite3 *file = nullptr;
        PgConnection server;
        if (backend == Postgres) {
            server.setConnectionInfo(serverInfo());
            server.open();
            server.exec("BEGIN");
            server.exec("SELECT pg_advisory_xact_lock($1)", {PgParam::bigint(PgBackend::ImportLock)});
        } else {
            QCOMPARE(sqlite3_open(QFile::encodeName(m_file->path()).constData(), &file), SQLITE_OK);
            QCOMPARE(sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        auto release = qScopeGuard([&] {
            if (file)
                sqlite3_close(file); // rolls the transaction back
            file = nullptr;
            if (server.isOpen())
                server.close();
        });

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        const QStringList ledger = backend == Postgres ? QStringList{QStringLiteral("--server"), serverInfo()}
                                                       : QStringList{QStringLiteral("--ledger"), m_file->path()};
        QProcess programs[2];
        QString err[2];
        for (QProcess &p : programs) {
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(LEDGORA_PROGRAM), QStringList{QStringLiteral("--import"), statement} + ledger);
            QVERIFY(p.waitForStarted());
        }
        for (int i = 0; i < 2; ++i) {
            while (!err[i].contains(QStringLiteral("正在等它写完")) && programs[i].state() == QProcess::Running) {
                programs[i].waitForReadyRead(1000);
                err[i] += QString::fromUtf8(programs[i].readAllStandardError());
            }
            QVERIFY2(err[i].contains(QStringLiteral("正在等它写完")), qPrintable(err[i]));
        }
        release.dismiss();
        if (file)
            QCOMPARE(sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        else
            server.exec("COMMIT");
        QString out[2];
        for (int i = 0; i < 2; ++i) {
            QVERIFY(programs[i].waitForFinished(120000));
            out[i] = QString::fromUtf8(programs[i].readAllStandardOutput());
            err[i] += QString::fromUtf8(programs[i].readAllStandardError());
            QVERIFY2(programs[i].exitStatus() == QProcess::NormalExit && programs[i].exitCode() == 0,
                     qPrintable(out[i] + err[i]));
        }
        sqlite3_close(file);
        const int first = out[0].contains(QStringLiteral("已导入 0 笔")) ? 1 : 0;
        QVERIFY2(out[first].contains(QStringLiteral("已导入 %1 笔").arg(Rows)), qPrintable(out[first]));
        const QString second = out[1 - first];
        QVERIFY2(second.contains(QStringLiteral("已导入 0 笔"))
                     && second.contains(QStringLiteral("重复 %1 笔").arg(Rows))
                     && second.contains(QStringLiteral("其中 %1 笔是另一次导入在这次导入开始之后写入账本的").arg(Rows)),
                 qPrintable(second));
        QCOMPARE(entriesOf(*openLedger(backend)).size(), before + Rows);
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
            old.tables[0].entries = {
                {QStringLiteral("0.10"), QStringLiteral("2024-07-01"), QStringLiteral("工资"), QVariant()},
                {QStringLiteral("1234.5"), QStringLiteral("2010-05-01"), QStringLiteral("年终奖"),
                 QStringLiteral("旧账本\n第二行")}};
            old.tables[1].entries = {
                {QStringLiteral("-0.0001"), QStringLiteral("2010-05-02"), QStringLiteral("找零"), QString()}};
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
                bad.tables[1].entries.push_back(
                    {QStringLiteral("很多"), QStringLiteral("2010-05-03"), QVariant(), QString()});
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
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", configHome); });
        PgLedgerSettings::save(*ProgramSettings::open(), serverInfo() + QStringLiteral(" password=secret"));
        ErrorCatcher errors;
        QString where;
        int entries = -1;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *mainWindow = qobject_cast<MainWindow *>(w)) {
                    where = mainWindow->connection()->isServer() ? mainWindow->connection()->filePath() : QString();
                    entries = mainWindow->expenseList()->recordCount();
                    mainWindow->close();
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

    // The expense page on either back end: 显示 and the title, Ctrl+N
    // offering today's date, Ctrl+Enter saving, 全部 listing every entry.
    void entryBoxKeysAndAll_data() { backends(); }
    void entryBoxKeysAndAll()
    {
        QFETCH(QString, backend);
        MainWindowOptions options{m_file->path(), [] { return QDate(2024, 7, 9); }};
        if (backend == Postgres)
            options.server = serverInfo();
        MainWindow window(options);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ErrorCatcher errors;
        window.findChild<QTabWidget *>(QStringLiteral("RzPageControl1"))->setCurrentWidget(window.expensePage());
        auto *box = window.findChild<ListBox *>(QStringLiteral("RzGroupBox4"));
        const int all = int(std::size(ExpenseEntries));
        QCOMPARE(box->title(), QStringLiteral("消费明细表 — 全部 %1 条").arg(all));
        QTest::mouseClick(window.expensePage()->filterButton(), Qt::LeftButton); // July 2024
        QCOMPARE(box->title(), QStringLiteral("消费明细表 — 2024年7月，2 条"));

        auto *amount = window.findChild<QLineEdit *>(QStringLiteral("cxDBCalcEdit2"));
        amount->setFocus();
        QTest::keyClick(amount, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("cxDBDateEdit2"))->text(), QStringLiteral("2024-07-09"));
        QTest::keyClicks(amount, QStringLiteral("8"));
        QTest::keyClick(amount, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(errors.take(), QStringList());
        QCOMPARE(window.expenseList()->state(), Dataset::State::Browse);
        QCOMPARE(box->title(), QStringLiteral("消费明细表 — 2024年7月，3 条"));
        auto theirs = openLedger(backend);
        QCOMPARE(entriesOf(*theirs).filter(QStringLiteral("|8|2024-07-09||")).size(), 1);

        QTest::mouseClick(window.expensePage()->allButton(), Qt::LeftButton);
        QCOMPARE(errors.take(), QStringList());
        QCOMPARE(window.expenseList()->recordCount(), all + 1);
        QCOMPARE(box->title(), QStringLiteral("消费明细表 — 全部 %1 条").arg(all + 1));
    }

    // The shared ledger's server is off as the program starts: it waits
    // with 重试 (pressed, or by itself when its countdown ends) until the
    // server is started; 打开其他账本… goes on with a file; 退出 ends it.
    void serverOffAtStart_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("opened"); // "server", "file" or ""
        QTest::newRow("重试 pressed") << "retry" << 0 << "server";
        QTest::newRow("retried by itself") << "wait" << 0 << "server";
        QTest::newRow("打开其他账本…") << "other" << 0 << "file";
        QTest::newRow("退出") << "quit" << 1 << "";
    }
    void serverOffAtStart()
    {
        QFETCH(QString, answer);
        QFETCH(int, status);
        QFETCH(QString, opened);
        QTemporaryDir config;
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", configHome); });
        m_server.stop(PgTestServer::Stop::Fast);
        ErrorCatcher errors;
        QString message, hint, where;
        int boxes = 0;
        bool fileChosen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                if (auto *mainWindow = qobject_cast<MainWindow *>(w)) {
                    where = mainWindow->connection()->isServer() ? QStringLiteral("server") : QStringLiteral("file");
                    mainWindow->close();
                } else if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && !fileChosen) {
                    fileChosen = true;
                    // Goes to the file's folder, types its name, presses 打开.
                    const QFileInfo ledger(m_file->path());
                    dialog->setDirectory(ledger.absolutePath());
                    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(ledger.fileName());
                    QMetaObject::invokeMethod(dialog, "accept");
                } else if (auto *box = qobject_cast<QMessageBox *>(w); box && box->objectName() == "ServerWaitBox") {
                    if (message.isEmpty()) {
                        ++boxes;
                        message = box->text();
                        hint = box->informativeText();
                        if (answer == "quit")
                            box->findChild<QPushButton *>("quitButton")->click();
                        else if (answer == "other")
                            box->findChild<QPushButton *>("openOtherButton")->click();
                        else {
                            QVERIFY(m_server.start().isEmpty()); // after the program began waiting
                            if (answer == "retry")
                                box->findChild<QPushButton *>("retryButton")->click();
                        }
                    }
                }
            }
        });
        poll.start(50);
        StartOptions start;
        start.server = serverInfo();
        start.singleInstance = false;
        QCOMPARE(runProgram({}, start), status);
        QCOMPARE(errors.messages, QStringList());
        QCOMPARE(boxes, 1);
        QVERIFY2(message.startsWith(QStringLiteral("连不上")), qPrintable(message));
        QVERIFY2(hint.startsWith(ServerWait::checkHint() + QLatin1Char('\n')), qPrintable(hint));
        QVERIFY2(hint.endsWith(QStringLiteral("%1 秒后自动重试。").arg(ServerWait::FirstWait)), qPrintable(hint));
        QCOMPARE(where, opened);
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
        Dataset *expenses = window.expenseList();
        Dataset *income = window.incomeList();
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
        QVERIFY(
            window.findChild<QAction *>(QStringLiteral("BackupAction"))->toolTip().contains(QStringLiteral("pg_dump")));
        for (const char *name : {"ImportStatementAction", "ExportAction", "ImportOldLedger"}) {
            auto *action = window.findChild<QAction *>(QLatin1String(name));
            QVERIFY2(action && action->isEnabled(), name);
        }

        m_server.stop(PgTestServer::Stop::Fast);
        QTRY_COMPARE_WITH_TIMEOUT(window.statusBar()->currentMessage(), ServerStatus::lostMessage(), 2000);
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
