// Old Access ledgers in the window: the start-up question, the converted
// ledger on the pages (dates with a time of day), and 文件 > 导入旧账本…
// with its preview of sums, duplicates and changes.
#include "store/dataset/dataset.h"
#include "store/jet/jetimport.h"
#include "store/jet/jetreaderprocess.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/values/ledgererror.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/jetchildmain.h"
#include "tests/support/jetdamage.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/pgtestserver.h"
#include "ui/editors/dbnavigator.h"
#include "ui/jet/jetimportdialog.h"
#include "ui/jet/jetimportflow.h"
#include "ui/jet/jetstartup.h"
#include "ui/pages/ledgerpage.h"
#include "ui/program/program.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <optional>

namespace {
// A person answering the preview of 导入旧账本… (see DialogAnswers).
std::optional<DialogAnswers> previewAnswers;
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> jetAnswers;

// LEDGORA_JET_FIXTURES has to be a string literal supplied by the build, because it is joined to
// "/" at compile time. The files it leads to are read in place or copied to a temporary folder
// first, so the tests leave the fixtures unchanged.
QString jetFile(const char *name) { return QStringLiteral(LEDGORA_JET_FIXTURES "/") + QLatin1String(name); }

// A file that cannot be opened gives an empty array, so comparing a missing file with non-empty
// bytes fails the test instead of crashing it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // By default a failed check here returns from this helper alone: the test is marked failed,
    // but its next lines still run.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

MainWindowOptions optionsFor(const QString &path)
{
    MainWindowOptions o;
    o.databaseName = path;
    // A fixed day in place of the clock keeps whatever the window derives from today the same on
    // every run.
    o.today = [] { return QDate(2003, 1, 20); };
    return o;
}

// The currency ledger fixture damaged where libmdb crashed, or where it
// looped while its memory grew (JetDamage).
enum class Damage { UsageMap, PropertyChunk };

QByteArray damagedLedger(Damage damage)
{
    const QByteArray b = readAll(jetFile("ledger_fixture_currency.mdb"));
    return damage == Damage::UsageMap ? JetDamage::usageMapMisplaced(b) : JetDamage::propertyChunkClaiming(b, 6);
}

// Saves a picture of a window when LEDGORA_SCREENSHOTS names a folder.
void screenshot(QWidget *w, const char *name)
{
    const QString folder = qEnvironmentVariable("LEDGORA_SCREENSHOTS");
    if (!folder.isEmpty())
        w->grab().save(folder + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestJetUi : public QObject {
    Q_OBJECT

    // A shared ledger for the imports into one, started when first needed.
    std::unique_ptr<PgTestServer> m_server;

    QString serverLedger()
    {
        if (!m_server) {
            m_server = std::make_unique<PgTestServer>();
            const QString failed = m_server->start();
            if (!failed.isEmpty())
                qFatal("%s", qPrintable(failed));
            const QString out = m_server->setupLedger({QStringLiteral("--database"), QStringLiteral("family"),
                                                       QStringLiteral("--member"), QStringLiteral("mother")});
            if (!out.isEmpty())
                qFatal("%s", qPrintable(out));
        }
        return m_server->connectionInfo(QStringLiteral("mother"), QStringLiteral("family"));
    }

private slots:
    void cleanup()
    {
        jetAnswers.reset();
        previewAnswers.reset();
    }

    // "No": nothing is written, no window, status 1, and no further message.
    void startUpDeclined()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ledgora.mdb"));
        const QByteArray original = readAll(jetFile("ledger_fixture_currency.mdb"));
        writeAll(path, original);
        QString asked;
        jetAnswers.emplace(BoxAnswers::questions(), BoxAnswers::YesNo([&](const QString &question, const QString &) {
                               asked = question;
                               return false;
                           }));
        ErrorCatcher errors;
        QCOMPARE(runProgram(optionsFor(path)), 1);
        QVERIFY2(asked.contains(path), qPrintable(asked));
        QVERIFY2(asked.contains(QStringLiteral("收入 7 条、支出 3 条")), qPrintable(asked));
        QVERIFY(asked.contains(QStringLiteral("Access")));
        QVERIFY(errors.messages.isEmpty());
        QCOMPARE(readAll(path), original);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Ledgora.mdb"});
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!w->isVisible());
    }

    // "Yes": the old file is kept, the new ledger opens as usual, and the
    // pages show, filter and keep dates with a time of day.
    void startUpConvertedAndShown()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ledgora.mdb"));
        const QByteArray original = readAll(jetFile("ledger_fixture_currency.mdb"));
        writeAll(path, original);
        QString details;
        jetAnswers.emplace(BoxAnswers::questions(), BoxAnswers::YesNo([&](const QString &, const QString &d) {
                               details = d;
                               return true;
                           }));
        QCOMPARE(JetStartup::offer(path), JetStartup::Outcome::Converted);
        QVERIFY2(details.contains(QStringLiteral("金额合计 922337213507.6475")), qPrintable(details));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("Ledgora (旧版 Access 账本).mdb"))), original);
        QCOMPARE(JetStartup::offer(path), JetStartup::Outcome::NotJet);

        ErrorCatcher errors;
        MainWindow window(optionsFor(path));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.incomeList()->recordCount(), 7);
        auto *dateEdit = window.findChild<QLineEdit *>(QStringLiteral("cxDBDateEdit1"));
        auto *itemEdit = window.findChild<QLineEdit *>(QStringLiteral("cxDBTextEdit1"));
        QVERIFY(dateEdit && itemEdit);
        QCOMPARE(dateEdit->text(), QStringLiteral("2003-01-15 09:30:00"));
        QCOMPARE(dateEdit->cursorPosition(), 0); // the date shows, not only the time
        QCOMPARE(dateEdit->toolTip(), dateEdit->text());

        // Another field changed and saved: the time stays.
        itemEdit->setFocus();
        itemEdit->selectAll();
        QTest::keyClicks(itemEdit, QStringLiteral("Zhang San"));
        QTest::mouseClick(window.incomePage()->navigator()->button(DbNavigator::Post), Qt::LeftButton);
        auto stored = [&] {
            Dataset ds(window.connection());
            ds.run(Statement::AllIncome);
            return QStringList{ds.cell(0, ds.fieldIndex(QStringLiteral("进帐时间"))).toVariant().toString(),
                               ds.cell(0, ds.fieldIndex(QStringLiteral("进帐人"))).toVariant().toString()};
        };
        QCOMPARE(stored(), (QStringList{"2003-01-15 09:30:00", "Zhang San"}));

        // A time typed is kept; midnight is the date alone.
        for (const auto &[typed, kept] : {std::pair{"2003-01-15 10:05:00", "2003-01-15 10:05:00"},
                                          std::pair{"2003-01-15 00:00:00", "2003-01-15"}}) {
            dateEdit->setFocus();
            dateEdit->selectAll();
            QTest::keyClicks(dateEdit, QString::fromLatin1(typed));
            QTest::mouseClick(window.incomePage()->navigator()->button(DbNavigator::Post), Qt::LeftButton);
            QCOMPARE(stored().first(), QString::fromLatin1(kept));
        }

        // The month filter finds dates with and without a time.
        window.incomePage()->yearField()->setText(QStringLiteral("2003"));
        window.incomePage()->monthField()->setCurrentText(QStringLiteral("2"));
        QTest::mouseClick(window.incomePage()->filterButton(), Qt::LeftButton);
        QCOMPARE(window.incomeList()->recordCount(), 1);
        window.expensePage()->yearField()->setText(QStringLiteral("2003"));
        window.expensePage()->monthField()->setCurrentText(QStringLiteral("2"));
        QTest::mouseClick(window.expensePage()->filterButton(), Qt::LeftButton);
        QCOMPARE(window.expenseList()->recordCount(), 2);
        QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(u'\n')));
        screenshot(&window, "converted-ledger");
    }

    // A damaged old ledger at start-up: one message that names the file and
    // says it is damaged, no question, no window, status 1, the file as it was.
    void startUpDamaged_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::newRow("the catalogue's map of used pages misplaced") << Damage::UsageMap;
        QTest::newRow("a catalogue entry's property chunk too short") << Damage::PropertyChunk;
    }

    void startUpDamaged()
    {
        QFETCH(Damage, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ledgora.mdb"));
        const QByteArray damaged = damagedLedger(damage);
        writeAll(path, damaged);
        bool asked = false;
        jetAnswers.emplace(BoxAnswers::questions(),
                           BoxAnswers::YesNo([&](const QString &, const QString &) { return asked = true; }));
        ErrorCatcher errors;
        QCOMPARE(runProgram(optionsFor(path)), 1);
        QVERIFY(!asked);
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY2(errors.messages[0].contains(path) && errors.messages[0].contains(QStringLiteral("已损坏")),
                 qPrintable(errors.messages[0]));
        QCOMPARE(readAll(path), damaged);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Ledgora.mdb"});
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!w->isVisible());
    }

    // 文件 > 导入旧账本… of a damaged file, on a ledger file and on a shared
    // ledger: one message naming the file, nothing added, and the window
    // goes on: a sound old ledger is imported right after.
    void importDamaged_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<Damage>("damage");
        QTest::newRow("file, the catalogue's map of used pages misplaced") << false << Damage::UsageMap;
        QTest::newRow("file, a catalogue entry's property chunk too short") << false << Damage::PropertyChunk;
        QTest::newRow("shared ledger, the catalogue's map of used pages misplaced") << true << Damage::UsageMap;
        QTest::newRow("shared ledger, a catalogue entry's property chunk too short") << true << Damage::PropertyChunk;
    }

    void importDamaged()
    {
        QFETCH(bool, shared);
        QFETCH(Damage, damage);
        LedgerFixture fixture;
        MainWindowOptions options = optionsFor(fixture.path());
        if (shared)
            options.server = serverLedger();
        MainWindow window(options);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int income = window.incomeList()->recordCount();
        const int expense = window.expenseList()->recordCount();
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("旧账本.mdb"));
        writeAll(old, damagedLedger(damage));
        bool previewed = false;
        previewAnswers.emplace([&](QDialog &shown) {
            auto *preview = qobject_cast<JetImportDialog *>(&shown);
            if (!preview)
                return false;
            const bool accepted = [&](JetImportDialog &) { return previewed = true; }(*preview);
            accepted ? shown.accept() : shown.reject();
            return true;
        });
        ErrorCatcher errors;
        QCOMPARE(JetImportFlow::importFile(window.parts(), old), 0);
        QVERIFY(!previewed);
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY2(errors.messages[0].contains(old) && errors.messages[0].contains(QStringLiteral("已损坏")),
                 qPrintable(errors.messages[0]));
        QCOMPARE(window.incomeList()->recordCount(), income);
        QCOMPARE(window.expenseList()->recordCount(), expense);

        QCOMPARE(JetImportFlow::importFile(window.parts(), jetFile("ledger_fixture_currency.mdb")), 10);
        QCOMPARE(window.incomeList()->recordCount(), income + 7);
        QCOMPARE(window.expenseList()->recordCount(), expense + 3);
        QCOMPARE(errors.messages.size(), 1);
        // The shared ledger is the same for every row: what this one added goes.
        if (shared)
            window.connection()->history()->undo();
    }

    void fileMenu()
    {
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture.path()));
        const QList<QAction *> menus = window.menuBar()->actions();
        QCOMPARE(menus.first()->menu(), window.fileMenu());
        QCOMPARE(window.fileMenu()->objectName(), QStringLiteral("FileMenu"));
        QCOMPARE(window.fileMenu()->title(), QStringLiteral("文件(&F)"));
        auto *item = window.findChild<QAction *>(QStringLiteral("ImportOldLedger"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("导入旧账本(&J)…"));
        QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
        QVERIFY(window.fileMenu()->actions().contains(item));
    }

    // The preview: counts and sums, duplicates (matched by amount value,
    // NULL apart from '') marked and unticked, ticks that change the sums,
    // and after 导入 the entries in the ledger and on the page.
    void importWithPreview()
    {
        LedgerFixture fixture;
        fixture.addIncome("8500.00", "2003-01-15 09:30:00", "张三", "一月工资"); // the same as the file's first
        fixture.addIncome("100", "1899-12-30", "", "");                          // the same as its sixth
        fixture.addIncome("100", "1899-12-30", QVariant(), QVariant());          // not: NULL is not ''
        fixture.addExpense("1500", "2003-02-01", "李四", "房租");
        fixture.addExpense("1500", "2003-02-01", "李四", "房租 "); // not: one blank more
        MainWindow window(optionsFor(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // What the preview shows, first as it opens, then after one duplicate is ticked.
        QStringList before, after, marks;
        int rows = 0;
        previewAnswers.emplace([&](QDialog &shown) {
            auto *preview = qobject_cast<JetImportDialog *>(&shown);
            if (!preview)
                return false;
            const bool accepted = [&](JetImportDialog &dialog) {
                dialog.show();
                auto sums = [&] {
                    QStringList cells;
                    for (int r = 0; r < 2; ++r)
                        for (int c = 1; c < 6; ++c)
                            cells << dialog.summaryTable()->item(r, c)->text();
                    return cells;
                };
                before = sums();
                QAbstractItemModel *entries = dialog.entryView()->model();
                rows = entries->rowCount();
                for (int r = 0; r < rows; ++r)
                    marks << entries->index(r, 0).data().toString()
                                 + (entries->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "+" : "-");
                screenshot(&dialog, "import-preview");
                entries->setData(entries->index(0, 0), Qt::Checked, Qt::CheckStateRole);
                after = sums();
                return true;
            }(*preview);
            accepted ? shown.accept() : shown.reject();
            return true;
        });
        QCOMPARE(JetImportFlow::importFile(window.parts(), jetFile("ledger_fixture_currency.mdb")), 8);
        // Per table: entries in the file, their sum, duplicates, to add, their sum.
        QCOMPARE(before, (QStringList{"7", "922337213507.6475", "2", "5", "922337204907.6475", "3", "1523.6", "1", "2",
                                      "23.6"}));
        QCOMPARE(after[3], QStringLiteral("6"));
        QCOMPARE(after[4], QStringLiteral("922337213407.6475"));
        QCOMPARE(rows, 10);
        QCOMPARE(marks, (QStringList{"重复-", "+", "+", "+", "+", "重复-", "+", "+", "重复-", "+"}));
        QCOMPARE(fixture.value("select count(*) from gain").toInt(), 9);
        QCOMPARE(fixture.value("select count(*) from expen").toInt(), 4);
        QCOMPARE(fixture.value("select count(*) from gain where 进帐时间 = '1890-05-04 06:07:08'").toInt(), 1);
        // The lists show what was added.
        QCOMPARE(window.incomeList()->recordCount(), 9);
        QCOMPARE(window.expenseList()->recordCount(), 4);
    }

    // Roundings are listed with their reasons; 取消 adds nothing.
    void previewListsChangesAndCancels()
    {
        LedgerFixture fixture;
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old.mdb"));
        QByteArray b = readAll(jetFile("ledger_fixture_double.mdb"));
        const double from = 0.1, to = 0.12345;
        const QByteArray f(reinterpret_cast<const char *>(&from), 8), t(reinterpret_cast<const char *>(&to), 8);
        QCOMPARE(b.count(f), 1);
        b.replace(b.indexOf(f), 8, t);
        writeAll(old, b);
        MainWindow window(optionsFor(fixture.path()));
        QList<QStringList> listed;
        previewAnswers.emplace([&](QDialog &shown) {
            auto *preview = qobject_cast<JetImportDialog *>(&shown);
            if (!preview)
                return false;
            const bool accepted = [&](JetImportDialog &dialog) {
                QTableWidget *changes = dialog.changeTable();
                for (int r = 0; r < changes->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < changes->columnCount(); ++c)
                        cells << changes->item(r, c)->text();
                    listed << cells;
                }
                dialog.show();
                screenshot(&dialog, "import-preview-changes");
                return false;
            }(*preview);
            accepted ? shown.accept() : shown.reject();
            return true;
        });
        QCOMPARE(JetImportFlow::importFile(window.parts(), old), 0);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].mid(0, 4), (QStringList{"支出 第 3 条", "消费金额", "0.12345", "0.1235"}));
        QVERIFY(listed[0][4].contains(QStringLiteral("四舍五入")));
        QCOMPARE(fixture.value("select count(*) from gain").toInt(), 0);
    }

    // A file that is no old ledger is reported, naming it; nothing is added.
    void importRefused()
    {
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture.path()));
        ErrorCatcher errors;
        QCOMPARE(JetImportFlow::importFile(window.parts(), jetFile("cjk_table_name_v2003.mdb")), 0);
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY(errors.messages[0].contains(QStringLiteral("cjk_table_name_v2003.mdb")));
    }

    // Cancelling while entries are added leaves the ledger as it was.
    void cancelledImportAddsNothing()
    {
        LedgerFixture fixture;
        fixture.addExpense("1", "2024-01-01", "x", QVariant());
        LedgerConnection connection;
        connection.setDatabaseName(fixture.path());
        connection.open();
        const JetLedger ledger = readJetLedger(jetFile("big_expen_100k.mdb"));
        std::vector<bool> chosen[2] = {{}, std::vector<bool>(ledger.tables[1].entries.size(), true)};
        qint64 calls = 0;
        try {
            JetImport::addEntries(&connection, ledger, chosen,
                                  [&](qint64 done, qint64) { return ++calls < 3 && done < 50000; });
            QFAIL("the import was not cancelled");
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), LedgerError::Kind::Cancelled);
        }
        QCOMPARE(fixture.value("select count(*) from expen").toInt(), 1);
        const JetImport::Added added = JetImport::addEntries(&connection, ledger, chosen);
        QCOMPARE(added.tables[1], 100000);
        QCOMPARE(fixture.value("select count(*) from expen").toInt(), 100001);
    }
};

LEDGORA_TEST_MAIN_SERVING_JET(TestJetUi)
#include "tst_jetui.moc"
