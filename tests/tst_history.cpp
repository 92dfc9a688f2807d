// The ledger's undo history and recycle bin, read back from the ledger: every
// kind of change undone and redone, after a restart too; undo refused when
// another program changed the entry; jumps and the linear history: each on
// the file and on a server. On the file alone: a kill in the middle of undo
// and redo, the bin's restore, the limits that trim the history.

#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/statements.h"
#include "store/sqlite/storeinternal.h"
#include "tests/support/backendledger.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/ledgertables.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

using Rows = QList<QVariantList>;

// Every row of both tables, with its id and the storage class of each value.
Rows fileState(const LedgerFixture &f)
{
    // The table's name leads each row, so that entries with the same id in both tables stay
    // distinct. typeof() is taken of the first column, the amount, so that the text 5 and the
    // integer 5 do not pass for the same.
    Rows all;
    for (const TableInfo &t : Tables) {
        const QString sql =
            QStringLiteral("select '%1', id, %2, typeof(%2), %3, %4, %5 from %1 order by id")
                .arg(QString::fromLatin1(t.name), t.columns[0], t.columns[1], t.columns[2], t.columns[3]);
        all += f.rows(sql);
    }
    return all;
}

// A session on the ledger: a connection, its history and one table loaded as a list. The list is
// declared after the connection because it is built from its pointer, and it is destroyed first.
// Letting an Opened go out of scope and making a new one is how the tests restart the program.
struct Opened {
    explicit Opened(const LedgerFixture &f, int table = 0) : connection(std::make_unique<LedgerConnection>())
    {
        connection->setDatabaseName(f.path());
        connection->open();
        list.run(Tables[table].all);
    }
    explicit Opened(const BackendLedger &ledger, int table = 0) : connection(ledger.open())
    {
        list.run(Tables[table].all);
    }
    std::unique_ptr<LedgerConnection> connection;
    Dataset list{connection.get()};
    // The history belongs to the connection, so the pointer is good only as long as this Opened
    // lives.
    LedgerHistory *history() const { return connection->history(); }
    // Columns count as in Tables: 0 the amount, 1 the date, 2 the item, 3 the remark. The table
    // defaults to 0, income, so a list of expenses must pass 1.
    int field(int column, int table = 0) const { return list.fieldIndex(Tables[table].columns[column]); }
    // Searches the list as loaded, not the file: an entry written elsewhere since then gives -1
    // until the list is read again.
    int rowOf(qint64 id) const
    {
        for (int r = 0; r < list.recordCount(); ++r)
            if (list.value(r, list.keyField()).toLongLong() == id)
                return r;
        return -1;
    }
};

// Runs the sqlite3 shell on the file, as another program would.
void shell(const QString &path, const QString &sql)
{
    // With -bail the shell stops at the first error, so a bad statement shows in the exit code
    // checked below. A QVERIFY that fails here marks the test as failed but returns from this
    // function alone.
    QProcess p;
    p.start(QStringLiteral(LEDGORA_SQLITE3_SHELL), {QStringLiteral("-bail"), path, sql});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void eachKindUndoneAndRedone_data();
    void eachKindUndoneAndRedone();
    void undoAfterRestart_data();
    void undoAfterRestart();
    void oneTransactionIsOneStep();
    void refusedAfterChangeElsewhere_data();
    void refusedAfterChangeElsewhere();
    void ownRowsInTheSameStep_data();
    void ownRowsInTheSameStep();
    void jumpsAndLinearHistory_data();
    void jumpsAndLinearHistory();
    void trimmedBySettings();
    void recycleBin();
    void foreignTablesOfTheSameNames();
    void killDuringUndo();
};

// Two backends, two tables and three kinds make twelve cases. The label names the entry by date,
// item and amount: a change shows the new amount, 30, a deletion the one that was lost, 23.5.
void TestHistory::eachKindUndoneAndRedone_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("label");
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres})
        for (int t = 0; t < 2; ++t) {
            const QByteArray name = backend.toLatin1() + ' ' + Tables[t].name;
            QTest::newRow(name + " insert") << backend << t << "insert" << QStringLiteral("添加 2024-03-06 工资 8500");
            QTest::newRow(name + " change") << backend << t << "change" << QStringLiteral("修改 2024-03-05 买菜 30");
            QTest::newRow(name + " delete") << backend << t << "delete" << QStringLiteral("删除 2024-03-05 买菜 23.5");
        }
}

