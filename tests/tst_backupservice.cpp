// Backups in the running program: made on each trigger (opening, daily,
// 备份…, before an import), the window 恢复备份… with its list and its
// restore, a damaged ledger met with the newest good backup at start-up and
// after the window is shown, and a backup folder that cannot be written.

#include "store/backup/backups.h"
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/foldersnapshot.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/ledgerrows.h"
#include "ui/backup/backgroundstep.h"
#include "ui/backup/backupprompt.h"
#include "ui/backup/backupservice.h"
#include "ui/backup/restorewindow.h"
#include "ui/pages/ledgerpage.h"
#include "ui/program/program.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

#include <cstdio>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> backupAnswers;
// Both optionals are shared by the whole process. Prompts fills them and its destructor empties
// them, so two Prompts must not be alive together: the later one would replace the handlers of the
// earlier.
std::optional<BoxAnswers> backupNotices;

// The program's main window and what it is built from.
using Window = MainWindow;
using WindowOptions = MainWindowOptions;

// The window's parts, by the names that tests find them by.
Dataset *incomeList(QObject *w) { return w->findChild<Dataset *>(QStringLiteral("ADOQuery1")); }
// The search covers the whole tree below `w` and gives null when no child has this name and type.
// Callers use the result at once, so they depend on the window having built its parts by then.
Dataset *expenseList(QObject *w) { return w->findChild<Dataset *>(QStringLiteral("ADOQuery2")); }
LedgerConnection *connectionOf(QObject *w)
{
    return w->findChild<LedgerConnection *>(QStringLiteral("ADOConnection1"));
}

// A failed check in here marks the test as failed but returns from this helper alone, so the
// caller runs on with the file as it then is.
void writeBytes(const QString &path, const QByteArray &b)
{
    QFile f(path);
    // Truncate matters where the new content is shorter than the old, as with a ledger cut in
    // half: without it the old tail would stay in the file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(b), b.size());
}

// Same seed, same bytes: a failure with damaged pages can be repeated exactly.
QByteArray noise(qsizetype size, quint32 seed)
{
    QRandomGenerator rng(seed);
    // The bytes may start uninitialized because the loop below writes every one of them.
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}

// Many pages of entries with long remarks.
void fill(LedgerFixture &fixture, int entries)
{
    // The remark comes to 30 lines of 36 or 37 bytes in UTF-8, about 1,100 bytes. It is what makes
    // the ledger large: 40 entries in both tables give some 88,000 bytes of remarks.
    QString remark;
    for (int i = 0; i < 30; ++i)
        remark += QStringLiteral("第%1行：买菜、水电、房租;\n").arg(i);
    // The recursive query counts 1, 2, … up to the first bound value, and each number gives one
    // row with the second bound value as its remark. An `entries` of 0 would still insert one row,
    // since the count starts with an unconditional 1.
    fixture.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) SELECT '100.1', '2024-03-05', '工资', ? FROM n"),
        {entries, remark});
    // Expenses get the same number of rows as incomes. Later checks count on it: after
    // `fill(fixture, 40)` both lists must show 40 entries.
    fixture.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO expen(消费金额, 消费日期, 消费者, 备注) SELECT '0.2', '2024-03-06', '午饭', ? FROM n"),
        {entries, remark});
}

// Collects the questions and notices; answers the questions in turn with
// `answers`, the last one for every question after.
struct Prompts {
    explicit Prompts(bool answer = true) : Prompts(QList<bool>{answer}) {}
    // `answers` must hold at least one element, because `last()` is evaluated for each question
    // even when the list still has an answer in turn.
    explicit Prompts(const QList<bool> &answers)
    {
        // The handler keeps `this`, so a Prompts must stay where it was built and must not be
        // copied or moved while its handlers are installed.
        backupAnswers.emplace(BoxAnswers::questions(),
                              BoxAnswers::YesNo([this, answers](const QString &q, const QString &) {
                                  // The question is stored before the answer is looked up, so
                                  // `size() - 1` is its own index. With {false, true} the first
                                  // question gets 否, the second and those after it 是.
                                  questions << q;
                                  return answers.value(questions.size() - 1, answers.last());
                              }));
        // Text and detail are appended together, so the same index in `notices` and `details`
        // belongs to one notice. Escape dismisses the box, and the code that showed it goes on.
        backupNotices.emplace(BoxAnswers::notices(), BoxAnswers::Answer([this](const QString &m, const QString &d) {
                                  notices << m;
                                  details << d;
                                  return Press::Escape;
                              }));
    }
    // Taking the handlers away here keeps a later box from writing into lists that no longer
    // exist.
    ~Prompts()
    {
        backupAnswers.reset();
        backupNotices.reset();
    }
    QStringList questions, notices, details;
};

// While it lives: once the window 恢复备份… is shown and has read its
// list, `act` on it (once).
class WhenRestoreWindowShows {
public:
    // Polling from the event loop is what lets the tests reach a window whose opening call has not
    // returned yet. The object therefore has to exist before the call that opens the window.
    explicit WhenRestoreWindowShows(std::function<void(RestoreWindow *)> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, act = std::move(act)] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<RestoreWindow *>(w);
                    window && window->isVisible() && window->loaded()) {
                    // Stopped before `act` runs: `act` may open boxes with their own event loop,
                    // and there the timer would fire again and act a second time.
                    m_timer.stop();
                    act(window);
                    // Leave at once, since `act` may have closed windows and the remaining
                    // pointers of this widget list may be stale.
                    return;
                }
        });
        m_timer.start(20);
    }

private:
    // Destroying the timer ends the polling, so a window that did not appear leaves nothing behind
    // for the next test.
    QTimer m_timer;
};

// Chooses the listed backup at `path` and presses 恢复所选备份. A restore
// that failed leaves the window open (it has said why): it is closed, so
// that the test goes on to see what the user was told.
void choose(RestoreWindow *window, const QString &path)
{
    // Row numbers of the list and indexes of `backups()` go together. `path` must be one of the
    // listed backups: if no row matches, the selection stays as it was.
    for (int row = 0; row < window->backups().size(); ++row)
        if (window->backups()[row].path == path)
            window->list()->setCurrentItem(window->list()->topLevelItem(row));
    // The click returns after the handler has run, including the question and the notice it opens,
    // which Prompts answers. The window's state can be read straight after.
    QTest::mouseClick(window->restoreButton(), Qt::LeftButton);
    if (window->isVisible())
        window->reject();
}

