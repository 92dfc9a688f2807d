// What the program says when the ledger fails under it: every message is
// Chinese, says what happened and what to do, and keeps SQLite's own words
// for the box's details. Driven through the real window: a table dropped
// by another program, a trigger that refuses a row, another program's lock
// met when reading and when saving, the file replaced or deleted while the
// program runs (with the offer to reopen it), and an interrupted write's
// journal that a read-only folder keeps from being rolled back.
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "tests/support/boxwatch.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/program/chinesetranslation.h"
#include "ui/window/lockwaitnotice.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include <grp.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

MainWindowOptions optionsFor(const QString &path)
{
    return MainWindowOptions{path, [] { return QDate(2024, 3, 5); }};
}

// Another program's connection holding the ledger's exclusive lock.
struct LockHolder {
    explicit LockHolder(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~LockHolder()
    {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    sqlite3 *db = nullptr;
    bool ok = false;
};

// A message fit for the user: no English word in it (the file's path aside).
bool chineseOnly(QString message, const QString &path)
{
    message.remove(QFileInfo(path).absoluteFilePath());
    return !message.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")));
}

// The window's connection made to wait only so long for a lock.
void shortWait(MainWindow &window, int milliseconds = 200)
{
    window.connection()->close();
    window.connection()->setBusyTimeout(milliseconds);
    window.connection()->open();
}

// Starts a new income entry of 5 on the income page and presses Post.
void postIncome(MainWindow &window)
{
    auto *navigator = window.findChild<QWidget *>(QStringLiteral("cxDBNavigator1"));
    QTest::mouseClick(navigator->findChild<QToolButton *>(QStringLiteral("insertButton")), Qt::LeftButton);
    auto *amount = window.findChild<QLineEdit *>(QStringLiteral("cxDBCalcEdit1"));
    QTest::keyClicks(amount, QStringLiteral("5"));
    QTest::mouseClick(navigator->findChild<QToolButton *>(QStringLiteral("postButton")), Qt::LeftButton);
}

void pressShow(MainWindow &window, const char *button)
{
    QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

enum class Fault { TableDropped, TriggerRefuses, LockAtShow, LockAtPost, Replaced, Deleted };

} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("says");   // part of the message
        QTest::addColumn<QString>("never");  // what the message must not say
        QTest::addColumn<QString>("detail"); // part of the details
        QTest::addColumn<bool>("entryKept"); // a post's entry still there to save
        QTest::newRow("table dropped, 显示") << int(Fault::TableDropped) << "缺少程序需要的数据表"
                                             << "没有保存"
                                             << "no such table: Expen" << false;
        QTest::newRow("trigger refuses a post") << int(Fault::TriggerRefuses) << "拒绝了这条记录"
                                                << "只读"
                                                << "nope" << true;
        QTest::newRow("lock met by 显示") << int(Fault::LockAtShow) << "暂时无法读取"
                                          << "没有保存"
                                          << "database is locked" << false;
        QTest::newRow("lock met by a post") << int(Fault::LockAtPost) << "更改没有保存，您输入的内容仍然保留"
                                            << "只读"
                                            << "database is locked" << true;
        QTest::newRow("file replaced") << int(Fault::Replaced) << "被替换、移动或删除"
                                       << "只读"
                                       << "readonly" << true;
        QTest::newRow("file deleted") << int(Fault::Deleted) << "被替换、移动或删除"
                                      << "只读"
                                      << "readonly" << true;
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(QString, says);
        QFETCH(QString, never);
        QFETCH(QString, detail);
        QFETCH(bool, entryKept);
        const auto f = Fault(fault);
        LedgerFixture fixture;
        fixture.addIncome(100, QStringLiteral("2024-03-01"), QStringLiteral("工资"), QString());
        LedgerFixture other;
        MainWindow window(optionsFor(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        shortWait(window);
        ErrorCatcher errors;
        std::unique_ptr<LockHolder> lock;
        switch (f) {
        case Fault::TableDropped:
            fixture.exec(QStringLiteral("drop table expen"));
            pressShow(window, "Button4");
            break;
        case Fault::TriggerRefuses:
            fixture.exec(
                QStringLiteral("create trigger refuse before insert on gain begin select raise(abort, 'nope'); end"));
            postIncome(window);
            break;
        case Fault::LockAtShow:
            lock = std::make_unique<LockHolder>(fixture.path());
            QVERIFY(lock->ok);
            pressShow(window, "Button5");
            break;
        case Fault::LockAtPost:
            lock = std::make_unique<LockHolder>(fixture.path());
            QVERIFY(lock->ok);
            postIncome(window);
            break;
        case Fault::Replaced:
            QVERIFY(::rename(QFile::encodeName(other.path()).constData(), QFile::encodeName(fixture.path()).constData())
                    == 0);
            postIncome(window);
            break;
        case Fault::Deleted:
            QVERIFY(QFile::remove(fixture.path()));
            postIncome(window);
            break;
        }
        QCOMPARE(errors.messages.size(), 1);
        const QString message = errors.messages.first();
        QVERIFY2(message.contains(says) && !message.contains(never), qPrintable(message));
        QVERIFY2(message.contains(u'请'), qPrintable(message)); // says what to do
        QVERIFY2(chineseOnly(message, fixture.path()), qPrintable(message));
        QVERIFY2(errors.details.first().contains(detail), qPrintable(errors.details.first()));
        if (entryKept) {
            QCOMPARE(window.incomeList()->state(), Dataset::State::Insert);
            QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("cxDBCalcEdit1"))->text(), QStringLiteral("5"));
        }
    }

