// The ledger on a PostgreSQL server: the set-up script's rights, the ten
// statements against the SQLite file's results for the same entries, the
// notifications between computers, a server that goes away and comes back,
// logins, and the remembered connection text. Every test runs against a
// server of its own (PgTestServer), made once for the whole program.

#include "store/dataset/dataset.h"
#include "store/postgres/pgconnection.h"
#include "store/postgres/pgledgersettings.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/sqlfunctions.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/pgtestserver.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sqlite3.h>

using Kind = LedgerError::Kind;
using Params = QList<QPair<QString, QString>>;

namespace {

const QString Database = QStringLiteral("familyledger");

// The entries both back ends hold: amounts with decimals that binary
// fractions cannot hold, the largest amount, negative and empty amounts,
// empty dates, a date with a time of day, Chinese and multi-line texts.
struct Entry {
    const char *amount, *date, *item, *remark;
};
const Entry IncomeEntries[] = {
    {"0.1", "2024-07-01", "工资", nullptr},      {"0.2", "2024-07-31", "奖金", "七月\n第二行"},
    {"8500", "2024-07-15 09:30:00", "工资", ""}, {"922337203685477.5807", "2024-08-02", "彩票", nullptr},
    {"-12.34", "2023-07-09", "退款", nullptr},   {nullptr, "2024-07-20", "未填金额", nullptr},
    {"99.99", nullptr, "未填日期", nullptr},     {"1250.5", "2024-12-31", "年终", nullptr},
};
const Entry ExpenseEntries[] = {
    {"0.01", "2024-07-02", "菜", nullptr},   {"0.02", "2024-07-03", "菜", nullptr},
    {"350", "2024-02-29", "电费", "闰年"},   {"1700.5", "2024-07-04 23:59:59", "房租", nullptr},
    {"-0.5", "2025-01-01", "找零", nullptr},
};

QVariant cellOf(const char *text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); }

PgParam paramOf(const char *text, unsigned type)
{
    return text ? PgParam{type, QByteArray(text)} : PgParam::null(type);
}

// A result as a user would compare it: column names, then each row's
// texts ("∅" for NULL), the rows sorted since no order is asked for.
QStringList shape(const QStringList &columns, QList<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    QStringList out{columns.join(u'|')};
    for (const QStringList &r : rows)
        out.append(r.join(u'|'));
    return out;
}

QString textOf(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("∅"); }

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT

    PgTestServer m_server;

    QString as(const QString &user) const { return m_server.connectionInfo(user, Database); }

    std::unique_ptr<PgConnection> openAs(const QString &user)
    {
        auto c = std::make_unique<PgConnection>();
        c->setConnectionInfo(as(user));
        c->setRetryInterval(100);
        c->open();
        return c;
    }

