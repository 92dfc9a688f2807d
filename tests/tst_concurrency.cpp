// Two programs on one ledger: two processes open the same file and post,
// change and delete entries at the same time, often the same entries.
// Every post that returned must be in the file exactly once; every refusal
// must have been reported as an error, with the entry kept as typed; and no
// change may overwrite another's without an error.

#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/values/money.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/peerprocess.h"
#include "tests/support/testseed.h"

#include "tests/support/ledgertables.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>

#include <QtTest>

#include <array>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Amount, date, item, remark. The item starts with the tag of the post that
// wrote it ("A:17 …"), so every version of an entry is told apart.
using Entry = std::array<QString, 4>;

QByteArray encode(const QString &s) { return s.toUtf8().toBase64(); }
QString decode(const QByteArray &b) { return QString::fromUtf8(QByteArray::fromBase64(b)); }
QByteArray encode(const Entry &e)
{
    return encode(e[0]) + ' ' + encode(e[1]) + ' ' + encode(e[2]) + ' ' + encode(e[3]);
}
Entry decodeEntry(const QList<QByteArray> &p, int from)
{
    return {decode(p.value(from)), decode(p.value(from + 1)), decode(p.value(from + 2)), decode(p.value(from + 3))};
}
QString tagOf(const QString &item) { return item.section(u' ', 0, 0); }

Entry makeEntry(QRandomGenerator &rng, const QString &tag)
{
    static const QString Words[] = {QStringLiteral("工资"), QStringLiteral("午饭"), QStringLiteral("房租"),
                                    QStringLiteral("书"),   QStringLiteral("😀"),    QStringLiteral("coffee"),
                                    QStringLiteral("𠀀"),   QStringLiteral("'\";")};
    QString remark;
    for (int i = 0, n = int(rng.bounded(6)); i < n; ++i)
        remark +=
            Words[rng.bounded(int(std::size(Words)))] + (rng.bounded(3) ? QStringLiteral(" ") : QStringLiteral("\n"));
    return {Money::toText(std::int64_t(rng.bounded(20000000)) - 5000000),
            QDate(2020, 1, 1).addDays(rng.bounded(2000)).toString(Qt::ISODate),
            tag + u' ' + Words[rng.bounded(int(std::size(Words)))], remark};
}

using PeerProcess::kindName;
using PeerProcess::say;
using PeerProcess::stateName;