void TestHistory::eachKindUndoneAndRedone()
{
    QFETCH(QString, backend);
    QFETCH(int, table);
    QFETCH(QString, kind);
    QFETCH(QString, label);
    BackendLedger f(backend);
    QVERIFY2(f.failure().isEmpty(), qPrintable(f.failure()));
    // Both functions have the same signature, so a member pointer picks the table once and the
    // rest of the test reads alike for both.
    auto add = table == 0 ? &BackendLedger::addIncome : &BackendLedger::addExpense;
    (f.*add)(QStringLiteral("100"), QStringLiteral("2024-03-01"), QStringLiteral("其他"), QVariant());
    const qint64 id = (f.*add)(QStringLiteral("23.5"), QStringLiteral("2024-03-05"), QStringLiteral("买菜"),
                               QStringLiteral("两行\n备注"));
    const QStringList before = f.state();

    // Opened after the entries were added: what the fixture wrote is no step of the history, so
    // there is nothing to undo yet.
    Opened o(f, table);
    QVERIFY(!o.history()->nextUndo());
    o.list.setCurrentRow(o.rowOf(id));
    if (kind == QLatin1String("insert")) {
        o.list.append();
        o.list.setFieldValue(o.field(0, table), QStringLiteral("8500"));
        o.list.setFieldValue(o.field(1, table), QStringLiteral("2024-03-06"));
        o.list.setFieldValue(o.field(2, table), QStringLiteral("工资"));
        o.list.post();
    } else if (kind == QLatin1String("change")) {
        o.list.edit();
        o.list.setFieldValue(o.field(0, table), QStringLiteral("30"));
        o.list.post();
    } else {
        o.list.remove();
    }
    const QStringList after = f.state();
    // Without this, a change that was never stored would let the comparisons after undo pass for
    // nothing.
    QVERIFY(after != before);
    QCOMPARE(o.history()->nextUndo()->label, label);

    // Set up after the change, so the spy counts the undo alone.
    QSignalSpy applied(o.history(), &LedgerHistory::applied);
    QCOMPARE(o.history()->undo().label, label);
    QCOMPARE(f.state(), before);
    QCOMPARE(applied.size(), 1);
    QVERIFY(!o.history()->nextUndo());
    QCOMPARE(o.history()->nextRedo()->label, label);

    // The list follows the file at the rows the step touched.
    const auto touched = applied.first().first().value<QHash<QString, QList<qint64>>>();
    // The signal carries the touched ids by table name, and refreshRows() reads just those again.
    // The list itself was not told of the undo in any other way here.
    QVERIFY(o.list.refreshRows(touched.value(QString::fromLatin1(Tables[table].name))));
    // Two for each kind: an undone insert takes the third entry away again, and an undone deletion
    // brings the second one back.
    QCOMPARE(o.list.recordCount(), 2);
    QCOMPARE(o.list.value(o.rowOf(id), o.field(0, table)).toString(), QStringLiteral("23.5"));

    o.history()->redo();
    QCOMPARE(f.state(), after);
    QVERIFY(!o.history()->nextRedo());
    // A second undo after the redo shows that a step can be walked in both directions more than
    // once.
    o.history()->undo();
    QCOMPARE(f.state(), before);
}

void TestHistory::undoAfterRestart_data() { BackendLedger::addColumn(); }

void TestHistory::undoAfterRestart()
{
    QFETCH(QString, backend);
    BackendLedger f(backend);
    QVERIFY2(f.failure().isEmpty(), qPrintable(f.failure()));
    const qint64 id =
        f.addExpense(QStringLiteral("23.5"), QStringLiteral("2024-03-05"), QStringLiteral("买菜"), QVariant());
    const QStringList before = f.state();
    {
        // Each block is a session of its own. Nothing is carried over in memory, so the labels and
        // the undone state checked in the later blocks must come from the ledger.
        Opened o(f, 1);
        o.list.setCurrentRow(o.rowOf(id));
        o.list.remove();
    }
    const QStringList after = f.state();
    // The only entry was deleted, so the state is empty; the undo below must bring back the row
    // with its id from the history alone.
    QCOMPARE(after.size(), 0);
    {
        Opened o(f, 1);
        QCOMPARE(o.history()->nextUndo()->label, QStringLiteral("删除 2024-03-05 买菜 23.5"));
        o.history()->undo();
    }
    QCOMPARE(f.state(), before);
    {
        Opened o(f, 1);
        QCOMPARE(o.history()->nextRedo()->label, QStringLiteral("删除 2024-03-05 买菜 23.5"));
        o.history()->redo();
    }
    QCOMPARE(f.state(), after);
}

