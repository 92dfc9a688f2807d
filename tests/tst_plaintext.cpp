// Texts typed by the user or read from the file are shown as they stand,
// never as markup: message boxes and the grid's tooltips, on the real
// window. A text such as <img src="/dev/zero"> would otherwise make Qt load
// that file as a picture (and run out of memory), and one naming a named
// pipe would block the window until something writes to the pipe.
#include "tests/support/boxwatch.h"
#include "tests/support/ledgerfixture.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <sys/stat.h>

namespace {

MainWindowOptions optionsFor(const LedgerFixture &fixture)
{
    return MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }};
}

// Types `text` into a field and presses the button that uses it; returns
// what the box said.
void pressWith(MainWindow &window, const char *field, const char *button, const QString &text, BoxWatch &watch)
{
    if (auto *line = window.findChild<QLineEdit *>(field))
        line->setText(text);
    else
        window.findChild<QComboBox *>(field)->setCurrentText(text);
    QTest::mouseClick(window.findChild<QPushButton *>(button), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!watch.texts.isEmpty(), 5000);
}

// Rests the mouse on the remark cell of the first row of the income grid;
// returns the tooltip's text as a reader sees it.
QString hoverRemark(MainWindow &window)
{
    DbGrid *grid = window.incomePage()->grid();
    QAbstractItemView *view = grid->view();
    GridModel *model = grid->model();
    int remark = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("备注"))
            remark = c;
    if (remark < 0)
        return QStringLiteral("no remark column");
    view->scrollTo(model->index(0, remark));
    const QPoint at = view->visualRect(model->index(0, remark)).center();
    QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &hover);
    QCoreApplication::processEvents();
    if (!QToolTip::isVisible())
        return QStringLiteral("no tooltip");
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText();
}

const char *const Places[][2] = {
    {"Edit1", "Button5"},     // income page: year, 显示
    {"Edit3", "Button4"},     // expense page: year, 显示
    {"ComboBox1", "Button1"}, // statistics: month box's year, 确定
    {"ComboBox3", "Button2"}, // statistics: year box, 确定
};

} // namespace

class TestPlainText : public QObject {
    Q_OBJECT

private slots:
    // A refused year is quoted in the box exactly as typed.
    void refusedYear_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        for (const auto &p : Places)
            QTest::newRow(p[0]) << QString::fromLatin1(p[0]) << QString::fromLatin1(p[1]);
    }
    void refusedYear()
    {
        QFETCH(QString, field);
        QFETCH(QString, button);
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BoxWatch watch;
        const QString typed = QStringLiteral("<img src=\"/dev/zero\">2024");
        pressWith(window, qPrintable(field), qPrintable(button), typed, watch);
        QCOMPARE(watch.plain, QList<bool>{true});
        QVERIFY2(watch.texts.first().contains(QStringLiteral("“") + typed + QStringLiteral("”")),
                 qPrintable(watch.texts.first()));
    }

    // A remark of two lines has a tooltip that shows it literally.
    void remarkTooltip_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::newRow("img") << QStringLiteral("<img src=\"/dev/zero\">\n第二行");
        QTest::newRow("markup and entities") << QStringLiteral("<b>粗</b> &amp; <a href=x>链</a>\n  两个空格");
    }
    void remarkTooltip()
    {
        QFETCH(QString, remark);
        LedgerFixture fixture;
        fixture.addIncome(100, QStringLiteral("2024-03-05"), QStringLiteral("工资"), remark);
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(hoverRemark(window), remark);
    }

    // The same with a named pipe for a picture: the program never opens it,
    // so nothing blocks. Run in a child program that must end by itself.
    void namedPipe()
    {
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("pipe"));
        QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LEDGORA_TEST_PIPE"), pipe);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("pipeChild")});
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        QVERIFY2(ended, "the window blocked on the named pipe");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
    void pipeChild()
    {
        const QString pipe = qEnvironmentVariable("LEDGORA_TEST_PIPE");
        if (pipe.isEmpty())
            QSKIP("runs as the child of namedPipe");
        const QString img = QStringLiteral("<img src=%1>").arg(pipe);
        LedgerFixture fixture;
        fixture.addIncome(100, QStringLiteral("2024-03-05"), QStringLiteral("工资"), img + QStringLiteral("\n第二行"));
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The hover comes first: a refused year on the income page empties its list.
        QCOMPARE(hoverRemark(window), img + QStringLiteral("\n第二行"));
        for (const auto &p : Places) {
            BoxWatch watch;
            pressWith(window, p[0], p[1], img, watch);
            QCOMPARE(watch.plain, QList<bool>{true});
        }
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
