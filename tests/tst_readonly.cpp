// A ledger the user may only read (a read-only file, or another user's):
// every write is refused with a clear error, the entry keeps what was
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

// The order matters: readOnlyMain() pairs these with its typed values by index, and takes index 0
// as the amount when it checks a refused delete.
const QString GainColumns[4] = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"),
                                QStringLiteral("备注")};

using PeerProcess::kindName;
using PeerProcess::say;

// ---- a user who may only read the ledger ---------------------------------

constexpr uid_t Nobody = 65534;
// Plain numbers spare a lookup in the user database, and readOnly() compares the uid its child
// reports with Nobody.
constexpr gid_t NoGroup = 65534;

// Runs the program on "Ledgora.mdb" in the given folder as a user who may
// read it but not write the file or the folder. Reports each step as a line:
//   user <uid> writable <file 0|1> <folder 0|1>
//   listed <income rows> <expense rows>
//   month <income rows of March 2024>
//   sum <label> <value or NULL>
//   refused <post|edit|delete> <kind> <state> <kept 0|1> <message in base64>
//   saved <operation>            (a write that should have been refused)
int readOnlyMain(int argc, char *argv[])
{
    // Root may write whatever the permission bits say, so a run as root has to become another user
    // first. Any other user stays as it is.
    if (geteuid() == 0) {
        // The order is fixed: groups first, then the group id, the user id last, because after
        // setuid() the process no longer has the right to change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) {
            say("cannot drop privileges");
            return 2;
        }
        // Changing the user makes a process undumpable, which keeps the
        // leak checker of a sanitized build from inspecting it at exit.
        prctl(PR_SET_DUMPABLE, 1);
    }
    const QString dir = QString::fromLocal8Bit(argv[2]);
    // Entered only after the change of user, so this also shows that the user can reach the
    // folder. The ledger is then opened by its bare name.
    if (!QDir::setCurrent(dir)) {
        say("cannot enter the folder");
        return 2;
    }
    // access() asks for the real user id, which setuid() called by root changes along with the
    // effective one, so the answer is for the user that will open the ledger.
    say("user " + QByteArray::number(geteuid()) + " writable " + (::access("Ledgora.mdb", W_OK) == 0 ? '1' : '0') + ' '
        + (::access(".", W_OK) == 0 ? '1' : '0'));
    QApplication app(argc, argv);
    try {
        // A fixed date is handed in, so the run does not depend on the day it takes place.
        MainWindow window(MainWindowOptions{QStringLiteral("Ledgora.mdb"), [] { return QDate(2024, 3, 5); }});
        say("listed " + QByteArray::number(window.incomeList()->recordCount()) + ' '
            + QByteArray::number(window.expenseList()->recordCount()));

        Dataset *sums = window.statisticsList();
        // The expected lines in readOnly() stand in this same order and are compared as one list,
        // so a query added or moved here must be added or moved there.
        const QList<std::pair<Statement, QList<std::pair<QString, QString>>>> queries = {
            {Statement::IncomeTotal, {}},
            {Statement::ExpenseTotal, {}},
            {Statement::IncomeTotalOfMonth,
             {{QStringLiteral("a"), QStringLiteral("2024")}, {QStringLiteral("b"), QStringLiteral("3")}}},
            {Statement::ExpenseTotalOfMonth,
             {{QStringLiteral("c"), QStringLiteral("2024")}, {QStringLiteral("d"), QStringLiteral("3")}}},
            {Statement::IncomeTotalOfYear, {{QStringLiteral("a"), QStringLiteral("2024")}}},
            {Statement::ExpenseTotalOfYear, {{QStringLiteral("c"), QStringLiteral("2024")}}},
        };
        for (const auto &[statement, parameters] : queries) {
            sums->run(statement, parameters);
            // A null value would print as an empty string; the word NULL keeps the line's third
            // field filled.
            const QVariant v = sums->value(0, 0);
            say(QByteArray("sum ") + Statements::label(statement) + ' '
                + (v.isNull() ? QByteArray("NULL") : v.toString().toUtf8()));
        }
        // This replaces the full expense list. Of the fixture's two expenses only the one of
        // 2024-03-06 is in March, hence "month 1".
        Dataset *month = window.expenseList();
        month->run(Statement::ExpenseOfMonth,
                   {{QStringLiteral("b"), QStringLiteral("2024")}, {QStringLiteral("c"), QStringLiteral("3")}});
        say("month " + QByteArray::number(month->recordCount()));

        // Each write, as the pages make it; each must be refused.
        Dataset *income = window.incomeList();
        const int fields[4] = {income->fieldIndex(GainColumns[0]), income->fieldIndex(GainColumns[1]),
                               income->fieldIndex(GainColumns[2]), income->fieldIndex(GainColumns[3])};
        const QVariant typed[4] = {QStringLiteral("66.6"), QDate(2024, 3, 9), QStringLiteral("奖金"),
                                   QStringLiteral("只读时输入")};
        // "kept": a refused post or change still holds what was typed; a
        // refused delete leaves the entry listed and current.
        auto attempt = [&](const QByteArray &what, const std::function<void()> &write, bool keepsTyped) {
            // Row count and first amount are taken before the write, as a refused delete is judged
            // by comparing the list with them afterwards.
            const int rows = income->recordCount();
            const QVariant firstAmount = income->value(0, fields[0]);
            // A write that returns normally reports "saved", which readOnly() turns into a
            // failure; only a LedgerError counts as a refusal.
            try {
                write();
                say("saved " + what);
            } catch (const LedgerError &e) {
                bool kept = true;
                // For a delete keepsTyped is false, so this loop does not run and the check below
                // decides alone.
                for (int c = 0; c < 4 && keepsTyped; ++c)
                    kept = kept && income->fieldValue(fields[c]) == typed[c];
                if (!keepsTyped)
                    kept = income->recordCount() == rows && income->currentRow() == 0
                           && income->fieldValue(fields[0]) == firstAmount;
                // The state is read before cancel() ends the entry. Base64 has no spaces or line
                // breaks, so the message stays one field of a line that readOnly() splits at
                // spaces.
                say("refused " + what + ' ' + kindName(e.kind()) + ' '
                    + QMetaEnum::fromType<Dataset::State>().valueToKey(int(income->state())) + ' ' + (kept ? '1' : '0')
                    + ' ' + e.message().toUtf8().toBase64());
            }
            // Reached after either outcome, so that the next attempt does not begin inside an
            // unfinished entry.
            income->cancel();
        };
        attempt(
            "post",
            [&] {
                income->append();
                for (int c = 0; c < 4; ++c)
                    income->setFieldValue(fields[c], typed[c]);
                income->post();
            },
            true);
        attempt(
            "edit",
            [&] {
                income->setCurrentRow(0);
                income->edit();
                for (int c = 0; c < 4; ++c)
                    income->setFieldValue(fields[c], typed[c]);
                income->post();
            },
            true);
        attempt(
            "delete",
            [&] {
                income->setCurrentRow(0);
                income->remove();
            },
            false);
    } catch (const LedgerError &e) {
        // Errors from opening, listing or summing end up here. Exit code 3 fails the exit check in
        // readOnly(), which prints this output.
        say("failed " + e.message().toUtf8().toBase64());
        return 3;
    }
    return 0;
}

} // namespace