WindowOptions optionsFor(const QString &path)
{
    // This fixed date is the window's own clock. It is separate from the `now` that the tests hand
    // to the backup service and move forward.
    return WindowOptions{path, [] { return QDate(2024, 3, 5); }};
}

// Keeps the order of `list()`, which the tests expect to be newest first, so `first()` is the
// reason of the latest backup.
QStringList reasons(Backups &b)
{
    QStringList r;
    for (const BackupInfo &i : b.list())
        r << i.reason;
    return r;
}

// Flushing after each line lets the parent process see how far the child came even if it ends
// abruptly later.
void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---- the program as a user who cannot write the backup folder ----------

// Reports: "told <n>" after the automatic backups (opening, then daily),
// "posted <rows>" after an entry is saved, "told <n>" after 备份…, and each
// notice in base64 as "notice <text>".
// With "full", the backup folder is a file system of 64 KiB of its own
// (a tmpfs in a mount namespace of this process alone): a full disk.
int unwritableFolderMain(int argc, char *argv[])
{
    // Exit codes tell the parent where the run stopped: 2 the user could not be changed, 3 the
    // opening backup did not finish in time, 4 the daily one did not, 0 the run came to its end or
    // the mount was refused.
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (qstrcmp(argv[3], "full") == 0) {
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/Ledgora 备份"));
        // The order matters. The process first gets its own mount namespace, then makes its mounts
        // private so that nothing spreads back to the system, and only then covers the backup
        // folder, which must exist already. A failing step skips the ones after it.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k") != 0) {
            say("cannot mount");
            // Zero on purpose: the parent checks the exit code before it reads the first line and
            // turns it into a skipped test.
            return 0;
        }
    } else if (geteuid() == 0) {
        // Root is not held back by permission bits, so the read-only folder would accept the
        // backups. The groups go first and the user last, because giving up the user also gives up
        // the right to make the other two calls.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            say("cannot drop privileges");
            return 2;
        }
        // Linux clears this flag when the user changes, which shuts the process out of parts of
        // its own /proc entries. Setting it again restores that access.
        prctl(PR_SET_DUMPABLE, 1);
    }
    // Created after the mount and the change of user, so that threads started from here on live in
    // the new namespace and have the reduced rights.
    QApplication app(argc, argv);
    Prompts prompts;
    // The service's clock reads this variable by reference. Moving `now` moves the service's time,
    // and it must be declared before the service so that it outlives it.
    QDateTime now(QDate(2026, 12, 21), QTime(9, 0));
    Window mainWindow(optionsFor(path));
    // The interval of 3,600,000 ms is one hour, so the daily timer does not fire during this run
    // and the daily check below is called by hand.
    BackupService service(mainWindow.parts(), path, {[&] { return now; }, 3600000});
    // The spy has to be connected before `start()`, or a quickly finished step could go unnoticed.
    QSignalSpy finished(&service, &BackupService::backgroundFinished);
    service.start();
    if (!finished.wait(30000))
        return 3;
    // Two days are beyond the 24 hours between automatic backups, so the check finds one due and
    // tries the folder a second time.
    now = now.addDays(2);
    service.checkDaily();
    if (!finished.wait(30000))
        return 4;
    say("told " + QByteArray::number(prompts.notices.size()));
    try {
        // Saving an entry must work although two backups have just failed. One income was left in
        // the ledger, so the count reported after the post should be 2.
        Dataset *income = incomeList(&mainWindow);
        income->append();
        income->setFieldValue(income->fieldIndex(QStringLiteral("本次进帐")), QStringLiteral("66.6"));
        income->post();
        say("posted " + QByteArray::number(income->recordCount()));
    } catch (const LedgerError &e) {
        // A refused entry puts this line where the parent expects "posted 2", so its comparison
        // fails and shows the difference.
        say("failed " + e.message().toUtf8().toBase64());
    }
    // The action is finished, its notice included, when `trigger()` returns, so the notices can be
    // counted on the next line.
    service.backupAction()->trigger();
    say("told " + QByteArray::number(prompts.notices.size()));
    // Base64 keeps a notice with line breaks on one output line; the parent splits the output at
    // line ends.
    for (const QString &n : prompts.notices)
        say("notice " + n.toUtf8().toBase64());
    return 0;
}

} // namespace

// The slots share no members. What connects them to the helpers are the two global answer sets,
// filled wherever a slot creates a Prompts. The box test and the progress test create none, so the
// former meets the real message box. A slot ending in `_data` supplies the rows for the slot of
// the same name.
class TestBackupService : public QObject {
    Q_OBJECT

private slots:
    void backupOnEachTrigger();
    void restoreWindowListsAndRestores();
    void damagedAtStartUp_data();
    void damagedAtStartUp();
    void damageFoundAfterTheWindowIsShown_data();
    void damageFoundAfterTheWindowIsShown();
    void restoreOverALedgerDamagedLater();
    void unwritableFolderToldOnce_data();
    void unwritableFolderToldOnce();
    void questionBoxesShowPlainText();
    void progressAfterHalfASecond();
    void busyLedgerSaidOnce_data();
    void busyLedgerSaidOnce();
};