// One of the two programs. Logs every outcome:
//   OK I t tag id entry | OK E t tag id base entry | OK D t tag id base
//   NO op t tag kind state kept messageLength   (a refused post or delete)
//   NO R t kind state                            (a refused list statement)
//   BAD text                                     (anything that must not happen)
int peerMain(const QStringList &args)
{
    const QString path = args.value(2);
    const QString name = args.value(3);
    QRandomGenerator rng(args.value(4).toUInt());
    const int busyTimeout = args.value(5).toInt();
    const int duration = args.value(6).toInt();

    LedgerConnection connection;
    connection.setDatabaseName(path);
    if (busyTimeout >= 0)
        connection.setBusyTimeout(busyTimeout);
    for (;;) {
        try {
            connection.open();
            break;
        } catch (const LedgerError &e) {
            if (e.kind() != LedgerError::Kind::Busy) {
                say("BAD open: " + e.message().toUtf8());
                return 3;
            }
        }
    }
    std::unique_ptr<Dataset> sets[2];
    int fields[2][4];
    // Runs a list statement again until it gets through, logging each refusal.
    auto reopen = [&](int t) {
        Dataset &ds = *sets[t];
        while (!ds.isActive()) {
            try {
                ds.close();
                ds.open();
            } catch (const LedgerError &e) {
                say("NO R " + QByteArray::number(t) + ' ' + kindName(e.kind()) + ' ' + stateName(ds.state()));
            }
        }
        // An open list knows the table's key, or it could not tell entries apart.
        if (ds.keyField() < 0)
            say("BAD the list of table " + QByteArray::number(t) + " opened without its key");
    };
    for (int t = 0; t < 2; ++t) {
        sets[t] = std::make_unique<Dataset>(&connection);
        sets[t]->addSql(Statements::text(Tables[t].all));
        reopen(t);
        for (int c = 0; c < 4; ++c)
            fields[t][c] = sets[t]->fieldIndex(Tables[t].columns[c]);
    }
    say("ready");
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 5;

    QElapsedTimer clock;
    clock.start();
    qint64 serial = 0;
    while (clock.elapsed() < duration) {
        // A short pause between operations, as between a person's: without
        // it the program that waits for locks would rarely find the file free.
        ::usleep(useconds_t(rng.bounded(3000)));
        const int t = int(rng.bounded(2));
        Dataset &ds = *sets[t];
        const QByteArray table = QByteArray::number(t);
        const int dice = ds.recordCount() == 0 ? 0 : int(rng.bounded(100));
        const QString tag = name + u':' + QString::number(++serial);
        const QByteArray tagBytes = tag.toUtf8();
        try {
            if (dice >= 85) { // see what the other program did
                ds.close();
                reopen(t);
                continue;
            }
            const bool inserting = dice < 35;
            const bool deleting = dice >= 70;
            QByteArray base;
            QByteArray id;
            if (!inserting) {
                ds.setCurrentRow(int(rng.bounded(ds.recordCount())));
                base = tagOf(ds.fieldValue(fields[t][2]).toString()).toUtf8();
                id = ds.fieldValue(ds.keyField()).toByteArray();
            }
            if (deleting) {
                const int rows = ds.recordCount();
                const int row = ds.currentRow();
                try {
                    ds.remove();
                    say("OK D " + table + ' ' + tagBytes + ' ' + id + ' ' + base);
                } catch (const LedgerError &e) {
                    // The entry must still be listed, unchanged and current.
                    const bool kept = ds.recordCount() == rows && ds.currentRow() == row
                                      && ds.fieldValue(ds.keyField()).toByteArray() == id
                                      && tagOf(ds.fieldValue(fields[t][2]).toString()).toUtf8() == base;
                    say("NO D " + table + ' ' + tagBytes + ' ' + kindName(e.kind()) + ' ' + stateName(ds.state()) + ' '
                        + (kept ? '1' : '0') + ' ' + QByteArray::number(e.message().size()));
                    if (e.kind() == LedgerError::Kind::Conflict) {
                        ds.close();
                        reopen(t);
                    }
                }
                continue;
            }
            const Entry entry = makeEntry(rng, tag);
            if (inserting) {
                ds.append();
            } else {
                ds.edit();
            }
            for (int c = 0; c < 4; ++c)
                ds.setFieldValue(fields[t][c], entry[std::size_t(c)]);
            // A post refused because the file is locked is tried again, up
            // to three times: it must still hold everything that was typed.
            for (int attempt = 0;; ++attempt) {
                try {
                    ds.post();
                    if (!ds.isActive() || ds.state() != Dataset::State::Browse)
                        say("BAD post returned in state " + QByteArray(stateName(ds.state())));
                    if (inserting)
                        id = ds.fieldValue(ds.keyField()).toByteArray();
                    say("OK " + QByteArray(inserting ? "I " : "E ") + table + ' ' + tagBytes + ' ' + id + ' '
                        + (inserting ? QByteArray() : base + ' ') + encode(entry));
                    break;
                } catch (const LedgerError &e) {
                    bool kept = true;
                    for (int c = 0; c < 4; ++c)
                        kept = kept && ds.fieldValue(fields[t][c]) == QVariant(entry[std::size_t(c)]);
                    say("NO " + QByteArray(inserting ? "I " : "E ") + table + ' ' + tagBytes + ' ' + kindName(e.kind())
                        + ' ' + stateName(ds.state()) + ' ' + (kept ? '1' : '0') + ' '
                        + QByteArray::number(e.message().size()));
                    if (e.kind() == LedgerError::Kind::Busy && attempt < 2 && ds.isEditing())
                        continue;
                    ds.cancel();
                    if (e.kind() == LedgerError::Kind::Conflict) {
                        ds.close();
                        reopen(t);
                    }
                    break;
                }
            }
        } catch (const LedgerError &e) {
            say("BAD " + tagBytes + ' ' + kindName(e.kind()) + ": " + e.message().toUtf8());
            return 3;
        }
    }
    say("done");
    return 0;
}

// One version of an entry: what a post or the set-up wrote.
struct Version {
    int table = 0;
    qint64 id = 0;
    Entry entry;
};

} // namespace

class TestConcurrency : public QObject {
    Q_OBJECT

private slots:
    void twoProgramsOnOneFile();
};