// The test has two halves in one executable. readOnly() sets up a folder with the wanted
// permissions, starts this program again with --read-only, and checks the lines readOnlyMain()
// prints. A separate process is needed because a change of user cannot be taken back, and the test
// itself must still restore and delete the folder.
class TestReadOnly : public QObject {
    Q_OBJECT

private slots:
    void readOnly_data();
    void readOnly();
};

enum class Operation { Insert, Edit, Delete };

void TestReadOnly::readOnly_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("folderWritable");
    QTest::newRow("read-only file") << false << true;
    // SQLite by default keeps its journal beside the database, so a folder that takes no new files
    // stops a write even when the file itself is writable.
    QTest::newRow("read-only folder") << true << false;
    QTest::newRow("read-only file in a read-only folder") << false << false;
}

void TestReadOnly::readOnly()
{
    QFETCH(bool, fileWritable);
    QFETCH(bool, folderWritable);
    const bool root = geteuid() == 0;

    LedgerFixture fixture;
    // Income is 8500 + 0.01 + 100 = 8600.01 in all. Without the entry of 2023-12-31 it is 8500.01,
    // both for 2024 and for March, whose last day holds the 0.01.
    fixture.addIncome(QStringLiteral("8500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"),
                      QStringLiteral("三月"));
    fixture.addIncome(QStringLiteral("0.01"), QStringLiteral("2024-03-31"), QStringLiteral("利息"), QString());
    fixture.addIncome(QStringLiteral("100"), QStringLiteral("2023-12-31"), QStringLiteral("红包"), QString());
    // Expenses are 23.5 + 1500 = 1523.5, all in 2024; the rent of February stays out of the March
    // total of 23.5.
    fixture.addExpense(QStringLiteral("23.5"), QStringLiteral("2024-03-06"), QStringLiteral("买菜"),
                       QStringLiteral("猪肉"));
    fixture.addExpense(QStringLiteral("1500"), QStringLiteral("2024-02-01"), QStringLiteral("房租"), QString());

    // A folder that the other user can reach and read.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString dir = base.filePath(QStringLiteral("ledger"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/Ledgora.mdb");
    QVERIFY(QFile::copy(fixture.path(), path));
    using P = QFile::Permission;
    const QFile::Permissions readable = P::ReadOwner | P::ReadGroup | P::ReadOther;
    const QFile::Permissions enterable = readable | P::ExeOwner | P::ExeGroup | P::ExeOther;
    const QFile::Permissions writable = P::WriteOwner | P::WriteGroup | P::WriteOther;
    // QTemporaryDir makes its folder for the owner alone, so the others need the right to enter it
    // before they can reach the ledger inside.
    QVERIFY(QFile::setPermissions(base.path(), enterable | P::WriteOwner));
    QVERIFY(QFile::setPermissions(path, fileWritable ? readable | writable : readable));
    // Comes after the copy, as a folder without write permission takes no new file.
    QVERIFY(QFile::setPermissions(dir, folderWritable ? enterable | writable : enterable));
    // The ledger cannot be deleted from a folder without write permission. Being declared after
    // base, this guard runs before base removes its contents, also when a check returns early.
    auto restore = qScopeGuard([&] { QFile::setPermissions(dir, enterable | P::WriteOwner); });
    // Taken after all set-up and before the child starts, so any difference at the end comes from
    // the child's run.
    const QMap<QString, QByteArray> before = folderBytes(dir);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), base.path());
    // That folder belongs to the user who started the test, while the child may run as another.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-only"), dir});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForFinished(120000));
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray err = program.readAllStandardError();
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, out + err);

    // The user's rights as the program saw them.
    const QList<QByteArray> user = lines.value(0).split(' ');
    QCOMPARE(user.value(0), QByteArray("user"));
    if (root)
        QCOMPARE(user.value(1).toUInt(), Nobody);
    const bool canWriteFile = user.value(3) == "1";
    const bool canWriteFolder = user.value(4) == "1";
    // Some users can write despite the permission bits, and then there is nothing to test. Under
    // root the child has become Nobody, so a mismatch there is a failure, not a reason to skip.
    if (!root && (canWriteFile != fileWritable || canWriteFolder != folderWritable))
        QSKIP("this user can write where the permissions forbid it, so a read-only ledger cannot be arranged");
    QCOMPARE(canWriteFile, fileWritable);
    QCOMPARE(canWriteFolder, folderWritable);

    // It opens, lists and sums as always.
    const QByteArrayList expected = {
        "listed 3 2",
        "sum IncomeTotal 8600.01",
        "sum ExpenseTotal 1523.5",
        "sum IncomeTotalOfMonth 8500.01",
        "sum ExpenseTotalOfMonth 23.5",
        "sum IncomeTotalOfYear 8500.01",
        "sum ExpenseTotalOfYear 1523.5",
        "month 1",
    };
    QCOMPARE(lines.mid(1, expected.size()), expected);

    // Every write is refused, with the entry kept and a message that says why.
    const QString shownPath = QFileInfo(path).absoluteFilePath();
    for (const char *what : {"post", "edit", "delete"}) {
        const QByteArray *line = nullptr;
        // A "saved" line is accepted here too, so that a write that went through gets its own
        // message below rather than counting as a missing line.
        for (const QByteArray &l : lines)
            if (l.startsWith(QByteArray("refused ") + what + ' ') || l == QByteArray("saved ") + what)
                line = &l;
        QVERIFY2(line, what);
        const QList<QByteArray> p = line->split(' ');
        QVERIFY2(p[0] == "refused",
                 qPrintable(QStringLiteral("%1 went through on a read-only ledger").arg(QLatin1String(what))));
        QCOMPARE(p.value(2), QByteArray("ReadOnly"));
        // A refused post leaves the dataset in the state it was in, Insert or Edit, so the user
        // can go on with the entry; a refused delete stays in Browse.
        QCOMPARE(p.value(3), QByteArray(qstrcmp(what, "post") == 0   ? "Insert"
                                        : qstrcmp(what, "edit") == 0 ? "Edit"
                                                                     : "Browse"));
        QCOMPARE(p.value(4), QByteArray("1"));
        const QString message = QString::fromUtf8(QByteArray::fromBase64(p.value(5)));
        // The message must give the absolute path, although the child opened the ledger by its
        // bare name.
        QVERIFY2(message.contains(shownPath) && message.contains(QStringLiteral("不能写入"))
                     && message.contains(QStringLiteral("没有保存")),
                 qPrintable(message));
    }
    // Compares the whole folder, so a file left beside the ledger fails as well as a changed
    // ledger.
    QVERIFY2(folderBytes(dir) == before, "the ledger or its folder changed");
}

// Written out instead of QTEST_MAIN because the choice has to fall before any QApplication exists:
// readOnlyMain() first changes the user and then makes its own.
int main(int argc, char *argv[])
{
    // At least three arguments, since readOnlyMain() reads the folder from argv[2] unchecked.
    if (argc >= 3 && qstrcmp(argv[1], "--read-only") == 0)
        return readOnlyMain(argc, argv);
    QApplication app(argc, argv);
    TestReadOnly test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readonly.moc"
