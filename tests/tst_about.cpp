// The About window, shown from the main menu's "关于Tindrel": its texts,
// pictures and place, the "访问我们" button with and without a browser, and
// how closing and showing it again behave.
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/about/aboutwindow.h"
#include "ui/about/makersite.h"
#include "ui/common/programname.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// The text colour expected of the one control marked isGreen in controls_data().
const QColor green(0, 128, 0);
const QUrl makerSite(QString::fromLatin1(MakerSite::address));

// The main window on a fresh empty ledger, with its About window.
struct Program {
    // The order of these members matters: the ledger comes first because the main window is opened
    // on its path, and it is destroyed last, after both windows.
    LedgerFixture ledger;
    MainWindow window{MainWindowOptions{ledger.path()}};
    AboutWindow about;

    // Only the main window is shown here. The About window stays hidden until chooseAbout(), so a
    // test also checks that the menu entry opens it.
    Program()
    {
        window.setAboutWindow(&about);
        window.show();
    }

    // Chooses "关于Tindrel" in the menu.
    void chooseAbout() { window.findChild<QAction *>(QStringLiteral("N7"))->trigger(); }

    // What the window manager's close box does.
    static void closeBox(QWidget *window) { window->windowHandle()->close(); }
};

// Searches all top-level windows by object name rather than looking at Program::about, so a second
// About window made by the menu entry would be found too.
QList<QWidget *> visibleAboutWindows()
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form2") && w->isVisible())
            found << w;
    return found;
}

// Records every message box that opens and answers it with OK (or closes it
// when it has no OK button), so that nothing blocks.
class MessageBoxes : public QObject {
public:
    // Copies of what the box showed, since the box itself may be gone by the time a test looks.
    struct Shown {
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    QList<Shown> shown;

    // A filter on the application object sees the events of every widget, so a box is caught
    // without the test knowing who opens it.
    MessageBoxes() { qApp->installEventFilter(this); }
    ~MessageBoxes() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            shown.append({box->text(), box->icon(), box->standardButtons()});
            // The answer is queued, not given at once: the box is still being shown here, and the
            // click should arrive when its own event loop is running. With the box as context
            // object, the call is dropped if the box is destroyed first.
            QMetaObject::invokeMethod(
                box,
                [box] {
                    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                        ok->click();
                    else
                        box->done(-1);
                },
                Qt::QueuedConnection);
        }
        // The event is only observed; the box still receives it and appears as usual.
        return false;
    }
};

} // namespace

// Stands in for the browser: the addresses it was asked to open.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by its name, given as the string "open" in visitUs(), so
    // the two must be renamed together.
    void open(const QUrl &url) { opened << url; }
};

