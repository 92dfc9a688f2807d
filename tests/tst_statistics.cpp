// The statistics page: its boxes and controls, the three totals, fields the
// ledger rejects, and exact sums over many entries.
#include "store/dataset/dataset.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/pages/statisticspage.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// The braces fill MainWindowOptions by position, path first and date callable second, so this
// depends on the order of its members. The fixed date makes "today's month" March 2024 and
// "today's year" 2024 in the rows below.
MainWindowOptions optionsFor(const LedgerFixture &fixture)
{
    return MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }};
}

// Replaces a field's text by typing, as a user would: Latin characters on
// the keyboard, Chinese ones committed by the input method.
void type(QComboBox *field, const QString &text)
{
    // Selecting everything before Backspace clears the field in one stroke, so an empty text
    // leaves it blank, which the empty-year row of rejectedText relies on.
    field->lineEdit()->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    for (QChar c : text) {
        // Only ASCII goes through keyClick. "2024年" becomes four key strokes followed by one input
        // method commit.
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QApplication::sendEvent(field, &commit);
        }
    }
}

// Each box's button and the prefix of its result labels.
struct Box {
    // Object name of the push button, as findChild looks it up.
    const char *button;
    // shown() appends the row number to this: "m" leads to the labels m1, m2 and m3.
    const char *results;
};
// In order: the overall box, the month box and the year box.
constexpr Box Boxes[] = {{"Button3", "l"}, {"Button1", "m"}, {"Button2", "y"}};

} // namespace

// Exercises the statistics page through a real MainWindow. The calculating tests fill a
// LedgerFixture, open a window on it, set the year or month with type() where needed, then call
// press(), which clicks a box's button and hands back its labels through shown() as income,
// expense and surplus. One ErrorCatcher lives as long as the test object and collects reported
// errors. cleanup() runs after each test row and demands that it is empty, so a test that provokes
// an error has to take it first.
class TestStatistics : public QObject {
    Q_OBJECT

public:
    // For `--screenshots FOLDER` under a real display (scripts/screenshots):
    // the page after each button, with entries the sums leave out.
    void saveScreenshots(const QString &folder)
    {
        LedgerFixture fixture;
        // Each table gets one good entry and one that cannot count: the income "abc" has no
        // numeric amount, and the expense of 5 has a date that is not in the year-month-day form.
        fixture.addIncome(1500, "2024-03-01", "工资", QVariant());
        fixture.addIncome("abc", "2024-03-02", "奖金", QVariant());
        fixture.addExpense(350, "2024-03-02", "书", QVariant());
        fixture.addExpense(5, "三月", "书", QVariant());
        MainWindow window(optionsFor(fixture));
        window.resize(857, 529);
        window.show();
        // Waits until the window is really on screen. On failure QVERIFY returns from here and no
        // picture is written.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.pages()->setCurrentWidget(window.statisticsPage());
        for (QPushButton *b : {window.statisticsPage()->overallButton(), window.statisticsPage()->monthButton(),
                               window.statisticsPage()->yearButton()})
            b->click();
        // Lets the event loop run for a moment, so the new texts are laid out and painted before
        // the window is grabbed.
        QTest::qWait(200);
        window.grab().save(folder + QStringLiteral("/statistics-notes.png"));
    }

    // Both lookups return null when no child has that name and type.
    QComboBox *combo(MainWindow &window, const char *name) { return window.findChild<QComboBox *>(name); }
    QLabel *label(MainWindow &window, const char *name) { return window.findChild<QLabel *>(name); }

    // Presses a button and returns the three result labels of its box.
    QStringList press(MainWindow &window, const char *button, const char *results)
    {
        // The click is sent to the button itself, not to a point in the window, so callers such as
        // totals() need not bring the statistics page to the front first.
        auto *b = window.findChild<QPushButton *>(button);
        Q_ASSERT(b);
        QTest::mouseClick(b, Qt::LeftButton);
        return shown(window, results);
    }
    QStringList shown(MainWindow &window, const char *results)
    {
        QStringList texts;
        // Row 1 is the income, row 2 the expense and row 3 the surplus. Every expected list in
        // this class uses that order.
        for (int row = 1; row <= 3; ++row) {
            QLabel *l = label(window, qPrintable(QStringLiteral("%1%2").arg(QLatin1String(results)).arg(row)));
            Q_ASSERT(l);
            texts << l->text();
        }
        return texts;
    }

private slots:
    // Every case that expects an error takes it; anything left is a fault.
    void cleanup() { QCOMPARE(m_errors.take(), QStringList()); }