// An import or a conversion writes in one transaction of its own: one step,
// named by its writer, undone as a whole.
void TestHistory::oneTransactionIsOneStep()
{
    LedgerFixture f;
    // An entry from before the transaction, so that the step holds an update beside its inserts.
    const qint64 kept = f.addIncome(QStringLiteral("1"), QStringLiteral("2024-01-01"), QStringLiteral("a"), QVariant());
    const Rows before = fileState(f);
    Opened o(f);
    // These statements go straight to the connection, past the dataset, the way a bulk writer
    // works. prepareWrite() is called inside the transaction and before the first change.
    StoreInternal::execute(*o.connection, "BEGIN IMMEDIATE");
    o.history()->prepareWrite();
    StoreInternal::execute(*o.connection,
                           "INSERT INTO gain (本次进帐, 进帐时间) VALUES ('5', '2024-02-01'), ('6', '2024-02-02')");
    // The label may come between the statements; it names the whole step, including what was
    // written before it.
    o.history()->labelStep(QStringLiteral("导入 3 条记录"));
    // The second table belongs to the same step. The integer amount and the blob remark try
    // storage classes other than text.
    StoreInternal::execute(*o.connection, "INSERT INTO expen (消费金额, 备注) VALUES (7, x'00ff')");
    StoreInternal::execute(*o.connection,
                           QByteArray("UPDATE gain SET 备注 = 'x' WHERE id = " + QByteArray::number(kept)).constData());
    StoreInternal::execute(*o.connection, "COMMIT");
    // Statements outside a transaction are steps of their own, named by their change.
    StoreInternal::execute(*o.connection, "DELETE FROM expen");
    // Two steps from five changing statements: the transaction's four are one, the deletion after
    // it the other.
    QCOMPARE(o.history()->steps().size(), 2);
    // The entry had neither date nor item, and the label leaves such parts out.
    QCOMPARE(o.history()->nextUndo()->label, QStringLiteral("删除 7"));
    o.history()->undo();
    QCOMPARE(o.history()->nextUndo()->label, QStringLiteral("导入 3 条记录"));
    // Values come back with their storage class.
    QCOMPARE(f.value(QStringLiteral("select 备注 from expen")).toByteArray(), QByteArray("\x00\xff", 2));
    // Takes back the three inserts and the update together, in both tables.
    o.history()->undo();
    QCOMPARE(fileState(f), before);
    // A rolled-back transaction leaves no step.
    StoreInternal::execute(*o.connection, "BEGIN IMMEDIATE");
    StoreInternal::execute(*o.connection, "INSERT INTO gain (本次进帐) VALUES ('9')");
    StoreInternal::execute(*o.connection, "ROLLBACK");
    // Both steps are undone by now and still counted, since steps() lists undone ones too. The
    // rolled-back insert must not have dropped them, as a committed change would.
    QCOMPARE(o.history()->steps().size(), 2);
    QCOMPARE(o.history()->nextRedo()->label, QStringLiteral("导入 3 条记录"));
}

// In the statements, %1 stands for the id of the entry made first and %2 for the one the insert
// adds; the test fills them in. Each case leaves the ledger in a state the undo did not expect to
// find.
void TestHistory::refusedAfterChangeElsewhere_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<bool>("byShell");
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres}) {
        // On a server the shell is psql: another connection, as well.
        const char *b = backend == BackendLedger::Sqlite ? "sqlite" : "postgresql";
        QTest::addRow("%s changed entry, changed again by the shell", b)
            << backend << "change"
            << "update gain set 本次进帐 = '31' where id = %1" << true;
        QTest::addRow("%s changed entry, deleted by another connection", b)
            << backend << "change"
            << "delete from gain where id = %1" << false;
        QTest::addRow("%s new entry, changed by another connection", b)
            << backend << "insert"
            << "update gain set 备注 = '别处' where id = %2" << false;
        // Undoing the deletion would have to put the entry back at its old id, where another entry
        // now stands.
        QTest::addRow("%s deleted entry, its place taken by the shell", b)
            << backend << "delete"
            << "insert into gain (id, 本次进帐) values (%1, '1')" << true;
    }
}