// Qt Test runs the private slots in the order of their declaration and feeds each one the rows of
// the slot with the same name plus "_data". Every test after the first builds a Program of its
// own, so ledger and windows start fresh each time.
class TestAbout : public QObject {
    Q_OBJECT

public:
    // For `--screenshots FOLDER` under a real display (scripts/screenshots):
    // the About window as the menu shows it.
    void saveScreenshots(const QString &folder)
    {
        Program program;
        program.chooseAbout();
        QVERIFY(QTest::qWaitForWindowExposed(&program.about));
        QTest::qWait(200);
        // grab() renders the widget without the window manager's frame; the picture is saved at
        // twice its size.
        program.about.grab().scaled(program.about.size() * 2).save(folder + QStringLiteral("/about.png"));
    }

private slots:
    // Must run first, before any main window has set up the font fallback.
    void fontCoversTextsWhenBuiltFirst()
    {
        // An AboutWindow alone, not a Program, because building the main window would already set
        // up the fallback this test has to do without.
        AboutWindow about;
        for (QWidget *w : about.findChildren<QWidget *>()) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<QPushButton *>(w))
                text = button->text();
            // A raw font is one physical face, so a character that Qt would borrow from another
            // font when drawing counts as missing here.
            const QRawFont font = QRawFont::fromFont(w->font());
            for (QChar c : text)
                QVERIFY2(font.supportsCharacter(c), qPrintable(w->objectName() + QLatin1Char(' ') + c));
        }
    }

    void window()
    {
        // A system whose button face differs from its window colour.
        const QPalette systemPalette = QApplication::palette();
        // A failing QCOMPARE or QVERIFY returns from the test at once; the guard restores the
        // palette even then, so later tests don't inherit these colours.
        auto restorePalette = qScopeGuard([&] { QApplication::setPalette(systemPalette); });
        QPalette classic = systemPalette;
        classic.setColor(QPalette::Window, Qt::white);
        classic.setColor(QPalette::Button, QColor(212, 208, 200));
        // Set before the Program exists, so that its windows are built under this palette.
        QApplication::setPalette(classic);

        Program program;
        program.chooseAbout();
        AboutWindow &about = program.about;
        QVERIFY(QTest::qWaitForWindowExposed(&about));

        QCOMPARE(about.windowTitle(), QStringLiteral("关于Tindrel"));
        // QIcon has no comparison of its own, so both icons are compared as images rendered at 32
        // pixels.
        QCOMPARE(about.windowIcon().pixmap(32).toImage(), program.window.windowIcon().pixmap(32).toImage());
        QCOMPARE(about.windowType(), Qt::Tool);
        QVERIFY(about.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(about.minimumSize() != about.maximumSize());
        QVERIFY(!about.isModal());
        // The window is a member of Program, not a heap object, so Qt must not delete it on
        // closing.
        QVERIFY(!about.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(about.frameGeometry(), QRect(271, 286, 378, 172));

        // The button face shows where nothing is drawn.
        const QImage shot = about.grab().toImage();
        // A point near the bottom right corner, clear of the controls. It must have the button
        // colour set above; white would mean that the window colour was used.
        QCOMPARE(shot.pixelColor(about.width() - 3, about.height() - 3), QColor(212, 208, 200));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("isGreen");

        // The blank at the end of the text belongs to the expected value, as the comparison is
        // exact.
        QTest::newRow("product name") << "Label2"
                                      << "Varnelo " << QPoint(168, 16) << true << false;
        QTest::newRow("edition") << "Label1"
                                 << "免费版" << QPoint(168, 40) << false << false;
        QTest::newRow("sponsor note") << "RzLabel1"
                                      << "欢迎您在得到帮助之余赞助我们" << QPoint(168, 68) << false << true;
        // The host name is taken from the address the button opens, so label and link have to
        // agree.
        QTest::newRow("maker") << "RzLabel3"
                               << "开发: Quenmar " + makerSite.host() << QPoint(168, 94) << false << false;
        QTest::newRow("dxButton1") << "dxButton1"
                                   << "访问我们" << QPoint(272, 112) << false << false;
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QPoint, at);
        QFETCH(bool, bold);
        QFETCH(bool, isGreen);

        Program program;
        program.chooseAbout();
        QWidget *control = program.about.findChild<QWidget *>(name);
        QVERIFY(control);
        QVERIFY(control->isVisible());
        if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QPushButton *>(control)->text(), text);
        QCOMPARE(control->pos(), at);
        QCOMPARE(QFontInfo(control->font()).bold(), bold);
        // QFontInfo reports the font actually matched, not the one requested, so a substitute of
        // another size or weight fails here.
        QCOMPARE(QFontInfo(control->font()).pixelSize(), 12);
        const QColor textColour = control->palette().color(QPalette::WindowText);
        QCOMPARE(textColour, isGreen ? green : program.about.palette().color(QPalette::WindowText));

        // The whole text shows, and the whole control lies inside the window.
        const QFontMetrics metrics(control->font());
        QVERIFY2(program.about.rect().contains(control->geometry()), qPrintable(QDebug::toString(control->geometry())));
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            QVERIFY(button->width() >= 73 && button->height() >= 21);
            QStyleOptionButton option;
            option.initFrom(button);
            // The part of the button its style leaves for the caption, without frame and margins.
            // It is smaller than the button, so comparing the caption with the button's full width
            // would miss a clipped text.
            const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QSize caption = metrics.size(Qt::TextShowMnemonic, text);
            QVERIFY2(inside.width() >= caption.width() && inside.height() >= caption.height(),
                     qPrintable(QDebug::toString(inside) + QDebug::toString(caption)));
        } else {
            QVERIFY(control->width() >= metrics.horizontalAdvance(text));
        }
    }

    // The version beside the edition, on the window's own line, covering
    // no other text.
    void showsVersion()
    {
        Program program;
        program.chooseAbout();
        auto *version = program.about.findChild<QLabel *>(QStringLiteral("versionLabel"));
        QVERIFY(version);
        QVERIFY(version->isVisible());
        QCOMPARE(version->text(), QStringLiteral("版本 ") + programVersion());
        QCOMPARE(version->y(), program.about.editionLabel->y());
        QVERIFY(version->width() >= QFontMetrics(version->font()).horizontalAdvance(version->text()));
        QVERIFY(program.about.rect().contains(version->geometry()));
        // The label is skipped because its rectangle would intersect itself.
        for (QWidget *other : program.about.findChildren<QWidget *>())
            if (other != version)
                QVERIFY2(!other->geometry().intersects(version->geometry()), qPrintable(other->objectName()));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QPoint>("at");

        // The two frames touch without overlapping: the left one starts at x = 8 and is 81 wide,
        // so it ends where the right one begins, at 88.
        QTest::newRow("left picture") << "Image1"
                                      << ":/pictures/about1.gif" << QPoint(8, 8);
        QTest::newRow("right picture") << "Image2"
                                       << ":/pictures/about2.gif" << QPoint(88, 8);
    }

    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QPoint, at);

        Program program;
        program.chooseAbout();
        auto *frame = program.about.findChild<QLabel *>(name);
        QVERIFY(frame);
        QCOMPARE(frame->geometry(), QRect(at, QSize(81, 129)));

        // The picture, unscaled, at the frame's top-left corner on the
        // window's background.
        const QImage picture(file);
        QCOMPARE(picture.size(), QSize(72, 122));
        // The frame is larger than the picture, 81 by 129 against 72 by 122, so a strip of 9
        // pixels at the right and 7 at the bottom must show the background.
        QImage expected(frame->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(program.about.palette().color(QPalette::Window));
        // The temporary painter is destroyed at the end of this statement, which finishes the
        // drawing before the image is compared.
        QPainter(&expected).drawImage(0, 0, picture);
        // Images of different formats can compare unequal even when they look alike, so the
        // grabbed one is converted to the format of `expected`.
        QCOMPARE(frame->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }

    void visitUs_data()
    {
        QTest::addColumn<bool>("browser");

        QTest::newRow("a browser opens the address") << true;
        QTest::newRow("no browser can be started") << false;
    }

    void visitUs()
    {
        QFETCH(bool, browser);

        Browser stand_in;
        if (browser)
            QDesktopServices::setUrlHandler(QStringLiteral("https"), &stand_in, "open");
        else if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("only the offscreen platform has no launcher; elsewhere a real browser would start");
        // Declared after stand_in and so run before its destruction: no handler is left pointing
        // at a destroyed object, even when a check fails early.
        auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });

        Program program;
        program.chooseAbout();
        MessageBoxes boxes;
        // The second press shows that the button still works after the first address or message.
        for (int press = 1; press <= 2; ++press) {
            // Each call expects a single warning, so it is repeated for every press; the test also
            // fails if the warning does not come.
            if (!browser)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("openUrl")));
            QTest::mouseClick(program.about.visitButton, Qt::LeftButton);
            if (browser) {
                // The list holds the address once per press: one entry after the first, two equal
                // ones after the second. A press that opened it twice would fail.
                QCOMPARE(stand_in.opened, QList<QUrl>(press, makerSite));
                QCOMPARE(boxes.shown.size(), 0);
            } else {
                QCOMPARE(boxes.shown.size(), press);
                QCOMPARE(boxes.shown.last().text, QStringLiteral("浏览器无法定位。"));
                QCOMPARE(boxes.shown.last().icon, QMessageBox::NoIcon);
                QCOMPARE(boxes.shown.last().buttons, QMessageBox::Ok);
            }
            QVERIFY(program.about.isVisible());
        }
    }

    void showingAgain()
    {
        Program program;
        program.chooseAbout();
        QVERIFY(QTest::qWaitForWindowActive(&program.about));
        // Taken while the window is active, as the reference for its look after closing and
        // showing again.
        const QImage firstLook = program.about.grab().toImage();

        // Chosen again while open: the same window comes forward.
        program.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&program.window));
        program.chooseAbout();
        QVERIFY(QTest::qWaitForWindowActive(&program.about));
        // Comparing the whole list checks both that just one About window is visible and that it
        // is the original one.
        QCOMPARE(visibleAboutWindows(), QList<QWidget *>{&program.about});

        // Closed and chosen again: the same window, as it was.
        QPointer<AboutWindow> about = &program.about;
        Program::closeBox(about);
        // The QPointer turns null if closing destroyed the window, so this check has to come
        // before the window is used again.
        QVERIFY(about);
        QVERIFY(about->isHidden());
        program.chooseAbout();
        QCOMPARE(visibleAboutWindows(), QList<QWidget *>{&program.about});
        // The same rectangle as in window(): closing and showing again must not shift or resize
        // the window.
        QCOMPARE(about->frameGeometry(), QRect(271, 286, 378, 172));
        QCOMPARE(about->grab().toImage(), firstLook);
    }

    // The program's life follows the main window alone: closing the About
    // window never ends it, and an open About window never keeps it running.
    void programLife_data()
    {
        // closeMain selects the window to close, programEnds whether lastWindowClosed is expected.
        // In the second row About is still open when the main window closes, and the signal must
        // come all the same.
        QTest::addColumn<bool>("closeMain");
        QTest::addColumn<bool>("programEnds");

        QTest::newRow("About window closed") << false << false;
        QTest::newRow("main window closed, About open") << true << true;
    }

    void programLife()
    {
        QFETCH(bool, closeMain);
        QFETCH(bool, programEnds);

        Program program;
        program.chooseAbout();
        QVERIFY(QTest::qWaitForWindowExposed(&program.about));
        QPointer<AboutWindow> about = &program.about;
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        // The timer fires only once exec() below is running, so the window is closed inside a live
        // event loop, as in the real program.
        QTimer::singleShot(0, qApp, [&] {
            Program::closeBox(closeMain ? static_cast<QWidget *>(&program.window) : about.data());
            // When the program goes on, end this event loop here; otherwise
            // the application has already asked itself to quit.
            if (lastClosed.isEmpty())
                QCoreApplication::exit(0);
        });
        // Returns in both rows: through exit(0) when the program goes on, or through the
        // application's own quit after its last window closed. If neither happened, the test would
        // hang here.
        QApplication::exec();

        QCOMPARE(lastClosed.size(), programEnds ? 1 : 0);
        // Only the row that closes the main window may leave it hidden; closing About must not
        // touch it.
        QCOMPARE(program.window.isVisible(), !closeMain);
        // Hidden, not destroyed (an ending program closes it with the rest).
        QVERIFY(about);
        QVERIFY(about->isHidden());
    }
};

// Supplies main(): `--screenshots FOLDER` calls saveScreenshots(), while other arguments go to Qt
// Test. It needs the complete class, so it stands after it.
LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestAbout)
#include "tst_about.moc"
