/*
 * Checks how long double amounts become label text and how such text is read back, mostly through
 * tables that pair an input with the exact text or number expected. The formatting table fixes the
 * rounding and the choice between plain and E form; the reading tables fix what counts as a
 * number; the surplus table joins both, from two texts to the text of their difference. Rejected
 * input must raise a LedgerError that quotes it. The last test switches the process's numeric
 * locale and repeats a few checks, so it has to put the locale back.
 */
#include "store/values/ledgererror.h"
#include "store/values/numbertext.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

// Test table columns travel through Qt's metatype system, which has no built-in entry for long
// double.
Q_DECLARE_METATYPE(long double)

namespace {

// All digits of a long double that matter, for failure messages.
QByteArray exact(long double value)
{
    // Ample room: a sign, 25 digits, a point and an exponent such as e-4951 stay well below 64
    // characters, even with the few leading zeros that %g can add.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.25Lg", value);
    return buf;
}

// The text is quoted exactly as it was passed in, untrimmed, so the "blanks only" row expects its
// three blanks between the quotation marks.
QString badValueMessage(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”不是有效的数字。");
}

} // namespace

// QtTest runs each _data slot before the slot it is named after, then runs that slot once per row.
// A new table needs both slots, with column names and types that match the QFETCH lines.
class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void general_data();
    void general();
    void read_data();
    void read();
    void readsBackEveryShownText_data();
    void readsBackEveryShownText();
    void readRejects_data();
    void readRejects();
    void surplus_data();
    void surplus();
    void surplusRejectsEitherText();
    void ignoresTheUsersLocale_data();
    void ignoresTheUsersLocale();
};

// The rows together fix these rules: at most 15 significant digits, no trailing zeros after the
// point, plain digits from 0.00001 up to below 1E15, and E form outside that range.
void TestNumberText::general_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("decimal") << 1234.5L << "1234.5";
    QTest::newRow("whole") << 80.0L << "80";
    QTest::newRow("fraction below one") << 0.25L << "0.25";
    QTest::newRow("whole with zeros") << 10000.0L << "10000";
    QTest::newRow("negative decimal") << -1234.5L << "-1234.5";
    QTest::newRow("0.1 has no binary tail") << 0.1L << "0.1";
    QTest::newRow("one third") << 1 / 3.0L << "0.333333333333333";
    QTest::newRow("two thirds round up") << 2 / 3.0L << "0.666666666666667";

    QTest::newRow("zero") << 0.0L << "0";
    // The sign of a negative zero must not reach the label.
    QTest::newRow("negative zero") << -0.0L << "0";

    QTest::newRow("largest plain whole") << 999999999999999.0L << "999999999999999";
    // The 16th digit is a 4, so the value keeps 15 whole digits and stays plain. With .5 instead,
    // a row further down, it becomes 1E15: the form has to be chosen after rounding, not from the
    // raw value.
    QTest::newRow("just below 1E15 rounds down") << 999999999999999.4L << "999999999999999";
    QTest::newRow("1E15") << 1E15L << "1E15";
    QTest::newRow("1E16") << 1E16L << "1E16";
    QTest::newRow("-1E16") << -1E16L << "-1E16";
    // The first 15 digits end in 345 and the next is a 6, so the mantissa ends in 346.
    QTest::newRow("16 digits rounded in E form") << 123456789012345678.0L << "1.23456789012346E17";
    QTest::newRow("negative in E form") << -123456789012345678.0L << "-1.23456789012346E17";
    QTest::newRow("large") << 1E300L << "1E300";
    QTest::newRow("largest long double") << LDBL_MAX << "1.18973149535723E4932";

    QTest::newRow("smallest plain") << 0.00001L << "0.00001";
    QTest::newRow("just below 0.00001 rounds up") << 0.000009999999999999999L << "0.00001";
    QTest::newRow("below 0.00001") << 0.0000099999L << "9.9999E-6";
    QTest::newRow("1E-6") << 1E-6L << "1E-6";
    QTest::newRow("1.5E-7") << 1.5E-7L << "1.5E-7";
    QTest::newRow("negative small plain") << -0.00009L << "-0.00009";
    QTest::newRow("negative small in E form") << -1.5E-7L << "-1.5E-7";
    QTest::newRow("smallest normal") << LDBL_MIN << "3.36210314311209E-4932";
    // This is 2^-16445, the smallest step of the 80-bit format with a 64-bit mantissa. The row
    // holds only where long double has that format.
    QTest::newRow("smallest subnormal") << std::numeric_limits<long double>::denorm_min() << "3.64519953188247E-4951";
    // The longest exact expansion that a long double has (11,514 digits).
    QTest::newRow("longest expansion") << LDBL_MIN * (2 - std::ldexp(1.0L, -63)) << "6.72420628622419E-4932";

    // Exact binary values whose 16th digit is the last and a 5: the half goes
    // away from zero, also where rounding half to even would go the other way.
    QTest::newRow("half, whole") << 100000000000000.5L << "100000000000001";
    QTest::newRow("half, whole, negative") << -100000000000000.5L << "-100000000000001";
    // Rounding half to even would keep the 2 and show .2; away from zero gives .3.
    QTest::newRow("half, fraction") << 12345678901234.25L << "12345678901234.3";
    QTest::newRow("half, E form") << 1000000000000005.0L << "1.00000000000001E15";
    // 5 / 2^21 is exactly 2.384185791015625E-6, 16 digits with a final 5, so the tie is real and
    // not an effect of an inexact literal.
    QTest::newRow("half, small E form") << std::ldexp(5.0L, -21) << "2.38418579101563E-6";
    QTest::newRow("half, small E form, negative") << -std::ldexp(5.0L, -21) << "-2.38418579101563E-6";
    QTest::newRow("half carries into 1E15") << 999999999999999.5L << "1E15";
    // 100000000000000.49899…: the 16th digit is a 4, and the 17th an 8.
    QTest::newRow("just under a half") << 100000000000000.499L << "100000000000000";

    QTest::newRow("NaN") << std::numeric_limits<long double>::quiet_NaN() << "NAN";
    QTest::newRow("infinity") << std::numeric_limits<long double>::infinity() << "INF";
    QTest::newRow("negative infinity") << -std::numeric_limits<long double>::infinity() << "-INF";
}

