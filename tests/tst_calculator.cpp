// The drop-down calculator on its own: the amount limit (a refused digit,
// a result past the limit, with the last good number kept and a notice in
// Chinese) and the rounding of halves in multiplication and division; then
// the same limit met on the amount field's pop-up.
#include "tests/support/ledgerfixture.h"
#include "ui/editors/calculator.h"
#include "ui/editors/calculatorpopup.h"
#include "ui/editors/dbcalcedit.h"
#include "ui/window/mainwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Keys as characters: digits, '.', + - * /, '=', 'C' (clear), '<' (backspace).
void press(Calculator &c, const QString &keys)
{
    using Op = Calculator::Operation;
    // Each character becomes one call on the calculator, in order, so a row can stop half-way
    // through a sum, and refused keys take part like the others.
    for (QChar k : keys) {
        switch (k.unicode()) {
        case '.': c.point(); break;
        case '+': c.operation(Op::Add); break;
        case '-': c.operation(Op::Subtract); break;
        case '*': c.operation(Op::Multiply); break;
        case '/': c.operation(Op::Divide); break;
        case '=': c.equals(); break;
        case 'C': c.clear(); break;
        case '<': c.backspace(); break;
        // Whatever is not listed above is taken for a digit. QChar::digitValue gives -1 for a
        // character that is not one, so a key string may hold only digits and the characters of
        // this switch.
        default: c.digit(k.digitValue());
        }
    }
}

// The figure is 9223372036854775807, the largest signed 64-bit integer, read with four decimals.
// Both notices are compared word for word, so a change of the calculator's wording has to be made
// here too.
const QString Limit = QStringLiteral("已达到金额上限（922337203685477.5807）");
const QString Past = QStringLiteral("结果超出金额上限（922337203685477.5807），没有计算");

} // namespace

