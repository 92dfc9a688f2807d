// Start-up on a ledger file that is not one, or no longer whole: the
// program must say which file and what is wrong with it, end with status 1
// without showing a window, and leave whatever stands in the file's place
// exactly as it was. With backups beside it, any of them can be put in its
// place from the window 恢复备份…, whatever the damage.

#include "store/backup/backups.h"
#include "store/jet/jetreaderprocess.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/foldersnapshot.h"
#include "tests/support/ledgerfixture.h"
#include "ui/backup/backupprompt.h"
#include "ui/backup/restorewindow.h"
#include "ui/jet/jetstartup.h"
#include "ui/program/program.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QtTest>

#include <optional>
#include <sqlite3.h>

namespace {
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> backupAnswers;
std::optional<BoxAnswers> backupNotices;
std::optional<BoxAnswers> jetAnswers;

const QString LedgerName = QStringLiteral("Ledgora.mdb");

// How each case makes what stands at the ledger's place.
enum class Make {
    Nothing,
    DanglingLink,
    Folder,
    ZeroLength,
    AccessFile, // a fixture from the Jet folder, by name
    RandomBytes,
    TextFile,
    TruncatedHalf,
    TruncatedAtPage,
    TruncatedInHeader,
    DamagedDataPages,
    DamagedSchemaPage,
    Schema, // an SQLite database made from the given statements
};

// Runs statements on a new SQLite database file.
void makeDatabase(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QVERIFY(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        == SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QByteArray message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, message.constData());
}

// A real ledger over many pages: entries with long remarks in both tables.
QByteArray filledLedger()
{
    LedgerFixture fixture;
    QString remark;
    for (int i = 0; i < 300; ++i)
        remark += QStringLiteral("第%1行：买菜、水电、房租 rent;\r\n").arg(i);
    for (int i = 0; i < 40; ++i) {
        fixture.addIncome(QString::number(100 + i), QStringLiteral("2024-03-05"), QStringLiteral("工资"), remark);
        fixture.addExpense(QString::number(10 + i), QStringLiteral("2024-03-06"), QStringLiteral("午饭"), remark);
    }
    QFile f(fixture.path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}

int pageSize(const QByteArray &ledger) { return (quint8(ledger[16]) << 8) | quint8(ledger[17]); }

// Everything in a folder: names with what each is (file bytes, folder,
// link target), so that any change, a new journal beside the ledger
// included, shows.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> s;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(dir).relativeFilePath(path);
        if (info.isSymLink()) {
            s.insert(name, "link to " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            s.insert(name, "folder");
        } else {
            QFile f(path);
            s.insert(name, f.open(QIODevice::ReadOnly) ? "file " + f.readAll() : QByteArray("unreadable"));
        }
    }
    return s;
}

// Counts the windows that are shown while it lives; message boxes are the
// error catcher's and the answers', which read what they say.
class ShowSpy : public QObject {
public:
    ShowSpy() { qApp->installEventFilter(this); }
    ~ShowSpy() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
            && !qobject_cast<QMessageBox *>(watched))
            shown << watched->objectName() + QStringLiteral(" (")
                         + QString::fromLatin1(watched->metaObject()->className()) + u')';
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(Make)

class TestDamaged : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedAtStart_data();
    void refusedAtStart();
    void restoredFromTheWindow_data();
    void restoredFromTheWindow();

private:
    void addCases(bool onlyOfferedBackups);
    void makeCase(Make make, const QString &argument, const QString &path);

    QByteArray m_ledger; // a whole ledger with entries, to damage
};

void TestDamaged::initTestCase()
{
    m_ledger = filledLedger();
    QVERIFY(m_ledger.size() > 20 * 4096);
    QVERIFY(QDir(QStringLiteral(LEDGORA_JET_FIXTURES)).exists(QStringLiteral("jackcess__emptyJet4.mdb")));
}

// Makes what stands at the ledger's place `path` for a case.
void TestDamaged::makeCase(Make make, const QString &argument, const QString &path)
{
    auto write = [&](const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    };
    const int page = pageSize(m_ledger);
    switch (make) {
    case Make::Nothing: break;
    case Make::DanglingLink:
        QVERIFY(QFile::link(QFileInfo(path).dir().filePath(QStringLiteral("gone.mdb")), path));
        break;
    case Make::Folder: QVERIFY(QFileInfo(path).dir().mkdir(QFileInfo(path).fileName())); break;
    case Make::ZeroLength: write({}); break;
    case Make::AccessFile: {
        QFile f(QStringLiteral(LEDGORA_JET_FIXTURES) + u'/' + argument);
        QVERIFY(f.open(QIODevice::ReadOnly));
        write(f.readAll());
        break;
    }
    case Make::RandomBytes: write(randomBytes(16384, 7)); break;
    case Make::TextFile: write(QStringLiteral("收入 8500\n支出 23.5\n").toUtf8()); break;
    case Make::TruncatedHalf: write(m_ledger.left(m_ledger.size() / 2 + 123)); break;
    case Make::TruncatedAtPage: write(m_ledger.left(m_ledger.size() - 3 * page)); break;
    case Make::TruncatedInHeader: write(m_ledger.left(60)); break;
    case Make::DamagedDataPages: {
        // Page 1 (the table list) stays; every page after it is noise.
        write(m_ledger.left(page) + randomBytes(int(m_ledger.size()) - page, 11));
        break;
    }
    case Make::DamagedSchemaPage: {
        QByteArray b = m_ledger;
        b.replace(100, page - 100, randomBytes(page - 100, 13));
        write(b);
        break;
    }
    case Make::Schema: makeDatabase(path, argument); break;
    }
}

