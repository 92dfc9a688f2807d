// Moving a ledger between a local file and a shared ledger on a server:
// both directions carry every entry and its exact sums; a target that
// holds entries, amounts or dates the server does not take, a cancel and a
// killed program leave the target as it was and the source untouched.
// Runs against a server of its own (PgTestServer).

#include "store/postgres/ledgermove.h"
#include "store/postgres/pgconnection.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/ledgerrows.h"
#include "tests/support/pgtestserver.h"
#include "tests/support/programrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Kind = LedgerError::Kind;

namespace {

// One database name serves the whole run: initTestCase() creates the shared ledger under it, and
// the psql() calls below address it.
const QString Database = QStringLiteral("movedledger");

// A null pointer gives a null QVariant and "" gives an empty string, so a test can tell a missing
// value from an empty one. The bytes are read as UTF-8, which the Chinese literals need.
QVariant v(const char *text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); }

// Lets a test prove that a file kept its exact bytes, which is stricter than comparing its rows: a
// rewrite with the same entries would show too.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, which differs from the 32 bytes of a real
    // SHA-256 digest.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

using Run = ProgramRun;

// Starts the built program itself, as a separate process, so that exit statuses, stdout and stderr
// can be checked. LEDGORA_PROGRAM has to be defined by the build as a string literal.
Run runProgram(const QStringList &arguments) { return runProgram(QStringLiteral(LEDGORA_PROGRAM), arguments, 120000); }

// The entries of the round trip: decimals that binary fractions cannot
// hold, the largest amount, a negative and an empty amount, an amount
// written in exponent form and one with blanks (carried as the program
// reads them), a time of day, a blank and an empty date, texts with the
// characters an array literal must escape, Chinese and several lines.
void fillRoundTrip(LedgerFixture &f)
{
    f.addIncome(v("0.1"), v("2024-07-01"), v("工资"), {});
    f.addIncome(v("0.2"), v("2024-07-31"), v("奖金"), v("七月\n第二行"));
    // The empty note has to stay an empty string: its expected row ends in a bare "|", while the
    // notes left out with {} come back as NULL.
    f.addIncome(v("8500"), v("2024-07-15 09:30:00"), v("工资"), v(""));
    // As this amount is already the largest one, the positive amounts beside it push the column's
    // total beyond what a single entry may hold. The sum therefore needs a wider range than the
    // entries.
    f.addIncome(v("922337203685477.5807"), v("2024-08-02"), v("彩票"), {});
    f.addIncome(v("-12.34"), v("2023-07-09"), v("退款"), {});
    f.addIncome({}, v("2024-07-20"), v("未填金额"), {});
    f.addIncome(v("99.99"), {}, v("未填日期"), {});
    // This project text looks like a PostgreSQL array literal, with braces, quotes, a comma and
    // NULL. Unescaped, it could be split into several elements or read as a null.
    f.addIncome(v("1e3"), v("2024-12-31"), v("{NULL,\"x\"}"), v("引号\"和\\反斜杠,逗号"));
    f.addIncome(v(" 7 "), v("   "), v("NULL"), {});
    f.addExpense(v("0.01"), v("2024-07-02"), v("菜"), {});
    f.addExpense(v("350"), v("2024-02-29"), v("电费"), v("闰年"));
    // Handed over as a double, unlike the text amounts above. 1700.5 is exact in binary, so the
    // expected row can demand exactly 1700.5.
    f.addExpense(QVariant(1700.5), v("2024-07-04 23:59:59"), v("房租"), {});
    f.addExpense(v("-0.5"), v("2025-01-01"), v("找零"), {});
}

// What the round trip's entries are after the move, as ledgerRows() shows them.
const QStringList RoundTripRows = {
    QStringLiteral("gain|1|0.1|2024-07-01|工资|NULL"),
    QStringLiteral("gain|2|0.2|2024-07-31|奖金|七月\n第二行"),
    QStringLiteral("gain|3|8500|2024-07-15 09:30:00|工资|"),
    QStringLiteral("gain|4|922337203685477.5807|2024-08-02|彩票|NULL"),
    QStringLiteral("gain|5|-12.34|2023-07-09|退款|NULL"),
    QStringLiteral("gain|6|NULL|2024-07-20|未填金额|NULL"),
    QStringLiteral("gain|7|99.99|NULL|未填日期|NULL"),
    QStringLiteral("gain|8|1000|2024-12-31|{NULL,\"x\"}|引号\"和\\反斜杠,逗号"),
    QStringLiteral("gain|9|7|NULL|NULL|NULL"),
    QStringLiteral("expen|1|0.01|2024-07-02|菜|NULL"),
    QStringLiteral("expen|2|350|2024-02-29|电费|闰年"),
    QStringLiteral("expen|3|1700.5|2024-07-04 23:59:59|房租|NULL"),
    QStringLiteral("expen|4|-0.5|2025-01-01|找零|NULL"),
};

} // namespace