void TestNumberText::general()
{
    QFETCH(long double, value);
    QFETCH(QString, shown);
    QCOMPARE(NumberText::general(value), shown);
}

void TestNumberText::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<long double>("value");

    QTest::newRow("decimal") << "1700.5" << 1700.5L;
    QTest::newRow("negative") << "-80" << -80.0L;
    QTest::newRow("zero") << "0" << 0.0L;
    QTest::newRow("blanks around") << " 12 " << 12.0L;
    QTest::newRow("tab and newline around") << "\t12\n" << 12.0L;
    QTest::newRow("E form") << "1E-6" << 1E-6L;
    QTest::newRow("small e") << "1.5e-7" << 1.5E-7L;
    // Read straight into long double: the double nearest 0.1 is a different
    // long double.
    QTest::newRow("0.1 in long double") << "0.1" << 0.1L;
    // Near 1E14 doubles lie 1/64 apart, so a detour through double would turn .499 into .5, and
    // the label would then show 100000000000001.
    QTest::newRow("more digits than a double holds") << "100000000000000.499" << 100000000000000.499L;
}

void TestNumberText::read()
{
    QFETCH(QString, text);
    QFETCH(long double, value);
    const long double got = NumberText::read(text);
    // Compared with no tolerance, since the neighbouring long double is already a wrong result.
    // The message prints 25 digits so that two neighbours look different.
    QVERIFY2(got == value, exact(got) + " is not " + exact(value));
}

// Every text that a label can show reads back as a number that is shown
// the same way again.
void TestNumberText::readsBackEveryShownText_data()
{
    QTest::addColumn<QString>("shown");

    // The last two texts sit at the ends of the range. The smallest is rounded to a subnormal when
    // read, so a reader that treats every underflow as an error would fail here. The largest was
    // rounded down from LDBL_MAX and therefore still fits.
    for (const char *shown :
         {"1350.5", "-80", "0", "0.0999999999999091", "1E15", "1E-6", "0.00009", "1.23456789012346E17", "-1.5E-7",
          "999999999999999", "3.64519953188247E-4951", "1.18973149535723E4932"})
        QTest::newRow(shown) << QString::fromLatin1(shown);
}

void TestNumberText::readsBackEveryShownText()
{
    QFETCH(QString, shown);
    // The round trip starts from text, because 15 digits can't give back every long double; only
    // the shown form has to be stable.
    QCOMPARE(NumberText::general(NumberText::read(shown)), shown);
}