void TestHistory::refusedAfterChangeElsewhere()
{
    QFETCH(QString, backend);
    QFETCH(QString, kind);
    QFETCH(QString, elsewhere);
    QFETCH(bool, byShell);
    BackendLedger f(backend);
    QVERIFY2(f.failure().isEmpty(), qPrintable(f.failure()));
    const qint64 id =
        f.addIncome(QStringLiteral("23.5"), QStringLiteral("2024-03-05"), QStringLiteral("买菜"), QVariant());
    Opened o(f);
    o.list.setCurrentRow(o.rowOf(id));
    // Stays 0 unless the kind is insert, and only that case's statement uses %2.
    qint64 newId = 0;
    if (kind == QLatin1String("change")) {
        o.list.edit();
        o.list.setFieldValue(o.field(0), QStringLiteral("30"));
        o.list.post();
    } else if (kind == QLatin1String("insert")) {
        o.list.append();
        o.list.setFieldValue(o.field(0), QStringLiteral("8"));
        o.list.post();
        // After post() the current row is the new entry, now with the id the ledger gave it.
        newId = o.list.value(o.list.currentRow(), o.list.keyField()).toLongLong();
    } else {
        o.list.remove();
    }
    // Replaces by name since a statement may hold only one of the marks: QString::arg() fills the
    // lowest number present, so it would put the first id into a lone %2.
    const QString sql = QString(elsewhere)
                            .replace(QLatin1String("%1"), QString::number(id))
                            .replace(QLatin1String("%2"), QString::number(newId));
    if (byShell && !f.isServer())
        shell(f.path(), sql);
    else
        f.exec(sql);
    const QStringList changed = f.state();
    // Remembered so the test can tell that the refused step is still the next to undo, and not
    // merely that some step is.
    const qint64 step = o.history()->nextUndo()->id;

    try {
        o.history()->undo();
        // Reached only if undo() returned without an error; the expected way out is the catch
        // below.
        QFAIL("the undo overwrote a change made elsewhere");
    } catch (const LedgerError &e) {
        QCOMPARE(e.kind(), LedgerError::Kind::Conflict);
        QVERIFY2(e.message().startsWith(QStringLiteral("无法撤销“")), qPrintable(e.message()));
    }
    // A refusal changes nothing: the entry keeps what was written elsewhere, and the step is
    // neither marked undone nor offered for redo.
    QCOMPARE(f.state(), changed);
    QCOMPARE(o.history()->nextUndo()->id, step);
    QVERIFY(!o.history()->nextRedo());
}

// An empty text means nobody interferes and the full round of undo and redo runs. The other three
// each disturb one of the step's own rows: row 2 it changed, row 1 it inserted, and row 3 it
// deleted.
void TestHistory::ownRowsInTheSameStep_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("elsewhere");
    for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres}) {
        const char *b = backend == BackendLedger::Sqlite ? "sqlite" : "postgresql";
        QTest::addRow("%s", b) << backend << QString();
        QTest::addRow("%s changed row elsewhere", b)
            << backend << "update ledgora_test_row set name = '别处' where id = 2";
        QTest::addRow("%s inserted row deleted elsewhere", b) << backend << "delete from ledgora_test_row where id = 1";
        QTest::addRow("%s deleted row's key taken elsewhere", b)
            << backend << "insert into ledgora_test_row (id, name) values (3, '别处')";
    }
}

