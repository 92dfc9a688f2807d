// The store's backups: a checked, whole copy under a final name with the
// ledger's exact counts and sums; the thinning rule on a fake clock; a
// backup killed at any moment never leaves a file taken for a backup;
// restoring a whole ledger and a damaged one; no copy more open than the
// ledger.

#include "store/backup/backups.h"
#include "store/jet/jetconversion.h"
#include "tests/support/foldersnapshot.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/ledgerrows.h"
#include "tests/support/programrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A ledger over many pages, so that a copy takes many steps: `entries`
// income entries of 0.1 and as many expenses of 0.2, each with a long remark.
void fill(LedgerFixture &fixture, int entries)
{
    QString remark;
    for (int i = 0; i < 40; ++i)
        remark += QStringLiteral("第%1行：买菜、水电、房租;\n").arg(i);
    fixture.exec(QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) SELECT '0.1', '2024-03-05', '工资', ? FROM n"),
                 {entries, remark});
    fixture.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO expen(消费金额, 消费日期, 消费者, 备注) SELECT '0.2', '2024-03-06', '午饭', ? FROM n"),
        {entries, remark});
}

QStringList folderNames(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The permission bits of what is at `path` (links not followed); -1 when nothing is.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString octal(int mode) { return QString::number(mode, 8).rightJustified(4, u'0'); }

void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// ---- a program that is killed while it backs up ----------------------

// Makes backups of the ledger one after another, forever, a few pages a
// step, and says "started" once the first step is done.
int backupChildMain(const QString &ledger)
{
    Backups backups(ledger);
    backups.setPagesPerStep(4);
    bool said = false;
    for (;;) {
        backups.make(Backups::reasonRequest(), [&](int, int) {
            if (!said) {
                std::puts("started");
                std::fflush(stdout);
                said = true;
            }
        });
    }
}

} // namespace

class TestBackups : public QObject {
    Q_OBJECT

private slots:
    void backupIsWholeCheckedAndSummed();
    void thinningRule_data();
    void thinningRule();
    void thinningOverYears();
    void damagedLedgerThinsNothing();
    void killDuringBackupLeavesNoBackup();
    void restoreKeepsCurrentFirst();
    void restoreOverDamagedKeepsTheDamagedFile();
    void restoreOverALedgerDamagedSinceOpening_data();
    void restoreOverALedgerDamagedSinceOpening();
    void copiesNoMoreOpenThanTheLedger_data();
    void copiesNoMoreOpenThanTheLedger();
};

