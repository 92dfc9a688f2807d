// Exact amounts: what a typed amount is (four decimals at most, the int64
// range of units), how a stored amount another program wrote is rounded to
// units (halves away from zero, from its decimal digits where it has them),
// and the canonical text of a sum. Tables of cases with the units each
// must give, worked out by hand.

#include "store/values/money.h"

#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

using Units = std::optional<qint64>;
const Units None = std::nullopt;

} // namespace

class TestMoney : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Units>("strict");  // Money::parse: what a user may type
        QTest::addColumn<Units>("lenient"); // Money::parseLenient: a stored text, rounded
        QTest::newRow("whole") << "8500" << Units(85000000) << Units(85000000);
        QTest::newRow("four decimals") << "0.0001" << Units(1) << Units(1);
        QTest::newRow("half a unit up") << "0.00005" << None << Units(1);
        QTest::newRow("half a unit down, negative") << "-0.00005" << None << Units(-1);
        QTest::newRow("below half") << "0.000049999" << None << Units(0);
        QTest::newRow("only the first extra digit counts") << "1.234549" << None << Units(12345);
        QTest::newRow("a carry through the decimals") << "0.99995" << None << Units(10000);
        QTest::newRow("dot first") << ".5" << Units(5000) << Units(5000);
        QTest::newRow("dot last") << "1." << Units(10000) << Units(10000);
        QTest::newRow("blanks and plus") << " +3 " << Units(30000) << Units(30000);
        QTest::newRow("largest") << "922337203685477.5807" << Units(INT64_MAX) << Units(INT64_MAX);
        QTest::newRow("beyond the largest") << "922337203685477.5808" << None << None;
        QTest::newRow("rounded beyond the largest") << "922337203685477.58075" << None << None;
        QTest::newRow("smallest") << "-922337203685477.5808" << Units(INT64_MIN) << Units(INT64_MIN);
        QTest::newRow("beyond the smallest") << "-922337203685477.5809" << None << None;
        QTest::newRow("exponent, a half") << "1.5e-4" << None << Units(2);
        QTest::newRow("exponent, a negative half") << "-2.5e-4" << None << Units(-3);
        QTest::newRow("exponent, whole") << "1e3" << None << Units(10000000);
        QTest::newRow("no digits") << "." << None << None;
        QTest::newRow("two signs") << "--1" << None << None;
        QTest::newRow("thousands separator") << "1,234.5" << None << None;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(Units, strict);
        QFETCH(Units, lenient);
        const auto units = [](std::optional<std::int64_t> u) { return u ? Units(qint64(*u)) : None; };
        QCOMPARE(units(Money::parse(text)), strict);
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(units(Money::parseLenient(std::string_view(utf8.constData(), std::size_t(utf8.size())))), lenient);
    }

    // A double as another program stored it: the nearest unit to the value
    // the double holds, halves away from zero.
    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<Units>("units");
        QTest::newRow("0.07") << 0.07 << Units(700);
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << Units(3000);
        QTest::newRow("a quarter unit") << 0.000025 << Units(0);
        QTest::newRow("three quarters of a unit") << -0.000075 << Units(-1);
        QTest::newRow("12.5") << 12.5 << Units(125000);
        QTest::newRow("too large") << 1e300 << None;
        QTest::newRow("not a number") << std::nan("") << None;
    }
    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(Units, units);
        const std::optional<std::int64_t> got = Money::fromDouble(value);
        QCOMPARE(got ? Units(qint64(*got)) : None, units);
    }

    // The canonical text, also of a sum beyond one entry's range.
    void format_data()
    {
        QTest::addColumn<qint64>("high"); // the sum is high * 2^62 + low
        QTest::addColumn<qint64>("low");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << qint64(0) << "0";
        QTest::newRow("a unit") << qint64(0) << qint64(1) << "0.0001";
        QTest::newRow("minus a unit") << qint64(0) << qint64(-1) << "-0.0001";
        QTest::newRow("trailing zeros") << qint64(0) << qint64(12300) << "1.23";
        QTest::newRow("smallest") << qint64(0) << qint64(INT64_MIN) << "-922337203685477.5808";
        QTest::newRow("4 * 2^62 units") << qint64(4) << qint64(0) << "1844674407370955.1616";
        QTest::newRow("-4 * 2^62 - 1 units") << qint64(-4) << qint64(-1) << "-1844674407370955.1617";
    }
    void format()
    {
        QFETCH(qint64, high);
        QFETCH(qint64, low);
        QFETCH(QString, text);
        const __int128 units = (__int128)high * ((__int128)1 << 62) + low;
        QCOMPARE(Money::toText(units), text);
        // What is written reads back, where one entry can hold it.
        if (high == 0)
            QCOMPARE(Money::parse(text).value(), std::int64_t(low));
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