// A write that changes entries and rows of the program's own tables (a
// merge of two items: the entries' item texts and the category tables) is
// one step: undo and redo take both back and do both again, and refuse the
// whole step when one of its own rows was changed elsewhere.
void TestHistory::ownRowsInTheSameStep()
{
    QFETCH(QString, backend);
    QFETCH(QString, elsewhere);
    BackendLedger f(backend);
    QVERIFY2(f.failure().isEmpty(), qPrintable(f.failure()));
    // On the server the table can still be there from an earlier case, so it is made only if
    // missing and then emptied. The grant lets the test's ordinary connection write to it.
    f.execAsOwner(f.isServer() ? QStringLiteral("CREATE TABLE IF NOT EXISTS ledgora_test_row (id bigint PRIMARY KEY, "
                                                "name text, position bigint);\n"
                                                "GRANT SELECT, INSERT, UPDATE, DELETE ON ledgora_test_row TO "
                                                "ledgora_family;\nDELETE FROM ledgora_test_row")
                               : QStringLiteral("CREATE TABLE ledgora_test_row (id integer PRIMARY KEY, name text, "
                                                "position integer)"));
    // Rows 2 and 3 are there before the step, to be changed and deleted by it; row 1 is left free
    // for its insert.
    f.exec(QStringLiteral("insert into ledgora_test_row (id, name, position) values (2, '旧', 1), (3, '删', 2)"));
    f.addExpense(QStringLiteral("3"), QStringLiteral("2024-03-05"), QStringLiteral("买菜"), QVariant());
    f.addExpense(QStringLiteral("4"), QStringLiteral("2024-03-06"), QStringLiteral("菜"), QVariant());
    // Reads the table through the fixture and not through the history, so the checks do not lean
    // on the code under test. NULL comes back as ∅.
    auto ownRows = [&] {
        return f.rows(QStringLiteral("select id, name, position from ledgora_test_row order by id"));
    };
    const QStringList entriesBefore = f.state();
    const QList<QStringList> rowsBefore = ownRows();

    Opened o(f, 1);
    LedgerHistory *history = o.history();
    LedgerBackend &ledger = StoreInternal::backend(*o.connection);
    const QStringList columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("position")};
    auto key = [](qlonglong id) { return QVariantMap{{QStringLiteral("id"), id}}; };
    {
        // The label, the changes and their records all belong inside one transaction; that is what
        // makes them a single step.
        LedgerBackend::Transaction transaction(ledger);
        history->labelStep(QStringLiteral("把“买菜”并入“菜”"));
        // No record is made by hand for the entries: a change to them enters the history by
        // itself, while rows of other tables have to be reported with recordRowChange().
        ledger.run(QStringLiteral("UPDATE expen SET 消费者 = ? WHERE 消费者 = ?"),
                   {QStringLiteral("菜"), QStringLiteral("买菜")});
        ledger.run(QStringLiteral("INSERT INTO ledgora_test_row (id, name, position) VALUES (1, '新', NULL)"));
        // The last two arguments are the row before and after. No row before means an insert, so
        // undo will delete it.
        history->recordRowChange(QStringLiteral("ledgora_test_row"), key(1), std::nullopt,
                                 history->ownRow(QStringLiteral("ledgora_test_row"), columns, key(1)));
        // The old row has to be read before the update runs, since ownRow() returns what is stored
        // at that moment. Read later, both sides of the record would be alike.
        const auto old = history->ownRow(QStringLiteral("ledgora_test_row"), columns, key(2));
        ledger.run(QStringLiteral("UPDATE ledgora_test_row SET name = '改', position = 5 WHERE id = 2"));
        history->recordRowChange(QStringLiteral("ledgora_test_row"), key(2), old,
                                 history->ownRow(QStringLiteral("ledgora_test_row"), columns, key(2)));
        const auto gone = history->ownRow(QStringLiteral("ledgora_test_row"), columns, key(3));
        ledger.run(QStringLiteral("DELETE FROM ledgora_test_row WHERE id = 3"));
        // No row after means a deletion; undo puts back the row read above.
        history->recordRowChange(QStringLiteral("ledgora_test_row"), key(3), gone, std::nullopt);
        transaction.commit();
    }
    const QStringList entriesAfter = f.state();
    const QList<QStringList> rowsAfter = ownRows();
    QCOMPARE(rowsAfter, (QList<QStringList>{{"1", "新", "∅"}, {"2", "改", "5"}}));
    // Four statements over two tables, and one step.
    QCOMPARE(history->steps().size(), 1);
    QCOMPARE(history->nextUndo()->label, QStringLiteral("把“买菜”并入“菜”"));

    if (!elsewhere.isEmpty()) {
        f.exec(elsewhere);
        const QList<QStringList> changed = ownRows();
        try {
            history->undo();
            QFAIL("the undo overwrote a change made elsewhere");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), LedgerError::Kind::Conflict);
            QVERIFY2(e.message().startsWith(QStringLiteral("无法撤销“把“买菜”并入“菜””")), qPrintable(e.message()));
        }
        // The entries were not touched elsewhere, yet they stay merged: one changed row refuses
        // the whole step, so no half of it is undone.
        QCOMPARE(f.state(), entriesAfter);
        QCOMPARE(ownRows(), changed);
        return;
    }
    QSignalSpy applied(history, &LedgerHistory::applied);
    history->undo();
    QCOMPARE(f.state(), entriesBefore);
    QCOMPARE(ownRows(), rowsBefore);
    // The signal names the program's own tables beside those of the entries, so whoever shows them
    // knows to read them again.
    const auto touched = applied.first().first().value<QHash<QString, QList<qint64>>>();
    QVERIFY(touched.contains(QStringLiteral("ledgora_test_row")));
    history->redo();
    QCOMPARE(f.state(), entriesAfter);
    QCOMPARE(ownRows(), rowsAfter);
    // Once more after the redo, since the redo must leave rows that a later undo still recognises
    // as its own.
    history->undo();
    QCOMPARE(ownRows(), rowsBefore);
}

void TestHistory::jumpsAndLinearHistory_data() { BackendLedger::addColumn(); }