void TestNumberText::readRejects_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("word") << "abc";
    QTest::newRow("decimal comma") << "1,5";
    QTest::newRow("number then letters") << "12abc";
    QTest::newRow("two numbers") << "12 34";
    QTest::newRow("blank after the sign") << "- 80";
    QTest::newRow("two points") << "1.5.2";
    QTest::newRow("exponent without digits") << "1E";
    // These are digits to Unicode, but only ASCII digits count as a number here.
    QTest::newRow("full-width digits") << QStringLiteral("１２");
    // The explicit length keeps the NUL and the 3 after it; without it the text would end at "12"
    // and be valid. The literal is split because \03 would be read as a single octal escape.
    QTest::newRow("NUL inside") << QString::fromUtf8("12\0"
                                                     "3",
                                                     4);
}

void TestNumberText::readRejects()
{
    QFETCH(QString, text);
    try {
        NumberText::read(text);
        // Reached only if read() returns normally. QFAIL then leaves the function.
        QFAIL("the text was accepted");
    } catch (const LedgerError &e) {
        QCOMPARE(e.kind(), LedgerError::Kind::BadValue);
        QCOMPARE(e.message(), badValueMessage(text));
    }
}

// Each row expects income minus expense, rounded and shown by the same rules as a single value.
void TestNumberText::surplus_data()
{
    QTest::addColumn<QString>("income");
    QTest::addColumn<QString>("expense");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "1700.5"
                           << "350"
                           << "1350.5";
    QTest::newRow("negative") << "0"
                              << "80"
                              << "-80";
    QTest::newRow("binary tails cancel") << "0.3"
                                         << "0.1"
                                         << "0.2";
    // With doubles this would show 0.0999999999999091, because 1700.1 is stored about 9E-14 too
    // low.
    QTest::newRow("small difference") << "1700.1"
                                      << "1700"
                                      << "0.1";
    // Even a plain long double subtraction falls short here: with a 64-bit mantissa the errors of
    // the two operands add up to about 9E-14, which would show as 0.0999999999999091.
    QTest::newRow("no binary noise") << "1234567.8"
                                     << "1234567.7"
                                     << "0.1";
    // The decimal difference is 12345678901234.45, a tie at the 15th digit, so it goes up to .5.
    QTest::newRow("near-tie rounds half away") << "12345678901234.5"
                                               << "0.05"
                                               << "12345678901234.5";
    // The exact result is 10807595040475.95; rounding its last 5 carries into the whole part and
    // leaves no decimals.
    QTest::newRow("minus a negative") << "382792904404.95"
                                      << "-10424802136071"
                                      << "10807595040476";
    QTest::newRow("16 digits round") << "3290565448255.01"
                                     << "93571.505"
                                     << "3290565354683.51";
    // The difference has sixteen nines, one digit too many, and rounds back up to 1E16.
    QTest::newRow("E form minus one") << "1E16"
                                      << "1"
                                      << "1E16";
    QTest::newRow("E forms both sides") << "1.5E-7"
                                        << "-2.5E-7"
                                        << "4E-7";
    QTest::newRow("negative result half away") << "0"
                                               << "12345678901234.55"
                                               << "-12345678901234.6";
    QTest::newRow("half rounds up to 1E15") << "999999999999999.5"
                                            << "0"
                                            << "1E15";
    QTest::newRow("E form small") << "0.000001"
                                  << "0"
                                  << "1E-6";
    QTest::newRow("plain small") << "0.00009"
                                 << "0"
                                 << "0.00009";
    QTest::newRow("E form large") << "123456789012345678"
                                  << "0"
                                  << "1.23456789012346E17";
    QTest::newRow("digits beyond double") << "100000000000000.499"
                                          << "0"
                                          << "100000000000000";
    QTest::newRow("equal") << "350"
                           << "350"
                           << "0";
    // Blanks and E form are accepted as input, and the result drops below 1E15, so it is shown
    // plain.
    QTest::newRow("shown texts with blanks") << " 1E15 "
                                             << " 1 "
                                             << "999999999999999";
}

void TestNumberText::surplus()
{
    QFETCH(QString, income);
    QFETCH(QString, expense);
    QFETCH(QString, shown);
    QCOMPARE(NumberText::surplus(income, expense), shown);
}