// One timeline for four backups: opening on 21 December at 9:00, daily after 25 hours, by request
// a minute later, before an import another minute later. Each step moves `now` forward so that the
// newest backup comes first in the list.
void TestBackupService::backupOnEachTrigger()
{
    LedgerFixture fixture;
    // The amounts 0.1 and 0.2 are chosen for their sum: the summary must say 0.3, where adding
    // binary doubles would give 0.30000000000000004.
    fixture.addIncome(QStringLiteral("0.1"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QVariant());
    fixture.addIncome(QStringLiteral("0.2"), QStringLiteral("2024-03-05"), QStringLiteral("奖金"), QVariant());
    Prompts prompts;
    QDateTime now(QDate(2026, 12, 21), QTime(9, 0));
    Window mainWindow(optionsFor(fixture.path()));
    BackupService service(mainWindow.parts(), fixture.path(), {[&] { return now; }, 20});

    // 文件 comes first, with its two items.
    QMenu *file = mainWindow.menuBar()->actions().first()->menu();
    QVERIFY(file);
    QCOMPARE(file->objectName(), QStringLiteral("FileMenu"));
    QCOMPARE(file->title(), QStringLiteral("文件(&F)"));
    QCOMPARE(service.backupAction()->text(), QStringLiteral("备份…"));
    QCOMPARE(service.backupAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    QCOMPARE(service.restoreAction()->text(), QStringLiteral("恢复备份…"));
    QVERIFY(file->actions().contains(service.backupAction()) && file->actions().contains(service.restoreAction()));

    Backups &backups = service.backups();
    QSignalSpy finished(&service, &BackupService::backgroundFinished);
    service.start();
    QVERIFY(finished.wait(30000));
    QCOMPARE(reasons(backups), QStringList{Backups::reasonOpening()});
    QCOMPARE(backups.list().first().summary.incomeSum, QStringLiteral("0.3"));

    // The daily timer runs every 20 ms here; nothing is due within 24 hours.
    QTest::qWait(200);
    // Some ten timer ticks have passed by now. A tick that finds nothing due must not announce a
    // finished step, so the count stays at the one from the opening.
    QCOMPARE(finished.size(), 1);
    // The service sees the new time at its next tick, within about 20 ms. 25 hours is just past
    // the daily limit.
    now = now.addSecs(25 * 3600);
    QVERIFY(finished.wait(30000)); // due, but the ledger is unchanged
    // The step is announced even when it makes no backup; the text it carries is then empty and
    // the list keeps its single entry.
    QCOMPARE(finished.last().first().toString(), QString());
    QCOMPARE(backups.list().size(), 1);
    // The clock stands still here. The backup that was due but skipped must remain due, so the
    // change to the ledger alone is enough for one of the next ticks to make it.
    fixture.addExpense(QStringLiteral("23.5"), QStringLiteral("2024-03-06"), QStringLiteral("午饭"), QVariant());
    QVERIFY(finished.wait(30000));
    QCOMPARE(reasons(backups), (QStringList{Backups::reasonDaily(), Backups::reasonOpening()}));
    QCOMPARE(backups.list().first().summary.expenseCount, 1);
    QTest::qWait(200);
    QCOMPARE(backups.list().size(), 2); // the next one is due a day later

    // 备份… by its shortcut, on the shown window.
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    // Pictures are saved only when this variable names a folder; an ordinary run skips the block.
    if (const QString shots = qEnvironmentVariable("LEDGORA_SCREENSHOTS"); !shots.isEmpty()) {
        file->popup(mainWindow.menuBar()->mapToGlobal(QPoint(0, mainWindow.menuBar()->height())));
        QTest::qWait(100);
        mainWindow.grab().save(QDir(shots).filePath(QStringLiteral("main-window.png")));
        file->grab().save(QDir(shots).filePath(QStringLiteral("file-menu.png")));
        // An open popup takes the keyboard, so it has to be closed before the shortcut is pressed
        // below.
        file->close();
    }
    // A shortcut reaches its action only in an active window; being exposed is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    now = now.addSecs(60);
    QTest::keyClick(&mainWindow, Qt::Key_B, Qt::ControlModifier);
    // No wait is needed: the key press returns after the backup was made and its notice answered.
    QCOMPARE(reasons(backups).first(), Backups::reasonRequest());
    QCOMPARE(prompts.notices.size(), 1);
    QVERIFY2(prompts.notices.first().contains(QStringLiteral("已备份账本")), qPrintable(prompts.notices.first()));
    QVERIFY(prompts.notices.first().contains(QStringLiteral("收入 2 笔，合计 0.3；支出 1 笔，合计 23.5")));

    // Before an import, by the call the import code makes.
    now = now.addSecs(60);
    // A true result is the import code's leave to go on, so it must come with a backup already in
    // the list, as checked next.
    QVERIFY(service.makeBefore(QStringLiteral("导入前")));
    QCOMPARE(reasons(backups).first(), QStringLiteral("导入前"));
    QCOMPARE(prompts.notices.size(), 1); // a backup that worked says nothing here
    for (const BackupInfo &b : backups.list())
        QVERIFY(Backups::check(b.path));

    // The next start on the same unchanged ledger makes none.
    Window again(optionsFor(fixture.path()));
    // A second service on the same folder, with its clock an hour ahead of the last backup. It has
    // to find from the stored backups that the ledger has not changed since.
    BackupService second(again.parts(), fixture.path(), {[&] { return now.addSecs(3600); }, 3600000});
    QSignalSpy secondFinished(&second, &BackupService::backgroundFinished);
    second.start();
    QVERIFY(secondFinished.wait(30000));
    QCOMPARE(secondFinished.first().first().toString(), QString());
    // Still the four made above: opening, daily, by request, 导入前. The first service goes on
    // ticking but is less than a day past its last automatic backup, so it adds none either.
    QCOMPARE(backups.list().size(), 4);
    QVERIFY(prompts.questions.isEmpty());
}

// Builds three backups with different contents, compares the listed rows, then tries a restore
// twice: once while an entry is being edited, which must be refused, and once after that entry is
// cancelled.
void TestBackupService::restoreWindowListsAndRestores()
{
    LedgerFixture fixture;
    Prompts prompts;
    QDateTime now(QDate(2026, 12, 1), QTime(9, 0));
    Window mainWindow(optionsFor(fixture.path()));
    BackupService service(mainWindow.parts(), fixture.path(), {[&] { return now; }, 3600000});
    Backups &backups = service.backups();

    {
        RestoreWindow empty(&service, &mainWindow);
        // This window is not shown at all. Its list is read in the background from its creation
        // on, so the spy is attached right after the constructor.
        QSignalSpy loaded(&empty, &RestoreWindow::listLoaded);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(empty.list()->topLevelItemCount(), 0);
        QVERIFY(!empty.restoreButton()->isEnabled());
        QVERIFY(
            empty.findChild<QLabel *>(QStringLiteral("RestoreStatus"))->text().contains(QStringLiteral("还没有备份")));
    }

    // Three days, three ledgers.
    QList<QStringList> held;
    for (int day = 0; day < 3; ++day) {
        fixture.addIncome(QStringLiteral("1000.05"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QVariant());
        // The expenses add up over the days: one on the first, two more on the second, three more
        // on the third. The backups therefore hold 1, 3 and 6 expenses next to 1, 2 and 3 incomes.
        for (int e = 0; e <= day; ++e)
            fixture.addExpense(QStringLiteral("0.1"), QStringLiteral("2024-03-06"), QStringLiteral("<b>午饭</b>"),
                               QVariant());
        backups.make(Backups::reasonDaily());
        // Prepending keeps `held` in the order of the window's rows: `held[0]` belongs to 3
        // December, `held[2]` to 1 December.
        held.prepend(ledgerRows(fixture.path()));
        now = now.addDays(1);
    }
    // This entry is in none of the three backups, so the current ledger can be told apart from
    // each of them when the restore has to keep it.
    fixture.addIncome(QStringLiteral("5"), QStringLiteral("2024-03-07"), QStringLiteral("后来"), QVariant());
    // The fixture wrote the entries without the window, so its list is run again to match the
    // file.
    incomeList(&mainWindow)->run(Statement::AllIncome);
    const QStringList latest = ledgerRows(fixture.path());

    RestoreWindow window(&service, &mainWindow);
    QSignalSpy loaded(&window, &RestoreWindow::listLoaded);
    window.show();
    QVERIFY(loaded.wait(10000));
    QTreeWidget *list = window.list();
    QCOMPARE(list->topLevelItemCount(), 3);
    QStringList headers;
    for (int c = 0; c < list->columnCount(); ++c)
        headers << list->headerItem()->text(c);
    QCOMPARE(headers, (QStringList{"日期", "原因", "大小", "收入笔数", "收入合计", "支出笔数", "支出合计"}));
    // Sums follow from the loop: 3 × 1000.05 = 3000.15, and 2 × 1000.05 = 2000.1 without a
    // trailing zero. The size is left blank because it depends on the file; it is matched against
    // a pattern instead.
    const QStringList expected[3] = {
        {"2026-12-03 09:00:00", "每日", "", "3", "3000.15", "6", "0.6"},
        {"2026-12-02 09:00:00", "每日", "", "2", "2000.1", "3", "0.3"},
        {"2026-12-01 09:00:00", "每日", "", "1", "1000.05", "1", "0.1"},
    };
    for (int r = 0; r < 3; ++r) {
        QTreeWidgetItem *item = list->topLevelItem(r);
        for (int c = 0; c < 7; ++c)
            if (c != 2)
                QCOMPARE(item->text(c), expected[r][c]);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d [kK]B$")).match(item->text(2)).hasMatch(),
                 qPrintable(item->text(2)));
    }
    // The newest backup is selected from the start, so the button works on it without a further
    // choice.
    QCOMPARE(list->currentItem(), list->topLevelItem(0));

    const QString shot = qEnvironmentVariable("LEDGORA_SCREENSHOTS");
    if (!shot.isEmpty())
        window.grab().save(QDir(shot).filePath(QStringLiteral("restore-window.png")));

    // An entry being added stops the restore; nothing changes.
    incomeList(&mainWindow)->append();
    // The text typed but not posted leaves the list in the middle of an insertion, the state that
    // has to stop the restore.
    incomeList(&mainWindow)
        ->setFieldText(incomeList(&mainWindow)->fieldIndex(QStringLiteral("本次进帐")), QStringLiteral("5"));
    list->setCurrentItem(list->topLevelItem(2));
    QTest::mouseClick(window.restoreButton(), Qt::LeftButton);
    // The confirmation comes before the refusal: one question has been asked by the time the
    // notice says to save or cancel first.
    QCOMPARE(prompts.questions.size(), 1);
    QVERIFY(prompts.questions.first().contains(
        QStringLiteral("2026-12-01 09:00:00 的备份（收入 1 笔，合计 1000.05；支出 1 笔，合计 0.1）")));
    QVERIFY2(prompts.notices.last().contains(QStringLiteral("请先保存或取消")), qPrintable(prompts.notices.last()));
    QCOMPARE(ledgerRows(fixture.path()), latest);
    // Without this the second attempt would be refused for the same reason.
    incomeList(&mainWindow)->cancel();

    // The oldest, after the confirmation: the ledger holds it, the current
    // one is kept as a backup, the lists show every entry of the restored one.
    QVERIFY(loaded.wait(10000));
    // The refused restore made the window read its list again, so the oldest row has to be
    // selected anew.
    list->setCurrentItem(list->topLevelItem(2));
    // An hour later, so that the backup made before the restore is the newest and comes first in
    // the list.
    now = now.addSecs(3600);
    QSignalSpy changed(connectionOf(&mainWindow), &LedgerConnection::changed);
    QTest::mouseClick(window.restoreButton(), Qt::LeftButton);
    // The notice's box runs its own loop: the change may be announced before
    // the click returns.
    QVERIFY(!changed.isEmpty() || changed.wait(5000));
    QCOMPARE(changed.first().first().toStringList(), (QStringList{"gain", "expen"}));
    QCOMPARE(prompts.questions.size(), 2);
    QVERIFY(prompts.notices.last().contains(QStringLiteral("已用2026-12-01 09:00:00 的备份")));
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(ledgerRows(fixture.path()), held[2]);
    // The test does not run the lists again: one entry in each shows that the restore itself made
    // the window reread the ledger.
    QCOMPARE(incomeList(&mainWindow)->recordCount(), 1);
    QCOMPARE(expenseList(&mainWindow)->recordCount(), 1);
    QCOMPARE(reasons(backups).first(), Backups::reasonBeforeRestore());
    // The backup taken before the restore must contain the late entry of 5 that the chosen backup
    // lacks; otherwise the restore would have lost it.
    QCOMPARE(ledgerRows(backups.list().first().path), latest);
    QVERIFY(connectionOf(&mainWindow)->isOpen());
}

void TestBackupService::damagedAtStartUp_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("answer");
    // When true, the offer must pass over the newest backup and name the one before it.
    QTest::addColumn<bool>("newestBackupDamaged");
    // After 否, what the user does in 恢复备份…: "close" it, or choose the
    // "older" backup (the one before a wrong import, say).
    QTest::addColumn<QString>("inWindow");
    QTest::newRow("cut off") << "cut" << true << false << "";
    QTest::newRow("not a database") << "noise" << true << false << "";
    QTest::newRow("entry pages overwritten") << "pages" << true << false << "";
    QTest::newRow("missing") << "missing" << true << false << "";
    QTest::newRow("the newest backup is damaged too") << "cut" << true << true << "";
    // From here on the rows answer 否, which opens 恢复备份…. The last column is what that window is
    // used for, so it matters for these rows.
    QTest::newRow("no, and the window closed") << "cut" << false << false << "close";
    QTest::newRow("no, and an older backup chosen") << "cut" << false << false << "older";
    QTest::newRow("missing; no, and an older backup chosen") << "missing" << false << false << "older";
}

// Runs the whole program on a damaged or absent ledger, from the question at start-up to the
// closing of the main window, and compares the files left behind.
void TestBackupService::damagedAtStartUp()
{
    QFETCH(QString, damage);
    QFETCH(bool, answer);
    QFETCH(bool, newestBackupDamaged);
    QFETCH(QString, inWindow);

    LedgerFixture fixture;
    fill(fixture, 40);
    QDateTime now(QDate(2026, 12, 20), QTime(18, 0));
    Backups backups(fixture.path(), [&] { return now; });
    // `good` is taken before the entry of 7 and `newer` after it, so the restored rows show which
    // of the two was used.
    const BackupInfo good = backups.make(Backups::reasonOpening());
    const QStringList held = ledgerRows(fixture.path());
    fixture.addIncome(QStringLiteral("7"), QStringLiteral("2024-03-07"), QStringLiteral("后来"), QVariant());
    now = now.addSecs(3600);
    const BackupInfo newer = backups.make(Backups::reasonDaily());
    const BackupInfo offered = newestBackupDamaged ? good : newer;
    if (newestBackupDamaged)
        writeBytes(newer.path, fileBytes(newer.path).left(20000));
    // Has to be read before the ledger is damaged. The condition covers both cases that lead to
    // the older backup; in the others the rows of the untouched ledger are expected, as the newer
    // backup was made from them.
    const QStringList expectedContents = newestBackupDamaged || inWindow == "older" ? held : ledgerRows(fixture.path());

    const QByteArray whole = fileBytes(fixture.path());
    // Stays empty for a missing ledger. "cut" adds 77 to half the size so that the file ends
    // inside a page: 98,304 bytes would become 49,229. "pages" leaves the first 8,192 bytes whole,
    // so the file still begins like a database and the damage lies further in.
    QByteArray damaged;
    if (damage == "cut")
        damaged = whole.left(whole.size() / 2 + 77);
    else if (damage == "noise")
        damaged = noise(30000, 3);
    else if (damage == "pages")
        damaged = whole.left(2 * 4096) + noise(whole.size() - 2 * 4096, 9);
    if (damage == "missing")
        QVERIFY(QFile::remove(fixture.path()));
    else
        writeBytes(fixture.path(), damaged);
    // Taken after the damage, as the state that closing the window without a choice must leave
    // untouched.
    const QStringList namesBefore = QDir(fixture.dir()).entryList(QDir::Files);

    // The first answer goes to the question about the damaged ledger, the second to the
    // confirmation asked by the restore window.
    Prompts prompts(QList<bool>{answer, true});
    qsizetype listed = 0;
    // On 是 this does not run and `listed` stays 0, which is how the test sees that the window was
    // not opened.
    WhenRestoreWindowShows inTheWindow([&](RestoreWindow *window) {
        listed = window->backups().size();
        if (inWindow == "older")
            choose(window, good.path);
        else
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("CloseButton")), Qt::LeftButton);
    });
    ErrorCatcher errors;
    const QString previous = QDir::currentPath();
    // The program gets a bare file name below, so the current folder decides which ledger it
    // opens. The guard puts the old folder back even when a failed check returns early.
    QVERIFY(QDir::setCurrent(fixture.dir()));
    auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    // Ends the program once its window is up.
    QTimer stop;
    // Looks for the main window in particular, so a restore window opened before it is left to
    // `inTheWindow` and does not end the program.
    connect(&stop, &QTimer::timeout, qApp, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Window *>(w) && w->isVisible()) {
                QApplication::closeAllWindows();
                QApplication::quit();
            }
    });
    stop.start(20);
    const int status = runProgram(optionsFor(QStringLiteral("Ledgora.mdb")));

    // Choosing an older backup asks for confirmation once more; closing the window or accepting
    // the offer does not.
    QCOMPARE(prompts.questions.size(), inWindow == "older" ? 2 : 1);
    const QString q = prompts.questions.first();
    // The program was started with a relative name, yet the question has to tell the user the full
    // path.
    QVERIFY2(q.contains(QFileInfo(fixture.path()).absoluteFilePath()), qPrintable(q));
    QVERIFY2(q.contains(describeBackup(offered)), qPrintable(q));
    QVERIFY(q.contains(offered.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    QCOMPARE(listed, answer ? 0 : 2); // after 否: every backup, not only the one offered
    if (inWindow == "close") {
        // Giving up ends the program with status 1, and the next lines check that the damaged
        // ledger keeps its bytes, its name and its neighbours.
        QCOMPARE(status, 1);
        QCOMPARE(fileBytes(fixture.path()), damaged);
        QCOMPARE(QDir(fixture.dir()).entryList(QDir::Files), namesBefore);
        QVERIFY(errors.messages.isEmpty());
        return;
    }
    QCOMPARE(status, 0);
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(u'\n')));
    QCOMPARE(ledgerRows(fixture.path()), expectedContents);
    const QStringList kept = QDir(fixture.dir()).entryList({QStringLiteral("Ledgora (损坏的账本 *).mdb")}, QDir::Files);
    if (damage == "missing") {
        QVERIFY(kept.isEmpty());
    } else {
        // The damaged ledger is set aside under a new name, byte for byte, and the notice has to
        // say that name so that the user can find it.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fileBytes(QDir(fixture.dir()).filePath(kept.first())), damaged);
        QVERIFY2(prompts.notices.first().contains(kept.first()), qPrintable(prompts.notices.first()));
    }
}