// The table behind keys() drives a bare Calculator through press(), without a window.
// popUpAtTheLimit() then clicks through the real widgets, to show that a refused result also stays
// out of the amount field.
class TestCalculator : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the keys for press() and the three texts expected after the last of them: the
    // number shown, the left operand with its waiting operator, and the notice. An empty pending
    // text means that no operation is waiting.
    void keys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("notice");
        // The limit while typing.
        QTest::newRow("15 nines: the last refused") << "999999999999999"
                                                    << "99999999999999"
                                                    << "" << Limit;
        // Every digit up to the exact limit is accepted, so the check refuses only what lies above
        // it, not what equals it.
        QTest::newRow("the limit itself") << "922337203685477.5807"
                                          << "922337203685477.5807"
                                          << ""
                                          << "";
        // Only the final 8 is refused. The display keeps the typed text .580 with its trailing
        // zero, since a number still being typed is not yet shortened.
        QTest::newRow("one unit past it") << "922337203685477.5808"
                                          << "922337203685477.580"
                                          << "" << Limit;
        // The first 15 digits lie below the limit; one more 0 would multiply them by ten, so even
        // a zero can be refused.
        QTest::newRow("a 16th whole digit") << "9223372036854770"
                                            << "922337203685477"
                                            << "" << Limit;
        // The 15th nine is refused and leaves 14. Backspace then takes one of the accepted digits,
        // which gives 13, and the notice goes.
        QTest::newRow("next key clears the notice") << "999999999999999<"
                                                    << "9999999999999"
                                                    << ""
                                                    << "";
        // The sum starts from the number that was kept: 99999999999999 + 1 = 100000000000000.
        QTest::newRow("refused, then an operation works") << "999999999999999+1="
                                                          << "100000000000000"
                                                          << ""
                                                          << "";
        // Results past the limit: not carried out, the operand kept.
        QTest::newRow("sum past the limit") << "922337203685477+1="
                                            << "1"
                                            << "922337203685477 +" << Past;
        // A second operator first works out the waiting sum. As that fails, the new operator is
        // not taken and the old one stays pending with its operand.
        QTest::newRow("chained sum past the limit") << "922337203685477+1+"
                                                    << "1"
                                                    << "922337203685477 +" << Past;
        QTest::newRow("product past the limit") << "100000000*100000000="
                                                << "100000000"
                                                << "100000000 ×" << Past;
        // Dividing by 0.5 doubles the number, so a quotient can pass the limit as well. The
        // operand typed as .5 is shown as 0.5.
        QTest::newRow("quotient past the limit") << "922337203685477/.5="
                                                 << "0.5"
                                                 << "922337203685477 ÷" << Past;
        // The first = leaves the negative limit as the left operand, and taking 1 more would give
        // -922337203685478.5807.
        QTest::newRow("below the negative limit") << "0-922337203685477.5807=-1="
                                                  << "1"
                                                  << "-922337203685477.5807 −" << Past;
        QTest::newRow("just at the limit") << "922337203685477+.5807="
                                           << "922337203685477.5807"
                                           << ""
                                           << "";
        QTest::newRow("after the notice, C starts over") << "922337203685477+1=C"
                                                         << "0"
                                                         << ""
                                                         << "";
        // Halves away from zero in × and ÷ (four decimals).
        QTest::newRow("× half up") << ".0001*.5="
                                   << "0.0001"
                                   << ""
                                   << "";
        // The exact product is 0.00015, which goes up to 0.0002. In the row before, 0.00005
        // becomes 0.0001, where rounding halves to the even digit would give 0.
        QTest::newRow("× half up, 3") << ".0003*.5="
                                      << "0.0002"
                                      << ""
                                      << "";
        QTest::newRow("× below half") << ".0001*.4="
                                      << "0"
                                      << ""
                                      << "";
        // A negative number is made by subtracting from 0. The product -0.00005 goes to -0.0001,
        // away from zero and not up towards it.
        QTest::newRow("× negative half away") << "0-.0001=*.5="
                                              << "-0.0001"
                                              << ""
                                              << "";
        // -0.00004 rounds to nothing, and the display must then read 0 without a minus sign.
        QTest::newRow("× negative below half") << "0-.0001=*.4="
                                               << "0"
                                               << ""
                                               << "";
        QTest::newRow("÷ half up") << ".0001/2="
                                   << "0.0001"
                                   << ""
                                   << "";
        QTest::newRow("÷ negative half away") << "0-.0001=/2="
                                              << "-0.0001"
                                              << ""
                                              << "";
        // 0.66666… is rounded at the fourth decimal and not cut off, which would give 0.6666.
        QTest::newRow("÷ thirds") << "2/3="
                                  << "0.6667"
                                  << ""
                                  << "";
        QTest::newRow("÷ negative thirds") << "0-2=/3="
                                           << "-0.6667"
                                           << ""
                                           << "";
        QTest::newRow("÷ by a negative") << "1/"
                                         << "1"
                                         << "1 ÷"
                                         << "";
        QTest::newRow("÷ one third") << "1/3="
                                     << "0.3333"
                                     << ""
                                     << "";
        // Division by zero is reported in the display itself, not in the notice, and nothing stays
        // pending.
        QTest::newRow("÷ by zero") << "5/0="
                                   << "不能除以零"
                                   << ""
                                   << "";
    }
    void keys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, display);
        QFETCH(QString, pending);
        QFETCH(QString, notice);
        Calculator c;
        c.clear();
        press(c, keys);
        QCOMPARE(c.display(), display);
        QCOMPARE(c.pending(), pending);
        QCOMPARE(c.notice(), notice);
    }

    // On the amount field: the notice shows in the pop-up, = with a result
    // past the limit hands nothing over, and the kept number can be used.
    void popUpAtTheLimit()
    {
        LedgerFixture fixture;
        // The lambda returns a fixed day, so the window gets the same date whenever the test is
        // run.
        MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *navigator = window.findChild<QWidget *>(QStringLiteral("cxDBNavigator1"));
        QTest::mouseClick(navigator->findChild<QToolButton *>(QStringLiteral("insertButton")), Qt::LeftButton);
        auto *amount = window.findChild<QLineEdit *>(QStringLiteral("cxDBCalcEdit1"));
        QTest::mouseClick(amount->findChild<QToolButton *>(QStringLiteral("dropDownButton")), Qt::LeftButton);
        auto *popup = amount->findChild<CalculatorPopup *>();
        // The pop-up is looked up only after the click on the drop-down button, and is checked
        // before the lines below use the pointer.
        QVERIFY(popup && popup->isVisible());
        auto *line = popup->findChild<QLabel *>(QStringLiteral("pending"));
        // Finds the buttons by object name. Only *, = and the digits are mapped, so other keys
        // need a branch of their own here.
        const auto click = [&](const QString &keys) {
            for (QChar k : keys) {
                const QString name = k == u'*'   ? QStringLiteral("multiply")
                                     : k == u'=' ? QStringLiteral("equals")
                                                 : QStringLiteral("digit%1").arg(k);
                QTest::mouseClick(popup->findChild<QPushButton *>(name), Qt::LeftButton);
            }
        };
        // Of the 16 nines the last two are refused. The second refusal comes on top of the first,
        // and the notice still stands after it.
        click(QStringLiteral("9999999999999999"));
        QCOMPARE(popup->displayText(), QStringLiteral("99999999999999"));
        QCOMPARE(line->text(), Limit);
        // 99999999999999 × 99 = 9899999999999901 lies past the limit, so = must neither close the
        // pop-up nor write to the field.
        click(QStringLiteral("*99="));
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->displayText(), QStringLiteral("99"));
        // One label carries both texts, the pending operation on the first line and the notice
        // under it.
        QCOMPARE(line->text(), QStringLiteral("99999999999999 ×\n") + Past);
        QCOMPARE(amount->text(), QString());
        // The picture is saved only when the variable names a folder; an ordinary run writes no
        // file.
        if (const QString folder = qEnvironmentVariable("LEDGORA_CALCULATOR_SCREENSHOT"); !folder.isEmpty())
            popup->grab().save(folder + QStringLiteral("/calculator-limit.png"));
        // Backspace to a smaller number; = now hands the product over.
        QTest::keyClick(popup, Qt::Key_Backspace);
        // Backspace has turned 99 into 9 while the left operand still waits: 99999999999999 × 9 =
        // 899999999999991 is within the limit, so this time the pop-up closes and the field gets
        // the result.
        click(QStringLiteral("="));
        QVERIFY(!popup->isVisible());
        QCOMPARE(amount->text(), QStringLiteral("899999999999991"));
    }
};

QTEST_MAIN(TestCalculator)
#include "tst_calculator.moc"
