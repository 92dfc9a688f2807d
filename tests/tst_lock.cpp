// Another program holds the ledger's lock past the timeout: a new, changed
// or deleted entry is refused with a clear error, the entry keeps what was
// typed, and the file keeps what it held.

#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/money.h"
#include "store/values/numbertext.h"
#include "store/values/parameter.h"
#include "tests/support/foldersnapshot.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/peerprocess.h"
#include "tests/support/testseed.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <grp.h>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using Kind = LedgerError::Kind;

// In the order of typed[] and of the columns in the final query, so one index c stands for the
// same column in all three.
const QString GainColumns[4] = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"),
                                QStringLiteral("备注")};

using PeerProcess::kindName;
using PeerProcess::say;

// ---- another program that holds a lock ---------------------------------

// Takes the lock with `begin` ("BEGIN IMMEDIATE": another program in the
// middle of a change; "BEGIN EXCLUSIVE": one writing its change out), says
// "locked", and holds it until a line arrives on its standard input.
int holdLockMain(const QStringList &args)
{
    // args holds the program's name, the flag, the ledger's path and the BEGIN statement, in that
    // order. Each failure has its own exit code, and only a run that took the lock and was told to
    // let go returns 0, which the test checks.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(args.value(2)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    if (sqlite3_exec(db, args.value(3).toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    // Printed only after BEGIN has succeeded; the test starts its write once it has read this
    // word, so the two cannot race.
    say("locked");
    char line[16];
    // Blocks here with the lock held. If the input closes without a line, the process ends with 5,
    // and the lock goes with it.
    if (!std::fgets(line, sizeof line, stdin))
        return 5;
    // Nothing was written under the lock, and the rollback keeps it so: the test later compares
    // the file byte for byte.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

} // namespace

class TestLock : public QObject {
    Q_OBJECT

private slots:
    void lockHeldPastTimeout_data();
    void lockHeldPastTimeout();
};

// Passed through the data table as an int, which spares it a metatype declaration; the test casts
// it back.
enum class Operation { Insert, Edit, Delete };

void TestLock::lockHeldPastTimeout_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<int>("operation");
    // Outside WAL mode, the first lock still lets others read while the second bars reading as
    // well, so a write is refused under both conditions.
    const std::pair<const char *, QString> locks[] = {
        {"another change under way", QStringLiteral("BEGIN IMMEDIATE")},
        {"another change being written", QStringLiteral("BEGIN EXCLUSIVE")}};
    const std::pair<const char *, Operation> operations[] = {
        {"new entry", Operation::Insert}, {"changed entry", Operation::Edit}, {"deleted entry", Operation::Delete}};
    // Two locks by three operations give six rows, with names such as "another change under way,
    // new entry".
    for (const auto &[lockName, lock] : locks)
        for (const auto &[operationName, operation] : operations)
            QTest::addRow("%s, %s", lockName, operationName) << lock << int(operation);
}