    // A post that meets another program's lock shows, while it waits, the
    // wait cursor and a status message; both go when it ends. Released in
    // time, the entry is saved; held past the wait, it is kept for later.
    void waitForLock_data()
    {
        QTest::addColumn<int>("releaseAfter"); // ms; -1: held throughout
        QTest::addColumn<bool>("saved");
        QTest::newRow("released while waiting") << 300 << true;
        QTest::newRow("held past the wait") << -1 << false;
    }
    void waitForLock()
    {
        QFETCH(int, releaseAfter);
        QFETCH(bool, saved);
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int timeout = releaseAfter < 0 ? 400 : 5000;
        shortWait(window, timeout);
        ErrorCatcher errors;
        int waits = 0;
        bool waitCursor = false;
        QString status;
        // Runs inside the wait, after the window has shown it.
        connect(
            window.connection(), &LedgerConnection::waitingForLock, this,
            [&] {
                ++waits;
                waitCursor =
                    QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                status = window.statusBar()->currentMessage();
                if (const QString folder = qEnvironmentVariable("LEDGORA_BOX_SCREENSHOTS"); !folder.isEmpty())
                    window.grab().save(folder + QStringLiteral("/waiting-for-lock.png"));
            },
            Qt::DirectConnection);
        auto lock = std::make_unique<LockHolder>(fixture.path());
        QVERIFY(lock->ok);
        std::thread release;
        if (releaseAfter >= 0)
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfter));
                lock.reset();
            });
        postIncome(window);
        if (release.joinable())
            release.join();
        QVERIFY(waits >= 1);
        QVERIFY(waitCursor);
        QCOMPARE(status, LockWaitNotice::message(timeout));
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(window.statusBar()->currentMessage(), QString());
        QCOMPARE(window.incomeList()->state(), saved ? Dataset::State::Browse : Dataset::State::Insert);
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("cxDBCalcEdit1"))->text(), QStringLiteral("5"));
        lock.reset();
        QCOMPARE(fixture.value(QStringLiteral("select count(*) from gain")).toInt(), saved ? 1 : 0);
        QCOMPARE(errors.take().size(), saved ? 0 : 1);
    }

    // A lock met while the window opens: nothing was being saved.
    void lockAtStartup()
    {
        LedgerFixture fixture;
        LockHolder lock(fixture.path());
        QVERIFY(lock.ok);
        try {
            MainWindow window(optionsFor(fixture.path()));
            QFAIL("the window opened on a locked ledger");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), LedgerError::Kind::Busy);
            QVERIFY2(e.message().contains(QStringLiteral("暂时无法读取"))
                         && !e.message().contains(QStringLiteral("没有保存")),
                     qPrintable(e.message()));
            QVERIFY2(chineseOnly(e.message(), fixture.path()), qPrintable(e.message()));
            QVERIFY(e.detail().contains(QStringLiteral("database is locked")));
        }
    }

    // The box for a replaced file offers to reopen it; reopened, the lists
    // show the new file and a post lands in it.
    void reopenAfterReplacement()
    {
        LedgerFixture fixture;
        fixture.addIncome(100, QStringLiteral("2024-03-01"), QStringLiteral("工资"), QString());
        LedgerFixture other;
        other.addIncome(7, QStringLiteral("2024-03-02"), QStringLiteral("利息"), QString());
        other.addIncome(8, QStringLiteral("2024-03-03"), QStringLiteral("红包"), QString());
        MainWindow window(optionsFor(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(::rename(QFile::encodeName(other.path()).constData(), QFile::encodeName(fixture.path()).constData())
                == 0);
        {
            BoxWatch watch(QStringLiteral("重新打开账本"));
            postIncome(window);
            QTRY_COMPARE(watch.texts.size(), 1);
            // With the details button, every caption in Chinese.
            const QStringList captions = watch.buttons.first();
            QVERIFY2(captions.contains(QStringLiteral("重新打开账本")) && captions.contains(QStringLiteral("关闭"))
                         && captions.size() == 3,
                     qPrintable(captions.join(u'|')));
            for (const QString &c : captions)
                QVERIFY2(chineseOnly(c, QString()), qPrintable(c));
            QVERIFY(!watch.details.first().isEmpty());
        }
        QCOMPARE(window.incomeList()->recordCount(), 2);
        QCOMPARE(window.incomePage()->grid()->model()->rowCount(), 2);
        ErrorCatcher errors;
        postIncome(window);
        QCOMPARE(errors.take(), QStringList());
        QCOMPARE(fixture.value(QStringLiteral("select count(*) from gain")).toInt(), 3);
    }

    // An interrupted write left its journal; the folder is read-only, so it
    // cannot be rolled back. Run as another user: root writes anywhere.
    void hotJournalInReadOnlyFolder()
    {
        QTemporaryDir base;
        const QString dir = base.filePath(QStringLiteral("ledger"));
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/Ledgora.mdb");
        {
            LedgerFixture fixture;
            QVERIFY(QFile::copy(fixture.path(), path));
        }
        // A writer that dies in the middle of a large change.
        const pid_t writer = fork();
        if (writer == 0) {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(
                db,
                "PRAGMA cache_size = 1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                "WHERE i < 2000) INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) SELECT 1, '2024-01-01', 'x', "
                "printf('%.500c', 'y') FROM n;",
                nullptr, nullptr, nullptr);
            _exit(0);
        }
        int status = 0;
        QVERIFY(waitpid(writer, &status, 0) == writer);
        QVERIFY2(QFileInfo(path + QStringLiteral("-journal")).size() > 0, "no journal was left");
        using P = QFile::Permission;
        const QFile::Permissions all =
            P::ReadOwner | P::ReadGroup | P::ReadOther | P::WriteOwner | P::WriteGroup | P::WriteOther;
        const QFile::Permissions enterable =
            P::ReadOwner | P::ReadGroup | P::ReadOther | P::ExeOwner | P::ExeGroup | P::ExeOther;
        QVERIFY(QFile::setPermissions(base.path(), enterable | P::WriteOwner));
        QVERIFY(QFile::setPermissions(path, all));
        QVERIFY(QFile::setPermissions(path + QStringLiteral("-journal"), all));
        QVERIFY(QFile::setPermissions(dir, enterable));
        auto restore = qScopeGuard([&] { QFile::setPermissions(dir, enterable | P::WriteOwner); });

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), base.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-as-nobody"), path});
        QVERIFY(child.waitForFinished(60000));
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        if (lines.value(0) == "writable")
            QSKIP("this user can write into a read-only folder");
        QCOMPARE(lines.value(0), QByteArray("refused"));
        QString message = QString::fromUtf8(QByteArray::fromBase64(lines.value(1)));
        const QString detail = QString::fromUtf8(QByteArray::fromBase64(lines.value(2)));
        QVERIFY2(message.contains(QStringLiteral("上次写入时被中断"))
                     && message.contains(QStringLiteral("Ledgora.mdb-journal"))
                     && message.contains(QStringLiteral("文件夹可以写入")),
                 qPrintable(message));
        QVERIFY2(chineseOnly(message.remove(path + QStringLiteral("-journal")), path), qPrintable(message));
        QVERIFY2(detail.contains(QStringLiteral("disk I/O error")), qPrintable(detail));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-journal")));
    }
};

// The child of hotJournalInReadOnlyFolder: opens the window on a ledger as
// the user nobody and prints whether it opened, with the message and
// details in base64.
int openAsNobody(int argc, char *argv[])
{
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0)
            return 2;
        prctl(PR_SET_DUMPABLE, 1);
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0) {
        std::puts("writable");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        MainWindow window(optionsFor(path));
        std::puts("opened");
    } catch (const LedgerError &e) {
        std::printf("refused\n%s\n%s\n", e.message().toUtf8().toBase64().constData(),
                    e.detail().toUtf8().toBase64().constData());
    }
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--open-as-nobody") == 0)
        return openAsNobody(argc, argv);
    QApplication app(argc, argv);
    installChineseTranslation();
    TestMessages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_messages.moc"