// A ledger that opens and lists but fails the quick check (a page of a
// table the program never reads is noise): found after the window is
// shown, and restored with the window open: on 是 from the newest good
// backup, on 否 from the one chosen in 恢复备份…, which lists every backup.
void TestBackupService::damageFoundAfterTheWindowIsShown_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes: the newest") << true;
    QTest::newRow("no: an older one from the window") << false;
}

void TestBackupService::damageFoundAfterTheWindowIsShown()
{
    QFETCH(bool, answer);
    LedgerFixture fixture;
    // 20 incomes here and one more below make 21 in the newest backup and 20 in the older one,
    // which is how the final count tells them apart.
    fill(fixture, 20);
    fixture.exec(QStringLiteral("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)"));
    // 200 rows of 500 digits are about 100,000 bytes. As this table is filled after the entries,
    // its pages lie towards the end of the file, where the damage is placed.
    fixture.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                                "INSERT INTO notes(body) SELECT printf('%0500d', i) FROM n"));
    QDateTime now(QDate(2026, 12, 20), QTime(18, 0));
    Backups store(fixture.path(), [&] { return now; });
    const BackupInfo older = store.make(Backups::reasonDaily());
    fixture.addIncome(QStringLiteral("7"), QStringLiteral("2024-03-07"), QStringLiteral("后来"), QVariant());
    now = now.addSecs(3600);
    const BackupInfo good = store.make(Backups::reasonDaily());
    const BackupInfo &chosen = answer ? good : older;
    QByteArray b = fileBytes(fixture.path());
    const qsizetype page = 4096;
    // Overwrites the last three pages, 12,288 bytes, and keeps the length, so the file does not
    // look cut off.
    b.replace(b.size() - 3 * page, 3 * page, noise(3 * page, 21));
    writeBytes(fixture.path(), b);
    // The rest of the test depends on the damage being one that the check finds.
    QVERIFY(!Backups::check(fixture.path(), true));

    Prompts prompts(QList<bool>{answer, true}); // then 是 to the window's question
    qsizetype listed = 0;
    WhenRestoreWindowShows inTheWindow([&](RestoreWindow *window) {
        listed = window->backups().size();
        if (const QString shots = qEnvironmentVariable("LEDGORA_SCREENSHOTS"); !shots.isEmpty())
            window->grab().save(QDir(shots).filePath(QStringLiteral("restore-window-damaged.png")));
        choose(window, chosen.path);
    });
    Window mainWindow(optionsFor(fixture.path()));
    // Proves that the damage does not show when the window opens: the entries are read in full.
    QCOMPARE(incomeList(&mainWindow)->recordCount(), 21);
    BackupService service(mainWindow.parts(), fixture.path(), {[&] { return now; }, 3600000});
    QSignalSpy finished(&service, &BackupService::backgroundFinished);
    mainWindow.show();
    service.start();
    // The outcome is read straight after this signal, so the questions and the restore have to be
    // over before it is sent.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toString(), QString()); // no backup of a damaged ledger
    QCOMPARE(prompts.questions.size(), answer ? 1 : 2);
    QVERIFY(prompts.questions.first().contains(QStringLiteral("已损坏")));
    QVERIFY(prompts.questions.first().contains(describeBackup(good)));
    QCOMPARE(listed, answer ? 0 : 2);
    QVERIFY(Backups::check(fixture.path()));
    // Not just the same entries: the restored ledger equals the backup's file byte for byte.
    QCOMPARE(fileBytes(fixture.path()), fileBytes(chosen.path));
    const QStringList kept = QDir(fixture.dir()).entryList({QStringLiteral("Ledgora (损坏的账本 *).mdb")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(QDir(fixture.dir()).filePath(kept.first())), b);
    QVERIFY2(prompts.notices.last().contains(kept.first()), qPrintable(prompts.notices.last()));
    QCOMPARE(incomeList(&mainWindow)->recordCount(), answer ? 21 : 20);
    QVERIFY(connectionOf(&mainWindow)->isOpen());
    // The damaged ledger was set aside as a file and not added to the backups, so the two made at
    // the beginning remain.
    QCOMPARE(store.list().size(), 2);
}