void TestDamaged::refusedAtStart_data() { addCases(false); }

// Every case; with `onlyOfferedBackups`, those whose ledger the program
// offers to restore: all but a folder in its place and an old Access ledger
// (offered for conversion instead).
void TestDamaged::addCases(bool onlyOfferedBackups)
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("argument"); // the fixture's name or the schema's statements
    QTest::addColumn<QStringList>("said"); // what the message must say besides the file's path

    const QString gain = QStringLiteral(
        "CREATE TABLE gain(id INTEGER PRIMARY KEY, 本次进帐 TEXT, 进帐时间 TEXT, 进帐人 TEXT, 备注 TEXT);");
    const QString expen = QStringLiteral(
        "CREATE TABLE expen(id INTEGER PRIMARY KEY, 消费金额 TEXT, 消费日期 TEXT, 消费者 TEXT, 备注 TEXT);");

    QTest::newRow("no file") << Make::Nothing << QString() << QStringList{QStringLiteral("找不到")};
    QTest::newRow("link to nothing") << Make::DanglingLink << QString()
                                     << QStringList{QStringLiteral("找不到"), QStringLiteral("链接")};
    if (!onlyOfferedBackups)
        QTest::newRow("folder") << Make::Folder << QString() << QStringList{QStringLiteral("文件夹")};
    QTest::newRow("zero length") << Make::ZeroLength << QString() << QStringList{QStringLiteral("空文件")};
    if (!onlyOfferedBackups) {
        QTest::newRow("empty Access file")
            << Make::AccessFile << QStringLiteral("jackcess__emptyJet4.mdb") << QStringList{QStringLiteral("Access")};
        QTest::newRow("Access file with the ledger's tables")
            << Make::AccessFile << QStringLiteral("ledger_fixture_currency.mdb")
            << QStringList{QStringLiteral("Access")};
        QTest::newRow("Jet 3 Access file") << Make::AccessFile << QStringLiteral("ucanaccess__charsetGBK.mdb")
                                           << QStringList{QStringLiteral("Access")};
    }
    QTest::newRow("random bytes") << Make::RandomBytes << QString() << QStringList{QStringLiteral("不是 SQLite")};
    QTest::newRow("text file") << Make::TextFile << QString() << QStringList{QStringLiteral("不是 SQLite")};
    QTest::newRow("cut in half") << Make::TruncatedHalf << QString() << QStringList{QStringLiteral("截断")};
    QTest::newRow("cut at a page boundary")
        << Make::TruncatedAtPage << QString() << QStringList{QStringLiteral("截断")};
    QTest::newRow("cut inside the header")
        << Make::TruncatedInHeader << QString() << QStringList{QStringLiteral("截断")};
    QTest::newRow("entry pages overwritten")
        << Make::DamagedDataPages << QString() << QStringList{QStringLiteral("已损坏")};
    QTest::newRow("table list overwritten")
        << Make::DamagedSchemaPage << QString() << QStringList{QStringLiteral("已损坏")};
    QTest::newRow("only gain") << Make::Schema << gain << QStringList{QStringLiteral("缺少数据表 expen")};
    QTest::newRow("only expen") << Make::Schema << expen << QStringList{QStringLiteral("缺少数据表 gain")};
    QTest::newRow("another program's database")
        << Make::Schema
        << QStringLiteral(
               "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes(body) VALUES ('x');")
        << QStringList{QStringLiteral("缺少数据表 gain")};
    QTest::newRow("gain without 备注")
        << Make::Schema
        << QStringLiteral("CREATE TABLE gain(id INTEGER PRIMARY KEY, 本次进帐 TEXT, 进帐时间 TEXT, 进帐人 TEXT);")
               + expen
        << QStringList{QStringLiteral("gain"), QStringLiteral("缺少列“备注”")};
    QTest::newRow("expen without 消费日期")
        << Make::Schema
        << gain + QStringLiteral("CREATE TABLE expen(id INTEGER PRIMARY KEY, 消费金额 TEXT, 消费者 TEXT, 备注 TEXT);")
        << QStringList{QStringLiteral("expen"), QStringLiteral("缺少列“消费日期”")};
}