// The test functions share one server and one ledger. initTestCase() starts and sets them up once,
// and init() empties the two entry tables before each function and each of its data rows. Whatever
// else a test changes on the server, such as history, constraints or a stopped server, outlives
// it, so the test has to put it back itself.
class TestLedgerMove : public QObject {
    Q_OBJECT

    PgTestServer m_server;
    // Set once the ledger exists. It connects as the member "mother", and the same string goes to
    // direct calls and to the program's command line.
    QString m_conninfo;

    // The shared ledger's entries as ledgerRows() shows a file's.
    QStringList serverRows()
    {
        // A fresh connection for each call, so the helper also works after serverStops() has
        // stopped and restarted the server.
        PgConnection pg;
        pg.setConnectionInfo(m_conninfo);
        pg.open();
        QStringList out;
        // gain comes before expen and each table is sorted by id, the order of RoundTripRows.
        // Without ORDER BY the server may return rows in a different order, and comparing the
        // lists would mean nothing.
        for (const char *table : {"gain", "expen"}) {
            const PgResult r = pg.exec(QByteArray("SELECT * FROM ") + table + " ORDER BY id");
            for (int row = 0; row < r.rowCount(); ++row) {
                QStringList cells{QString::fromUtf8(table)};
                for (int c = 0; c < r.columnCount(); ++c)
                    cells << (r.isNull(row, c) ? QStringLiteral("NULL") : r.value(row, c).toString());
                out << cells.join(u'|');
            }
        }
        return out;
    }
    qint64 serverCount()
    {
        PgConnection pg;
        pg.setConnectionInfo(m_conninfo);
        pg.open();
        // One statement adds up both tables, so the number comes from a single moment. A copy of
        // fillRoundTrip() counts as 9 + 4 = 13.
        return pg.exec("SELECT (SELECT count(*) FROM gain) + (SELECT count(*) FROM expen)").value(0, 0).toLongLong();
    }
    // A new, empty shared ledger for each test (ids from 1 again).
    void emptyServer()
    {
        // RESTART IDENTITY matters because expectations name ids, such as "id 7001" or the rows of
        // RoundTripRows; a plain TRUNCATE would let them run on from the previous test. Empty
        // output from psql() is taken as success.
        const QString out = m_server.psql(Database, QStringLiteral("TRUNCATE gain, expen RESTART IDENTITY"));
        QVERIFY2(out.isEmpty(), qPrintable(out));
    }

    // Changes made by a test outside a copy are steps of the history; the
    // next test starts without them.
    void forgetHistory()
    {
        // emptyServer() does not clear these two tables, so a test that writes entries directly
        // calls this at its end. roundTrip() expects a history count of exactly 0.
        const QString out = m_server.psql(Database, QStringLiteral("TRUNCATE ledgora_history, ledgora_bin"));
        QVERIFY2(out.isEmpty(), qPrintable(out));
    }

private slots:
    void initTestCase()
    {
        // The order is fixed: the server has to run before the ledger can be set up in it, and the
        // connection string is for a database and member that the set-up creates. If a check fails
        // here, Qt Test runs none of the test functions.
        const QString failed = m_server.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString out = m_server.setupLedger(
            {QStringLiteral("--database"), Database, QStringLiteral("--member"), QStringLiteral("mother")});
        QVERIFY2(out.isEmpty(), qPrintable(out));
        m_conninfo = m_server.connectionInfo(QStringLiteral("mother"), Database);
    }
    // Qt Test calls this before each data row as well, so a row such as "to server midway" does
    // not find what the row before it left.
    void init() { emptyServer(); }