// Damage that shows only later (a page the quick check at start-up passed
// is overwritten while the program runs): 恢复备份… from the menu keeps
// the damaged ledger as a copy of its bytes and restores the backup chosen,
// where a backup of it ("恢复前") would fail its own check and stop the
// restore.
void TestBackupService::restoreOverALedgerDamagedLater()
{
    LedgerFixture fixture;
    fill(fixture, 40);
    Prompts prompts(true);
    ErrorCatcher errors;
    QDateTime now(QDate(2026, 12, 1), QTime(9, 0));
    Window mainWindow(optionsFor(fixture.path()));
    BackupService service(mainWindow.parts(), fixture.path(), {[&] { return now; }, 3600000});
    QSignalSpy finished(&service, &BackupService::backgroundFinished);
    mainWindow.show();
    service.start();
    // Once this arrives, the opening backup exists and the check at start-up has passed on a whole
    // ledger. Damage done earlier would lead to the start-up question instead.
    QVERIFY(finished.wait(30000));
    const BackupInfo opening = service.backups().list().first();
    // A wrong import, say: the backup before it is what the user wants back.
    fixture.exec(QStringLiteral("DELETE FROM expen"));
    incomeList(&mainWindow)->run(Statement::AllIncome);
    now = now.addSecs(3600);
    // A second backup, without expenses, makes `opening` the older of two, so restoring it shows
    // that the user's choice counts and not the newest.
    service.backups().make(Backups::reasonDaily());

    QByteArray damaged = fileBytes(fixture.path());
    // The first two pages stay whole and everything after them becomes noise, with the file length
    // unchanged.
    damaged.replace(2 * 4096, damaged.size() - 2 * 4096, noise(damaged.size() - 2 * 4096, 5));
    writeBytes(fixture.path(), damaged);
    QVERIFY(!Backups::check(fixture.path()));

    qsizetype listed = 0;
    WhenRestoreWindowShows inTheWindow([&](RestoreWindow *window) {
        listed = window->backups().size();
        choose(window, opening.path);
    });
    now = now.addSecs(60);
    // Returns after the restore window has closed again, so the helper that acts in it had to be
    // set up before.
    service.restoreAction()->trigger();
    QCOMPARE(listed, 2);
    QCOMPARE(prompts.questions.size(), 1);
    QVERIFY2(!prompts.notices.isEmpty() && prompts.notices.last().startsWith(QStringLiteral("已用")),
             qPrintable(prompts.notices.join(u'\n')));
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(u'\n')));
    QCOMPARE(fileBytes(fixture.path()), fileBytes(opening.path));
    const QStringList kept = QDir(fixture.dir()).entryList({QStringLiteral("Ledgora (损坏的账本 *).mdb")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(QDir(fixture.dir()).filePath(kept.first())), damaged);
    QVERIFY2(prompts.notices.last().contains(kept.first()), qPrintable(prompts.notices.last()));
    QCOMPARE(service.backups().list().size(), 2); // no backup of the damaged ledger
    // All 40 expenses deleted above are back, which the newer backup could not have given.
    QCOMPARE(incomeList(&mainWindow)->recordCount(), 40);
    QCOMPARE(expenseList(&mainWindow)->recordCount(), 40);
    QVERIFY(connectionOf(&mainWindow)->isOpen());
}

