// A sum or amount is never shown cut off without a sign: the footer's
// column grows to a new sum; narrowed by the user, the sum is shortened
// with "…" and its whole text is the tooltip and in the accessible
// description; group rows and amount cells carry their whole text too.
// On the real income page.
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridfooter.h"
#include "ui/grid/gridheader.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

namespace {

QString plainOf(const QString &tip)
{
    QTextDocument d;
    d.setHtml(tip);
    return d.toPlainText();
}

} // namespace

class TestSumWidth : public QObject {
    Q_OBJECT

private slots:
    void wholeSums_data()
    {
        QTest::addColumn<QStringList>("amounts"); // all in December 2013
        QTest::addColumn<QString>("sum");
        QTest::newRow("a trillion and change") << QStringList{"999999999999.9999", "25707.8"} << "1000000025707.7999";
        QTest::newRow("ten digits and four decimals") << QStringList{"5024129909.8966"} << "5024129909.8966";
        QTest::newRow("beyond one entry's limit")
            << QStringList{"922337203685477.5807", "922337203685477.5807"} << "1844674407370955.1614";
        QTest::newRow("negative") << QStringList{"-922337203685477.5807", "-0.0001"} << "-922337203685477.5808";
    }
    void wholeSums()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QString, sum);
        LedgerFixture fixture;
        fixture.addIncome(QStringLiteral("1"), QStringLiteral("2014-01-01"), QStringLiteral("其他"), QString());
        for (const QString &a : amounts)
            fixture.addIncome(a, QStringLiteral("2013-12-31"), QStringLiteral("工资"), QString());
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ErrorCatcher errors;
        // 显示 December 2013.
        window.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("2013"));
        window.findChild<QComboBox *>(QStringLiteral("ComboBox5"))->setCurrentText(QStringLiteral("12"));
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Button5")), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(errors.take(), QStringList());

        DbGrid *grid = window.incomePage()->grid();
        GridModel *model = grid->model();
        GridFooter *footer = grid->footer();
        QHeaderView *header = grid->header();
        const int amount = 0;
        QCOMPARE(model->headerData(amount, Qt::Horizontal).toString(), QStringLiteral("本次进帐"));
        // A new sum: the column grows, the whole sum is painted.
        QTRY_COMPARE(footer->paintedText(amount), sum);
        QVERIFY(footer->accessibleDescription().contains(sum));

        // Narrowed by the user: shortened visibly; the tooltip holds it whole.
        header->resizeSection(amount, 60);
        QCoreApplication::processEvents();
        QCOMPARE(header->sectionSize(amount), 60);
        const QString painted = footer->paintedText(amount);
        QVERIFY2(painted.endsWith(u'…') && sum.startsWith(painted.chopped(1)), qPrintable(painted));
        const QPoint at = footer->cellRect(amount).center();
        QHelpEvent hover(QEvent::ToolTip, at, footer->mapToGlobal(at));
        QApplication::sendEvent(footer, &hover);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(plainOf(QToolTip::text()), sum);
        QToolTip::hideText();

        // Each amount cell carries its whole amount.
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex cell = model->index(r, amount);
            QCOMPARE(plainOf(cell.data(Qt::ToolTipRole).toString()), cell.data().toString());
            QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), cell.data().toString());
        }

        // Grouped by item: the group row's text, tooltip and accessible text hold the sum whole.
        grid->groupBy(1);
        QTRY_VERIFY(model->rowCount() == 1 && model->isGroup(model->index(0, 0)));
        const QModelIndex group = model->index(0, 0);
        QVERIFY(group.data().toString().contains(sum));
        QVERIFY(plainOf(group.data(Qt::ToolTipRole).toString()).contains(sum));
        QVERIFY(group.data(Qt::AccessibleTextRole).toString().contains(sum));
        QCOMPARE(group.data(GridModel::GroupSumRole).toString(), sum);
        QCOMPARE(footer->text(amount), sum);
    }
};

QTEST_MAIN(TestSumWidth)
#include "tst_sumwidth.moc"