    // Every box, label, field and button: its text, box, place and weight.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("right"); // captions of results keep their right end
        QTest::addColumn<bool>("bold");
        // 2012 to 2014 are not in the list, and neither is 2024. A year outside it can therefore
        // only be typed or preset, which is why the fields must be editable.
        const QString years = QStringLiteral("2005|2006|2007|2008|2009|2010|2011|2015|2016");
        // box is the object name of the direct parent. A null text marks the two year fields,
        // which take the shared list above. A right end of 0 means that the place is checked by
        // left and top; otherwise left is not compared, because a caption's left edge moves with
        // the width of its text.
        const struct {
            const char *name, *box, *text;
            int left, top, right;
            bool bold;
        } rows[] = {
            {"RzGroupBox6", "TabSheet3", "总账统计", 0, 0, 0, false},
            {"RzGroupBox7", "TabSheet3", "月统计", 0, 150, 0, false},
            {"RzGroupBox5", "TabSheet3", "年统计", 0, 300, 0, false},
            {"Button3", "RzGroupBox6", "开始计算", 296, 26, 0, false},
            {"Label9", "RzGroupBox6", "您自使用本软件以来,总共入账(收入):", 51, 64, 274, false},
            {"Label10", "RzGroupBox6", "总共出账(消费):", 176, 92, 275, false},
            {"Label11", "RzGroupBox6", "盈余:", 239, 120, 272, true},
            {"l1", "RzGroupBox6", "", 294, 64, 0, false},
            {"l2", "RzGroupBox6", "", 294, 92, 0, false},
            {"l3", "RzGroupBox6", "", 294, 120, 0, true},
            {"Label12", "RzGroupBox7", "察看", 32, 32, 0, false},
            {"ComboBox1", "RzGroupBox7", nullptr, 72, 28, 0, false},
            {"Label13", "RzGroupBox7", "年", 152, 32, 0, false},
            {"ComboBox2", "RzGroupBox7", "1|2|3|4|5|6|7|8|9|10|11|12", 176, 28, 0, false},
            {"Label14", "RzGroupBox7", "月的记账", 232, 32, 0, false},
            {"Button1", "RzGroupBox7", "确定", 296, 26, 0, false},
            {"Label15", "RzGroupBox7", "本月总共入账(收入):", 155, 72, 280, false},
            {"Label16", "RzGroupBox7", "总共出账(消费):", 181, 100, 280, false},
            {"Label17", "RzGroupBox7", "盈余:", 244, 128, 277, true},
            {"m1", "RzGroupBox7", "", 296, 72, 0, false},
            {"m2", "RzGroupBox7", "", 296, 100, 0, false},
            {"m3", "RzGroupBox7", "", 296, 129, 0, true},
            {"Label18", "RzGroupBox5", "察看", 32, 32, 0, false},
            {"ComboBox3", "RzGroupBox5", nullptr, 72, 28, 0, false},
            {"Label19", "RzGroupBox5", "年", 152, 32, 0, false},
            {"Label20", "RzGroupBox5", "的记账", 168, 32, 0, false},
            {"Button2", "RzGroupBox5", "确定", 296, 26, 0, false},
            {"Label21", "RzGroupBox5", "本年总共入账(收入):", 155, 72, 280, false},
            {"Label22", "RzGroupBox5", "总共出账(消费):", 181, 100, 280, false},
            {"Label23", "RzGroupBox5", "盈余:", 244, 128, 277, true},
            {"y1", "RzGroupBox5", "", 296, 72, 0, false},
            {"y2", "RzGroupBox5", "", 296, 100, 0, false},
            {"y3", "RzGroupBox5", "", 296, 128, 0, true},
        };
        // The names are plain ASCII, but the texts are Chinese and have to be decoded as UTF-8.
        for (const auto &r : rows)
            QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.box)
                                  << (r.text ? QString::fromUtf8(r.text) : years) << QPoint(r.left, r.top) << r.right
                                  << r.bold;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QPoint, at);
        QFETCH(int, right);
        QFETCH(bool, bold);
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture));
        window.show();
        // Brings the page to the front, so that its layout has been applied before any position is
        // read.
        window.statisticsAction()->trigger();
        auto *w = window.statisticsPage()->findChild<QWidget *>(name);
        QVERIFY(w);
        // Places are relative to the parent, so the right parent is confirmed before the
        // coordinates are compared.
        QCOMPARE(w->parentWidget()->objectName(), box);
        // x plus width is the first pixel beyond the label, one more than QRect::right() would
        // give. For Label9 it must be 274, however wide the font makes the text.
        if (right) {
            QCOMPARE(w->y(), at.y());
            QCOMPARE(w->x() + w->width(), right);
        } else {
            QCOMPARE(w->pos(), at);
        }
        if (auto *l = qobject_cast<QLabel *>(w)) {
            QCOMPARE(l->text(), text);
            // A label is exactly as large as its text needs, with no spare room and nothing cut
            // off.
            QCOMPARE(l->size(), l->sizeHint());
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            QCOMPARE(b->text(), text);
            QCOMPARE(b->size(), QSize(75, 25));
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            QCOMPARE(g->title(), text);
            QCOMPARE(g->height(), 150);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            // The items are joined with the same bar as in the table, so one comparison covers
            // their number, order and texts.
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            QCOMPARE(items.join(u'|'), text);
            QVERIFY(c->isEditable());
        } else {
            QFAIL("unexpected kind of control");
        }
        // Bold ones are the page's font made bold; the rest the plain font.
        QFont expected = window.statisticsPage()->font();
        // Starts from the page's own font and changes only the weight, so a control with a
        // different family or size fails as well.
        expected.setBold(bold);
        QCOMPARE(w->font(), expected);
    }

    // The boxes and the panels beside them share the page's width, the
    // boxes never narrower than their contents; labels refit when the font
    // changes, and the tab order runs through each box.
    void layoutAndTabOrder()
    {
        LedgerFixture fixture;
        fixture.addIncome("123456.78", "2024-03-01", "工资", "");
        MainWindow window(optionsFor(fixture));
        window.show();
        window.statisticsAction()->trigger();
        // Keyboard focus needs an active window. Without the wait, focusWidget() could still be
        // null when the first Tab is sent.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // One narrow and one wide window, so the boxes are checked both when space is short and
        // when there is plenty.
        for (int width : {700, 1200}) {
            window.resize(width, 600);
            // Delivers the pending resize and layout events. Without this the geometry below could
            // still be that of the previous width.
            QCoreApplication::processEvents();
            for (const char *name : {"RzGroupBox6", "RzGroupBox7", "RzGroupBox5"}) {
                const QWidget *box = window.findChild<QWidget *>(name);
                const QWidget *panels = window.statisticsPage()->panels();
                QCOMPARE(box->geometry().left(), 0);
                QVERIFY(box->width() >= 460);
                // Strictly greater, so that a box and the panels beside it never overlap.
                QVERIFY(panels->x() > box->geometry().right());
                // QRect::right() is the last pixel inside the rectangle, hence the page's width
                // minus 1.
                QCOMPARE(panels->geometry().right(), window.statisticsPage()->width() - 1);
                QCOMPARE(box->height(), 150);
            }
        }

        // Fills l1 first, so that the font change below has a result text to refit.
        press(window, "Button3", "l");
        QLabel *caption = label(window, "Label9");
        QLabel *result = label(window, "l1");
        QFont large = caption->font();
        large.setPixelSize(24);
        // The two labels grow in opposite directions. The caption keeps its right end at 274 and
        // spreads to the left, while the result keeps its top left corner at (294, 64) and spreads
        // to the right.
        caption->setFont(large);
        result->setFont(large);
        QCOMPARE(caption->size(), caption->sizeHint());
        QCOMPARE(caption->x() + caption->width(), 274);
        QCOMPARE(result->size(), result->sizeHint());
        QCOMPARE(result->pos(), QPoint(294, 64));

        const QStringList chain{"ComboBox1", "ComboBox2", "Button1", "ComboBox3", "Button2"};
        combo(window, "ComboBox1")->setFocus(Qt::TabFocusReason);
        // Starts at 1 because ComboBox1 was given the focus by hand. Each Tab goes to whatever
        // holds the focus at that moment, so one wrong step ends the walk.
        for (int i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), chain[i]);
        }
    }

    // Each box on the same ledger: March 2024 against February, 2024 against 2023.
    void totals_data()
    {
        QTest::addColumn<QStringList>("incomes"); // amount@date
        QTest::addColumn<QStringList>("expenses");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("year");  // typed into the box's year field, or left as is
        QTest::addColumn<QString>("month"); // typed into the month field, or left as is
        QTest::addColumn<QStringList>("expected");

        // The dates sit on the edges of the periods: 29 February just before March, 31 March as
        // its last day, 31 December as the last day of the year, and March 2023 as the same month
        // of another year.
        const QStringList incomes{"1500@2024-03-01", "200.5@2024-03-31", "99@2024-02-29", "1000@2023-03-10"};
        const QStringList expenses{"350@2024-03-15", "0.25@2024-12-31", "7@2023-03-01"};
        QTest::newRow("both tables empty") << QStringList() << QStringList() << "Button3"
                                           << ""
                                           << "" << QStringList{"0", "0", "0"};
        // Every date counts: 1500 + 200.5 + 99 + 1000 = 2799.5 and 350 + 0.25 + 7 = 357.25, which
        // leaves 2442.25.
        QTest::newRow("overall") << incomes << expenses << "Button3"
                                 << ""
                                 << "" << QStringList{"2799.5", "357.25", "2442.25"};
        // The amount has 16 significant digits. With 12 before the point, 15 digits leave three
        // decimals, so .3456 is shown as .346.
        QTest::newRow("sum shown to 15 digits")
            << QStringList{"123456789012.3456@2024-03-01"} << QStringList() << "Button3"
            << ""
            << "" << QStringList{"123456789012.346", "0", "123456789012.346"};
        // Only the two March 2024 incomes count, 1500 + 200.5 = 1700.5, against the single expense
        // of 350.
        QTest::newRow("today's month") << incomes << expenses << "Button1"
                                       << ""
                                       << "" << QStringList{"1700.5", "350", "1350.5"};
        // February joins in, 1700.5 + 99 = 1799.5, and so does the expense of 31 December, 350 +
        // 0.25 = 350.25.
        QTest::newRow("today's year") << incomes << expenses << "Button2"
                                      << ""
                                      << "" << QStringList{"1799.5", "350.25", "1449.25"};
        // The April income falls outside the month, so the income is a plain "0", not a blank, and
        // the surplus is negative.
        QTest::newRow("month with expenses only")
            << QStringList{"5@2024-04-01"} << QStringList{"80@2024-03-20"} << "Button1"
            << ""
            << "" << QStringList{"0", "80", "-80"};
        // Only the year is typed. The month field keeps today's 3, which is what the expense of
        // 2015-03-02 matches.
        QTest::newRow("month of a listed year") << incomes << QStringList{"12.5@2015-03-02"} << "Button1"
                                                << "2015"
                                                << "" << QStringList{"0", "12.5", "-12.5"};
        // A number that is no month is not an error. It matches no entry and gives three zeros,
        // unlike the texts in rejectedText.
        QTest::newRow("month 13") << incomes << expenses << "Button1"
                                  << ""
                                  << "13" << QStringList{"0", "0", "0"};
        // The income of 2012 is there to be left out: 300 - 120.75 = 179.25.
        QTest::newRow("year 2013, not in the list")
            << QStringList{"300@2013-06-01", "40@2012-06-01"} << QStringList{"120.75@2013-01-31"} << "Button2"
            << "2013"
            << "" << QStringList{"300", "120.75", "179.25"};
        // The surplus is the exact decimal difference of the two shown texts.
        const auto surplus = [](const char *name, const char *income, const char *expense, const char *shown) {
            // Both entries fall on one day and the overall button is used, so each amount is
            // itself the total that the surplus is worked out from.
            QTest::newRow(name) << QStringList{QString::fromLatin1(income) + QStringLiteral("@2024-03-01")}
                                << QStringList{QString::fromLatin1(expense) + QStringLiteral("@2024-03-01")}
                                << "Button3"
                                << ""
                                << ""
                                << QStringList{QString::fromLatin1(income), QString::fromLatin1(expense),
                                               QString::fromLatin1(shown)};
        };
        // Subtracting these two as binary floating point leaves stray digits after the 0.1 that
        // would show within 15 places.
        surplus("surplus without binary noise", "1234567.8", "1234567.7", "0.1");
        // The exact difference is 12345678901234.45, one digit too many and halfway between .4 and
        // .5. It goes up to .5.
        surplus("surplus near a tie", "12345678901234.5", "0.05", "12345678901234.5");
        // Taking away a negative expense adds it: the exact result 10807595040475.95 has 16
        // digits, and at 15 it rounds to a whole number, shown without a decimal point.
        surplus("surplus over a negative expense", "382792904404.95", "-10424802136071", "10807595040476");
        // Another tie: the exact 3290565354683.505 has 16 digits and becomes .51. Rounding halves
        // to the even digit would give .50.
        surplus("surplus rounded to 15 digits", "3290565448255.01", "93571.505", "3290565354683.51");
        // The sum 999999999999999.5 rounds at 15 digits to the next power of ten, which is shown
        // in exponent form.
        QTest::newRow("surplus of 1E15") << QStringList{"500000000000000@2024-03-01", "499999999999999.5@2024-03-01"}
                                         << QStringList() << "Button3"
                                         << ""
                                         << "" << QStringList{"1E15", "0", "1E15"};
    }
    void totals()
    {
        QFETCH(QStringList, incomes);
        QFETCH(QStringList, expenses);
        QFETCH(QString, button);
        QFETCH(QString, year);
        QFETCH(QString, month);
        QFETCH(QStringList, expected);
        LedgerFixture fixture;
        // Section 0 is the amount and everything after the @ is the date. Both are passed on as
        // text, so the ledger receives the digits exactly as written in the row.
        for (const QString &e : incomes)
            fixture.addIncome(e.section(u'@', 0, 0), e.section(u'@', 1), QStringLiteral("项"), QString());
        for (const QString &e : expenses)
            fixture.addExpense(e.section(u'@', 0, 0), e.section(u'@', 1), QStringLiteral("项"), QString());
        MainWindow window(optionsFor(fixture));
        window.show();
        const char *results = button == "Button3" ? "l" : button == "Button1" ? "m" : "y";
        // The overall box has no year field, so ComboBox1 stands in for it here. No row types into
        // it for that box, and only its item count is checked.
        QComboBox *yearField = combo(window, button == "Button2" ? "ComboBox3" : "ComboBox1");
        if (!year.isEmpty()) {
            type(yearField, year);
            // By default an editable QComboBox adds a typed text to its list on Return. Pressing
            // it here gives the item count check below something to catch.
            QTest::keyClick(yearField, Qt::Key_Return);
        }
        if (!month.isEmpty())
            type(combo(window, "ComboBox2"), month);

        // The labels are blank until a press, so the texts read next must come from the button and
        // not from opening the window.
        QCOMPARE(shown(window, results), QStringList({"", "", ""}));
        QCOMPARE(press(window, qPrintable(button), results), expected);
        // The labels were sized for an empty text, so this shows that they are refitted once a
        // result is set.
        for (int row = 1; row <= 3; ++row) {
            const QLabel *l = label(window, qPrintable(QStringLiteral("%1%2").arg(QLatin1String(results)).arg(row)));
            QCOMPARE(l->size(), l->sizeHint());
        }
        // Typing a year (even with Return) leaves the list as it was.
        QCOMPARE(yearField->count(), 9);
        // The other boxes are untouched.
        for (const char *other : {"l", "m", "y"})
            if (qstrcmp(other, results) != 0)
                QCOMPARE(shown(window, other), QStringList({"", "", ""}));
    }

    // Pressing again shows the same texts; entries added since count.
    void pressAgain()
    {
        LedgerFixture fixture;
        fixture.addIncome("1500", "2024-03-01", "工资", "");
        fixture.addExpense("350", "2024-03-02", "房租", "");
        MainWindow window(optionsFor(fixture));
        window.show();
        const QStringList first = press(window, "Button1", "m");
        QCOMPARE(first, QStringList({"1500", "350", "1150"}));
        QCOMPARE(press(window, "Button1", "m"), first);
        // Added through the fixture while the window is open. The next press has to read the
        // ledger again: 350 + 0.1 = 350.1 and 1500 - 350.1 = 1149.9.
        fixture.addExpense("0.1", "2024-03-03", "茶", "");
        QCOMPARE(press(window, "Button1", "m"), QStringList({"1500", "350.1", "1149.9"}));
        // Every entry here is dated March 2024, so the overall box must agree with the month box.
        QCOMPARE(press(window, "Button3", "l"), QStringList({"1500", "350.1", "1149.9"}));
        QCOMPARE(press(window, "Button3", "l"), QStringList({"1500", "350.1", "1149.9"}));
    }

    // A year or month text the ledger rejects: reported, and the press stops
    // at its first statement, so all three labels keep their texts.
    void rejectedText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        // The rows cover three ways to be no number: letters only, nothing at all, and digits
        // followed by another character.
        QTest::newRow("month abc") << "ComboBox2"
                                   << "abc"
                                   << "Button1";
        QTest::newRow("month year empty") << "ComboBox1"
                                          << ""
                                          << "Button1";
        QTest::newRow("year 2024年") << "ComboBox3"
                                     << "2024年"
                                     << "Button2";
    }
    void rejectedText()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, button);
        LedgerFixture fixture;
        fixture.addIncome("1500", "2024-03-01", "工资", "");
        fixture.addExpense("350", "2024-03-02", "房租", "");
        MainWindow window(optionsFor(fixture));
        window.show();
        const char *results = button == "Button1" ? "m" : "y";
        // A good press first, so the labels hold known texts. If they were still blank, a rejected
        // press that cleared them would go unnoticed.
        const QStringList before = press(window, qPrintable(button), results);
        QCOMPARE(before, QStringList({"1500", "350", "1150"}));
        fixture.addIncome("1", "2024-03-03", "", ""); // a press that got through would show it

        type(combo(window, qPrintable(field)), text);
        // Makes sure that the bad text really arrived in the field; otherwise the press would be
        // testing the old value.
        QCOMPARE(combo(window, qPrintable(field))->currentText(), text);
        QCOMPARE(press(window, qPrintable(button), results), before);
        // Taking the messages also empties the catcher, which cleanup() requires. Exactly one is
        // expected, because the press stops before a second statement could add its own.
        const QStringList errors = m_errors.take();
        QCOMPARE(errors.size(), 1);
        if (!text.isEmpty())
            QVERIFY2(errors[0].contains(text), qPrintable(errors[0]));
        // After a rejected press the statistics dataset is left closed, and the good press at the
        // end opens it again.
        QVERIFY(!window.statisticsList()->isActive());

        // The next press with a good text works again.
        type(combo(window, qPrintable(field)), field == "ComboBox2" ? "3" : "2024");
        // The income of 1 added earlier shows only now: 1500 + 1 = 1501, and 1501 - 350 = 1151.
        QCOMPARE(press(window, qPrintable(button), results), QStringList({"1501", "350", "1151"}));
        QVERIFY(window.statisticsList()->isActive());
    }

    // Both statements of a box bind the same fields, so a text cannot pass
    // the first and fail the second; a ledger whose expense table has gone
    // since the window opened stops every box at its second statement.
    void rejectedSecondStatement()
    {
        LedgerFixture fixture;
        fixture.addIncome("1500", "2024-03-01", "工资", "");
        fixture.addExpense("350", "2024-03-02", "房租", "");
        MainWindow window(optionsFor(fixture));
        window.show();
        // All entries are dated March 2024, so the overall, month and year boxes share the same
        // three results.
        const QStringList before{"1500", "350", "1150"};
        for (const Box &box : Boxes)
            QCOMPARE(press(window, box.button, box.results), before);

        fixture.addIncome("500", "2024-03-04", "奖金", "");
        // Renaming the table leaves the income statement working and makes the expense statement
        // fail, which no text in the fields could bring about.
        fixture.exec(QStringLiteral("alter table expen rename to expen_gone"));
        for (const Box &box : Boxes) {
            // Only the first label moves, to 1500 + 500 = 2000. The expense and the surplus keep
            // their old texts, so for a moment the three do not add up; that is the expected state
            // after a stop halfway.
            QCOMPARE(press(window, box.button, box.results), QStringList({"2000", "350", "1150"}));
            // One message per box, taken inside the loop so that each press is counted by itself.
            QCOMPARE(m_errors.take().size(), 1);
            QVERIFY(!window.statisticsList()->isActive());
        }
    }

    // A million cents add up exactly.
    void millionEntries()
    {
        LedgerFixture fixture;
        // One recursive statement counts from 1 to 1000000 and inserts a row for each number,
        // which spares a million separate addIncome calls. The amounts are stored as the text
        // '0.01', and adding that value in binary floating point would drift away from 10000.
        fixture.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<1000000) "
                                    "insert into gain(本次进帐,进帐时间) select '0.01','2024-03-01' from n"));
        MainWindow window(optionsFor(fixture));
        window.show();
        QCOMPARE(press(window, "Button3", "l"), QStringList({"10000", "0", "10000"}));
        // The rows are dated in the fixed month, so the month box has to add up the same million
        // entries.
        QCOMPARE(press(window, "Button1", "m"), QStringList({"10000", "0", "10000"}));
    }

private:
    ErrorCatcher m_errors; // for the whole run, so no message box ever blocks
};

// Takes the place of QTEST_MAIN. saveScreenshots and the helpers are public but not slots, so Qt
// Test does not run them as test cases in an ordinary run.
LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestStatistics)
#include "tst_statistics.moc"