void TestBackups::backupIsWholeCheckedAndSummed()
{
    LedgerFixture fixture;
    fill(fixture, 3);
    fixture.addIncome(QStringLiteral("922337203685477.5807"), QStringLiteral("2024-01-01"), QStringLiteral("大额"),
                      QVariant());
    fixture.addExpense(QVariant(), QStringLiteral("2024-01-02"), QStringLiteral("空"), QVariant());
    const QDateTime at(QDate(2026, 12, 21), QTime(10, 30, 5));
    Backups backups(fixture.path(), [&] { return at; });
    QCOMPARE(backups.folder(), QDir(fixture.dir()).filePath(QStringLiteral("Ledgora 备份")));
    QVERIFY(backups.list().isEmpty());
    QVERIFY(!backups.unchangedSinceNewest());

    const QByteArray ledgerBefore = fileBytes(fixture.path());
    const BackupInfo made = backups.make(QStringLiteral("手动"));
    QCOMPARE(QFileInfo(made.path).fileName(), QStringLiteral("Ledgora 2026-12-21 103005 手动.mdb"));
    QCOMPARE(fileBytes(fixture.path()), ledgerBefore); // the ledger is only read
    QCOMPARE(ledgerRows(made.path), ledgerRows(fixture.path()));
    QVERIFY(Backups::check(made.path));
    // Nothing else in the folder but the backup and its summary.
    QCOMPARE(folderNames(backups.folder()), QStringList({QStringLiteral(".Ledgora 2026-12-21 103005 手动.mdb.summary"),
                                                         QStringLiteral("Ledgora 2026-12-21 103005 手动.mdb")}));

    // Another ledger in the same folder keeps its own backups apart.
    QVERIFY(QFile::copy(fixture.path(), QDir(fixture.dir()).filePath(QStringLiteral("家.mdb"))));
    Backups other(QDir(fixture.dir()).filePath(QStringLiteral("家.mdb")), [&] { return at; });
    QCOMPARE(other.folder(), QDir(fixture.dir()).filePath(QStringLiteral("家 备份")));
    QVERIFY(other.list().isEmpty());
    QCOMPARE(QFileInfo(other.make(QStringLiteral("手动")).path).fileName(),
             QStringLiteral("家 2026-12-21 103005 手动.mdb"));
    QCOMPARE(other.list().size(), 1);

    const QList<BackupInfo> listed = backups.list();
    QCOMPARE(listed.size(), 1);
    const BackupInfo &b = listed.first();
    QCOMPARE(b.path, made.path);
    QCOMPARE(b.taken, at);
    QCOMPARE(b.reason, QStringLiteral("手动"));
    QCOMPARE(b.size, QFileInfo(made.path).size());
    QVERIFY(b.summaryKnown);
    QCOMPARE(b.summary.incomeCount, 4);
    QCOMPARE(b.summary.expenseCount, 4);
    QCOMPARE(b.summary.incomeSum, QStringLiteral("922337203685477.8807")); // exact: 0.1 × 3 plus the largest amount
    QCOMPARE(b.summary.expenseSum, QStringLiteral("0.6"));
    // The summary read from the file itself agrees with the one kept beside it.
    const LedgerSummary read = Backups::summarize(made.path);
    QCOMPARE(read.incomeSum, b.summary.incomeSum);
    QCOMPARE(read.expenseCount, b.summary.expenseCount);
    QVERIFY(backups.unchangedSinceNewest());
    // Without the summary beside it a backup is read when listed.
    QFile::remove(QDir(backups.folder()).filePath(QStringLiteral(".Ledgora 2026-12-21 103005 手动.mdb.summary")));
    QCOMPARE(backups.list().first().summary.incomeSum, QStringLiteral("922337203685477.8807"));

    // A second backup in the same second gets a name of its own.
    const BackupInfo again = backups.make(QStringLiteral("手动"));
    QCOMPARE(QFileInfo(again.path).fileName(), QStringLiteral("Ledgora 2026-12-21 103005 手动 #2.mdb"));
    QCOMPARE(backups.list().size(), 2);
    fixture.addExpense(QStringLiteral("1"), QStringLiteral("2024-01-03"), QStringLiteral("新"), QVariant());
    QVERIFY(!backups.unchangedSinceNewest());
}

void TestBackups::thinningRule_data()
{
    QTest::addColumn<QStringList>("taken"); // "yyyy-MM-dd HH:mm"
    QTest::addColumn<QStringList>("thinned");
    // Now is Monday 2026-12-21 12:00.
    QTest::newRow("all of the last 24 hours")
        << QStringList{"2026-12-21 09:00", "2026-12-21 08:00", "2026-12-20 23:00", "2026-12-20 12:00"} << QStringList{};
    QTest::newRow("the newest of a day up to 7 days")
        << QStringList{"2026-12-21 09:00", "2026-12-20 10:00", "2026-12-20 09:00",
                       "2026-12-18 10:00", "2026-12-18 09:00", "2026-12-14 12:00"}
        << QStringList{"2026-12-20 09:00", "2026-12-18 09:00"};
    QTest::newRow("the newest of a week older than 7 days")
        << QStringList{"2026-12-20 10:00", "2026-12-11 10:00", "2026-12-10 10:00", "2026-12-08 10:00",
                       "2026-12-06 10:00"}
        << QStringList{"2026-12-10 10:00", "2026-12-08 10:00"}; // 12-06 is a Sunday: the week before
    QTest::newRow("the newest of a month past 8 weeks")
        << QStringList{"2026-12-20 10:00", "2026-09-20 10:00", "2026-09-10 10:00", "2026-09-01 10:00",
                       "2026-08-31 10:00"}
        << QStringList{"2026-09-10 10:00", "2026-09-01 10:00"};
    QTest::newRow("the newest of a year past 2 years")
        << QStringList{"2026-12-20 10:00", "2024-06-01 10:00", "2024-01-01 10:00", "2023-12-31 10:00",
                       "2019-05-05 10:00"}
        << QStringList{"2024-01-01 10:00"};
    QTest::newRow("the newest is kept however old")
        << QStringList{"2020-01-05 10:00", "2020-01-04 10:00"} << QStringList{"2020-01-04 10:00"};
    QTest::newRow("a clock set back: later backups are kept")
        << QStringList{"2027-03-01 10:00", "2027-02-01 10:00", "2026-12-20 10:00"} << QStringList{};
}