// The third member of each tuple is the operand that the message must quote, which shows whether
// the error names the right one. INF and 0x10 are included because C's strtold accepts both;
// 1E999999 is well formed but beyond the range of long double.
void TestNumberText::surplusRejectsEitherText()
{
    for (const auto &[income, expense, bad] :
         {std::tuple{"abc", "350", "abc"}, std::tuple{"1700.5", "", ""}, std::tuple{"1,5", "0", "1,5"},
          std::tuple{"0", "1E", "1E"}, std::tuple{".", "0", "."}, std::tuple{"INF", "0", "INF"},
          std::tuple{"0x10", "0", "0x10"}, std::tuple{"1E999999", "0", "1E999999"}}) {
        try {
            NumberText::surplus(QString::fromUtf8(income), QString::fromUtf8(expense));
            QFAIL(qPrintable(QStringLiteral("“%1” − “%2” was accepted").arg(income, expense)));
        } catch (const LedgerError &e) {
            QCOMPARE(e.kind(), LedgerError::Kind::BadValue);
            QCOMPARE(e.message(), badValueMessage(QString::fromUtf8(bad)));
        }
    }
}

// The application runs in the user's locale; where that writes numbers
// with another decimal separator, the texts must still use and accept '.',
// and only '.'.
void TestNumberText::ignoresTheUsersLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("separator");

    QTest::newRow("German, comma") << QByteArray("de_DE") << ",";
    // This separator takes two bytes in UTF-8, so code that handles the separator as a single char
    // fails here even if it passes with the comma.
    QTest::newRow("Pashto, two-byte separator") << QByteArray("ps_AF") << QStringLiteral("٫");
}

void TestNumberText::ignoresTheUsersLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, separator);

    // Declared before the guard below, so the directory is removed only after the old locale is
    // back in force.
    QTemporaryDir made;
    // Copied into a QByteArray because a later setlocale call may overwrite the string it returns.
    const QByteArray saved = std::setlocale(LC_NUMERIC, nullptr);
    // A guard is needed because QSKIP and a failed QCOMPARE return early, and a leftover locale
    // would affect whatever runs next in this process.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, saved.constData()); });
    // True only if the locale could be set and really has the expected separator; a locale that
    // exists but writes '.' would prove nothing.
    const auto use = [&](const QByteArray &name) {
        return std::setlocale(LC_NUMERIC, name.constData())
               && QString::fromUtf8(std::localeconv()->decimal_point) == separator;
    };

    // Systems differ in how they spell the codeset suffix, so both forms are tried.
    bool inForce = use(locale + ".UTF-8") || use(locale + ".utf8");
    if (!inForce && made.isValid()) { // not installed: make it for this test
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        localedef.start(QStringLiteral("localedef"), {"-i", QString::fromLatin1(locale), "-f", "UTF-8",
                                                      made.filePath(QString::fromLatin1(locale + ".UTF-8"))});
        // False as well when localedef can't be started, in which case the test ends in the skip
        // below.
        if (localedef.waitForFinished(-1) && localedef.exitCode() == 0) {
            // The C library looks in LOCPATH for compiled locales, so the variable is needed only
            // while setlocale loads the new one.
            qputenv("LOCPATH", QFile::encodeName(made.path()));
            inForce = use(locale + ".UTF-8");
            qunsetenv("LOCPATH");
        }
    }
    if (!inForce)
        QSKIP("the locale is not installed, and localedef could not make it");

    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    // Control check: the C library itself must now write the foreign separator, otherwise the
    // checks below would pass without testing anything.
    QCOMPARE(QString::fromUtf8(printed), u'1' + separator + u'5');

    QCOMPARE(NumberText::general(1350.5L), QStringLiteral("1350.5"));
    QCOMPARE(NumberText::general(-1.5E-7L), QStringLiteral("-1.5E-7"));
    QVERIFY(NumberText::read(QStringLiteral("1700.5")) == 1700.5L);
    QCOMPARE(NumberText::surplus(QStringLiteral("1700.5"), QStringLiteral("350")), QStringLiteral("1350.5"));
    // The user's own separator must be refused, not taken as a second decimal point.
    QVERIFY_THROWS_EXCEPTION(LedgerError, NumberText::read(u'1' + separator + u'5'));
}

// No GUI application is created, so the test runs without a display. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