void TestHistory::jumpsAndLinearHistory()
{
    QFETCH(QString, backend);
    BackendLedger f(backend);
    QVERIFY2(f.failure().isEmpty(), qPrintable(f.failure()));
    Opened o(f);
    // states[i] is the ledger after i posts, with states[0] the one without entries, so a jump can
    // be checked against the state it should reach.
    QList<QStringList> states{f.state()};
    for (int i = 1; i <= 4; ++i) {
        o.list.append();
        o.list.setFieldValue(o.field(0), QString::number(i));
        o.list.post();
        states << f.state();
    }
    // Newest first: steps[0] is 添加 4 and steps[3] is 添加 1.
    const QList<HistoryStep> steps = o.history()->steps();
    QCOMPARE(steps.size(), 4);
    QCOMPARE(steps.first().label, QStringLiteral("添加 4"));
    // The step named is undone as well: 4, 3 and 2 go, which makes three.
    QCOMPARE(o.history()->undoTo(steps[2].id), 3); // back to after the first
    QCOMPARE(f.state(), states[1]);
    // Redo also includes the step it names: from after 添加 1 it does 2 and 3 again and stops before
    // 4.
    QCOMPARE(o.history()->redoTo(steps[1].id), 2);
    QCOMPARE(f.state(), states[3]);
    // A new change drops what was undone.
    o.list.close();
    // The jumps changed the ledger without the list being told, so it is read again before a row
    // is picked from it.
    o.list.open();
    o.list.setCurrentRow(0);
    o.list.remove();
    QVERIFY(!o.history()->nextRedo());
    // Three steps done and the deletion; 添加 4, undone at the time, is gone for good.
    QCOMPARE(o.history()->steps().size(), 4);
    QCOMPARE(o.history()->nextUndo()->label, QStringLiteral("删除 1"));
    // Undoing the new step offers it again, never the step it left behind.
    o.history()->undo();
    QCOMPARE(o.history()->nextRedo()->label, QStringLiteral("删除 1"));
    o.history()->redo();
    QCOMPARE(o.history()->steps().size(), 4);
    try {
        o.history()->redo();
        QFAIL("redo without an undone step");
    } catch (const LedgerError &e) {
        // With nothing left to redo, the history throws an error of kind State. The child process
        // at the end of this file relies on the same kind to know when to turn round.
        QCOMPARE(e.kind(), LedgerError::Kind::State);
    }
}

void TestHistory::trimmedBySettings()
{
    LedgerFixture f;
    auto post = [](Opened &o, const QString &amount) {
        o.list.append();
        o.list.setFieldValue(o.field(0), amount);
        o.list.post();
    };
    {
        Opened o(f);
        // Opening alone writes nothing; the first post makes the history
        // (the new ledger holds only the versions of the program's parts).
        QCOMPARE(f.value(QStringLiteral("select count(*) from sqlite_master where name like 'ledgora%' and name <> "
                                        "'ledgora_schema'"))
                     .toInt(),
                 0);
        // This post also creates the settings table that the update below writes to, so the two
        // cannot change places.
        post(o, QStringLiteral("0"));
    }
    // Written while no session is open; the next one takes up the new limit when it opens.
    f.exec(QStringLiteral("update ledgora_setting set value = 3 where name = 'history_steps'"));
    {
        Opened o(f);
        QCOMPARE(o.history()->limits().maxSteps, 3);
        for (int i = 1; i <= 5; ++i)
            post(o, QString::number(i));
        // The ledger has seen six posts, 0 to 5, and a limit of 3 keeps 3, 4 and 5. The oldest
        // kept is last in the list.
        QCOMPARE(o.history()->steps().size(), 3);
        QCOMPARE(o.history()->steps().last().label, QStringLiteral("添加 3"));
        o.list.setCurrentRow(0);
        // Pushes 添加 3 out, leaving 4, 5 and the deletion, and puts an entry in the bin for the
        // checks below.
        o.list.remove();
    }
    // Rows with seq 0 stand for the steps, the others for the row changes in them. With one change
    // to a step, three must remain: trimming takes a step's changes along with it.
    QCOMPARE(f.value(QStringLiteral("select count(*) from ledgora_history where seq > 0")).toInt(), 3);
    // Steps and bin entries past their days go at the first write of the next session.
    f.exec(QStringLiteral("update ledgora_history set made = '2000-01-01 00:00:00.000' where seq = 0 and step = "
                          "(select min(step) from ledgora_history)"));
    f.exec(QStringLiteral("update ledgora_bin set deleted = strftime('%Y-%m-%d %H:%M:%f', 'now', '-31 days')"));
    Opened o(f);
    // Opening does not trim: the step with the old date is still listed until something is
    // written.
    QCOMPARE(o.history()->steps().size(), 3);
    QVERIFY(o.history()->binEntries().isEmpty()); // no longer shown
    // The expired entry is hidden from binEntries() but still stored; removing it waits for the
    // post below.
    QCOMPARE(f.value(QStringLiteral("select count(*) from ledgora_bin")).toInt(), 1);
    post(o, QStringLiteral("6"));
    QCOMPARE(o.history()->steps().size(), 3);
    // The step dated back, 添加 4, has gone, which leaves 5, the deletion and the new post.
    QCOMPARE(o.history()->steps().last().label, QStringLiteral("添加 5"));
    QCOMPARE(f.value(QStringLiteral("select count(*) from ledgora_bin")).toInt(), 0);
}