void TestBackups::thinningRule()
{
    QFETCH(QStringList, taken);
    QFETCH(QStringList, thinned);
    const QDateTime now(QDate(2026, 12, 21), QTime(12, 0));
    QList<QDateTime> times;
    for (const QString &t : taken)
        times << QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    QStringList got;
    for (int i : Backups::toThin(times, now))
        got << taken[i];
    got.sort();
    thinned.sort();
    QCOMPARE(got, thinned);
}

// A backup every other day for three years on a fake clock: what is left
// follows the rule at every step, and every backup left is whole.
void TestBackups::thinningOverYears()
{
    LedgerFixture fixture;
    QDateTime now(QDate(2024, 1, 1), QTime(20, 0));
    Backups backups(fixture.path(), [&] { return now; });
    for (int day = 0; day < 3 * 365; day += 2) {
        now = QDateTime(QDate(2024, 1, 1).addDays(day), QTime(20, 0));
        fixture.addIncome(QString::number(day), now.date().toString(Qt::ISODate), QStringLiteral("工资"), QVariant());
        backups.make(Backups::reasonDaily());
    }
    const QList<BackupInfo> left = backups.list();
    QSet<QString> weeks, months, years;
    QSet<QDate> days;
    int recent = 0;
    for (const BackupInfo &b : left) {
        const qint64 age = b.taken.daysTo(now);
        if (age <= 7) {
            QVERIFY2(!days.contains(b.taken.date()), qPrintable(b.path));
            days << b.taken.date();
            ++recent;
        } else if (age <= 56) {
            int y = 0;
            const int w = b.taken.date().weekNumber(&y);
            QVERIFY2(!weeks.contains(QStringLiteral("%1-%2").arg(y).arg(w)), qPrintable(b.path));
            weeks << QStringLiteral("%1-%2").arg(y).arg(w);
        } else if (b.taken.date().addYears(2) >= now.date()) {
            const QString m = b.taken.toString(QStringLiteral("yyyy-MM"));
            QVERIFY2(!months.contains(m), qPrintable(b.path));
            months << m;
        } else {
            const QString y = QString::number(b.taken.date().year());
            QVERIFY2(!years.contains(y), qPrintable(b.path));
            years << y;
        }
    }
    QCOMPARE(recent, 4);        // every other day of the last 7
    QVERIFY(weeks.size() >= 6); // the weeks of the next 7 weeks
    QVERIFY(months.size() >= 20);
    QCOMPARE(years.size(), 1); // 2024, more than 2 years back in part
    QCOMPARE(left.size(), recent + weeks.size() + months.size() + years.size());
    // The newest holds every entry; the oldest kept is whole as well.
    QCOMPARE(left.first().summary.incomeCount, qint64(548));
    QVERIFY(Backups::check(left.last().path));
    // No summary is left without its backup.
    const QStringList names = folderNames(backups.folder());
    QCOMPARE(names.size(), 2 * left.size());
}

