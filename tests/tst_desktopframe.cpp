// The main window as a desktop program: Qt's own texts in Chinese, message
// boxes under the program's name, keys for the menu bar, the About window
// and the delete question, the window remembered between runs, and every
// control reachable in a small window.
#include "tests/support/ledgerfixture.h"
#include "ui/about/aboutwindow.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"
#include "ui/program/chinesetranslation.h"
#include "ui/window/mainwindow.h"
#include "ui/window/windowmemory.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

MainWindowOptions optionsFor(const LedgerFixture &fixture)
{
    MainWindowOptions o;
    o.databaseName = fixture.path();
    o.today = [] { return QDate(2024, 3, 5); };
    return o;
}

// Runs `withBox` on the message box that `open` brings up, once it is up.
void onMessageBox(const std::function<void()> &open, const std::function<void(QMessageBox *)> &withBox)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        withBox(box);
    });
    open();
    QVERIFY(seen);
}

QHeaderView *gridHeader(MainWindow &window, const char *view)
{
    auto *table = window.findChild<QTableView *>(QLatin1String(view));
    return table ? table->horizontalHeader() : nullptr;
}

} // namespace

class TestDesktopFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installChineseTranslation()); }

    // Qt's standard buttons and a text field's context menu speak Chinese.
    void qtTextsAreChinese()
    {
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
        QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(buttons.button(QDialogButtonBox::Close)->text(), QStringLiteral("关闭"));
        QLineEdit field;
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList items;
        for (QAction *a : menu->actions())
            items << a->text();
        QVERIFY2(items.join(' ').contains(QStringLiteral("复制")) && items.join(' ').contains(QStringLiteral("粘贴")),
                 qPrintable(items.join(' ')));
    }

    // The error report is titled with the program's name and shows a text
    // with markup as it is.
    void errorReportBox()
    {
        const QString message = QStringLiteral("找不到数据库文件“/tmp/<b>粗</b>/Ledgora.mdb”。");
        onMessageBox([&] { ErrorReport::show(message); },
                     [&](QMessageBox *box) {
                         QCOMPARE(box->windowTitle(), QStringLiteral("Varnelo"));
                         QCOMPARE(box->text(), message);
                         QCOMPARE(box->textFormat(), Qt::PlainText);
                         box->button(QMessageBox::Ok)->click();
                     });
    }

    // The delete question keeps its text; Enter and Esc keep the entry, O
    // deletes it, without a mouse.
    void deleteQuestionKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("O") << int(Qt::Key_O) << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
        QTest::newRow("C") << int(Qt::Key_C) << false;
    }
    void deleteQuestionKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, deletes);
        bool answer = !deletes;
        onMessageBox([&] { answer = Confirmation::confirmDelete(nullptr); },
                     [&](QMessageBox *box) {
                         QCOMPARE(box->windowTitle(), QStringLiteral("Varnelo"));
                         QCOMPARE(box->text(), QStringLiteral("Delete record?"));
                         QTest::keyClick(box, Qt::Key(key));
                         // A key the box does not take must not leave it open.
                         QTimer::singleShot(200, box, [box] { box->reject(); });
                     });
        QCOMPARE(answer, deletes);
    }

    void escapeClosesAbout()
    {
        AboutWindow about;
        about.show();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(about.isHidden());
    }

    // Both windows carry the icon at each drawn size, for any screen scale.
    void iconAtEverySize()
    {
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture));
        AboutWindow about;
        for (QWidget *w : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&about)})
            for (int size : {16, 24, 32, 48, 64, 128, 256})
                QVERIFY2(w->windowIcon().availableSizes().contains(QSize(size, size)),
                         qPrintable(QString::number(size)));
    }

    // F10 opens the first menu, 文件.
    void f10ReachesTheMenuBar()
    {
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.findChild<QWidget *>("cxDBCalcEdit1"), Qt::Key_F10);
        QCOMPARE(window.menuBar()->activeAction(), window.fileMenu()->menuAction());
        QTRY_VERIFY(window.fileMenu()->isVisible());
        window.fileMenu()->close();
    }

    // Size, splitters and column widths come back in the next run; nothing
    // kept leaves the window as it was made.
    void windowRemembered()
    {
        QTemporaryDir folder;
        QSettings settings(folder.filePath("Ledgora.conf"), QSettings::IniFormat);
        LedgerFixture fixture;
        {
            MainWindow fresh(optionsFor(fixture));
            QVERIFY(!WindowMemory::restore(&fresh, settings));
        }
        {
            MainWindow window(optionsFor(fixture));
            window.resize(700, 500);
            window.move(40, 30);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.pages()->setCurrentIndex(1); // the expense page
            window.findChild<QSplitter *>("Splitter2")->setSizes({260, 150});
            gridHeader(window, "cxGrid1DBTableView1")->resizeSection(0, 177);
            gridHeader(window, "cxGridDBTableView1")->resizeSection(3, 333);
            WindowMemory::save(&window, settings);
        }
        MainWindow window(optionsFor(fixture));
        QVERIFY(WindowMemory::restore(&window, settings));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(700, 500));
        window.pages()->setCurrentIndex(1); // the expense page
        QCOMPARE(window.findChild<QSplitter *>("Splitter2")->sizes().value(0), 260);
        QCOMPARE(gridHeader(window, "cxGrid1DBTableView1")->sectionSize(0), 177);
        QCOMPARE(gridHeader(window, "cxGridDBTableView1")->sectionSize(3), 333);
        // Columns not touched keep their designed widths.
        QCOMPARE(gridHeader(window, "cxGrid1DBTableView1")->sectionSize(3), 500);
    }

    // In a 640 × 480 window the pages scroll: Tab brings every control of
    // every page fully into view, and every control lies inside what scrolls.
    void smallWindowKeepsControlsReachable()
    {
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture));
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *area = window.findChild<QScrollArea *>("PageScroller");
        QVERIFY(area);
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QTabWidget *pages = window.pages();
        for (int p = 0; p < pages->count(); ++p) {
            pages->setCurrentIndex(p);
            QWidget *page = pages->widget(p);
            const QList<QWidget *> controls = page->findChildren<QWidget *>();
            for (QWidget *c : controls) {
                if (!c->isVisibleTo(page) || c->isWindow())
                    continue;
                const QRect inPages(c->mapTo(pages, QPoint(0, 0)), c->size());
                QVERIFY2(pages->rect().contains(inPages), qPrintable(c->objectName()));
            }
            QWidget *first = nullptr;
            for (QWidget *c : controls)
                if (c->isVisibleTo(page) && (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy()) {
                    first = c;
                    break;
                }
            QVERIFY(first);
            first->setFocus(Qt::TabFocusReason);
            for (int stop = 0; stop < 12; ++stop) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *focused = QApplication::focusWidget();
                if (!page->isAncestorOf(focused))
                    continue;
                // A control wider than the view (the remark, the grid)
                // shows at least half a view of itself.
                const QRect shown(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
                const QRect view = area->viewport()->rect();
                const QRect part = shown & view;
                const bool across = view.contains(QRect(shown.left(), view.top(), shown.width(), 1))
                                    || (shown.width() > view.width() && 2 * part.width() >= view.width());
                const bool down = view.contains(QRect(view.left(), shown.top(), 1, shown.height()))
                                  || (shown.height() > view.height() && 2 * part.height() >= view.height());
                const bool inView = across && down;
                QVERIFY2(inView, qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is out of view")
                                                .arg(focused->objectName())
                                                .arg(shown.x())
                                                .arg(shown.y())
                                                .arg(shown.width())
                                                .arg(shown.height())));
            }
        }
    }
};

QTEST_MAIN(TestDesktopFrame)
#include "tst_desktopframe.moc"
