// A million-character item or remark, as a paste or another program may
// leave it: selecting its row, typing an amount and hovering stay quick,
// and what is stored is never shortened.
#include "store/dataset/dataset.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

// Takes one entry with very long texts through the steps of an ordinary edit in a real window and
// measures them together. Afterwards it reads the entry back from the file, from the editors and
// from the grid, because these have different duties: the first two hold the full text, while the
// grid may show just its beginning.
class TestLongText : public QObject {
    Q_OBJECT

private slots:
    // The item and the remark go to different editors, a line edit and a plain text edit, so each
    // is tried alone before both together.
    void millionCharacters_data()
    {
        QTest::addColumn<bool>("inItem");
        QTest::addColumn<bool>("inRemark");
        QTest::newRow("item") << true << false;
        QTest::newRow("remark") << false << true;
        QTest::newRow("both") << true << true;
    }
    void millionCharacters()
    {
        QFETCH(bool, inItem);
        QFETCH(bool, inRemark);
        const QString item = inItem ? QString(1000000, u'项') : QStringLiteral("工资");
        // The long remark is a short first line and then one unbroken line of a million
        // characters, which leaves the editor no line breaks to divide the text at.
        const QString remark = inRemark ? QStringLiteral("第一行\n") + QString(1000000, u'x') : QStringLiteral("备注");
        LedgerFixture fixture;
        // A short entry comes first, so the long one gets id 2 and row 1, and moving to it is a
        // real change of row inside the measured time.
        fixture.addIncome(1, QStringLiteral("2024-03-01"), QStringLiteral("利息"), QString());
        fixture.addIncome(100, QStringLiteral("2024-03-02"), item, remark);
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ErrorCatcher errors;
        QAbstractItemView *view = window.incomePage()->grid()->view();
        GridModel *model = window.incomePage()->grid()->model();

        // Started once the window is exposed, so opening it and reading the ledger are not
        // counted.
        QElapsedTimer clock;
        clock.start();
        // Select the row, paint, rest the mouse on each cell, change the amount, post.
        view->setCurrentIndex(model->index(1, 0));
        QCoreApplication::processEvents();
        window.repaint();
        for (int c = 0; c < model->columnCount(); ++c) {
            const QPoint at = view->visualRect(model->index(1, c)).center();
            // The tooltip event is sent directly and handled before sendEvent returns, so the time
            // for building the tip is counted, without the delay of a resting mouse.
            QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &hover);
        }
        auto *amount = window.findChild<QLineEdit *>(QStringLiteral("cxDBCalcEdit1"));
        amount->setFocus();
        // With the old amount selected, the typed 250 replaces 100 instead of being added to its
        // digits.
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("250"));
        window.repaint();
        auto *navigator = window.findChild<QWidget *>(QStringLiteral("cxDBNavigator1"));
        // Posting a change to the amount alone must not write the long texts back shortened; the
        // query below checks this in the file.
        QTest::mouseClick(navigator->findChild<QToolButton *>(QStringLiteral("postButton")), Qt::LeftButton);
        QCoreApplication::processEvents();
        window.repaint();
        const qint64 took = clock.elapsed();
        qInfo("selecting, hovering, typing and posting took %lld ms", took);
        // One limit for all the steps together, including the repaints and the post.
        QVERIFY2(took < 6000, qPrintable(QStringLiteral("%1 ms").arg(took)));

        QCOMPARE(errors.take(), QStringList());
        const auto rows = fixture.rows(QStringLiteral("select 本次进帐, 进帐人, 备注 from gain where id = 2"));
        // value() gives an empty default where a row or column is absent, so a missing entry fails
        // the comparison instead of reading out of range.
        QCOMPARE(rows.value(0).value(0).toString(), QStringLiteral("250"));
        QCOMPARE(rows.value(0).value(1).toString(), item);
        QCOMPARE(rows.value(0).value(2).toString(), remark);
        // The editors hold the whole texts; the grid shows their beginning.
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("cxDBTextEdit1"))->text(), item);
        // toPlainText() gives line breaks as \n, the form the remark was stored with, so the texts
        // can be compared directly.
        QCOMPARE(window.findChild<QPlainTextEdit *>(QStringLiteral("cxDBMemo1"))->toPlainText(), remark);
        for (int c = 0; c < model->columnCount(); ++c)
            QVERIFY(model->index(1, c).data().toString().size() <= 1001);
    }
};

QTEST_MAIN(TestLongText)
#include "tst_longtext.moc"