void TestDamaged::refusedAtStart()
{
    QFETCH(Make, make);
    QFETCH(QString, argument);
    QFETCH(QStringList, said);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(LedgerName);
    makeCase(make, argument, path);
    if (QTest::currentTestFailed())
        return;

    const QMap<QString, QByteArray> before = snapshot(dir.path());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    int status = -1;
    QStringList messages;
    QStringList shown;
    {
        ErrorCatcher catcher;
        ShowSpy spy;
        // An old Access ledger is offered for conversion; declined, the
        // question is what the user was told.
        QStringList questions;
        jetAnswers.emplace(BoxAnswers::questions(), BoxAnswers::YesNo([&](const QString &question, const QString &) {
                               questions << question;
                               return false;
                           }));
        // Should the program start after all, this ends its event loop
        // instead of waiting for a person to close the window.
        QTimer stop;
        stop.setSingleShot(true);
        connect(&stop, &QTimer::timeout, qApp, [] {
            QApplication::closeAllWindows();
            QApplication::quit();
        });
        stop.start(0);
        status = runProgram(); // the default: "Ledgora.mdb" in the current folder
        jetAnswers.reset();
        messages = catcher.take() + questions;
        shown = spy.shown;
    }
    QDir::setCurrent(previous);

    QCOMPARE(status, 1);
    QVERIFY2(shown.isEmpty(), qPrintable(QStringLiteral("windows shown: ") + shown.join(u',')));
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    QCOMPARE(messages.size(), 1);
    const QString message = messages.first();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QVERIFY2(message.contains(absolute), qPrintable(message));
    for (const QString &s : said)
        QVERIFY2(message.contains(s), qPrintable(QStringLiteral("“%1” does not say “%2”").arg(message, s)));
    QVERIFY2(snapshot(dir.path()) == before, "the file or its folder changed");
}

void TestDamaged::restoredFromTheWindow_data() { addCases(true); }

// Backups beside the ledger: the offer of the newest is declined, and the
// window 恢复备份… lists both; the older one chosen there takes the ledger's
// place whatever the damage, what stood there is kept as it was, and the
// program starts on the restored ledger.
void TestDamaged::restoredFromTheWindow()
{
    QFETCH(Make, make);
    QFETCH(QString, argument);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(LedgerName);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(m_ledger), m_ledger.size());
    }
    QDateTime now(QDate(2026, 12, 20), QTime(18, 0));
    Backups backups(path, [&] { return now; });
    const BackupInfo older = backups.make(Backups::reasonDaily());
    const QByteArray olderBytes = fileBytes(older.path); // the program's own backups may thin it
    now = now.addSecs(3600);
    backups.make(Backups::reasonRequest());
    QVERIFY(QFile::remove(path));
    makeCase(make, argument, path);
    if (QTest::currentTestFailed())
        return;
    const bool stood = QFileInfo(path).isFile();
    const QByteArray damaged = stood ? fileBytes(path) : QByteArray();

    QStringList questions, notices;
    backupAnswers.emplace(BoxAnswers::questions(), BoxAnswers::YesNo([&](const QString &q, const QString &) {
                              questions << q;
                              return questions.size() > 1; // 否 to the newest, 是 in the window
                          }));
    backupNotices.emplace(BoxAnswers::notices(), BoxAnswers::Answer([&](const QString &m, const QString &) {
                              notices << m;
                              return Press::Escape;
                          }));
    qsizetype listed = -1;
    QTimer inTheWindow;
    connect(&inTheWindow, &QTimer::timeout, qApp, [&] {
        auto *window = qobject_cast<RestoreWindow *>(QApplication::activeModalWidget());
        if (!window || !window->loaded())
            return;
        inTheWindow.stop();
        listed = window->backups().size();
        for (int row = 0; row < window->backups().size(); ++row)
            if (window->backups()[row].path == older.path)
                window->list()->setCurrentItem(window->list()->topLevelItem(row));
        QTest::mouseClick(window->restoreButton(), Qt::LeftButton);
        if (window->isVisible()) // the restore failed and said why
            window->reject();
    });
    inTheWindow.start(20);
    QTimer stop;
    connect(&stop, &QTimer::timeout, qApp, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Form1") && w->isVisible()) {
                QApplication::closeAllWindows();
                QApplication::quit();
            }
    });
    stop.start(20);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    int status = -1;
    QStringList errors;
    {
        ErrorCatcher catcher;
        status = runProgram();
        errors = catcher.take();
    }
    QDir::setCurrent(previous);
    backupAnswers.reset();
    backupNotices.reset();

    QCOMPARE(status, 0);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QCOMPARE(listed, 2);
    QCOMPARE(questions.size(), 2);
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().startsWith(QStringLiteral("已用")), qPrintable(notices.first()));
    QCOMPARE(fileBytes(path), olderBytes);
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("Ledgora (损坏的账本 *).mdb")}, QDir::Files);
    if (stood) {
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fileBytes(QDir(dir.path()).filePath(kept.first())), damaged);
    } else {
        QVERIFY(kept.isEmpty());
    }
}

int main(int argc, char *argv[])
{
    // The Jet reader's child, which the reader starts from this executable.
    if (const std::optional<int> served = JetReaderProcess::serveIfAsked(argc, argv))
        return *served;
    QApplication app(argc, argv);
    TestDamaged test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_damaged.moc"