// Prepares the change, lets a second process take the lock, and expects the write to be refused
// with everything kept. After the lock is released, the same call has to succeed without anything
// being typed again.
void TestLock::lockHeldPastTimeout()
{
    QFETCH(QString, lock);
    QFETCH(int, operation);
    const auto op = Operation(operation);

    LedgerFixture fixture;
    const qint64 first = fixture.addIncome(QStringLiteral("8500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"),
                                           QStringLiteral("三月"));
    fixture.addIncome(QStringLiteral("20"), QStringLiteral("2024-03-06"), QStringLiteral("利息"), QString());
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    // Short, so that each row ends quickly; the holder keeps the lock until it is told to stop,
    // however long the wait.
    connection.setBusyTimeout(200);
    connection.open();
    Dataset ds(&connection);
    ds.addSql(Statements::text(Statement::AllIncome));
    ds.open();
    QCOMPARE(ds.recordCount(), 2);
    int fields[4];
    for (int c = 0; c < 4; ++c)
        fields[c] = ds.fieldIndex(GainColumns[c]);
    // Values that are easily altered on the way: an amount given as text, a character outside the
    // basic plane, and a remark with a CR LF line break.
    const QVariant typed[4] = {QStringLiteral("1234.5"), QStringLiteral("2024-04-01"), QStringLiteral("奖金 😀"),
                               QStringLiteral("第一行\r\n第二行")};
    // The state expected after the refusal. A delete starts from Browse and has no typed values to
    // protect, so it has to be back in Browse.
    const Dataset::State state = op == Operation::Insert ? Dataset::State::Insert
                                 : op == Operation::Edit ? Dataset::State::Edit
                                                         : Dataset::State::Browse;
    if (op == Operation::Insert)
        ds.append();
    else if (op == Operation::Edit)
        ds.edit();
    if (op != Operation::Delete)
        for (int c = 0; c < 4; ++c)
            ds.setFieldValue(fields[c], typed[c]);
    // Read after append(), so for an insert it is the row of the new, unsaved entry.
    const int current = ds.currentRow();
    const QList<QVariantList> rowsBefore = fixture.rows(QStringLiteral("select * from gain order by id"));
    const QByteArray bytesBefore = fileBytes(fixture.path());

    QProcess holder;
    // Starts this same executable again; main() sees the flag and runs holdLockMain instead of the
    // tests. The ledger was opened and read before this point, because the exclusive lock would
    // keep it from being read.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), fixture.path(), lock});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    // Output may arrive in pieces, so it is collected until the whole line is there. The loop also
    // ends when nothing comes for a minute or the process exits, and the check after it then
    // fails.
    while (!said.contains("locked\n") && holder.waitForReadyRead(60000))
        said += holder.readAllStandardOutput();
    QVERIFY2(said.contains("locked\n"), said + holder.readAllStandardError());
    // Releases the holder when a failed check returns early from the test.
    auto release = qScopeGuard([&] {
        holder.write("\n");
        holder.waitForFinished(60000);
    });

    try {
        if (op == Operation::Delete)
            ds.remove();
        else
            ds.post();
        // QFAIL returns from the function and does not throw, so the handler below is reached by
        // the refused write alone.
        QFAIL("the write went through while another program held the lock");
    } catch (const LedgerError &e) {
        QCOMPARE(kindName(e.kind()), "Busy");
        QVERIFY2(e.message().contains(QFileInfo(fixture.path()).absoluteFilePath())
                     && e.message().contains(QStringLiteral("没有保存")),
                 qPrintable(e.message()));
    }
    // Everything typed is still there, to be saved once the lock is gone.
    QCOMPARE(ds.state(), state);
    QCOMPARE(ds.currentRow(), current);
    // The unsaved new entry counts as a row: 2 stored and 1 being typed make 3.
    QCOMPARE(ds.recordCount(), op == Operation::Insert ? 3 : 2);
    // Nothing was typed for a delete, so there the fields have to agree with the values of the row
    // itself.
    for (int c = 0; c < 4; ++c)
        QCOMPARE(ds.fieldValue(fields[c]), op == Operation::Delete ? ds.value(current, fields[c]) : typed[c]);

    // From here the release is done by hand so that its exit code can be checked; the guard would
    // otherwise write to a process that has already ended.
    release.dismiss();
    holder.write("\n");
    QVERIFY(holder.waitForFinished(60000));
    QCOMPARE(holder.exitCode(), 0);
    // Checked before the second attempt, which does change the file.
    QCOMPARE(fileBytes(fixture.path()), bytesBefore);
    QCOMPARE(fixture.rows(QStringLiteral("select * from gain order by id")), rowsBefore);

    if (op == Operation::Delete)
        ds.remove();
    else
        ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    const auto rows = fixture.rows(QStringLiteral("select id, 本次进帐, 进帐时间, 进帐人, 备注 from gain order by id"));
    switch (op) {
    case Operation::Insert:
        QCOMPARE(rows.size(), 3);
        // The id is skipped, since the database assigns it to the new entry.
        QCOMPARE(rows[2].mid(1), (QVariantList{typed[0], typed[1], typed[2], typed[3]}));
        break;
    case Operation::Edit:
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (QVariantList{first, typed[0], typed[1], typed[2], typed[3]}));
        break;
    case Operation::Delete:
        QCOMPARE(rows.size(), 1);
        // The delete acted on the current row, which was the first entry, so the remaining row has
        // to be the other one.
        QVERIFY(rows[0][0] != first);
        break;
    }
}

int main(int argc, char *argv[])
{
    // Handled before QTest sees the arguments, as it would reject the flag. The helper needs no
    // window, so a QCoreApplication is enough.
    if (argc >= 3 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        return holdLockMain(app.arguments());
    }
    QApplication app(argc, argv);
    TestLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lock.moc"