void TestBackups::damagedLedgerThinsNothing()
{
    LedgerFixture fixture;
    fill(fixture, 40);
    QDateTime now(QDate(2026, 1, 1), QTime(9, 0));
    Backups backups(fixture.path(), [&] { return now; });
    backups.make(Backups::reasonDaily());
    now = now.addDays(1);
    backups.make(Backups::reasonDaily());
    const QStringList before = folderNames(backups.folder());

    // Everything after the table list is noise: the copy fails its check.
    QByteArray b = fileBytes(fixture.path());
    QRandomGenerator rng(5);
    for (qsizetype i = 4096; i < b.size(); ++i)
        b[i] = char(rng.bounded(256));
    QFile f(fixture.path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
    f.close();

    now = now.addDays(30);
    try {
        backups.make(Backups::reasonDaily());
        QFAIL("a damaged ledger was backed up");
    } catch (const BackupError &e) {
        QCOMPARE(e.kind(), LedgerError::Kind::NotALedger);
    }
    QCOMPARE(folderNames(backups.folder()), before);
    QVERIFY(!Backups::check(fixture.path(), true));
}

// The child makes backups without end and is killed at a random moment
// (fixed seed); every file under a final name must be a whole backup whose
// summary is true, and the next backup clears what the kill left.
void TestBackups::killDuringBackupLeavesNoBackup()
{
    const quint32 seed = qEnvironmentVariableIsSet("LEDGORA_KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("LEDGORA_KILL_SEED"))
                             : 20261221u;
    qInfo("seed %u", seed);
    QRandomGenerator rng(seed);
    LedgerFixture fixture;
    fill(fixture, 300);
    Backups backups(fixture.path());
    const QStringList ledger = ledgerRows(fixture.path());
    int killedMidCopy = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--backup-child"), fixture.path()});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        while (!out.contains("started") && child.state() == QProcess::Running && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        QVERIFY2(out.contains("started"), child.readAllStandardError().constData());
        QThread::usleep(rng.bounded(150000));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(-1);
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QStringList names = folderNames(backups.folder());
        if (std::any_of(names.begin(), names.end(), [](const QString &n) { return n.endsWith(QLatin1String(".tmp")); }))
            ++killedMidCopy;
        for (const BackupInfo &b : backups.list()) {
            QVERIFY2(Backups::check(b.path), qPrintable(b.path));
            QVERIFY2(b.summaryKnown, qPrintable(b.path));
            QCOMPARE(b.summary.incomeCount, qint64(300));
            QCOMPARE(b.summary.expenseSum, QStringLiteral("60"));
            QCOMPARE(ledgerRows(b.path), ledger);
        }
    }
    qInfo("%d of 25 kills left a temporary copy behind", killedMidCopy);
    QVERIFY(killedMidCopy > 0); // the kills did land inside copies
    backups.make(Backups::reasonRequest());
    for (const QString &name : folderNames(backups.folder())) {
        QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
        if (name.endsWith(QLatin1String(".summary")))
            QVERIFY2(QFileInfo::exists(QDir(backups.folder()).filePath(name.mid(1).chopped(8))), qPrintable(name));
    }
}

void TestBackups::restoreKeepsCurrentFirst()
{
    LedgerFixture fixture;
    fixture.addIncome(QStringLiteral("8500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"),
                      QStringLiteral("三月"));
    QDateTime now(QDate(2026, 12, 1), QTime(8, 0));
    Backups backups(fixture.path(), [&] { return now; });
    const BackupInfo old = backups.make(Backups::reasonDaily());
    const QStringList then = ledgerRows(fixture.path());
    fixture.addExpense(QStringLiteral("23.5"), QStringLiteral("2024-03-06"), QStringLiteral("午饭"), QVariant());
    fixture.exec(QStringLiteral("UPDATE gain SET 备注 = '改过'"));
    const QStringList later = ledgerRows(fixture.path());

    now = now.addDays(1);
    backups.restore(old);
    QCOMPARE(ledgerRows(fixture.path()), then);
    QVERIFY(Backups::check(fixture.path()));
    const QList<BackupInfo> all = backups.list();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.first().reason, Backups::reasonBeforeRestore());
    QCOMPARE(ledgerRows(all.first().path), later);
    QVERIFY(!QFileInfo::exists(fixture.path() + QStringLiteral("-journal")));

    // A backup that the thinning lets go once a newer one of its month
    // exists is still what is restored.
    LedgerFixture other;
    now = QDateTime(QDate(2026, 9, 10), QTime(8, 0));
    Backups months(other.path(), [&] { return now; });
    other.addIncome(QStringLiteral("1"), QStringLiteral("2026-09-10"), QStringLiteral("九月十日"), QVariant());
    const BackupInfo tenth = months.make(Backups::reasonDaily());
    const QStringList heldOnTheTenth = ledgerRows(other.path());
    now = QDateTime(QDate(2026, 9, 20), QTime(8, 0));
    other.addIncome(QStringLiteral("2"), QStringLiteral("2026-09-20"), QStringLiteral("九月二十日"), QVariant());
    months.make(Backups::reasonDaily());
    now = QDateTime(QDate(2026, 11, 16), QTime(8, 0));
    QCOMPARE(months.list().size(), 2);
    months.restore(tenth);
    QCOMPARE(ledgerRows(other.path()), heldOnTheTenth);
    QCOMPARE(months.list().size(), 2); // the one before the restore and the 20th
    QVERIFY(!QFileInfo::exists(tenth.path));
}