// Follows entries into the bin and out of it by each way there is here: undo, restore and
// emptying, with the bin checked against the file after each.
void TestHistory::recycleBin()
{
    LedgerFixture f;
    const qint64 a = f.addExpense(QStringLiteral("23.5"), QStringLiteral("2024-03-05"), QStringLiteral("买菜"),
                                  QStringLiteral("<b>不是粗体</b>"));
    const qint64 b =
        f.addExpense(QStringLiteral("12"), QStringLiteral("2024-03-06"), QStringLiteral("早饭"), QVariant());
    f.addExpense(QStringLiteral("1"), QStringLiteral("2024-03-07"), QStringLiteral("留下"), QVariant());
    const Rows full = fileState(f);
    Opened o(f, 1);
    QVERIFY(o.history()->binEntries().isEmpty());
    // One second earlier, as slack for the times stored with the deletions, which are compared
    // with this clock below.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
    for (qint64 id : {a, b}) {
        o.list.setCurrentRow(o.rowOf(id));
        o.list.remove();
    }
    const Rows deleted = fileState(f);
    QList<BinEntry> bin = o.history()->binEntries();
    QCOMPARE(bin.size(), 2);
    QCOMPARE(bin[0].table, QStringLiteral("expen"));
    QCOMPARE(bin[0].row, b); // the newest first
    // The values are in the order of Tables, so 3 is the remark. Its markup must come back as the
    // plain text it was.
    QCOMPARE(bin[1].values[3].toString(), QStringLiteral("<b>不是粗体</b>"));
    QVERIFY(bin[1].deleted >= start && bin[1].deleted <= QDateTime::currentDateTimeUtc());

    // Undoing a deletion takes the entry out of the bin; redoing it puts it back.
    o.history()->undo();
    // Only the newer deletion, that of entry b, was undone, so a is still in the bin.
    QCOMPARE(o.history()->binEntries().size(), 1);
    o.history()->redo();
    QCOMPARE(o.history()->binEntries().size(), 2);

    // Both restored at once, at their old ids; one step that can be undone.
    const auto restored = o.history()->restore({bin[0].id, bin[1].id});
    // restore() takes the ids of bin entries, not of ledger rows, and returns the restored rows'
    // ids by table.
    QCOMPARE(restored.value(QStringLiteral("expen")).size(), 2);
    QCOMPARE(fileState(f), full);
    QVERIFY(o.history()->binEntries().isEmpty());
    QCOMPARE(o.history()->nextUndo()->label, QStringLiteral("从回收站恢复 2 条记录"));
    // Undoing a restore deletes the entries again and has to return them to the bin too, or they
    // would be in neither place.
    o.history()->undo();
    QCOMPARE(fileState(f), deleted);
    QCOMPARE(o.history()->binEntries().size(), 2);
    o.history()->redo();
    QCOMPARE(fileState(f), full);
    QVERIFY(o.history()->binEntries().isEmpty());

    // An id taken meanwhile: the entry comes back as a new row.
    o.list.close();
    o.list.open();
    o.list.setCurrentRow(o.rowOf(a));
    o.list.remove();
    // Takes the id of the entry just deleted, so the restore cannot use it again. The new owner of
    // the id has to be left as it is.
    f.exec(QStringLiteral("insert into expen (id, 消费金额) values (?, '99')"), {a});
    o.history()->restore({o.history()->binEntries().first().id});
    // Found by its item and not by its id, as the restored entry gets a new one that the test
    // cannot know beforehand.
    QCOMPARE(f.value(QStringLiteral("select count(*) from expen where 消费者 = '买菜' and id <> ?"), {a}).toInt(), 1);

    o.list.setCurrentRow(0);
    o.list.remove();
    // One and not two: the entry restored under a new id has left the bin.
    QCOMPARE(o.history()->binEntries().size(), 1);
    o.history()->emptyBin();
    QVERIFY(o.history()->binEntries().isEmpty());
}

// Tables of the history's names in another shape do not stop the posts.
void TestHistory::foreignTablesOfTheSameNames()
{
    // The three tables are made before the program first writes, each with a single column that
    // fits nothing the history would store.
    LedgerFixture f;
    for (const char *t : {"ledgora_history", "ledgora_bin", "ledgora_setting"})
        f.exec(QStringLiteral("create table %1 (something)").arg(QLatin1String(t)));
    Opened o(f);
    o.list.append();
    o.list.setFieldValue(o.field(0), QStringLiteral("5"));
    o.list.post();
    o.list.remove();
    QCOMPARE(f.value(QStringLiteral("select count(*) from gain")).toInt(), 0);
    // The foreign table is left without a row: the history gives up recording and does not write
    // to a table that is not its own.
    QCOMPARE(f.value(QStringLiteral("select count(*) from ledgora_history")).toInt(), 0);
    QVERIFY(!o.history()->isRecording());
}

