// Start-up and the main window frame: what the user sees when the program
// opens, the menu, and a ledger that cannot be opened.
#include "store/dataset/dataset.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/programrun.h"
#include "ui/about/aboutwindow.h"
#include "ui/common/imagelist.h"
#include "ui/common/programname.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/statisticspage.h"
#include "ui/program/program.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <optional>

// Builds the main window on small ledgers and checks what a user meets at start-up. The in-process
// slots make a LedgerFixture, pass its path and a fixed date to MainWindow through options(), then
// find widgets by accessor or object name. answersWithoutDisplay goes further out and runs the
// built program as a child, one row of its _data slot at a time, while missingLedgerEndsTheProgram
// calls runProgram in this process from an empty folder. Those two change the environment or the
// current directory and put it back before their first check, because a failing QVERIFY or
// QCOMPARE returns from the slot at once.
class TestStartup : public QObject {
    Q_OBJECT

private:
    // The date is a callable that gives 5 March 2024, so the expected years and months do not
    // depend on the day the tests run.
    static MainWindowOptions options(const LedgerFixture &fixture)
    {
        MainWindowOptions o;
        o.databaseName = fixture.path();
        o.today = [] { return QDate(2024, 3, 5); };
        return o;
    }

private slots:
    void frame()
    {
        LedgerFixture fixture;
        // Two incomes against one expense, so a list that read the wrong table would show up in
        // the record counts.
        fixture.addIncome("1500", "2024-02-03", "工资", "");
        fixture.addIncome("200.5", "2024-02-10", "奖金", "");
        fixture.addExpense("350", "2024-02-05", "房租", "");
        MainWindow window(options(fixture));

        QCOMPARE(window.windowTitle(), QStringLiteral("Varnelo ----Quenmar荣誉出品"));
        QVERIFY(!window.windowIcon().isNull());
        // Both lists are filled before the window is shown; statistics wait.
        QVERIFY(window.incomeList()->isActive());
        QCOMPARE(window.incomeList()->recordCount(), 2);
        QCOMPARE(window.expenseList()->recordCount(), 1);
        QVERIFY(!window.statisticsList()->isActive());
        // The whole statement is compared, so adding a filter or an order to either list fails
        // here.
        QCOMPARE(window.incomeList()->sql(), QStringList{"select * from gain"});
        QCOMPARE(window.expenseList()->sql(), QStringList{"select * from expen"});

        auto *pages = window.findChild<QTabWidget *>("RzPageControl1");
        QVERIFY(pages);
        QCOMPARE(pages->count(), 4);
        // tabs and names run in parallel by page index. The object names are not in number order:
        // TabSheet2 is the first page and TabSheet1 the second.
        const QStringList tabs{"收入进帐", "消费记账", "综合统计", "图表"};
        const QStringList names{"TabSheet2", "TabSheet1", "TabSheet3", "chartsPage"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages->tabText(i), tabs[i]);
            QCOMPARE(pages->widget(i)->objectName(), names[i]);
            QVERIFY(!pages->tabIcon(i).isNull());
        }
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pages->tabBar()->tabRect(0).height(), 22);
        // The window font reaches every page and its fields.
        QCOMPARE(window.font().pixelSize(), 13);
        // The casts give the braced list a single element type, QWidget *. Without them the loop's
        // list could not be deduced from mixed pointer types.
        for (QWidget *w : {pages->widget(0), pages->widget(1), pages->widget(2),
                           static_cast<QWidget *>(window.findChild<QLineEdit *>("Edit1")),
                           static_cast<QWidget *>(window.findChild<QComboBox *>("ComboBox2"))})
            QCOMPARE(w->font(), window.font());
        QCOMPARE(window.images()->count(), 5);
        // QIcon does not enlarge a small picture to the size asked for, so a full 16 by 16 pixmap
        // shows that each picture is large enough.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(window.images()->icon(i).pixmap(16, 16).size(), QSize(16, 16));

        const QList<QAction *> menus = window.menuBar()->actions();
        // 文件 first, 编辑 (undo, redo and the recycle bin), then the three
        // menus of the design, each with its access key.
        QCOMPARE(menus.size(), 5);
        QCOMPARE(menus[0]->menu()->objectName(), QStringLiteral("FileMenu"));
        QCOMPARE(menus[0]->text(), QStringLiteral("文件(&F)"));
        QCOMPARE(menus[1]->menu()->objectName(), QStringLiteral("EditMenu"));
        QCOMPARE(menus[1]->text(), QStringLiteral("编辑(&E)"));
        QCOMPARE(menus[2]->text(), QStringLiteral("录入(&L)"));
        QCOMPARE(menus[3]->text(), QStringLiteral("统计(&S)"));
        QCOMPARE(menus[4]->text(), QStringLiteral("关于(&A)"));
        // The blank fourth entry stands for the separator. The isSeparator check after the loop
        // tells it from an ordinary action that merely lacks a text.
        const QStringList entryItems{"进帐纪录", "消费纪录", "全部记录", "", "退出"};
        const QList<QAction *> items = window.entryMenu()->actions();
        QCOMPARE(items.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(items[i]->text(), entryItems[i]);
        QVERIFY(items[3]->isSeparator());
        QVERIFY(!window.incomeAction()->icon().isNull() && !window.expenseAction()->icon().isNull()
                && !window.statisticsAction()->icon().isNull());
        QCOMPARE(window.statisticsAction()->text(), QStringLiteral("综合统计"));
        QCOMPARE(window.aboutAction()->text(), QStringLiteral("关于Tindrel"));
    }

    // fillDateFields writes today's year and month into the seven fields.
    void fieldsHoldToday()
    {
        LedgerFixture fixture;
        MainWindow window(options(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList years{"Edit1", "Edit3"};
        for (const QString &name : years)
            QCOMPARE(window.findChild<QLineEdit *>(name)->text(), QStringLiteral("2024"));
        // All five values follow from 2024-03-05. The month is "3", without a leading zero.
        const QMap<QString, QString> combos{
            {"ComboBox1", "2024"}, {"ComboBox3", "2024"}, {"ComboBox2", "3"}, {"ComboBox5", "3"}, {"ComboBox4", "3"}};
        for (auto it = combos.begin(); it != combos.end(); ++it) {
            auto *box = window.findChild<QComboBox *>(it.key());
            QVERIFY2(box, qPrintable(it.key()));
            QCOMPARE(box->currentText(), it.value());
        }
        // The fields sit on their pages.
        QCOMPARE(window.findChild<QLineEdit *>("Edit1")->window(), &window);
        // isAncestorOf accepts any depth, so a field may sit inside a group box and still count as
        // being on its page.
        QVERIFY(window.incomePage()->isAncestorOf(window.findChild<QLineEdit *>("Edit1")));
        QVERIFY(window.expensePage()->isAncestorOf(window.findChild<QComboBox *>("ComboBox4")));
        QVERIFY(window.statisticsPage()->isAncestorOf(window.findChild<QComboBox *>("ComboBox1")));
    }

    void menuSwitchesPagesAndShowsAbout()
    {
        LedgerFixture fixture;
        MainWindow window(options(fixture));
        AboutWindow about;
        window.setAboutWindow(&about);
        window.show();
        // The window opens on the income page, so income is triggered last. In this order each
        // trigger has to change the page to pass.
        window.statisticsAction()->trigger();
        QCOMPARE(window.pages()->currentWidget(), window.statisticsPage());
        window.expenseAction()->trigger();
        QCOMPARE(window.pages()->currentWidget(), window.expensePage());
        window.incomeAction()->trigger();
        QCOMPARE(window.pages()->currentWidget(), window.incomePage());

        QVERIFY(about.isHidden());
        // Triggered twice on purpose: the second time must leave one visible about window, not
        // open another.
        window.aboutAction()->trigger();
        window.aboutAction()->trigger();
        QVERIFY(about.isVisible());
        int aboutWindows = 0;
        // The && yields a bool, so each top-level widget adds 1 if it is a visible AboutWindow and
        // 0 otherwise.
        for (QWidget *w : QApplication::topLevelWidgets())
            aboutWindows += qobject_cast<AboutWindow *>(w) && w->isVisible();
        QCOMPARE(aboutWindows, 1);

        window.quitAction()->trigger();
        QVERIFY(!window.isVisible());
    }

    // Every Chinese character of the frame has a glyph in the window font.
    void chineseTextRenders()
    {
        LedgerFixture fixture;
        MainWindow window(options(fixture));
        const QFontMetrics metrics(window.font());
        // The text is gathered from the live window, so a renamed or added tab or menu is covered
        // without editing this test.
        QString text = window.windowTitle();
        for (int i = 0; i < window.pages()->count(); ++i)
            text += window.pages()->tabText(i);
        for (QAction *menu : window.menuBar()->actions())
            text += menu->text();
        for (QChar c : text)
            QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("no glyph for %1").arg(c)));
    }

    // The command lines that need no window are answered without one, and
    // so without a display: in Chinese (Qt's own lines in Qt's Chinese).
    void answersWithoutDisplay_data()
    {
        // out holds fragments that must each occur in the standard output, and an empty list
        // checks none. err is a fragment of the error output, but an empty err demands that
        // nothing was written there.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QString>("err");

        const QStringList help{QStringLiteral("用法："), QStringLiteral("在命令行选项上显示帮助。"),
                               QStringLiteral("显示版本信息。"), QStringLiteral("--import <账单>"),
                               QStringLiteral("--convert")};
        QTest::newRow("--help") << QStringList{"--help"} << 0 << help << QString();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << help << QString();
        QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << help << QString();
        // The help must win even when an option meant for a window comes before it.
        QTest::newRow("--help with a window's option")
            << QStringList{"--new-instance", "--help"} << 0 << help << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QStringList{programName() + QStringLiteral(" 家庭记账，版本 ") + programVersion()}
                                   << QString();
        // The two kinds of bad command line have different exit statuses: 1 for an unknown option,
        // 2 for a missing value.
        QTest::newRow("an unknown option")
            << QStringList{"--bogus"} << 1 << QStringList() << QStringLiteral("未知选项“bogus”");
        QTest::newRow("--import without its statement")
            << QStringList{"--import"} << 2 << QStringList() << QStringLiteral("“--import”之后缺少值");
    }
    void answersWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, out);
        QFETCH(QString, err);

        // No display of any kind for the child.
        struct Unset {
            const char *name;
            // Stays empty when the variable was not set, so the restoring loop leaves it unset
            // instead of creating it with an empty value.
            std::optional<QByteArray> value;
        } unset[] = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", {}}};
        for (Unset &u : unset) {
            if (qEnvironmentVariableIsSet(u.name))
                u.value = qgetenv(u.name);
            qunsetenv(u.name);
        }
        // The child inherits this process's environment, so the variables must be gone before this
        // call. They come back right after it, before any check can leave the slot and strip later
        // tests of their display.
        const ProgramRun run = runProgram(QStringLiteral(LEDGORA_PROGRAM), arguments, 60000);
        for (const Unset &u : unset)
            if (u.value)
                qputenv(u.name, *u.value);

        QVERIFY2(run.status == status, qPrintable(QStringLiteral("status %1: %2").arg(run.status).arg(run.err)));
        for (const QString &line : out)
            QVERIFY2(run.out.contains(line), qPrintable(line + QStringLiteral(" missing from:\n") + run.out));
        // Qt's untranslated descriptions of the help and version options begin with "Displays", so
        // the word appearing means that the translation was not loaded.
        QVERIFY2(!run.out.contains(QLatin1String("Displays")), qPrintable(run.out));
        if (err.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    // A ledger that cannot be opened is reported, naming the file, and the
    // program ends with status 1 without a window.
    void missingLedgerEndsTheProgram()
    {
        QTemporaryDir empty;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(empty.path());
        ErrorCatcher errors;
        // The default options name no ledger, so the program looks for Ledgora.mdb in the current
        // directory, which is the empty folder set above.
        const int status = runProgram(MainWindowOptions());
        // Restored before the checks, so a failure cannot leave later tests in a folder that
        // QTemporaryDir is about to delete.
        QDir::setCurrent(previous);
        QCOMPARE(status, 1);
        // Must come before messages[0] is read, since that entry exists only if an error was
        // reported.
        QCOMPARE(errors.messages.size(), 1);
        QVERIFY2(errors.messages[0].contains(QDir(empty.path()).filePath("Ledgora.mdb")),
                 qPrintable(errors.messages[0]));
        QVERIFY(errors.messages[0].contains(QStringLiteral("找不到")));
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!w->isVisible());
        // A failed opening must not leave a new ledger file behind.
        QVERIFY(!QFileInfo::exists(QDir(empty.path()).filePath("Ledgora.mdb")));
    }
};

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