// Both rows expect the same course of events; the words in the first notice must name the actual
// cause.
void TestBackupService::unwritableFolderToldOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");
    QTest::newRow("read-only, for another user") << "read-only"
                                                 << "不能写入";
    QTest::newRow("full disk") << "full"
                               << "磁盘已满";
}

// Prepares a ledger whose backup folder refuses files, runs this same executable on it as a child
// process, and judges its printed report. A separate process is needed because a changed user or
// mount namespace would stay with the tests that follow.
void TestBackupService::unwritableFolderToldOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, said);
    LedgerFixture fixture;
    fill(fixture, 60); // larger than the full disk
    // SQLite keeps freed pages in the file unless it is vacuumed, so the ledger stays large with
    // one entry left. 60 entries per table are about 132,000 bytes of remarks against 65,536 on
    // the small disk.
    fixture.exec(QStringLiteral("DELETE FROM expen; DELETE FROM gain WHERE id > 1"));
    fixture.exec(QStringLiteral("UPDATE gain SET 本次进帐 = '8500'"));
    QTemporaryDir base;
    const QString dir = base.filePath(QStringLiteral("ledger"));
    // The folder has to exist before the child starts: it is the mount point in one case and the
    // read-only folder in the other.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/Ledgora 备份")));
    const QString path = dir + QStringLiteral("/Ledgora.mdb");
    QVERIFY(QFile::copy(fixture.path(), path));
    using P = QFile::Permission;
    const QFile::Permissions all = P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::WriteGroup
                                   | P::ExeGroup | P::ReadOther | P::WriteOther | P::ExeOther;
    const QFile::Permissions enterable =
        P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther;
    // A temporary folder is private to its owner, and the child may run as another user who has to
    // pass through it.
    QVERIFY(QFile::setPermissions(base.path(), enterable));
    // SQLite creates its journal next to the ledger, so write permission on the file alone would
    // not let an entry be saved.
    QVERIFY(QFile::setPermissions(dir, all)); // the ledger itself can be written
    QVERIFY(QFile::setPermissions(path, P::ReadOwner | P::WriteOwner | P::ReadGroup | P::WriteGroup | P::ReadOther
                                            | P::WriteOther));
    QVERIFY(QFile::setPermissions(dir + QStringLiteral("/Ledgora 备份"), enterable)); // the backups cannot

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child needs no display, and its home is moved to the temporary folder, since the
    // original home may be closed to the other user.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), base.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    program.setProcessEnvironment(env);
    // With the program name these make four arguments, the number that `main` requires before it
    // takes the special path.
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--unwritable-folder"), path, fault});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForFinished(120000));
    const QByteArray out = program.readAllStandardOutput();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             out + program.readAllStandardError());
    const QList<QByteArray> lines = out.split('\n');
    if (lines.value(0) == "cannot mount")
        QSKIP("no tmpfs can be mounted here (needs root), so a full disk cannot be arranged");
    // Where the permissions do not bind this user, no backup would fail and the expectations below
    // would be meaningless.
    if (geteuid() != 0 && QFileInfo(dir + QStringLiteral("/Ledgora 备份")).isWritable())
        QSKIP("this user can write where the permissions forbid it");
    // Two automatic backups failed: told once. The entry was saved. 备份… told again.
    QCOMPARE(lines.value(0), QByteArray("told 1"));
    // The one entry left in the ledger plus the one the child saved.
    QCOMPARE(lines.value(1), QByteArray("posted 2"));
    QCOMPARE(lines.value(2), QByteArray("told 2"));
    // The 7 characters skipped are "notice " with its space; the rest is the encoded text.
    const QString first = QString::fromUtf8(QByteArray::fromBase64(lines.value(3).mid(7)));
    QVERIFY2(first.contains(said) && first.contains(dir + QStringLiteral("/Ledgora 备份")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("可以照常记账")));
    const QString second = QString::fromUtf8(QByteArray::fromBase64(lines.value(4).mid(7)));
    QVERIFY2(second.contains(QStringLiteral("备份没有完成")), qPrintable(second));
    // The cause and the sentence around it are put together from parts, so this guards against
    // saying twice that the backup did not complete.
    QCOMPARE(second.count(QStringLiteral("没有完成")), 1);
    QCOMPARE(first.count(QStringLiteral("没有完成")), 1);
    QCOMPARE(QDir(dir + QStringLiteral("/Ledgora 备份"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .size(),
             0);
    // Read by the parent from the file itself, so the entry was stored and not merely shown in the
    // child.
    const QStringList rows = ledgerRows(path);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.last().contains(QStringLiteral("66.6")));
}

