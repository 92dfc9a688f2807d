// The versions of the program's own tables: upgraded on open after a checked
// backup in one transaction on the file, found made by the set-up on a
// server, and left alone when a newer program made them.
#include "store/backup/backups.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/storeinternal.h"
#include "tests/support/backendledger.h"

#include <QFileInfo>
#include <QTest>

namespace {

// A part as a feature declares one: version 2 adds a column to version 1's
// table and fills a new ledger's default row.
SchemaPart demoPart(int version = 2)
{
    SchemaPart part;
    part.name = "demo";
    part.title = "示例";
    part.version = version;
    // The lambda copies version, because the part is returned and its step runs after this
    // parameter is gone.
    part.upgradeFile = [version](LedgerBackend &backend, int from) {
        // Steps run in ascending order and test the version found: from 0 the table, the default
        // row and then the column are made, from 1 the column alone. The default row goes in
        // before the column exists, so its note is NULL.
        if (from < 1) {
            backend.run(QStringLiteral("CREATE TABLE demo_thing (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));
            backend.run(QStringLiteral("INSERT INTO demo_thing (name) VALUES (?)"), {QStringLiteral("未分类")});
        }
        // The second test keeps demoPart(1) a true version 1: from 0 it stops after the default
        // row, so a case can build an older ledger and then pass demoPart(2).
        if (from < 2 && version >= 2)
            backend.run(QStringLiteral("ALTER TABLE demo_thing ADD COLUMN note TEXT"));
    };
    return part;
}

SchemaPart failingPart()
{
    SchemaPart part;
    part.name = "broken";
    part.title = "坏的部分";
    // The ledger already has a gain table and the statement has no IF NOT EXISTS, so the step
    // fails whatever version it is given.
    part.upgradeFile = [](LedgerBackend &backend, int) { backend.run(QStringLiteral("CREATE TABLE gain (x)")); };
    return part;
}

QStringList tables(const BackendLedger &ledger)
{
    QStringList names;
    // Both queries return one column in name order, so a caller can compare the list whole. The
    // demo% pattern keeps the ledger's own tables out: an empty list means that the demo part left
    // no table.
    const QString sql = ledger.isServer() ? QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = "
                                                           "'public' AND tablename LIKE 'demo%' ORDER BY 1")
                                          : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                           "AND name LIKE 'demo%' ORDER BY 1");
    for (const QStringList &row : ledger.rows(sql))
        names << row.value(0);
    return names;
}

// The server's set-up and the delivered ledger file record the program's own
// parts; the cases here are about the demo parts alone, on a ledger made
// before the parts had versions.
void forgetSetUpParts(BackendLedger &ledger)
{
    // On a server the version table stays and loses rows, but those named demo% survive, so a case
    // that adds them deletes them itself. On the file the whole table goes, so the upgrade has to
    // make it again, and a second call would have nothing to drop.
    if (ledger.isServer())
        ledger.execAsOwner(QStringLiteral("DELETE FROM ledgora_schema WHERE part NOT LIKE 'demo%'"));
    else
        ledger.exec(QStringLiteral("DROP TABLE ledgora_schema"));
}

} // namespace

