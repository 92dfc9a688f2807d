// Where the program finds its ledger, and one program per ledger file: real
// starts in child processes (this test program run with --child, which runs
// the program's own start with the given options), each with a home, data,
// settings and runtime folder of its own in a temporary folder.
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/storeinternal.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "ui/program/program.h"
#include "ui/program/singleinstance.h"
#include "ui/program/startoptions.h"
#include "ui/window/ledgerfileactions.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace {

// ------------------------------------------------------------ the child

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The program's start as app/ledgora.cpp does it, with every message box
// replaced by a line on standard output. Once the window is up it says which
// file it opened and what the status bar shows, then closes the window, or,
// with LEDGORA_CHILD_STAY set, waits until a second start asks it to come to
// the front.
int runChild(int argc, char **argv)
{
    std::vector<char *> args{argv[0]};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    int count = int(args.size());
    QApplication application(count, args.data());
    QApplication::setApplicationName(QStringLiteral("Ledgora"));
    // Each box is told on a line of its own, then closed as a person would.
    BoxAnswers errors(BoxAnswers::errors(), BoxAnswers::Answer([](const QString &message, const QString &) {
                          say(QStringLiteral("error: ") + message);
                          return Press::Escape;
                      }));
    BoxAnswers firstStart([](const QMessageBox &box) { return box.icon() == QMessageBox::Information; },
                          BoxAnswers::Answer([](const QString &message, const QString &) {
                              say(QStringLiteral("notice: ") + message.simplified());
                              return Press::Accept;
                          }));
    BoxAnswers settingsNotice([](const QMessageBox &box) { return box.icon() == QMessageBox::Warning; },
                              BoxAnswers::Answer([](const QString &message, const QString &) {
                                  say(QStringLiteral("settings: ") + message.simplified());
                                  return Press::Accept;
                              }));
    QCommandLineParser parser;
    addStartOptions(parser);
    parser.process(application);

    const bool stay = qEnvironmentVariableIsSet("LEDGORA_CHILD_STAY");
    // Looks until the window is up: the boxes before it run loops of their own.
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [stay, &look] {
        MainWindow *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<MainWindow *>(w); f && f->isVisible())
                window = f;
        if (!window)
            return;
        look.stop();
        say(QStringLiteral("shown: ") + window->connection()->filePath());
        say(QStringLiteral("status: ") + window->ledgerFileActions()->pathLabel()->text());
        if (!stay) {
            window->close();
            return;
        }
        if (auto *instance = QCoreApplication::instance()->findChild<SingleInstance *>())
            QObject::connect(instance, &SingleInstance::activationRequested, window, [window] {
                say(QStringLiteral("activated"));
                window->close();
            });
    });
    look.start();
    const int status = runProgram(MainWindowOptions(), readStartOptions(parser));
    say(QStringLiteral("exit: %1").arg(status));
    return status;
}

// ------------------------------------------------------------ the parent

// One user's folders.
struct UserFolders {
    QTemporaryDir root;
    QString home() const { return root.filePath(QStringLiteral("home")); }
    QString data() const { return root.filePath(QStringLiteral("data")); }
    QString config() const { return root.filePath(QStringLiteral("config")); }
    QString runtime() const { return root.filePath(QStringLiteral("runtime")); }
    // Where --user-data keeps the ledger.
    QString userLedger() const { return QDir(data()).filePath(QStringLiteral("Ledgora/Ledgora.mdb")); }

    UserFolders()
    {
        for (const QString &d : {home(), data(), config(), runtime()})
            QDir().mkpath(d);
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment(bool stay = false) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("LEDGORA_CHILD_STAY"));
        if (stay)
            env.insert(QStringLiteral("LEDGORA_CHILD_STAY"), QStringLiteral("1"));
        return env;
    }
};