private slots:
    void initTestCase()
    {
        m_server.setHbaLines({QStringLiteral("local all grandma scram-sha-256")});
        const QString failed = m_server.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QStringList setup{QStringLiteral("--database"), Database,
                                QStringLiteral("--member"),   QStringLiteral("mother"),
                                QStringLiteral("--member"),   QStringLiteral("father")};
        QString out = m_server.setupLedger(setup);
        QVERIFY2(out.isEmpty(), qPrintable(out));
        // Once more: the set-up brings a ledger up to date and harms nothing.
        out = m_server.setupLedger(setup + QStringList{QStringLiteral("--member"), QStringLiteral("grandma")});
        QVERIFY2(out.isEmpty(), qPrintable(out));
        out = m_server.psql(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE grandma PASSWORD 'kitchen-42'"));
        QVERIFY2(out.isEmpty(), qPrintable(out));
    }

    // A member's login reads and writes entries and can do nothing else.
    void memberRights_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("select") << "SELECT count(*) FROM gain" << true;
        QTest::newRow("insert") << "INSERT INTO expen(消费金额, 消费日期) VALUES (1, '2020-01-01')" << true;
        QTest::newRow("update") << "UPDATE expen SET 消费者 = '改' WHERE 消费日期 = '2020-01-01'" << true;
        QTest::newRow("delete") << "DELETE FROM expen WHERE 消费日期 = '2020-01-01'" << true;
        QTest::newRow("drop table") << "DROP TABLE gain" << false;
        QTest::newRow("alter table") << "ALTER TABLE expen ADD COLUMN x int" << false;
        QTest::newRow("truncate") << "TRUNCATE gain" << false;
        QTest::newRow("create table") << "CREATE TABLE mine(x int)" << false;
        QTest::newRow("temp table") << "CREATE TEMP TABLE mine(x int)" << false;
        QTest::newRow("replace function") << "CREATE OR REPLACE FUNCTION year(t text) RETURNS integer "
                                             "LANGUAGE sql AS 'SELECT 2024'"
                                          << false;
        QTest::newRow("drop trigger") << "DROP TRIGGER gain_changed ON gain" << false;
        QTest::newRow("create role") << "CREATE ROLE intruder" << false;
        // The history: read, marked, named and trimmed, not rewritten; its
        // limits and its recording are the owner's.
        QTest::newRow("read history") << "SELECT count(*) FROM ledgora_history, ledgora_bin" << true;
        QTest::newRow("mark a step") << "UPDATE ledgora_history SET undone = true, label = 'x' WHERE false" << true;
        QTest::newRow("trim history") << "DELETE FROM ledgora_history WHERE false" << true;
        QTest::newRow("rewrite history") << "UPDATE ledgora_history SET new_amount = 0 WHERE false" << false;
        QTest::newRow("change limits") << "UPDATE ledgora_setting SET value = '1'" << false;
        QTest::newRow("truncate bin") << "TRUNCATE ledgora_bin" << false;
        QTest::newRow("drop recording") << "DROP TRIGGER gain_history ON gain" << false;
        QTest::newRow("replace recording") << "CREATE OR REPLACE FUNCTION ledgora_record_change() RETURNS trigger "
                                              "LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'"
                                           << false;
    }
    void memberRights()
    {
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        auto mother = openAs(QStringLiteral("mother"));
        QCOMPARE(mother->exec("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user").value(0, 0),
                 QVariant(QStringLiteral("false")));
        try {
            mother->exec(sql.toUtf8());
            QVERIFY2(allowed, "the member was allowed to");
        } catch (const LedgerError &e) {
            QVERIFY2(!allowed, qPrintable(e.detail()));
            QCOMPARE(e.kind(), Kind::Denied);
            QVERIFY(e.message().contains(QStringLiteral("不允许")));
            QVERIFY(!e.detail().isEmpty());
        }
    }

    // Each statement of the catalogue gives the same rows and sums on the
    // server as on the SQLite file holding the same entries.
    void statementsAgreeWithTheFile_data()
    {
        QTest::addColumn<int>("statement");
        QTest::addColumn<Params>("params");
        using S = Statement;
        auto row = [](const char *name, S s, Params p = {}) { QTest::newRow(name) << int(s) << p; };
        row("AllIncome", S::AllIncome);
        row("AllExpense", S::AllExpense);
        row("IncomeOfMonth 2024 7", S::IncomeOfMonth, {{"b", "2024"}, {"c", "7"}});
        row("IncomeOfMonth ' 2024 ' '07'", S::IncomeOfMonth, {{"b", " 2024 "}, {"c", "07"}});
        row("IncomeOfMonth empty month", S::IncomeOfMonth, {{"b", "2024"}, {"c", "1"}});
        row("IncomeOfMonth year beyond integer", S::IncomeOfMonth, {{"b", "99999999999"}, {"c", "7"}});
        row("ExpenseOfMonth (Expen) 2024 7", S::ExpenseOfMonth, {{"b", "2024"}, {"c", "7"}});
        row("ExpenseOfMonth 2024 2", S::ExpenseOfMonth, {{"b", "2024"}, {"c", "2"}});
        row("IncomeTotal", S::IncomeTotal);
        row("ExpenseTotal", S::ExpenseTotal);
        row("IncomeTotalOfMonth 2024 7", S::IncomeTotalOfMonth, {{"a", "2024"}, {"b", "7"}});
        row("IncomeTotalOfMonth empty", S::IncomeTotalOfMonth, {{"a", "2022"}, {"b", "7"}});
        row("ExpenseTotalOfMonth 2024 7", S::ExpenseTotalOfMonth, {{"c", "2024"}, {"d", "7"}});
        row("IncomeTotalOfYear 2024", S::IncomeTotalOfYear, {{"a", "2024"}});
        row("IncomeTotalOfYear -3", S::IncomeTotalOfYear, {{"a", "-3"}});
        row("ExpenseTotalOfYear 2025", S::ExpenseTotalOfYear, {{"c", "2025"}});
    }
    void statementsAgreeWithTheFile()
    {
        QFETCH(int, statement);
        QFETCH(Params, params);
        const auto s = Statement(statement);

        LedgerFixture file;
        auto server = openAs(QStringLiteral("mother"));
        server->exec("DELETE FROM gain");
        server->exec("DELETE FROM expen");
        for (const Entry &e : IncomeEntries) {
            file.addIncome(cellOf(e.amount), cellOf(e.date), cellOf(e.item), cellOf(e.remark));
            server->exec("INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) VALUES ($1, $2, $3, $4)",
                         {paramOf(e.amount, PgType::Numeric), paramOf(e.date, PgType::Text),
                          paramOf(e.item, PgType::Text), paramOf(e.remark, PgType::Text)});
        }
        for (const Entry &e : ExpenseEntries) {
            file.addExpense(cellOf(e.amount), cellOf(e.date), cellOf(e.item), cellOf(e.remark));
            server->exec("INSERT INTO expen(消费金额, 消费日期, 消费者, 备注) VALUES ($1, $2, $3, $4)",
                         {paramOf(e.amount, PgType::Numeric), paramOf(e.date, PgType::Text),
                          paramOf(e.item, PgType::Text), paramOf(e.remark, PgType::Text)});
        }
        // The ids differ between the two (the server's sequence went on);
        // every other column is compared.
        auto withoutId = [](const QStringList &columns, QStringList cells) {
            const qsizetype id = columns.indexOf(QStringLiteral("id"));
            if (id >= 0)
                cells.removeAt(id);
            return cells;
        };

        LedgerConnection connection;
        connection.setDatabaseName(file.path());
        connection.open();
        Dataset dataset(&connection);
        dataset.run(s, params);
        QStringList fileColumns;
        for (int f = 0; f < dataset.fieldCount(); ++f)
            fileColumns.append(dataset.fieldName(f));
        QList<QStringList> fileRows;
        for (int r = 0; r < dataset.recordCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < dataset.fieldCount(); ++f)
                cells.append(textOf(dataset.value(r, f)));
            fileRows.append(withoutId(fileColumns, cells));
        }

        const PgResult result = server->run(s, params);
        QStringList serverColumns;
        for (int c = 0; c < result.columnCount(); ++c)
            serverColumns.append(result.columnName(c));
        QList<QStringList> serverRows;
        for (int r = 0; r < result.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < result.columnCount(); ++c)
                cells.append(textOf(result.value(r, c)));
            serverRows.append(withoutId(serverColumns, cells));
        }

        QCOMPARE(serverColumns, fileColumns);
        QCOMPARE(shape(serverColumns, serverRows), shape(fileColumns, fileRows));
        if (QByteArray(QTest::currentDataTag()) == "IncomeTotalOfMonth 2024 7")
            QCOMPARE(result.value(0, 0), QVariant(QStringLiteral("8500.3"))); // exact: 0.1 + 0.2 + 8500
    }

    // year() and month() on the server read a date text as the program's
    // own functions do on the file; the server's tables hold only the
    // canonical forms, anything else another program tries is refused.
    void dateFunctions_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("storable");
        for (const char *d : {"2024-07-15", "2024-12-31 23:59:59", "0001-01-01", "9999-12-31"})
            QTest::newRow(d) << QString::fromUtf8(d) << true;
        for (const char *d :
             {"2024-7-5", "2024-7", "2024-07", "2024-00-10", "2024-13-01", "2024-07-32", "24-07-15", "20240715",
              "2024/07/15", " 2024-07-15", "2024-07-15T10:00:00", "2024-07-15 24:00:00", "abc", "", "２０２４-07-15"})
            QTest::newRow(d) << QString::fromUtf8(d) << false;
    }
    void dateFunctions()
    {
        QFETCH(QString, date);
        QFETCH(bool, storable);
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, sqlite3_close);
        QCOMPARE(registerLedgerFunctions(db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "select year(?1), month(?1)", -1, &st, nullptr), SQLITE_OK);
        const QByteArray utf8 = date.toUtf8();
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        auto fileValue = [&](int c) {
            return sqlite3_column_type(st, c) == SQLITE_NULL ? QVariant()
                                                             : QVariant(qlonglong(sqlite3_column_int64(st, c)));
        };
        const QVariant fileYear = fileValue(0), fileMonth = fileValue(1);
        sqlite3_finalize(st);

        auto mother = openAs(QStringLiteral("mother"));
        const PgResult r = mother->exec("SELECT year($1), month($1)", {PgParam::string(date)});
        QCOMPARE(r.value(0, 0), fileYear);
        QCOMPARE(r.value(0, 1), fileMonth);

        try {
            mother->exec("INSERT INTO gain(进帐时间) VALUES ($1)", {PgParam::string(date)});
            mother->exec("DELETE FROM gain WHERE 进帐时间 = $1", {PgParam::string(date)});
            QVERIFY2(storable, "a date in another form was stored");
        } catch (const LedgerError &e) {
            QVERIFY2(!storable, qPrintable(e.detail()));
            QCOMPARE(e.kind(), Kind::BadValue);
        }
    }

    // A parameter text that is not a whole number is refused before
    // anything is sent, as on the file.
    void badParameterRefused()
    {
        auto server = openAs(QStringLiteral("mother"));
        for (const char *text : {"abc", "", "2024年", "7; drop table gain"}) {
            try {
                server->run(Statement::IncomeOfMonth, {{"b", "2024"}, {"c", text}});
                QFAIL(text);
            } catch (const LedgerError &e) {
                QCOMPARE(e.kind(), Kind::BadParameter);
            }
        }
        QCOMPARE(server->exec("SELECT 1 FROM gain LIMIT 0").columnCount(), 1); // still there
    }

    // A change committed by one computer is told to the others within a
    // second or two, once per table and transaction; not to itself.
    void changeIsToldToOthers()
    {
        auto mother = openAs(QStringLiteral("mother"));
        auto father = openAs(QStringLiteral("father"));
        QSignalSpy toMother(mother.get(), &PgConnection::changedElsewhere);
        QSignalSpy toFather(father.get(), &PgConnection::changedElsewhere);

        father->exec("INSERT INTO expen(消费金额, 消费日期, 消费者) VALUES (3.5, '2024-07-09', '早餐')");
        QVERIFY(toMother.wait(2000));
        QCOMPARE(toMother.takeFirst().at(0).toStringList(), QStringList{QStringLiteral("expen")});

        father->exec("BEGIN");
        father->exec("UPDATE expen SET 备注 = '一' WHERE 消费者 = '早餐'");
        father->exec("UPDATE expen SET 备注 = '二' WHERE 消费者 = '早餐'");
        father->exec("DELETE FROM gain WHERE 进帐人 = '不存在'");
        father->exec("COMMIT");
        QVERIFY(toMother.wait(2000));
        QTest::qWait(200);
        QCOMPARE(toMother.size(), 1);
        QStringList tables = toMother.takeFirst().at(0).toStringList();
        tables.sort();
        QCOMPARE(tables, (QStringList{QStringLiteral("expen"), QStringLiteral("gain")}));
        QCOMPARE(toFather.size(), 0);
    }

    // A server that stops (cleanly or as in a crash) is noticed: statements
    // fail with a message that says so while it is away, and the connection
    // comes back by itself once the server is up again, listening as before.
    void serverGoneAndBack_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("fast shutdown") << int(PgTestServer::Stop::Fast);
        QTest::newRow("crash") << int(PgTestServer::Stop::Immediate);
    }
    void serverGoneAndBack()
    {
        QFETCH(int, how);
        auto mother = openAs(QStringLiteral("mother"));
        mother->exec("INSERT INTO gain(本次进帐, 进帐时间) VALUES (7, '2024-07-07')");
        const QVariant before = mother->run(Statement::IncomeTotal).value(0, 0);
        QSignalSpy lost(mother.get(), &PgConnection::connectionLost);
        QSignalSpy back(mother.get(), &PgConnection::reconnected);

        m_server.stop(PgTestServer::Stop(how));
        QVERIFY(lost.wait(2000));
        try {
            mother->run(Statement::IncomeTotal);
            QFAIL("a statement ran without a server");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Unreachable);
            QVERIFY(e.message().contains(QStringLiteral("连接断开")));
        }
        QVERIFY(mother->isOpen());
        QVERIFY(!mother->isConnected());

        const QString failed = m_server.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(back.wait(5000));
        QCOMPARE(mother->run(Statement::IncomeTotal).value(0, 0), before); // nothing committed was lost
        QCOMPARE(mother->exec("SHOW jit").value(0, 0).toString(), QStringLiteral("off"));

        auto father = openAs(QStringLiteral("father"));
        QSignalSpy told(mother.get(), &PgConnection::changedElsewhere);
        father->exec("INSERT INTO gain(本次进帐, 进帐时间) VALUES (1, '2024-07-08')");
        QVERIFY(told.wait(2000));
    }

    // A statement asked for right after the server came back runs at once,
    // without waiting for the background reconnection.
    void statementReconnects()
    {
        auto mother = openAs(QStringLiteral("mother"));
        mother->setRetryInterval(60000);
        m_server.stop(PgTestServer::Stop::Fast);
        const QString failed = m_server.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(mother->run(Statement::AllExpense).columnCount(), 5);
        QCOMPARE(mother->exec("SHOW jit").value(0, 0).toString(), QStringLiteral("off"));
    }

    // Every connection of the program runs without the server's JIT, which
    // takes longer compiling the ledger's short statements than running them.
    void jitOffForEveryConnection()
    {
        for (const QString &user : {QStringLiteral("mother"), QStringLiteral("father")})
            QCOMPARE(openAs(user)->exec("SHOW jit").value(0, 0).toString(), QStringLiteral("off"));
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<int>("kind");
        const QString dir = m_server.socketDir();
        QTest::newRow("unreadable text") << "host" << int(Kind::BadValue);
        QTest::newRow("no server there") << "host=/nonexistent/dir dbname=x" << int(Kind::Unreachable);
        QTest::newRow("no such database") << m_server.connectionInfo("mother", "nosuch") << int(Kind::Unreachable);
        QTest::newRow("not a ledger") << m_server.connectionInfo("postgres", "postgres") << int(Kind::MissingTable);
        QTest::newRow("password not found") << as("grandma") + " passfile=/nonexistent" << int(Kind::Login);
        QTest::newRow("wrong password") << as("grandma") + " password=wrong" << int(Kind::Login);
    }
    void openFailures()
    {
        QFETCH(QString, info);
        QFETCH(int, kind);
        PgConnection c;
        c.setConnectionInfo(info);
        try {
            c.open();
            QFAIL("opened");
        } catch (const LedgerError &e) {
            QCOMPARE(int(e.kind()), kind);
            QVERIFY(!e.message().contains(QStringLiteral("wrong")));
            QVERIFY(!c.isOpen());
        }
    }

    // The password comes from the password file; what is remembered of the
    // connection never holds one, yet opens the same ledger.
    void passwordFromFileNeverRemembered()
    {
        QTemporaryDir dir;
        const QString passfile = dir.filePath(QStringLiteral("pgpass"));
        QFile f(passfile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("*:*:*:grandma:kitchen-42\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

        const QString settingsFile = dir.filePath(QStringLiteral("ledgora.ini"));
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            PgLedgerSettings::save(settings, as("grandma") + " password=kitchen-42 passfile='" + passfile + "'");
        }
        QFile written(settingsFile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(!written.readAll().contains("kitchen-42"));

        QSettings settings(settingsFile, QSettings::IniFormat);
        PgConnection c;
        c.setConnectionInfo(PgLedgerSettings::load(settings));
        c.open();
        QCOMPARE(c.exec("SELECT current_user").value(0, 0), QVariant(QStringLiteral("grandma")));

        const QString uri = PgLedgerSettings::withoutPassword("postgresql://u:kitchen-42@h:5433/d?sslmode=require");
        QVERIFY(!uri.contains("kitchen-42"));
        for (const char *part : {"user='u'", "host='h'", "port='5433'", "dbname='d'", "sslmode='require'"})
            QVERIFY2(uri.contains(QLatin1String(part)), qPrintable(uri));
    }

    // Named parameters become positional ones; quoted text and casts stay.
    void positionalText()
    {
        QStringList names;
        QCOMPARE(PgConnection::positionalText(Statements::text(Statement::ExpenseTotalOfMonth), &names),
                 QByteArray("select sum(消费金额) as l2 from expen where year(消费日期)= $1 AND month(消费日期)=$2 "));
        QCOMPARE(names, (QStringList{"c", "d"}));
        QCOMPARE(PgConnection::positionalText(":a + ':a' + \":b\" + x::int + :a + :b", &names),
                 QByteArray("$1 + ':a' + \":b\" + x::int + $1 + $2"));
        QCOMPARE(names, (QStringList{"a", "b"}));
    }

    // A test that is killed leaves no server behind: the server quits with
    // it, and the next test server removes the folder.
    void killedTestLeavesNoServer()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-and-wait")});
        QVERIFY(child.waitForReadyRead(60000));
        const QList<QByteArray> said = child.readLine().trimmed().split(' ');
        QCOMPARE(said.size(), 2);
        const QString dir = QString::fromUtf8(said[0]);
        const pid_t postmaster = pid_t(said[1].toLongLong());
        QVERIFY(postmaster > 0 && kill(postmaster, 0) == 0);

        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(kill(postmaster, 0) != 0, 10000);
        // The folder is left for the next test server to clear away; under
        // ctest another test program's server may be the one that does.
        PgTestServer next;
        QVERIFY(next.start().isEmpty());
        QVERIFY(!QFile::exists(dir));
    }
};

// With --serve-and-wait: starts a server, says where it is and its
// process id, and waits to be killed (for killedTestLeavesNoServer).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--serve-and-wait") {
        PgTestServer server;
        const QString failed = server.start();
        if (!failed.isEmpty())
            qFatal("%s", qPrintable(failed));
        QFile pidFile(server.socketDir() + QStringLiteral("/data/postmaster.pid"));
        pidFile.open(QIODevice::ReadOnly);
        printf("%s %s\n", qPrintable(server.socketDir()), pidFile.readLine().trimmed().constData());
        fflush(stdout);
        for (;;)
            pause();
    }
    TestPostgres test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_postgres.moc"