// Every case builds its own BackendLedger and calls bringUpToDate() or run() on a connection to
// it. The cases with a _data slot run on both back ends; the others use the file alone, where the
// program makes and upgrades the tables itself.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the two are renamed together.
    void upgradesOnOpen_data() { BackendLedger::addColumn(); }
    void upgradesOnOpen()
    {
        QFETCH(QString, backend);
        BackendLedger ledger(backend);
        QVERIFY2(ledger.failure().isEmpty(), qPrintable(ledger.failure()));
        forgetSetUpParts(ledger);
        // The entry goes in before the upgrade, so that the backup can be recognised further down
        // by its income sum of 8500.
        ledger.addIncome(QStringLiteral("8500"), QStringLiteral("2026-12-01"), QStringLiteral("工资"), {});
        const SchemaPart part = demoPart();
        std::unique_ptr<LedgerConnection> connection = ledger.open();

        const LedgerSchema first = LedgerSchema::bringUpToDate(*connection, {&part});
        QCOMPARE(first.parts().size(), std::size_t(1));
        if (ledger.isServer()) {
            // The program's role makes no tables there: the set-up does.
            QCOMPARE(first.parts()[0].state, LedgerSchema::State::Missing);
            QVERIFY(!first.available("demo"));
            QVERIFY2(first.message().contains(QStringLiteral("scripts/pg-setup-ledger")), qPrintable(first.message()));
            QVERIFY(first.message().contains(QStringLiteral("示例")));
            QVERIFY(tables(ledger).isEmpty());
            // Just the version row is added, no demo_thing table, and the part still becomes
            // available: on a server the recorded version decides.
            ledger.execAsOwner(QStringLiteral("INSERT INTO ledgora_schema VALUES ('demo', 2)"));
            const LedgerSchema made = LedgerSchema::bringUpToDate(*connection, {&part});
            QVERIFY(made.available("demo"));
            QVERIFY(made.unknownParts().isEmpty());
            // The message need not be empty here; it must merely stop naming this part.
            QVERIFY2(!made.message().contains(QStringLiteral("示例")), qPrintable(made.message()));
            // forgetSetUpParts() skips demo% rows, so it would not clear this one if it were left.
            ledger.execAsOwner(QStringLiteral("DELETE FROM ledgora_schema WHERE part = 'demo'"));
            return;
        }
        QCOMPARE(first.parts()[0].state, LedgerSchema::State::Upgraded);
        // found is the version before the upgrade, and 0 stands for a part with no record; here
        // even the version table had been dropped.
        QCOMPARE(first.parts()[0].found, 0);
        QVERIFY(first.available("demo"));
        QVERIFY(first.message().isEmpty());
        QCOMPARE(ledger.rows(QStringLiteral("SELECT part, version FROM ledgora_schema")),
                 QList<QStringList>({{QStringLiteral("demo"), QStringLiteral("2")}}));
        // rows() shows NULL as ∅: the default row was inserted by step 1, and step 2 then added
        // note without a value.
        QCOMPARE(ledger.rows(QStringLiteral("SELECT name, note FROM demo_thing")),
                 QList<QStringList>({{QStringLiteral("未分类"), QStringLiteral("∅")}}));
        // The backup is of the ledger as it was, checked, with its entry.
        QVERIFY(QFileInfo(first.backupPath()).isFile());
        QVERIFY(first.backupPath().endsWith(QStringLiteral("升级前.mdb")));
        QVERIFY(Backups::check(first.backupPath()));
        QCOMPARE(Backups::summarize(first.backupPath()).incomeSum, QStringLiteral("8500"));

        // Once up to date, opening again changes nothing and backs up nothing.
        const LedgerSchema again = LedgerSchema::bringUpToDate(*connection, {&part});
        QCOMPARE(again.parts()[0].state, LedgerSchema::State::Current);
        QVERIFY(again.backupPath().isEmpty());
        // The single backup is the one from the first call. Counting the list shows that the
        // second call made none, which an empty backupPath() alone would not prove.
        QCOMPARE(Backups(ledger.path()).list().size(), 1);
    }

    // The statements of the program's own tables give the same values on
    // both back ends: NULL, whole numbers, exact amounts, texts with a `?`
    // that is no parameter.
    void runGivesTheSameValues_data() { BackendLedger::addColumn(); }
    void runGivesTheSameValues()
    {
        QFETCH(QString, backend);
        BackendLedger ledger(backend);
        QVERIFY2(ledger.failure().isEmpty(), qPrintable(ledger.failure()));
        ledger.dropOwnParts();
        std::unique_ptr<LedgerConnection> connection = ledger.open();
        LedgerBackend &store = StoreInternal::backend(*connection);
        // Starting at -1 tells a count that run() did not write from a real 0 or 1.
        qint64 changed = -1;
        {
            LedgerBackend::Transaction transaction(store);
            // The question mark in 奖金? is inside a bound value and must be stored as text; the
            // invalid QVariant is bound as NULL.
            store.run(QStringLiteral("INSERT INTO gain (本次进帐, 进帐时间, 进帐人, 备注) VALUES (?, ?, ?, ?)"),
                      {QStringLiteral("12.50"), QStringLiteral("2026-12-01"), QStringLiteral("奖金?"), QVariant()},
                      &changed);
            transaction.commit();
        }
        QCOMPARE(changed, qint64(1));
        // The statement holds three question marks but takes two values, as the one in 'a?b' is
        // quoted. Counting it as a parameter would put 奖金? there and leave id without a value.
        const LedgerBackend::Rows rows =
            store.run(QStringLiteral("SELECT id, 本次进帐, 进帐人, 备注, 'a?b' FROM gain WHERE 进帐人 = ? AND id > ?"),
                      {QStringLiteral("奖金?"), 0});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0][0].typeId(), int(QMetaType::LongLong));
        // The amount is equal on both sides but its text is not: the file gives back 12.50 as
        // bound, the server drops the last zero. The comparison is of texts, hence two
        // expectations.
        QCOMPARE(rows[0][1].toString(), ledger.isServer() ? QStringLiteral("12.5") : QStringLiteral("12.50"));
        QCOMPARE(rows[0][2].toString(), QStringLiteral("奖金?"));
        // NULL comes back as an invalid QVariant, which a caller can tell from an empty text.
        QVERIFY(!rows[0][3].isValid());
        QCOMPARE(rows[0][4].toString(), QStringLiteral("a?b"));
    }

    // A ledger at version 1 of a part gets only the later step.
    void upgradesFromAnOlderVersion()
    {
        BackendLedger ledger(BackendLedger::Sqlite);
        forgetSetUpParts(ledger);
        const SchemaPart one = demoPart(1);
        const SchemaPart two = demoPart(2);
        std::unique_ptr<LedgerConnection> connection = ledger.open();
        // This first call brings the file to version 1 for real, so the second starts from a
        // ledger that the part itself made.
        QVERIFY(LedgerSchema::bringUpToDate(*connection, {&one}).available("demo"));
        ledger.exec(QStringLiteral("INSERT INTO demo_thing (name) VALUES ('餐饮')"));
        const LedgerSchema upgraded = LedgerSchema::bringUpToDate(*connection, {&two});
        QVERIFY2(upgraded.message().isEmpty(), qPrintable(upgraded.message()));
        QCOMPARE(upgraded.parts()[0].found, 1);
        QCOMPARE(upgraded.parts()[0].state, LedgerSchema::State::Upgraded);
        // 未分类 appears once and 餐饮 is still there, so step 1 did not run again and the table was
        // altered in place, not made anew.
        QCOMPARE(ledger.rows(QStringLiteral("SELECT name FROM demo_thing ORDER BY id")),
                 QList<QStringList>({{QStringLiteral("未分类")}, {QStringLiteral("餐饮")}}));
        QCOMPARE(ledger.rows(QStringLiteral("SELECT version FROM ledgora_schema")),
                 QList<QStringList>({{QStringLiteral("2")}}));
    }

    // A part made at its first use: opening writes nothing until the
    // feature is used; once made, a newer version upgrades it on open.
    void partMadeAtFirstUse()
    {
        BackendLedger ledger(BackendLedger::Sqlite);
        forgetSetUpParts(ledger);
        SchemaPart one = demoPart(1);
        one.atFirstUse = true;
        SchemaPart two = demoPart(2);
        two.atFirstUse = true;
        std::unique_ptr<LedgerConnection> connection = ledger.open();
        // Without FirstUse the part is NotYet rather than Missing: it is unavailable, but there is
        // no message, table or backup, since nothing is wrong with the ledger.
        const LedgerSchema opened = LedgerSchema::bringUpToDate(*connection, {&one});
        QCOMPARE(opened.parts()[0].state, LedgerSchema::State::NotYet);
        QVERIFY(!opened.available("demo"));
        QVERIFY(opened.message().isEmpty());
        QVERIFY(tables(ledger).isEmpty());
        QVERIFY(Backups(ledger.path()).list().isEmpty());

        const LedgerSchema used = LedgerSchema::bringUpToDate(*connection, {&one}, LedgerSchema::Use::FirstUse);
        QCOMPARE(used.parts()[0].state, LedgerSchema::State::Upgraded);
        QCOMPARE(tables(ledger), QStringList({QStringLiteral("demo_thing")}));

        // atFirstUse is still set and FirstUse is not passed, yet the upgrade runs: version 1 is
        // on record, so the part counts as in use.
        const LedgerSchema newer = LedgerSchema::bringUpToDate(*connection, {&two});
        QCOMPARE(newer.parts()[0].found, 1);
        QCOMPARE(newer.parts()[0].state, LedgerSchema::State::Upgraded);
        QCOMPARE(ledger.rows(QStringLiteral("SELECT version FROM ledgora_schema WHERE part = 'demo'")),
                 QList<QStringList>({{QStringLiteral("2")}}));
    }

    // One step that fails takes back every part's steps: the ledger is
    // upgraded whole or not at all, and says why.
    void failedUpgradeChangesNothing()
    {
        BackendLedger ledger(BackendLedger::Sqlite);
        forgetSetUpParts(ledger);
        ledger.addExpense(QStringLiteral("12.5"), QStringLiteral("2026-12-02"), QStringLiteral("菜"), {});
        const SchemaPart good = demoPart();
        const SchemaPart bad = failingPart();
        std::unique_ptr<LedgerConnection> connection = ledger.open();
        // The good part is listed first, so that in list order its table is already made when the
        // bad one fails. With the order reversed, an empty tables() would say little about the
        // rollback.
        const LedgerSchema schema = LedgerSchema::bringUpToDate(*connection, {&good, &bad});
        QVERIFY(!schema.available("demo"));
        QVERIFY(!schema.available("broken"));
        // The start and the end of the message are fixed here, and the reason between them is left
        // open. Both parts are named, although one alone failed.
        QVERIFY2(schema.message().startsWith(QStringLiteral("账本没有升级，示例、坏的部分暂时不能使用。")),
                 qPrintable(schema.message()));
        QVERIFY(schema.message().endsWith(QStringLiteral("收入和消费照常可用。")));
        QVERIFY(tables(ledger).isEmpty());
        // The version table was dropped at the start, so its absence shows that making it belongs
        // to the same transaction as the steps.
        QVERIFY(ledger.rows(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'ledgora_schema'")).isEmpty());
        QCOMPARE(ledger.rows(QStringLiteral("SELECT 消费金额 FROM expen")),
                 QList<QStringList>({{QStringLiteral("12.5")}}));
    }

    // What a newer program made is neither used nor changed, and said.
    void newerPartsAreLeftAlone_data() { BackendLedger::addColumn(); }
    void newerPartsAreLeftAlone()
    {
        QFETCH(QString, backend);
        BackendLedger ledger(backend);
        QVERIFY2(ledger.failure().isEmpty(), qPrintable(ledger.failure()));
        forgetSetUpParts(ledger);
        // forgetSetUpParts() dropped the table on the file but kept it on the server, so it is
        // made by hand here alone.
        if (!ledger.isServer())
            ledger.exec(
                QStringLiteral("CREATE TABLE ledgora_schema (part TEXT PRIMARY KEY, version INTEGER NOT NULL)"));
        const QStringList unknown = {QStringLiteral("demo_later")};
        // Version 7 is above the 2 that demoPart() declares, which makes the part Newer;
        // demo_later matches no declared part and has to turn up in unknownParts().
        ledger.execAsOwner(QStringLiteral("INSERT INTO ledgora_schema VALUES ('demo', 7), ('demo_later', 1)"));
        const SchemaPart part = demoPart();
        std::unique_ptr<LedgerConnection> connection = ledger.open();
        const LedgerSchema schema = LedgerSchema::bringUpToDate(*connection, {&part});
        QCOMPARE(schema.parts()[0].state, LedgerSchema::State::Newer);
        QVERIFY(!schema.available("demo"));
        QCOMPARE(schema.unknownParts(), unknown);
        // A backup is made ahead of a change, and nothing is to be changed here.
        QVERIFY(schema.backupPath().isEmpty());
        QCOMPARE(schema.message(),
                 QStringLiteral("这个账本的示例由较新版本的程序保存，这一版本不能使用，也不会改动它们。"
                                "账本中还有这一版本不认识的内容（%1），这一版本不会改动它们。收入和消费照常可用。")
                     .arg(unknown.join(QStringLiteral("、"))));
        QVERIFY(tables(ledger).isEmpty());
        const QString versions = QStringLiteral("SELECT part, version FROM ledgora_schema WHERE part LIKE 'demo%' "
                                                "ORDER BY part");
        // The recorded 7 must not be lowered to 2, or the newer program would run its steps again
        // on tables that already have them.
        QCOMPARE(ledger.rows(versions), QList<QStringList>({{QStringLiteral("demo"), QStringLiteral("7")},
                                                            {QStringLiteral("demo_later"), QStringLiteral("1")}}));
        ledger.execAsOwner(QStringLiteral("DELETE FROM ledgora_schema WHERE part LIKE 'demo%'"));
    }
};

// The tests need an event loop but no windows, so this main makes a QCoreApplication. The class is
// declared in a .cpp file, which is why its .moc is included after it.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