void TestBackups::restoreOverDamagedKeepsTheDamagedFile()
{
    LedgerFixture fixture;
    fill(fixture, 30);
    QDateTime now(QDate(2026, 12, 21), QTime(10, 30, 59));
    Backups backups(fixture.path(), [&] { return now; });
    const BackupInfo good = backups.make(Backups::reasonOpening());
    const QStringList then = ledgerRows(fixture.path());
    // Cut off, with a journal beside it that belongs to it.
    const QByteArray damaged = fileBytes(fixture.path()).left(10000);
    QFile f(fixture.path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
    f.close();
    QFile journal(fixture.path() + QStringLiteral("-journal"));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write("journal of the damaged file");
    journal.close();

    std::optional<BackupInfo> newest = backups.newestGood();
    QVERIFY(newest);
    QCOMPARE(newest->path, good.path);
    const QString aside = backups.restoreOverDamaged(*newest);
    QCOMPARE(aside, QDir(fixture.dir()).filePath(QStringLiteral("Ledgora (损坏的账本 2026-12-21 1030).mdb")));
    QCOMPARE(fileBytes(aside), damaged);
    QCOMPARE(fileBytes(aside + QStringLiteral("-journal")), QByteArray("journal of the damaged file"));
    QVERIFY(!QFileInfo::exists(fixture.path() + QStringLiteral("-journal")));
    QCOMPARE(ledgerRows(fixture.path()), then);
    QCOMPARE(fileBytes(fixture.path()), fileBytes(good.path));
    // The backup itself stays.
    QCOMPARE(backups.list().size(), 1);
    // A second damage in the same minute keeps the first damaged file too.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a database");
    f.close();
    const QString second = backups.restoreOverDamaged(*newest);
    QVERIFY(second != aside);
    QCOMPARE(fileBytes(aside), damaged);
    QCOMPARE(fileBytes(second), QByteArray("not a database"));
}

// The restore the window makes, over a ledger that has gone bad since it
// was opened: the damaged ledger cannot be a backup ("恢复前"), so it is
// kept beside itself byte for byte, and the backup takes its place.
void TestBackups::restoreOverALedgerDamagedSinceOpening_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("entry pages overwritten") << "pages";
    QTest::newRow("cut off") << "cut";
    QTest::newRow("not a database") << "noise";
}

void TestBackups::restoreOverALedgerDamagedSinceOpening()
{
    QFETCH(QString, damage);
    LedgerFixture fixture;
    fill(fixture, 30);
    QDateTime now(QDate(2026, 12, 21), QTime(10, 30));
    Backups backups(fixture.path(), [&] { return now; });
    const BackupInfo good = backups.make(Backups::reasonOpening());
    const QStringList then = ledgerRows(fixture.path());
    fixture.addIncome(QStringLiteral("7"), QStringLiteral("2024-03-07"), QStringLiteral("后来"), QVariant());

    const QByteArray whole = fileBytes(fixture.path());
    QByteArray damaged;
    QRandomGenerator rng(17);
    if (damage == "pages") {
        damaged = whole;
        for (qsizetype i = 2 * 4096; i < damaged.size(); ++i)
            damaged[i] = char(rng.bounded(256));
    } else if (damage == "cut") {
        damaged = whole.left(whole.size() / 2 + 99);
    } else {
        damaged = QByteArray(20000, 'x');
    }
    overwrite(fixture.path(), damaged);
    QVERIFY(!Backups::check(fixture.path()));

    now = now.addSecs(600);
    const QString aside = backups.restore(good);
    QCOMPARE(aside, QDir(fixture.dir()).filePath(QStringLiteral("Ledgora (损坏的账本 2026-12-21 1040).mdb")));
    QCOMPARE(fileBytes(aside), damaged);
    QCOMPARE(ledgerRows(fixture.path()), then);
    QVERIFY(Backups::check(fixture.path()));
    QCOMPARE(fileBytes(fixture.path()), fileBytes(good.path));
    // No backup was made of the damaged ledger; the one restored stays.
    QCOMPARE(backups.list().size(), 1);
    QCOMPARE(folderNames(fixture.dir()),
             (QStringList{QStringLiteral("Ledgora (损坏的账本 2026-12-21 1040).mdb"), QStringLiteral("Ledgora.mdb")}));
}