void TestConcurrency::twoProgramsOnOneFile()
{
    LedgerFixture fixture;
    QHash<QString, Version> versions;
    // A few entries that both programs change and delete from the start.
    for (int i = 0; i < 12; ++i) {
        const Entry e = {QString::number(100 + i), QStringLiteral("2024-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                         QStringLiteral("P:%1 收入").arg(i), QStringLiteral("备注 %1").arg(i)};
        versions.insert(QStringLiteral("P:%1").arg(i), {0, fixture.addIncome(e[0], e[1], e[2], e[3]), e});
        const Entry x = {QString::number(50 + i), e[1], QStringLiteral("Q:%1 消费").arg(i), e[3]};
        versions.insert(QStringLiteral("Q:%1").arg(i), {1, fixture.addExpense(x[0], x[1], x[2], x[3]), x});
    }

    const quint32 seed = testSeed();
    // A waits for a lock as the program does (5 s); B gives up after 1 ms,
    // so that B's posts are also refused for a lock now and then.
    struct Peer {
        QString name;
        int busyTimeout;
        QProcess process;
        QByteArray output;
    } peers[2];
    peers[0].name = QStringLiteral("A");
    peers[0].busyTimeout = -1;
    peers[1].name = QStringLiteral("B");
    peers[1].busyTimeout = 1;
    for (int i = 0; i < 2; ++i) {
        Peer &p = peers[i];
        p.process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--peer"), fixture.path(), p.name, QString::number(seed + quint32(i)),
                         QString::number(p.busyTimeout), QStringLiteral("3000")});
        QVERIFY2(p.process.waitForStarted(), qPrintable(p.process.errorString()));
    }
    for (Peer &p : peers) {
        while (!p.output.contains("ready\n") && p.process.state() == QProcess::Running
               && p.process.waitForReadyRead(60000))
            p.output += p.process.readAllStandardOutput();
        QVERIFY2(p.output.contains("ready\n"), p.output.constData() + p.process.readAllStandardError());
    }
    for (Peer &p : peers)
        p.process.write("go\n");

    // Both are read while they run, so that neither waits on a full pipe.
    QEventLoop loop;
    for (Peer &p : peers)
        connect(&p.process, &QProcess::finished, &loop, [&] {
            if (peers[0].process.state() == QProcess::NotRunning && peers[1].process.state() == QProcess::NotRunning)
                loop.quit();
        });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit); // only against a hang
    loop.exec();
    for (Peer &p : peers) {
        QVERIFY2(p.process.state() == QProcess::NotRunning, "a program did not finish");
        p.output += p.process.readAllStandardOutput();
        QVERIFY2(p.process.exitStatus() == QProcess::NormalExit && p.process.exitCode() == 0,
                 qPrintable(p.name + QStringLiteral(" failed: ") + QString::fromUtf8(p.output.right(600))
                            + QString::fromUtf8(p.process.readAllStandardError())));
    }

    // Every version a post made (first pass: the two logs interleave in
    // time, so a change may build on a version from the other log), then
    // what was built on which version (second pass).
    struct Change {
        QString tag, base;
        int table;
        qint64 id;
        bool deleting;
    };
    QList<Change> changes;
    QSet<QString> refused;
    int ok[2] = {0, 0};
    int busy = 0, conflicts = 0, refusedLists = 0;
    for (int i = 0; i < 2; ++i) {
        for (const QByteArray &line : peers[i].output.split('\n')) {
            const QList<QByteArray> p = line.split(' ');
            const QByteArray &what = p.value(0);
            if (line.isEmpty() || line == "ready" || line == "done")
                continue;
            QVERIFY2(what == "OK" || what == "NO", (peers[i].name.toUtf8() + ": " + line).constData());
            const QByteArray op = p.value(1);
            const int table = p.value(2).toInt();
            const QString tag = QString::fromUtf8(p.value(3));
            if (what == "NO") {
                if (op == "R") {
                    // A list statement refused: only ever for the lock, and the list stays closed.
                    QVERIFY2(p.value(3) == "Busy" && p.value(4) == "Inactive", line.constData());
                    ++refusedLists;
                    continue;
                }
                const QByteArray kind = p.value(4);
                QVERIFY2(kind == "Busy" || kind == "Conflict", line.constData());
                QVERIFY2(op != "I" || kind == "Busy", "a new entry was refused as a conflict");
                const QByteArray expectedState = op == "I" ? "Insert" : op == "E" ? "Edit" : "Browse";
                QVERIFY2(p.value(5) == expectedState, ("the refusal did not keep the state: " + line).constData());
                QVERIFY2(p.value(6) == "1", ("the refusal did not keep the entry as typed: " + line).constData());
                QVERIFY2(p.value(7).toInt() > 0, "a refusal without a message");
                (kind == "Busy" ? busy : conflicts) += 1;
                refused.insert(tag);
                continue;
            }
            ++ok[i];
            refused.remove(tag); // a post refused for the lock and then saved
            const qint64 id = p.value(4).toLongLong();
            QVERIFY2(!versions.contains(tag), "a tag was used twice");
            if (op == "I") {
                versions.insert(tag, {table, id, decodeEntry(p, 5)});
                continue;
            }
            changes.append({tag, QString::fromUtf8(p.value(5)), table, id, op == "D"});
            if (op == "E")
                versions.insert(tag, {table, id, decodeEntry(p, 6)});
        }
    }
    QHash<QString, QString> successorOf; // base tag -> the change that replaced or deleted it
    for (const Change &c : changes) {
        QVERIFY2(versions.contains(c.base),
                 qPrintable(QStringLiteral("%1 changed an unknown version %2").arg(c.tag, c.base)));
        QVERIFY2(versions[c.base].table == c.table && versions[c.base].id == c.id,
                 qPrintable(QStringLiteral("%1 changed %2, which is another entry").arg(c.tag, c.base)));
        // Two changes that both started from the same version and both
        // succeeded: the later one overwrote the earlier without an error.
        QVERIFY2(!successorOf.contains(c.base),
                 qPrintable(QStringLiteral("%1 and %2 both replaced version %3: one change was lost without an error")
                                .arg(successorOf.value(c.base), c.tag, c.base)));
        successorOf.insert(c.base, c.tag);
    }

    // The file: every entry is the latest version of its chain, exactly as posted, once.
    QCOMPARE(fixture.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QSet<QString> present;
    int entries = 0;
    for (int t = 0; t < 2; ++t) {
        const TableInfo &info = Tables[t];
        const auto rows = fixture.rows(QStringLiteral("select id, %1, %2, %3, %4 from %5")
                                           .arg(info.columns[0], info.columns[1], info.columns[2], info.columns[3],
                                                QString::fromLatin1(info.name)));
        for (const QVariantList &r : rows) {
            ++entries;
            const Entry e = {r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()};
            const QString tag = tagOf(e[2]);
            QVERIFY2(!refused.contains(tag),
                     qPrintable(QStringLiteral("%1 was refused, yet it is in the file").arg(tag)));
            QVERIFY2(versions.contains(tag),
                     qPrintable(QStringLiteral("the file holds %1, which no post wrote").arg(tag)));
            QVERIFY2(!present.contains(tag), qPrintable(QStringLiteral("%1 is in the file twice").arg(tag)));
            present.insert(tag);
            const Version &v = versions[tag];
            QVERIFY2(v.table == t && v.id == r[0].toLongLong(), qPrintable(tag + QStringLiteral(" has moved")));
            QVERIFY2(v.entry == e, qPrintable(tag + QStringLiteral(" is not what was posted")));
            QVERIFY2(!successorOf.contains(tag),
                     qPrintable(QStringLiteral("%1 is still in the file, though %2 replaced or deleted it")
                                    .arg(tag, successorOf[tag])));
        }
    }
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        QVERIFY2(
            successorOf.contains(it.key()) || present.contains(it.key()),
            qPrintable(QStringLiteral("%1 was saved and never replaced, but it is not in the file").arg(it.key())));

    qInfo("A saved %d, B saved %d; refused: %d for the lock, %d as conflicts, %d list statements for the lock; "
          "%lld versions checked, %d entries in the file",
          ok[0], ok[1], busy, conflicts, refusedLists, qint64(versions.size()), entries);
    QVERIFY2(ok[0] > 0 && ok[1] > 0, "a program saved nothing");
    // Both kinds of refusal must have been seen, or the run proved little.
    QVERIFY2(conflicts > 0, "no change ran into another's");
    QVERIFY2(busy > 0, "no post ran into the other program's lock");
}

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--peer") == 0) {
        QCoreApplication app(argc, argv);
        return peerMain(app.arguments());
    }
    QCoreApplication app(argc, argv);
    TestConcurrency test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_concurrency.moc"