class Child {
public:
    Child(const UserFolders &user, const QString &folder, const QStringList &options, bool stay = false)
    {
        m_process.setProcessEnvironment(user.environment(stay));
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + options);
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits until a line starting with `prefix` comes; true if it did.
    bool waitFor(const QString &prefix, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!has(prefix)) {
            if (clock.elapsed() > ms)
                return false;
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning) {
                readLines();
                return has(prefix);
            }
            readLines();
        }
        return true;
    }
    // Waits for the end; the exit status, or -1 when it did not end in time.
    int finish(int ms = 30000)
    {
        if (!m_process.waitForFinished(ms))
            return -1;
        readLines();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // The text after `prefix` of the first line starting with it.
    QString line(const QString &prefix) const
    {
        for (const QString &l : m_lines)
            if (l.startsWith(prefix))
                return l.mid(prefix.size());
        return {};
    }
    bool has(const QString &prefix) const
    {
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
    }
    QString output() const { return m_lines.join(QLatin1Char('\n')); }

private:
    void readLines()
    {
        m_buffer += m_process.readAllStandardOutput();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray deliveredLedger() { return contents(QStringLiteral(LEDGORA_EMPTY_LEDGER)); }

} // namespace

// Takes the URLs the desktop is asked to open, instead of a file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestDesktopStart : public QObject {
    Q_OBJECT

private slots:
    // Something other than a regular file where the settings are kept (a
    // named pipe, whose read waits for a writer for ever; a folder), or at
    // their lock file: the program starts with the defaults, says so once,
    // naming it, and writes nothing there; in the window and on the command
    // line. Settings beside a blocked lock file are not read either.
    void settingsNotARegularFile_data()
    {
        QTest::addColumn<QString>("blocked"); // in the settings folder
        QTest::addColumn<bool>("pipe");       // else a folder
        QTest::addColumn<bool>("window");     // else Ledgora --import
        QTest::addColumn<QString>("said");
        QTest::newRow("a named pipe, the window") << "Ledgora.conf" << true << true << QStringLiteral("命名管道");
        QTest::newRow("a named pipe, --import") << "Ledgora.conf" << true << false << QStringLiteral("命名管道");
        QTest::newRow("a folder, the window") << "Ledgora.conf" << false << true << QStringLiteral("文件夹");
        QTest::newRow("the lock file a named pipe, the window")
            << "Ledgora.conf.lock" << true << true << QStringLiteral("命名管道");
    }

    void settingsNotARegularFile()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, pipe);
        QFETCH(bool, window);
        QFETCH(QString, said);
        UserFolders user;
        const QString settingsFolder = user.config() + QStringLiteral("/Ledgora");
        QVERIFY(QDir().mkpath(settingsFolder));
        const QString path = settingsFolder + u'/' + blocked;
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(path));
        // Beside a blocked lock file, settings that would send the start elsewhere.
        QTemporaryDir elsewhere;
        if (blocked.endsWith(QLatin1String(".lock"))) {
            QFile conf(settingsFolder + QStringLiteral("/Ledgora.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[ledger]\nplace=" + elsewhere.path().toUtf8() + "\n");
        }
        const QStringList before =
            QDir(settingsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        QString told;
        if (window) {
            Child start(user, user.home(), {QStringLiteral("--user-data")});
            QCOMPARE(start.finish(), 0);
            QCOMPARE(start.line("shown: "), user.userLedger());
            told = start.output();
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(user.userLedger()).path()));
            QVERIFY(QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), user.userLedger()));
            QFile::setPermissions(user.userLedger(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QProcess import;
            import.setProcessEnvironment(user.environment());
            import.start(QStringLiteral(LEDGORA_PROGRAM),
                         {QStringLiteral("--import"), QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/wechat_utf8_bom.csv"),
                          QStringLiteral("--user-data")});
            QVERIFY(import.waitForFinished(30000));
            QCOMPARE(import.exitCode(), 0);
            QVERIFY(QString::fromUtf8(import.readAllStandardOutput()).contains(QStringLiteral("已导入 4 笔")));
            told = QString::fromUtf8(import.readAllStandardError());
        }
        QCOMPARE(told.count(QStringLiteral("不是普通文件")), 1);
        QVERIFY2(told.contains(path) && told.contains(said) && told.contains(QStringLiteral("默认设置")),
                 qPrintable(told));
        // Nothing was written into the settings folder.
        QCOMPARE(QDir(settingsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QCOMPARE(QFileInfo(path).isDir(), !pipe);
        if (pipe) {
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else {
            QVERIFY(QDir(path).isEmpty());
        }
        if (blocked.endsWith(QLatin1String(".lock")))
            QCOMPARE(contents(settingsFolder + QStringLiteral("/Ledgora.conf")),
                     "[ledger]\nplace=" + elsewhere.path().toUtf8() + "\n");
    }

    // Without options the ledger is Ledgora.mdb in the current directory: a
    // missing one is refused and never made, a present one is opened.
    void currentFolderRule()
    {
        UserFolders user;
        QTemporaryDir folder;
        Child missing(user, folder.path(), {});
        QCOMPARE(missing.finish(), 1);
        QVERIFY2(missing.line("error: ").contains(QStringLiteral("找不到")), qPrintable(missing.output()));
        QVERIFY(missing.line("error: ").contains(folder.filePath("Ledgora.mdb")));
        QVERIFY(!missing.has("shown: ") && !missing.has("notice: "));
        QVERIFY(!QFileInfo::exists(folder.filePath("Ledgora.mdb")));
        QVERIFY(!QFileInfo::exists(user.userLedger()));

        QVERIFY(QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), folder.filePath("Ledgora.mdb")));
        QFile::setPermissions(folder.filePath("Ledgora.mdb"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Child present(user, folder.path(), {});
        QCOMPARE(present.finish(), 0);
        QCOMPARE(present.line("shown: "), folder.filePath("Ledgora.mdb"));
        // The status bar names the open file.
        QCOMPARE(present.line("status: "), QStringLiteral("账本：") + folder.filePath("Ledgora.mdb"));
        // The window was kept for the next run in the user's settings, and
        // nothing was written into the current directory but the ledger.
        QVERIFY(QFileInfo::exists(user.config() + QStringLiteral("/Ledgora/Ledgora.conf")));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Ledgora.mdb"});
    }

    // --user-data: the first start says where, then makes the delivered
    // empty ledger there; later starts open it without a word. The current
    // directory plays no part.
    void userDataFolder()
    {
        UserFolders user;
        Child first(user, user.home(), {QStringLiteral("--user-data")});
        QCOMPARE(first.finish(), 0);
        QVERIFY2(first.line("notice: ").contains(user.userLedger()), qPrintable(first.output()));
        QVERIFY(first.line("notice: ").contains(QStringLiteral("新建")));
        QCOMPARE(first.line("shown: "), user.userLedger());
        QCOMPARE(contents(user.userLedger()), deliveredLedger());
        QVERIFY(QFileInfo(user.userLedger()).isWritable());
        QVERIFY(!QFileInfo::exists(QDir(user.home()).filePath("Ledgora.mdb")));

        // An entry written in between is still there: nothing is made again.
        LedgerConnection check;
        check.setDatabaseName(user.userLedger());
        check.open();
        StoreInternal::execute(check,
                               "insert into gain (本次进帐, 进帐时间, 进帐人) values (12, '2024-03-05', '工资')");
        check.close();
        Child again(user, user.home(), {QStringLiteral("--user-data")});
        QCOMPARE(again.finish(), 0);
        QVERIFY2(!again.has("notice: "), qPrintable(again.output()));
        QCOMPARE(again.line("shown: "), user.userLedger());
        QVERIFY(contents(user.userLedger()) != deliveredLedger());
    }

    // [ledger] place= in the settings sends the desktop entry's start to
    // another folder or file; a missing one is refused, never made. Other
    // starts do not read it.
    void placeFromSettings()
    {
        UserFolders user;
        QTemporaryDir folder;
        QVERIFY(QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), folder.filePath("家.mdb")));
        QFile::setPermissions(folder.filePath("家.mdb"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        auto choose = [&](const QString &place) {
            QDir().mkpath(user.config() + QStringLiteral("/Ledgora"));
            QFile conf(user.config() + QStringLiteral("/Ledgora/Ledgora.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[ledger]\nplace=" + place.toUtf8() + "\n");
        };
        choose(folder.filePath("家.mdb"));
        Child chosen(user, user.home(), {QStringLiteral("--user-data")});
        QCOMPARE(chosen.finish(), 0);
        QCOMPARE(chosen.line("shown: "), folder.filePath("家.mdb"));
        QVERIFY(!chosen.has("notice: "));

        Child plain(user, folder.path(), {});
        QCOMPARE(plain.finish(), 1); // still Ledgora.mdb in the current directory

        choose(folder.filePath("elsewhere"));
        Child missing(user, user.home(), {QStringLiteral("--user-data")});
        QCOMPARE(missing.finish(), 1);
        QVERIFY2(
            missing.line("error: ").contains(QStringLiteral("找不到数据库文件“%1”").arg(folder.filePath("elsewhere"))),
            qPrintable(missing.output()));
        QVERIFY(!missing.has("notice: "));
        QVERIFY(!QFileInfo::exists(folder.filePath("elsewhere")));
        QVERIFY(!QFileInfo::exists(user.userLedger()));
    }

    // A data folder that cannot be made is reported; no window.
    void userDataFolderCannotBeMade()
    {
        UserFolders user;
        QFile blocker(user.data() + QStringLiteral("/Ledgora"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder must go
        blocker.close();
        Child start(user, user.home(), {QStringLiteral("--user-data")});
        QCOMPARE(start.finish(), 1);
        QVERIFY2(start.line("error: ").contains(user.data() + QStringLiteral("/Ledgora")) && !start.has("shown: "),
                 qPrintable(start.output()));
    }

    // --ledger names a folder (its Ledgora.mdb) or a file of any name; a
    // missing ledger there is refused and never made.
    void namedPlace_data()
    {
        QTest::addColumn<QString>("named");  // relative to a temporary folder
        QTest::addColumn<QString>("ledger"); // the file that must open, or "" when refused
        QTest::newRow("folder") << "books"
                                << "books/Ledgora.mdb";
        QTest::newRow("folder with a slash") << "books/"
                                             << "books/Ledgora.mdb";
        QTest::newRow("file of another name") << "books/家庭账本 2024.mdb"
                                              << "books/家庭账本 2024.mdb";
        QTest::newRow("missing file") << "books/没有.mdb"
                                      << "";
        QTest::newRow("folder without a ledger") << "empty"
                                                 << "";
        QTest::newRow("missing folder") << "nowhere/"
                                        << "";
    }
    void namedPlace()
    {
        QFETCH(QString, named);
        QFETCH(QString, ledger);
        UserFolders user;
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("books");
        QDir(folder.path()).mkpath("empty");
        for (const QString &name : {QStringLiteral("books/Ledgora.mdb"), QStringLiteral("books/家庭账本 2024.mdb")}) {
            QVERIFY(QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), folder.filePath(name)));
            QFile::setPermissions(folder.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Given relative to the current directory, as a user types it.
        Child start(user, folder.path(), {QStringLiteral("--ledger"), named});
        if (ledger.isEmpty()) {
            QCOMPARE(start.finish(), 1);
            QVERIFY2(start.line("error: ").contains(QStringLiteral("找不到")), qPrintable(start.output()));
            QVERIFY(!start.has("notice: "));
            QVERIFY(!QFileInfo::exists(folder.filePath("empty/Ledgora.mdb")));
            QVERIFY(!QFileInfo::exists(folder.filePath("books/没有.mdb")));
            QVERIFY(!QFileInfo::exists(folder.filePath("nowhere")));
        } else {
            QCOMPARE(start.finish(), 0);
            QCOMPARE(start.line("shown: "), folder.filePath(ledger));
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFileInfo::exists(user.userLedger()));
    }

    // A second start on the same file, by whatever path, brings the running
    // program forward and ends with 0; --new-instance and another file start
    // programs of their own.
    void onePerLedgerFile()
    {
        UserFolders user;
        QTemporaryDir folder;
        for (const char *name : {"Ledgora.mdb", "other.mdb"}) {
            QVERIFY(QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), folder.filePath(name)));
            QFile::setPermissions(folder.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QDir(folder.path()).mkpath("sub");

        Child running(user, folder.path(), {}, true);
        QVERIFY2(running.waitFor("shown: "), qPrintable(running.output()));

        Child own(user, folder.path(), {QStringLiteral("--ledger"), QStringLiteral("other.mdb")});
        QCOMPARE(own.finish(), 0);
        QVERIFY(own.has("shown: "));
        Child forced(user, folder.path(), {QStringLiteral("--new-instance")});
        QCOMPARE(forced.finish(), 0);
        QCOMPARE(forced.line("shown: "), folder.filePath("Ledgora.mdb"));
        QVERIFY(!running.has("activated"));

        Child second(user, folder.filePath("sub"), {QStringLiteral("--ledger"), QStringLiteral("../Ledgora.mdb")});
        QCOMPARE(second.finish(), 0);
        QVERIFY2(!second.has("shown: ") && !second.has("error: "), qPrintable(second.output()));
        QVERIFY2(running.waitFor("activated"), qPrintable(running.output()));
        QCOMPARE(running.finish(), 0);
    }

    // A program that died left its socket behind: the next start on the file
    // runs all the same.
    void deadProgramsSocket()
    {
        UserFolders user;
        QTemporaryDir folder;
        QVERIFY(QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), folder.filePath("Ledgora.mdb")));
        QFile::setPermissions(folder.filePath("Ledgora.mdb"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            Child killed(user, folder.path(), {}, true);
            QVERIFY(killed.waitFor("shown: "));
        } // killed without a chance to clean up
        QVERIFY(!QDir(user.runtime()).entryList({QStringLiteral("ledgora-*")}, QDir::System).isEmpty());
        Child next(user, folder.path(), {});
        QCOMPARE(next.finish(), 0);
        QVERIFY2(next.has("shown: "), qPrintable(next.output()));
    }

    // 文件 > 打开账本 starts the program on the chosen file; cancelling starts
    // nothing; a program that cannot start is reported.
    void openAnotherLedger()
    {
        LedgerFixture fixture;
        ErrorCatcher errors;
        QList<QStringList> launched;
        bool launchWorks = true;
        MainWindowOptions options;
        options.databaseName = fixture.path();
        options.startProgram = [&](const QString &program, const QStringList &arguments) {
            launched << (QStringList{program} + arguments);
            return launchWorks;
        };
        MainWindow window(options);
        LedgerFileActions *actions = window.ledgerFileActions();
        QVERIFY(window.fileMenu()->actions().contains(actions->openAction()));
        QVERIFY(window.fileMenu()->actions().contains(actions->showAction()));

        QString askedIn;
        QString chosen = fixture.dir() + QStringLiteral("/另一个.mdb");
        QFile other(chosen);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // The file dialog, answered as a person would: the folder it shows,
        // then the file chosen, or 取消 when there is none.
        DialogAnswers chooser([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return false;
            askedIn = files->directory().absolutePath();
            if (chosen.isEmpty()) {
                files->reject();
            } else {
                // Types the file's name and presses 打开.
                files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
                QMetaObject::invokeMethod(files, "accept");
            }
            return true;
        });
        actions->openAction()->trigger();
        QCOMPARE(askedIn, fixture.dir());
        QCOMPARE(launched.size(), 1);
        QCOMPARE(launched[0], (QStringList{QCoreApplication::applicationFilePath(), "--ledger", chosen}));
        QVERIFY(errors.take().isEmpty());

        chosen.clear();
        actions->openAction()->trigger();
        QCOMPARE(launched.size(), 1);

        chosen = fixture.path();
        launchWorks = false;
        actions->openAction()->trigger();
        const QStringList reports = errors.take();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].contains(fixture.path()));
    }

    // 文件 > 在文件管理器中显示 asks the desktop to open the ledger's folder.
    void showInFileManager()
    {
        LedgerFixture fixture;
        ErrorCatcher errors;
        MainWindowOptions options;
        options.databaseName = fixture.path();
        MainWindow window(options);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        window.ledgerFileActions()->showAction()->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(fixture.dir())});
        QVERIFY(errors.messages.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QApplication application(argc, argv);
    TestDesktopStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopstart.moc"