// A program killed while it undoes and redoes: after every kill the file
// holds the rows of exactly the steps it marks as done.
void TestHistory::killDuringUndo()
{
    // A fixed seed repeats the waits between rounds. Where a kill falls within a transaction still
    // depends on the machine's timing.
    const quint32 seed = 1313;
    qInfo("seed %u", seed);
    QRandomGenerator rng(seed);
    LedgerFixture f;
    for (int i = 0; i < 20; ++i)
        f.addIncome(QString::number(i), QStringLiteral("2024-01-01"), QStringLiteral("项%1").arg(i), QVariant());
    // states[n] is the file after n steps, seven states for six steps. The rounds below use the
    // number of steps marked done as the index.
    QList<Rows> states;
    {
        Opened o(f);
        states << fileState(f);
        for (int step = 0; step < 6; ++step) {
            // Each step changes several rows in one transaction.
            StoreInternal::execute(*o.connection, "BEGIN IMMEDIATE");
            o.history()->prepareWrite();
            // Touches about a third of the entries, so that a transaction writes several rows and
            // can be cut off between them.
            StoreInternal::execute(*o.connection, QByteArray("UPDATE gain SET 备注 = 'step " + QByteArray::number(step)
                                                             + "' WHERE id % 3 = " + QByteArray::number(step % 3))
                                                      .constData());
            StoreInternal::execute(*o.connection, "DELETE FROM gain WHERE id = (SELECT min(id) FROM gain)");
            // A change in the second table, so that a half-done step would also show as two tables
            // out of keeping with each other.
            StoreInternal::execute(*o.connection, "INSERT INTO expen (消费金额) VALUES ('1')");
            StoreInternal::execute(*o.connection, "COMMIT");
            states << fileState(f);
        }
    }
    int cutShort = 0;
    for (int round = 0; round < 40; ++round) {
        QProcess child;
        // Starts this same program again; the argument sends main() into its endless undo and redo
        // in place of the tests. Each round goes on from the file the last kill left.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--undo-redo"), f.path()});
        QVERIFY(child.waitForStarted());
        // Waits for the child's ready line, so the kill falls into the undo and redo and not into
        // its start.
        QVERIFY(child.waitForReadyRead(30000));
        QTest::qWait(int(rng.bounded(40)));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(-1);
        // The child loops for ever, so dying by the signal is the only end expected of it.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Looked for before the file is opened again: SQLite rolls such a journal back at the next
        // access, and the trace of the interrupted transaction would be gone.
        if (QFile::exists(f.path() + QStringLiteral("-journal")))
            ++cutShort;

        Opened o(f);
        // History is linear, so the steps done are always the first n. With 4 marked done the file
        // must equal states[4]; rows and marks can agree like this only if they are written in one
        // transaction.
        const int done =
            f.value(QStringLiteral("select count(*) from ledgora_history where seq = 0 and undone = 0")).toInt();
        QVERIFY2(fileState(f) == states[done],
                 qPrintable(QStringLiteral("round %1: %2 steps done").arg(round).arg(done)));
    }
    qInfo("%d of 40 kills left a journal to roll back", cutShort);
}

// Written out where the usual test macro would do, because the child's mode has to be recognised
// before any test runs.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--undo-redo") == 0) {
        // Undoes every step, redoes every step, again and again, until killed.
        LedgerConnection connection;
        connection.setDatabaseName(QString::fromLocal8Bit(argv[2]));
        connection.open();
        fputs("ready\n", stdout);
        // Output to a pipe is buffered; without the flush the parent would wait for a line that
        // never arrives.
        fflush(stdout);
        for (bool back = true;; back = !back) {
            try {
                // The inner loop has no end of its own: it runs until undo() or redo() has no step
                // left and throws, and the outer loop then changes direction.
                while (true)
                    back ? connection.history()->undo() : connection.history()->redo();
            } catch (const LedgerError &e) {
                // Kind State is the expected end of the steps. Any other error stops the child
                // with its message, so a real failure is not taken for a turn.
                if (e.kind() != LedgerError::Kind::State)
                    qFatal("%s", qPrintable(e.message()));
            }
        }
    }
    TestHistory test;
    // Does what the standard main macros do: it records where the source lies, for finding test
    // data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