// The real boxes: a file name that looks like markup is shown as it is,
// the SQLite words only behind the detail button, 否 the default.
void TestBackupService::questionBoxesShowPlainText()
{
    const QString shots = qEnvironmentVariable("LEDGORA_SCREENSHOTS");
    QString seen;
    QString defaultButton;
    // The call that opens the box returns only when the box is closed, so the inspection has to be
    // scheduled beforehand and runs inside the box's own event loop.
    QTimer::singleShot(200, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        // This is the name Qt gives the text label inside a QMessageBox. If it changed, the
        // pointer would be null.
        seen = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->textFormat(), Qt::PlainText);
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (!shots.isEmpty())
            box->grab().save(QDir(shots).filePath(QStringLiteral("damaged-question.png")));
        // Closes the box; without it `ask` below would wait for a person.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    const QString question = QStringLiteral(
        "账本“/home/一家/<b>账</b>/Ledgora.mdb”已损坏：文件不完整（被截断）。\n\n"
        "最新的完好备份是 2026-12-21 10:30:00 的备份（收入 1200 笔，合计 8500.5；支出 300 笔，合计 23.5）。\n\n"
        "要用这份备份恢复账本吗？损坏的账本会改名后留在原来的文件夹中。");
    // Escape has to count as 否, so the result is false.
    QVERIFY(!BackupPrompt::ask(nullptr, question, QStringLiteral("database disk image is malformed")));
    QCOMPARE(seen, question);
    QCOMPARE(defaultButton, QStringLiteral("否(&N)"));
}