// Every file the program writes that holds what a ledger holds, with a
// private, a family (group) and an open ledger: none is more open than the
// ledger, and the backup folder is closed to whoever may not read it.
void TestBackups::copiesNoMoreOpenThanTheLedger_data()
{
    QTest::addColumn<int>("ledgerMode");
    QTest::addColumn<QString>("copy");
    const char *const copies[] = {"backup", "summary",        "backup folder",   "old backup folder", "恢复前",
                                  "导入前", "damaged ledger", "restored ledger", "old Access ledger"};
    for (int mode : {0600, 0640, 0644})
        for (const char *copy : copies)
            QTest::addRow("%s, %04o ledger", copy, mode) << mode << QString::fromUtf8(copy);
}

void TestBackups::copiesNoMoreOpenThanTheLedger()
{
    QFETCH(int, ledgerMode);
    QFETCH(QString, copy);
    // The user's usual umask; the copies follow the ledger within it.
    const mode_t umaskBefore = ::umask(022);
    auto back = qScopeGuard([&] { ::umask(umaskBefore); });

    LedgerFixture fixture;
    fixture.addIncome(QStringLiteral("8500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QVariant());
    QVERIFY(::chmod(QFile::encodeName(fixture.path()).constData(), mode_t(ledgerMode)) == 0);
    QDateTime now(QDate(2026, 12, 21), QTime(9, 0));
    Backups backups(fixture.path(), [&] { return now; });
    const int fileMode = 0600 | (ledgerMode & 0044);
    const int folderMode = 0700 | ((ledgerMode & 0040) ? 0050 : 0) | ((ledgerMode & 0004) ? 0005 : 0);

    QString path;
    int expected = fileMode;
    if (copy == "backup" || copy == "summary") {
        path = backups.make(Backups::reasonRequest()).path;
        if (copy == "summary")
            path = QFileInfo(path).dir().filePath(u'.' + QFileInfo(path).fileName() + QStringLiteral(".summary"));
    } else if (copy == "backup folder" || copy == "old backup folder") {
        if (copy == "old backup folder") {
            // Made wide open by an earlier program, with a backup in it.
            QVERIFY(QDir().mkdir(backups.folder()));
            QVERIFY(::chmod(QFile::encodeName(backups.folder()).constData(), 0777) == 0);
        }
        backups.make(Backups::reasonRequest());
        path = backups.folder();
        expected = folderMode;
    } else if (copy == "恢复前") {
        const BackupInfo old = backups.make(Backups::reasonDaily());
        now = now.addDays(1);
        backups.restore(old);
        path = backups.list().first().path;
        QCOMPARE(backups.list().first().reason, Backups::reasonBeforeRestore());
    } else if (copy == "导入前") {
        const ProgramRun run =
            runProgram(QStringLiteral(LEDGORA_PROGRAM),
                       {QStringLiteral("--import"), QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/wechat_utf8_bom.csv"),
                        QStringLiteral("--ledger"), fixture.path()},
                       120000);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        const QList<BackupInfo> made = backups.list();
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().reason, QStringLiteral("导入前"));
        path = made.first().path;
    } else if (copy == "damaged ledger" || copy == "restored ledger") {
        const BackupInfo good = backups.make(Backups::reasonDaily());
        overwrite(fixture.path(), "not a database any more");
        QCOMPARE(modeOf(fixture.path()), ledgerMode);
        const QString aside = backups.restoreOverDamaged(good);
        QVERIFY(!aside.isEmpty());
        path = copy == "damaged ledger" ? aside : fixture.path();
        // The restored ledger is the ledger again: its own mode, exactly.
        if (copy == "restored ledger")
            expected = ledgerMode;
    } else if (copy == "old Access ledger") {
        // What the conversion keeps of the file it replaces.
        JetLedger read;
        read.tables[0].name = QStringLiteral("gain");
        read.tables[1].name = QStringLiteral("expen");
        path = JetConversion::convertInPlace(read, fixture.path());
    }
    QVERIFY2(modeOf(path) == expected,
             qPrintable(QStringLiteral("%1 is %2, not %3").arg(path, octal(modeOf(path)), octal(expected))));
    // Whatever else sits in the backup folder is no more open either.
    for (const QString &name : folderNames(backups.folder()))
        QVERIFY2((modeOf(QDir(backups.folder()).filePath(name)) & ~fileMode) == 0, qPrintable(name));
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--backup-child") == 0)
        return backupChildMain(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestBackups test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backups.moc"