    // To the server and back into a new file: every entry, the exact sums,
    // the server's ids kept in the file; the source file not touched.
    void roundTrip()
    {
        LedgerFixture f;
        fillRoundTrip(f);
        // Hashed after filling and before the copy, so the later comparison covers the copy alone.
        const QByteArray before = fileHash(f.path());

        const LedgerMove::Summary up = LedgerMove::copyToServer(f.path(), m_conninfo);
        // The incomes other than the largest come to 0.1 + 0.2 + 8500 - 12.34 + 99.99 + 1000 + 7 =
        // 9594.95, and with 922337203685477.5807 that makes 922337203695072.5307. A double could
        // not keep these four decimals. The entry without an amount counts among the 9 but adds
        // nothing.
        QCOMPARE(LedgerMove::summaryText(up),
                 QStringLiteral("收入进帐 9 条，金额合计 922337203695072.5307；消费记账 4 条，金额合计 2050.01"));
        // Shows the values as carried: 1e3 has become 1000, " 7 " has become 7, and the blank date
        // is NULL.
        QCOMPARE(serverRows(), RoundTripRows);
        QCOMPARE(fileHash(f.path()), before);
        // The copy is no step that 撤销 would take back entry by entry.
        {
            PgConnection pg;
            pg.setConnectionInfo(m_conninfo);
            pg.open();
            QCOMPARE(pg.exec("SELECT count(*) FROM ledgora_history").value(0, 0).toLongLong(), 0);
        }

        // The copy back needs a name that does not exist yet, since an existing target is refused.
        // Placing it in the fixture's directory lets the listing below show leftovers of both
        // directions.
        const QString back = f.dir() + QStringLiteral("/回来的账本.mdb");
        const LedgerMove::Summary down = LedgerMove::copyFromServer(m_conninfo, back);
        // Equal summaries alone would not reveal two swapped entries or a changed text, so the
        // rows are compared as well.
        QCOMPARE(LedgerMove::summaryText(down), LedgerMove::summaryText(up));
        QCOMPARE(ledgerRows(back), RoundTripRows);
        // Nothing else is left beside it.
        QCOMPARE(QDir(f.dir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("Ledgora.mdb"), QStringLiteral("回来的账本.mdb")}));
    }

    // Refusals before anything is written: the message says why and what
    // to do, the target is as it was.
    void refusals_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("server holds entries")
            << "entries" << int(Kind::State) << QStringList{"已经有 1 条记录", "空账本"};
        // The six bad texts take ids 2 to 7 and the blob id 8, which makes 7 entries. The message
        // lists the first five ids and ends with 等 for the rest.
        QTest::newRow("unreadable amounts")
            << "amounts" << int(Kind::BadValue)
            << QStringList{"收入进帐有 7 条记录的金额读不懂（id 2、3、4、5、6 等）", "改正"};
        // Expenses have ids of their own, so the three dates get 1, 2 and 3. The middle one is
        // well formed, which proves that the message names just the bad entries and not the whole
        // set.
        QTest::newRow("odd dates") << "dates" << int(Kind::BadValue)
                                   << QStringList{"消费记账有 2 条记录的日期不是“年-月-日”的写法（id 1、3）"};
        QTest::newRow("NUL or other bytes in texts")
            << "texts" << int(Kind::BadValue)
            << QStringList{"收入进帐有 2 条记录的项目或备注里有 NUL 字符或不是 UTF-8 的字节（id 2、3）", "改正"};
        QTest::newRow("no such file") << "nofile" << int(Kind::FileNotFound) << QStringList{"找不到本地账本"};
        QTest::newRow("file target exists")
            << "target" << int(Kind::NotAFile) << QStringList{"已经存在", "换一个文件名"};
    }
    void refusals()
    {
        QFETCH(QString, fault);
        QFETCH(int, kind);
        QFETCH(QStringList, said);
        LedgerFixture f;
        // A good entry takes income id 1, so the faulty incomes added below start at id 2. It is
        // also what the "target" case copies to the server.
        f.addIncome(v("1"), v("2024-01-01"), v("好"), {});
        QString source = f.path();
        if (fault == QLatin1String("entries")) {
            QVERIFY(m_server.psql(Database, QStringLiteral("INSERT INTO expen(消费金额) VALUES (5)")).isEmpty());
        } else if (fault == QLatin1String("amounts")) {
            // The empty text counts as unreadable, whereas a null amount is carried, as
            // roundTrip() shows. 1000000000000000 is a well-formed number but lies above the
            // largest amount, 922337203685477.5807.
            for (const char *bad : {"abc", "", "1,234.50", "1000000000000000", "12元", "--1"})
                f.addIncome(v(bad), v("2024-01-01"), {}, {});
            // A blob where a text or number is expected; raw SQL puts it into the amount column
            // directly.
            f.exec(QStringLiteral("INSERT INTO gain(本次进帐) VALUES (x'00ff')"));
        } else if (fault == QLatin1String("dates")) {
            for (const char *date : {"2024-7-5", "2024-07-05", "2024/07/05"})
                f.addExpense(v("1"), v(date), {}, {});
        } else if (fault == QLatin1String("texts")) {
            // PostgreSQL texts cannot hold a NUL character. The string is joined from pieces with
            // QChar(0) because a conversion from a plain C string would stop at the NUL.
            f.addIncome(v("2"), v("2024-01-02"), QString(QStringLiteral("买") + QChar(0) + QStringLiteral("菜")), {});
            // The byte ff does not occur in valid UTF-8. The cast stores the raw bytes as text,
            // which a QString could not carry unchanged.
            f.exec(QStringLiteral("INSERT INTO gain(本次进帐, 备注) VALUES ('3', CAST(x'e4b9b0ff' AS TEXT))"));
        } else if (fault == QLatin1String("nofile")) {
            source = f.dir() + QStringLiteral("/没有这个.mdb");
        }
        // Taken after the fault has been put in, so that the preparation does not count as a
        // change made by the copy.
        const QByteArray before = fileHash(f.path());
        const qint64 held = serverCount();
        try {
            if (fault == QLatin1String("target")) {
                // This first copy has to succeed. It fills the server, so the refusal of the next
                // call can come only from the existing file and not from an earlier step.
                LedgerMove::copyToServer(f.path(), m_conninfo);
                LedgerMove::copyFromServer(m_conninfo, f.path());
            } else {
                LedgerMove::copyToServer(source, m_conninfo);
            }
            QFAIL("the copy was not refused");
        } catch (const LedgerError &e) {
            // Compared as int because the data column holds the kind as an int.
            QCOMPARE(int(e.kind()), kind);
            for (const QString &text : said)
                QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        QCOMPARE(fileHash(f.path()), before);
        // The "target" case itself put one entry on the server, so its count has rightly gone from
        // 0 to 1.
        if (fault != QLatin1String("target"))
            QCOMPARE(serverCount(), held);
        // Hidden files are listed too, because the copy's temporary file has a name starting with
        // a dot.
        QCOMPARE(QDir(f.dir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ledgora.mdb")});
    }

    // A cancel, at the first report and in the middle, leaves the target
    // as it was in both directions.
    void cancel_data()
    {
        QTest::addColumn<bool>("toServer");
        // The number of progress reports answered with "go on" before one is answered with "stop".
        QTest::addColumn<int>("after");
        QTest::newRow("to server at once") << true << 0;
        QTest::newRow("to server midway") << true << 2;
        QTest::newRow("to file at once") << false << 0;
        QTest::newRow("to file midway") << false << 2;
    }
    void cancel()
    {
        QFETCH(bool, toServer);
        QFETCH(int, after);
        LedgerFixture f;
        // 20000 entries are enough for the copy to report at least three times, which the midway
        // rows need. The amounts are built as text, "1.5", "2.5" and so on.
        f.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO expen(消费金额, 消费日期, 消费者) SELECT i || '.5', '2024-03-01', '菜' FROM n"));
        const QString target = f.dir() + QStringLiteral("/新账本.mdb");
        // The direction to a file needs a full server first. The state to preserve is then 20000
        // rows, and in the other direction an empty ledger.
        if (!toServer)
            LedgerMove::copyToServer(f.path(), m_conninfo);
        const QStringList serverBefore = serverRows();
        int calls = 0;
        const LedgerMove::Progress stop = [&](qint64, qint64 total) {
            // QCOMPARE contains a bare return, which does not compile in a lambda that returns
            // bool. The inner void lambda gives it a place to return from; a mismatch still marks
            // the test as failed.
            [&] { QCOMPARE(total, qint64(20000)); }();
            // Returning false cancels. With after = 2 the calls see 0, 1 and 2: the first two go
            // on, the third stops and leaves calls at 3. With after = 0 the first report already
            // stops.
            return calls++ < after;
        };
        try {
            if (toServer)
                LedgerMove::copyToServer(f.path(), m_conninfo, stop);
            else
                LedgerMove::copyFromServer(m_conninfo, target, stop);
            QFAIL("not cancelled");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Cancelled);
            QVERIFY2(e.message().contains(QStringLiteral("已取消")), qPrintable(e.message()));
        }
        // Also proves that no further report follows the one that was answered with false.
        QCOMPARE(calls, after + 1);
        QCOMPARE(serverRows(), serverBefore);
        QCOMPARE(QDir(f.dir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ledgora.mdb")});
    }

    // The server stopped in the middle of a copy: a clear message, and
    // once it is back, the target as it was.
    void serverStops_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::newRow("to server") << true;
        QTest::newRow("to file") << false;
    }
    void serverStops()
    {
        QFETCH(bool, toServer);
        LedgerFixture f;
        f.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                              "INSERT INTO gain(本次进帐, 进帐时间) SELECT i, '2024-03-01' FROM n"));
        if (!toServer)
            LedgerMove::copyToServer(f.path(), m_conninfo);
        // Has to be read now, while the server is still running.
        const QStringList serverBefore = serverRows();
        const QString target = f.dir() + QStringLiteral("/新账本.mdb");
        int calls = 0;
        const LedgerMove::Progress stopServer = [&](qint64, qint64) {
            // Stopping at the second report puts the break inside the copy, after it has begun and
            // before it has finished.
            if (++calls == 2)
                m_server.stop(PgTestServer::Stop::Fast);
            // The callback keeps saying "go on", so the failure must come from the lost
            // connection. A cancel would arrive as Kind::Cancelled instead of the
            // Kind::Unreachable expected below.
            return true;
        };
        try {
            if (toServer)
                LedgerMove::copyToServer(f.path(), m_conninfo, stopServer);
            else
                LedgerMove::copyFromServer(m_conninfo, target, stopServer);
            QFAIL("the copy went on without a server");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::Unreachable);
            QVERIFY2(e.message().startsWith(QStringLiteral("复制时与共享账本的连接断开了，复制没有完成")),
                     qPrintable(e.message()));
        }
        // Needed to read the ledger again, and also for the tests that follow, which use the same
        // server.
        const QString failed = m_server.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(serverRows(), serverBefore);
        QCOMPARE(QDir(f.dir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ledgora.mdb")});
    }

    // The command line: what was carried on stdout, a refusal with its
    // exit status and the reason on stderr.
    void commandLine()
    {
        LedgerFixture f;
        fillRoundTrip(f);
        Run up = runProgram({QStringLiteral("--copy-to-server"), f.path(), m_conninfo});
        QVERIFY2(up.status == 0, qPrintable(up.err));
        QVERIFY2(up.out.contains(
                     QStringLiteral("收入进帐 9 条，金额合计 922337203695072.5307；消费记账 4 条，金额合计 2050.01")),
                 qPrintable(up.out));
        // The same command a second time meets the 9 + 4 = 13 entries of the first run, so it is
        // refused with status 2.
        Run again = runProgram({QStringLiteral("--copy-to-server"), f.path(), m_conninfo});
        QCOMPARE(again.status, 2);
        QVERIFY2(again.err.startsWith(QStringLiteral("复制失败："))
                     && again.err.contains(QStringLiteral("已经有 13 条记录")),
                 qPrintable(again.err));
        const QString back = f.dir() + QStringLiteral("/back.mdb");
        Run down = runProgram({QStringLiteral("--copy-from-server"), m_conninfo, back});
        QVERIFY2(down.status == 0, qPrintable(down.err));
        QCOMPARE(ledgerRows(back), RoundTripRows);
        // libpq takes a host that starts with a slash as a socket directory. This one does not
        // exist, so connecting fails without any network. The status is 1 here, apart from the 2
        // of a refused copy.
        Run unreachable = runProgram({QStringLiteral("--copy-from-server"),
                                      QStringLiteral("host=%1/nothing-here dbname=x").arg(m_server.socketDir()),
                                      f.dir() + QStringLiteral("/never.mdb")});
        QCOMPARE(unreachable.status, 1);
        QVERIFY2(unreachable.err.contains(QStringLiteral("连不上")), qPrintable(unreachable.err));
        QVERIFY(!QFileInfo::exists(f.dir() + QStringLiteral("/never.mdb")));
        // The connection string is missing. 64 is the customary exit status for wrong usage
        // (EX_USAGE).
        QCOMPARE(runProgram({QStringLiteral("--copy-to-server"), f.path()}).status, 64);
        const Run help = runProgram({QStringLiteral("--help")});
        QVERIFY2(help.out.contains(QStringLiteral("--copy-to-server"))
                     && help.out.contains(QStringLiteral("--copy-from-server")),
                 qPrintable(help.out));
    }

    // The moving program killed at moments spread over a whole copy: the
    // source is untouched, and the target holds nothing or everything.
    void killed_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::newRow("to server") << true;
        QTest::newRow("to file") << false;
    }
    void killed()
    {
        QFETCH(bool, toServer);
        // Large enough for a copy to last a while, so that kills at spaced moments can land inside
        // it.
        const qint64 entries = 100000;
        LedgerFixture f;
        f.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO expen(消费金额, 消费日期, 消费者) SELECT i || '.25', '2024-03-01', '菜' FROM n")
                .arg(entries));
        if (!toServer)
            LedgerMove::copyToServer(f.path(), m_conninfo);
        const QByteArray sourceBytes = fileHash(f.path());
        // The source is the file in one direction and the server in the other. Its rows are read
        // before the first run, as the reference for each check in the loop.
        const QStringList sourceRows = toServer ? ledgerRows(f.path()) : serverRows();
        const QString target = f.dir() + QStringLiteral("/target.mdb");
        const QStringList arguments = toServer ? QStringList{QStringLiteral("--copy-to-server"), f.path(), m_conninfo}
                                               : QStringList{QStringLiteral("--copy-from-server"), m_conninfo, target};
        // A copy refuses a server that holds entries and a file that exists, so the target has to
        // be cleared after each run or the next one would end at once.
        auto reset = [&] {
            if (toServer)
                emptyServer();
            else
                QFile::remove(target);
        };
        QElapsedTimer clock;
        clock.start();
        // One undisturbed run measures how long a whole copy takes, start of the program included.
        // The kill times are fractions of it, so they fit slow and fast machines alike.
        QCOMPARE(runProgram(arguments).status, 0);
        const qint64 whole = clock.elapsed();
        reset();

        const int kills = 6;
        int cutShort = 0;
        int midWrite = 0; // kills that left a temporary file: they landed while it was written
        for (int k = 0; k < kills; ++k) {
            QProcess p;
            p.start(QStringLiteral(LEDGORA_PROGRAM), arguments);
            QVERIFY(p.waitForStarted());
            // The kills divide the measured time evenly. If a whole copy takes 700 ms, they come
            // after 100, 200 and so on up to 600 ms. Multiplying before dividing keeps the integer
            // arithmetic from rounding the step to a coarse value.
            QTest::qWait(int(whole * (k + 1) / (kills + 1)));
            // On Unix this is SIGKILL, which the program cannot catch, so no cleanup code of its
            // own gets to run.
            p.kill();
            p.waitForFinished();
            const QString at =
                QStringLiteral("kill %1 at %2 of %3 ms").arg(k).arg(whole * (k + 1) / (kills + 1)).arg(whole);
            if (toServer) {
                QVERIFY2(fileHash(f.path()) == sourceBytes, qPrintable(at + ": the source changed"));
                // The server ends a dead client's transaction; wait for it.
                QTRY_VERIFY2(m_server
                                 .psql(Database, QStringLiteral("SELECT 1/(count(*) = 0)::int FROM pg_stat_activity "
                                                                "WHERE usename = 'mother' AND xact_start IS NOT NULL"))
                                 .isEmpty(),
                             qPrintable(at));
                // Counted once no transaction of "mother" is open any more, so the number is
                // final: 0 if the copy was rolled back, 100000 if it was committed before the kill
                // took effect. Anything between would be half a ledger.
                const qint64 n = serverCount();
                QVERIFY2(n == 0 || n == entries, qPrintable(at + QStringLiteral(": %1 entries on the server").arg(n)));
                if (n == 0)
                    ++cutShort;
                else
                    QCOMPARE(serverRows().size(), sourceRows.size());
            } else {
                QCOMPARE(serverRows(), sourceRows);
                // A file under the target's name has to be complete. If there is none, the kill
                // came before the copy was finished.
                if (QFileInfo::exists(target))
                    QCOMPARE(ledgerRows(target).size(), sourceRows.size());
                else
                    ++cutShort;
                // A hidden temporary file may be left by a kill; never a half ledger by the target's name.
                bool leftTemporary = false;
                for (const QString &name : QDir(f.dir()).entryList(QDir::Files | QDir::Hidden))
                    if (name.startsWith(u'.')) {
                        // Removed so that the next round does not count the same leftover again.
                        QFile::remove(f.dir() + u'/' + name);
                        leftTemporary = true;
                    }
                // The bool adds 0 or 1, so a kill counts once however many temporary files it
                // left.
                midWrite += leftTemporary;
            }
            reset();
        }
        qInfo("%d of %d kills within %lld ms landed before the copy was complete", cutShort, kills, whole);
        // Without this the test could pass with kills that came too late to interrupt anything. At
        // least two of the six have to cut a copy short.
        QVERIFY2(cutShort >= 2, "too few kills landed during the copy");
        if (!toServer) {
            qInfo("%d kills landed while the new file was being written", midWrite);
            // Being cut short is not enough for a file target, since the kill may have come before
            // writing began. A leftover temporary file proves that at least one landed during the
            // writing.
            QVERIFY2(midWrite >= 1, "no kill landed while the new file was being written");
        }
    }

    // The server's amount columns take what the program holds and nothing
    // beyond, from any client.
    void serverTakesTheProgramsRange_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("taken");
        // Counted in ten-thousandths, the two ends are those of a signed 64-bit integer, which is
        // why the lowest reaches one step further than the highest. "above" and "below" lie
        // exactly one ten-thousandth outside.
        QTest::newRow("highest") << "922337203685477.5807" << true;
        QTest::newRow("lowest") << "-922337203685477.5808" << true;
        QTest::newRow("above") << "922337203685477.5808" << false;
        QTest::newRow("below") << "-922337203685477.5809" << false;
        // 15 digits before the point and 4 after it fit the type numeric(19,4), so refusing this
        // amount takes a check on the column besides its type.
        QTest::newRow("numeric(19,4) at its top") << "999999999999999.9999" << false;
    }
    void serverTakesTheProgramsRange()
    {
        QFETCH(QString, amount);
        QFETCH(bool, taken);
        PgConnection pg;
        pg.setConnectionInfo(m_conninfo);
        pg.open();
        for (const char *insert :
             {"INSERT INTO gain(本次进帐) VALUES ($1::numeric)", "INSERT INTO expen(消费金额) VALUES ($1::numeric)"}) {
            try {
                // The amount travels as a numeric parameter made from its text. A double would
                // round 922337203685477.5807 and blur the one-step difference between the rows.
                pg.exec(insert, {PgParam::numeric(amount)});
                // Reached only if the insert went through; a refusal jumps to the handler, which
                // checks the opposite.
                QVERIFY2(taken, insert);
            } catch (const LedgerError &e) {
                QVERIFY2(!taken, qPrintable(e.detail()));
                QCOMPARE(e.kind(), Kind::BadValue);
            }
        }
        // The accepted inserts were made outside a copy and are therefore in the history.
        forgetHistory();
    }

    // A shared ledger made before its amounts were checked: the set-up run
    // again adds the check, keeps the entries outside the range as they
    // are and names them, and checks them too once they are corrected. A
    // copy into a file refuses those entries by their ids.
    void olderLedgerGetsTheCheck()
    {
        // A failed check in here leaves just the lambda: the test is marked as failed but runs on.
        auto psql = [&](const QString &sql) {
            const QString out = m_server.psql(Database, sql);
            QVERIFY2(out.isEmpty(), qPrintable(out));
        };
        // Dropping the checks first lets amounts in that the column type takes but the program
        // cannot hold. They become gain id 1 and expen id 3, next to three ordinary entries.
        psql(QStringLiteral(
            "ALTER TABLE gain DROP CONSTRAINT IF EXISTS gain_amount_range; "
            "ALTER TABLE expen DROP CONSTRAINT IF EXISTS expen_amount_range; "
            "INSERT INTO gain(本次进帐, 进帐时间) VALUES (999999999999999.9999, '2024-01-01'), (5, '2024-01-02'); "
            "INSERT INTO expen(消费金额) VALUES (1), (2), (-999999999999999.9999)"));
        LedgerFixture f;
        const QString target = f.dir() + QStringLiteral("/副本.mdb");
        try {
            LedgerMove::copyFromServer(m_conninfo, target);
            QFAIL("amounts beyond the program's range were copied");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::BadValue);
            for (const QString &said : {QStringLiteral("收入进帐有 1 条记录的金额超出了程序能记的范围（id 1）"),
                                        QStringLiteral("消费记账有 1 条记录的金额超出了程序能记的范围（id 3）")})
                QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        }
        QVERIFY(!QFileInfo::exists(target));

        // The same arguments as in initTestCase(), so this is a second set-up of a ledger that
        // already exists.
        const QStringList setup{QStringLiteral("--database"), Database, QStringLiteral("--member"),
                                QStringLiteral("mother")};
        QString said;
        QString failed = m_server.setupLedger(setup, &said);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // For each table the set-up reports how many entries lie outside the range, and their ids.
        QVERIFY2(said.contains(QStringLiteral("gain: 1")) && said.contains(QStringLiteral("id 1"))
                     && said.contains(QStringLiteral("expen: 1")) && said.contains(QStringLiteral("id 3")),
                 qPrintable(said));
        // 2 incomes and 3 expenses: the set-up has deleted none of them.
        QCOMPARE(serverCount(), qint64(5));
        PgConnection pg;
        pg.setConnectionInfo(m_conninfo);
        pg.open();
        // The check already binds new rows although old ones break it. PostgreSQL allows this for
        // a constraint added as NOT VALID.
        QVERIFY_THROWS_EXCEPTION(LedgerError, pg.exec("INSERT INTO gain(本次进帐) VALUES (999999999999999.9999)"));

        // One entry is corrected and the other deleted, so that no row stands in the way of full
        // validation.
        psql(QStringLiteral("UPDATE gain SET 本次进帐 = 9 WHERE id = 1; DELETE FROM expen WHERE id = 3"));
        failed = m_server.setupLedger(setup, &said);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(!said.contains(QStringLiteral("id ")), qPrintable(said));
        // The query turns a condition into an error. With exactly two validated constraints it
        // divides by 1; otherwise it divides by 0, and the error text makes the output non-empty.
        const QString checked =
            m_server.psql(Database, QStringLiteral("SELECT 1/(count(*) = 2)::int FROM pg_constraint "
                                                   "WHERE conname IN ('gain_amount_range', 'expen_amount_range') "
                                                   "AND convalidated"));
        QVERIFY2(checked.isEmpty(), qPrintable(checked));
        // The corrected 9 and the 5 make 14, and the remaining expenses 1 and 2 make 3. The target
        // name is free, because the refused copy above left no file.
        QCOMPARE(LedgerMove::summaryText(LedgerMove::copyFromServer(m_conninfo, target)),
                 QStringLiteral("收入进帐 2 条，金额合计 14；消费记账 2 条，金额合计 3"));
        forgetHistory();
    }

    // A refusal by the server that the copy did not foresee (here a check
    // of its own) names the entry of the file it refused; nothing is written.
    void serverRefusalNamesTheEntry()
    {
        LedgerFixture f;
        f.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                              "INSERT INTO expen(消费金额, 消费日期, 消费者) SELECT i, '2024-03-01', '菜' FROM n"));
        // The entry lies far behind the first one, so thousands of good entries precede it and the
        // message has to find the right id among them.
        f.exec(QStringLiteral("UPDATE expen SET 消费者 = '禁止' WHERE id = 7001"));
        // The text itself is valid for a ledger, so the copy's own checks let it pass and the
        // refusal comes from the server.
        QVERIFY(m_server
                    .psql(Database, QStringLiteral("ALTER TABLE expen ADD CONSTRAINT no_forbidden "
                                                   "CHECK (消费者 IS DISTINCT FROM '禁止')"))
                    .isEmpty());
        try {
            LedgerMove::copyToServer(f.path(), m_conninfo);
            QFAIL("the server took the entry");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), Kind::BadValue);
            QVERIFY2(e.message().contains(QStringLiteral("消费记账 id 7001")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("没有复制任何记录")), qPrintable(e.message()));
        }
        // The constraint belongs to the table and would survive emptyServer(), so it is dropped
        // here.
        QVERIFY(m_server.psql(Database, QStringLiteral("ALTER TABLE expen DROP CONSTRAINT no_forbidden")).isEmpty());
        // The 7000 entries before the refused one must not have stayed either.
        QCOMPARE(serverCount(), qint64(0));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLedgerMove)
#include "tst_ledgermove.moc"