// A step of more than half a second shows its progress; a short one shows
// nothing; the event loop runs on meanwhile.
void TestBackupService::progressAfterHalfASecond()
{
    QMainWindow window;
    window.show();
    // Counts how often the event loop comes round during the step. At 10 ms, a step of 1,100 ms
    // leaves room for about 110 ticks; more than 50 are demanded, which allows for a slow machine.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    bool shownEarly = false;
    // 300 ms lies before the half second, so no progress dialog may exist yet.
    QTimer::singleShot(
        300, [&] { shownEarly = window.findChild<QProgressDialog *>(QStringLiteral("BackupProgress")) != nullptr; });
    QString label;
    // The starting values of these variables would fail the checks, so a dialog that was not found
    // at 800 ms cannot pass unseen.
    int value = -1;
    bool visible = false;
    // 800 ms lies after the half second and before the end of the step at 1,100 ms.
    QTimer::singleShot(800, [&] {
        auto *dialog = window.findChild<QProgressDialog *>(QStringLiteral("BackupProgress"));
        if (!dialog)
            return;
        visible = dialog->isVisible();
        label = dialog->labelText();
        // Turned into a percentage so that the dialog's own scale does not matter: 50 of 200 gives
        // 25. The lower bound of 1 avoids dividing by a maximum of 0.
        value = dialog->value() * 100 / std::max(1, dialog->maximum());
        if (const QString shots = qEnvironmentVariable("LEDGORA_SCREENSHOTS"); !shots.isEmpty())
            dialog->grab().save(QDir(shots).filePath(QStringLiteral("progress.png")));
    });
    const StepOutcome out = runWithProgress(&window, QStringLiteral("正在备份账本…"), [](const Backups::Progress &p) {
        p(50, 200);
        // The sleep blocks the thread that runs the step. If that were the thread of the window,
        // neither the ticks nor the two timers above would fire in time.
        QThread::msleep(1100);
    });
    QVERIFY(out.ok);
    QVERIFY(!shownEarly);
    QVERIFY(visible);
    QCOMPARE(label, QStringLiteral("正在备份账本…"));
    QCOMPARE(value, 25);
    QVERIFY2(ticks > 50, qPrintable(QString::number(ticks)));
    // The dialog must be gone when the call returns, not merely hidden, as a hidden child would
    // still be found.
    QVERIFY(!window.findChild<QProgressDialog *>(QStringLiteral("BackupProgress")));

    // A failure comes back with its words and its detail.
    const StepOutcome failed = runWithProgress(&window, QStringLiteral("正在备份账本…"), [](const Backups::Progress &) {
        // The exception must not reach the caller: it comes back as an outcome with `ok` false and
        // with its kind and detail kept.
        throw BackupError(LedgerError::Kind::DiskFull, QStringLiteral("磁盘已满，备份没有完成。"),
                          QStringLiteral("No space left on device"));
    });
    QVERIFY(!failed.ok);
    QCOMPARE(failed.kind, LedgerError::Kind::DiskFull);
    QCOMPARE(failed.detail, QStringLiteral("No space left on device"));
}

// The ledger held by another program's write: 备份… and a restore each say
// once what did not complete and why.
void TestBackupService::busyLedgerSaidOnce_data()
{
    // Selects which of the two actions meets the lock; the expected sentences differ in the name
    // of the action and agree in the cause.
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("said");
    QTest::newRow("备份…") << false << "备份没有完成：账本正被其他程序使用。请稍后重试。";
    QTest::newRow("恢复备份") << true << "恢复备份没有完成：账本正被其他程序使用。请稍后重试。";
}

void TestBackupService::busyLedgerSaidOnce()
{
    QFETCH(bool, restore);
    QFETCH(QString, said);
    LedgerFixture fixture;
    fixture.addIncome(QStringLiteral("8500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QVariant());
    Prompts prompts;
    QDateTime now(QDate(2026, 12, 21), QTime(9, 0));
    Window mainWindow(optionsFor(fixture.path()));
    BackupService service(mainWindow.parts(), fixture.path(), {[&] { return now; }, 3600000});

    // Made while the ledger is still free, so that the restore case has a backup to work from.
    const BackupInfo made = service.backups().make(Backups::reasonRequest());
    now = now.addSecs(60);
    // A second connection opened directly through SQLite stands for the other program, since
    // SQLite locks connections against each other even within one process.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(fixture.path()).constData(), &other), SQLITE_OK);
    // Closes the connection even when a later check ends the test early, so the lock cannot
    // outlast it.
    const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
    // An exclusive transaction on a ledger with a rollback journal keeps others from reading too,
    // so even a plain backup cannot get at it.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    if (restore) {
        // The window opens the ledger again after the failed restore: the
        // other program is done by then.
        QObject::connect(connectionOf(&mainWindow), &LedgerConnection::waitingForLock,
                         [&] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); });
        // The restore reports its failure to the caller as well as to the user.
        QVERIFY(!service.restore(made));
    } else {
        service.backupAction()->trigger();
    }
    // Compares the whole list, so a second notice would fail the test just as a wrong text would.
    QCOMPARE(prompts.notices, QStringList{said});
    // In the backup case this frees the ledger for the reading below. If the lock was already
    // given up, there is nothing to roll back and the error is ignored.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    QCOMPARE(ledgerRows(fixture.path()).size(), 1);
}

int main(int argc, char *argv[])
{
    // Decided before a QApplication exists, because the child has to change its mounts or its user
    // before it creates its own.
    if (argc == 4 && qstrcmp(argv[1], "--unwritable-folder") == 0)
        return unwritableFolderMain(argc, argv);
    QApplication app(argc, argv);
    TestBackupService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backupservice.moc"
