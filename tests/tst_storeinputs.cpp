// Any text at all in the store's inputs: the statements' parameter texts
// and the values posted, fuzzed with a fixed, printed seed and checked
// against reference readings; sums that ignore the user's locale.

#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/money.h"
#include "store/values/numbertext.h"
#include "store/values/parameter.h"
#include "tests/support/foldersnapshot.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/peerprocess.h"
#include "tests/support/testseed.h"
#include "tests/support/textmaker.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <grp.h>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using Kind = LedgerError::Kind;

// Amount, date, person, remark: both arrays keep this order, so fuzzPostedValues can use one index
// c for the matching column of either table.
const QString GainColumns[4] = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"),
                                QStringLiteral("备注")};
const QString ExpenColumns[4] = {QStringLiteral("消费金额"), QStringLiteral("消费日期"), QStringLiteral("消费者"),
                                 QStringLiteral("备注")};

using PeerProcess::kindName;
using PeerProcess::say;

// ---- the reference readings of the fuzz test ---------------------------

// A whole number with blanks around it, exactly as spelled, or nothing.
std::optional<std::int64_t> referenceWholeNumber(const QString &text)
{
    // isSpace() covers Unicode blanks too, so "7" followed by an ideographic space (U+3000) reads
    // as 7. The amounts below are stricter and allow just space, tab, carriage return and line
    // feed.
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].isSpace())
        ++b;
    while (e > b && text[e - 1].isSpace())
        --e;
    QStringView t = QStringView(text).mid(b, e - b);
    bool negative = false;
    // At most one sign is taken off. In "+-7" the minus remains and fails the digit test below; a
    // sign on its own leaves nothing and is refused as empty.
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        negative = t[0] == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    // Compares with '0' to '9' directly, because QChar::isDigit() would also accept full-width or
    // Arabic-Indic digits, which have to be refused.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Leading zeros go, except for a last single one, so that the length of the text reflects the
    // size of the number in the range check.
    while (t.size() > 1 && t[0] == u'0')
        t = t.mid(1);
    // Two digit strings of equal length sort as their numbers do, so the range can be checked
    // before any arithmetic. The limit depends on the sign: 9223372036854775808 passes with a
    // minus and fails without one.
    const QString limit = negative ? QStringLiteral("9223372036854775808") : QStringLiteral("9223372036854775807");
    if (t.size() > 19 || (t.size() == 19 && t.toString() > limit))
        return std::nullopt;
    // 128 bits hold 2^63 as a positive value, so the smallest 64-bit number can be built first and
    // negated afterwards without overflow.
    unsigned __int128 v = 0;
    for (QChar c : t)
        v = v * 10 + unsigned(c.unicode() - u'0');
    return negative ? std::int64_t(-static_cast<__int128>(v)) : std::int64_t(v);
}

// An amount as Money::parse reads it: blanks, sign, digits, at most four
// decimals, within the range of units; computed on the decimal digits.
std::optional<std::int64_t> referenceAmount(const QByteArray &text)
{
    // Both digit groups are optional so that "5." and ".5" match; a lone "." matches as well and
    // is turned away below, where both groups are empty. The expression is static and compiled
    // once, as the fuzz test calls this for each of its texts.
    static const QRegularExpression grammar(
        QStringLiteral("^[ \\t\\r\\n]*([+-]?)([0-9]*)(?:\\.([0-9]*))?[ \\t\\r\\n]*$"));
    if (text.contains('\0'))
        return std::nullopt;
    // Decoding as Latin-1 turns each UTF-8 byte into one character. The bytes of a non-ASCII
    // character are all above 127, so they cannot be taken for digits or blanks.
    const auto m = grammar.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    // The number of decimals is counted as written, so "1.00000" is refused although its value
    // would fit in four places.
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > 4)
        return std::nullopt;
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // Padding the fraction to four places turns the amount into whole units by joining digits:
    // "1.5" gives "1" + "5000", or 15000 units, and ".7" gives "0" + "7000", which the next loop
    // shortens to 7000.
    const QString digits = (whole.isEmpty() ? QStringLiteral("0") : whole) + fraction.leftJustified(4, u'0');
    QString d = digits;
    while (d.size() > 1 && d.startsWith(u'0'))
        d.remove(0, 1);
    const bool negative = m.captured(1) == u'-';
    const QString limit = negative ? QStringLiteral("9223372036854775808") : QStringLiteral("9223372036854775807");
    // The range applies to units, not to whole currency amounts: 922337203685477.5807 becomes
    // 9223372036854775807 and just fits, while a last digit of 8 fits only with a minus sign.
    if (d.size() > 19 || (d.size() == 19 && d > limit))
        return std::nullopt;
    unsigned __int128 v = 0;
    for (QChar c : d)
        v = v * 10 + unsigned(c.unicode() - u'0');
    return negative ? std::int64_t(-static_cast<__int128>(v)) : std::int64_t(v);
}

// Whether a text is one number as the C library reads it, blanks around allowed.
bool isCNumber(const QString &text)
{
    // Covers decimal and hexadecimal numbers with optional exponents, and the spellings of
    // infinity and NaN. The whole text has to match, so "1e" is no number here, although strtod
    // would stop after the 1 and return it.
    static const QRegularExpression grammar(
        QStringLiteral("^[+-]?(?:(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"
                       "|0[xX](?:[0-9a-fA-F]+\\.?[0-9a-fA-F]*|\\.[0-9a-fA-F]+)(?:[pP][+-]?[0-9]+)?"
                       "|[iI][nN][fF](?:[iI][nN][iI][tT][yY])?|[nN][aA][nN](?:\\([0-9A-Za-z_]*\\))?)$"));
    return grammar.match(text.trimmed()).hasMatch();
}

bool hasLoneSurrogate(const QString &s)
{
    // A high surrogate followed by a low one is a proper pair, and the extra step skips its second
    // half. Any surrogate met otherwise is alone: in high, high, low the first one already gives
    // true.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// ---- texts of every kind --------------------------------------------------

// The texts the parameters and posted values meet: the shared pieces
// (TextMaker) mixed with number forms and fragments of SQL.
class InputTexts : public TextMaker {
public:
    using TextMaker::TextMaker;
    // Returns the next text of the sequence the seed determines. The same seed and the same order
    // of calls on the shared generator give the same texts again.
    QString next();

private:
    // The two helpers spell plain and borderline numbers; next() uses them as they are and also
    // passes whole numbers on to mutate().
    QString wholeNumber();
    QString decimal();
};

// Spellings on which the readers differ or that lie at an edge. "0x10" and "1e5" are numbers to
// NumberText but neither whole numbers nor amounts, and "7.0" is an amount but no whole number.
// The two entries made with fromUtf16 are given a length because they contain a NUL, which would
// otherwise end the text.
const QStringList NumberForms = {
    QStringLiteral("1e5"),
    QStringLiteral("0x10"),
    QStringLiteral("１２"),
    QStringLiteral("+7"),
    QStringLiteral(" 7 "),
    QStringLiteral("-0"),
    QStringLiteral("99999999999999999999"),
    QStringLiteral("2024"),
    QStringLiteral("07"),
    QStringLiteral("7.0"),
    QStringLiteral("7."),
    QStringLiteral(".7"),
    QStringLiteral("1,000"),
    QStringLiteral("٣"),
    QStringLiteral("٢٠٢٤"),
    QStringLiteral("inf"),
    QStringLiteral("-inf"),
    QStringLiteral("nan"),
    QStringLiteral("NaN(1)"),
    QStringLiteral("0b101"),
    QStringLiteral("1_000"),
    QStringLiteral("1'000"),
    QStringLiteral("9223372036854775807"),
    QStringLiteral("-9223372036854775808"),
    QStringLiteral("9223372036854775808"),
    QStringLiteral("-9223372036854775809"),
    QStringLiteral("9223372036854775800"),
    QStringLiteral("0x7fffffffffffffff"),
    QStringLiteral("1e-5"),
    QStringLiteral("1.5E-7"),
    QStringLiteral("1E15"),
    QStringLiteral("922337203685477.5807"),
    QStringLiteral("-922337203685477.5808"),
    QStringLiteral("922337203685477.5808"),
    QStringLiteral("0.00005"),
    QStringLiteral("12.34567"),
    QStringLiteral("1.00000"),
    QStringLiteral("+"),
    QStringLiteral("-"),
    QStringLiteral("."),
    QString(),
    QStringLiteral(" "),
    QStringLiteral("--7"),
    QStringLiteral("+-7"),
    QStringLiteral("7-"),
    QStringLiteral("7 7"),
    QStringLiteral("2024年"),
    QStringLiteral("三"),
    QStringLiteral("Ⅻ"),
    QStringLiteral("²"),
    QStringLiteral("𝟕"),
    QStringLiteral("7\u3000"),
    QStringLiteral("\u00a07"),
    QStringLiteral("7\u200b"),
    QStringLiteral("\ufeff7"),
    QString::fromUtf16(u"7\u0000", 2),
    QString::fromUtf16(u"\u00007", 2),
    QStringLiteral("0x1p3"),
    QStringLiteral("1e"),
    QStringLiteral("1e+"),
    QStringLiteral("infinity"),
    QStringLiteral("0000000000000000000000000007"),
};

// None of these is a whole number, so as a parameter each must be refused. As a posted value they
// are ordinary text and have to be stored and read back unchanged.
const QStringList SqlFragments = {
    QStringLiteral("7; drop table gain"),
    QStringLiteral("' or 1=1 --"),
    QStringLiteral("1 union select * from expen"),
    QStringLiteral("7)--"),
    QStringLiteral("null"),
    QStringLiteral("NULL"),
    QStringLiteral(":a"),
    QStringLiteral("?"),
    QStringLiteral("year(进帐时间)"),
    QStringLiteral("1; PRAGMA writable_schema=1"),
    QStringLiteral("x'41'"),
    QStringLiteral("CAST(7 AS TEXT)"),
    QStringLiteral("7 or 1=1"),
    QStringLiteral("\"gain\""),
    QStringLiteral("7/*"),
    QStringLiteral("*/7"),
    QStringLiteral("2024' --"),
    QStringLiteral("%"),
    QStringLiteral("_"),
};

QString InputTexts::wholeNumber()
{
    qint64 v;
    // A quarter each: values below 3000, which look like years and months, any 64-bit value, and
    // values within 20 of the largest and of the smallest 64-bit number.
    switch (below(4)) {
    case 0: v = qint64(below(3000)); break;
    case 1: v = qint64(any64()); break;
    case 2: v = std::numeric_limits<qint64>::max() - qint64(below(20)); break;
    default: v = std::numeric_limits<qint64>::min() + qint64(below(20)); break;
    }
    // The sign is split from the digits so that zeros can go between them, giving "-007" rather
    // than "00-7".
    QString digits = QString::number(v);
    QString sign;
    if (digits.startsWith(u'-')) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    } else if (below(4) == 0) {
        sign = QStringLiteral("+");
    }
    if (below(4) == 0)
        digits.prepend(QString(int(below(5)), u'0'));
    // A further digit takes a 19-digit number near the limit out of range. A short one merely
    // grows, as 12 with a 5 becomes 125.
    if (below(8) == 0) // just past the range
        digits += QChar(u'0' + int(below(10)));
    return blanks() + sign + digits + blanks();
}

QString InputTexts::decimal()
{
    QString s = below(3) == 0 ? QStringLiteral("-") : QString();
    s += QString::number(below(1000000));
    if (below(3)) {
        // Between 0 and 7 decimals follow the point, so the texts fall on both sides of the
        // four-place limit, and with 0 they end in a bare point like "12.".
        s += u'.';
        for (int i = 0, n = int(below(8)); i < n; ++i)
            s += QChar(u'0' + int(below(10)));
    }
    // One text in five gets an exponent from -20 to 19, which the strict amount reading refuses
    // and NumberText accepts.
    if (below(5) == 0)
        s += QStringLiteral("e") + QString::number(int(below(40)) - 20);
    return blanks() + s + blanks();
}

QString InputTexts::next()
{
    if (below(100) == 0) { // very long
        // One text in a hundred has from 10000 to 59999 characters in its filler. Length alone
        // must not decide: the zeros before a 7 still spell 7, and the padded 2024 is still a
        // year, whereas the nines are far out of range.
        const int n = 10000 + int(below(50000));
        switch (below(4)) {
        case 0: return QString(n, u'0') + QStringLiteral("7");
        case 1: return QString(n, u' ') + QStringLiteral("2024") + QString(n, u' ');
        case 2: return QString(n, u'9');
        default: return codeUnits(n);
        }
    }
    switch (below(10)) {
    case 0: return codeUnits(int(below(20)));
    case 1: return codePoints(int(below(20)), 75);
    case 2: {
        // Mixes digits with the control characters U+0000 to U+001F. Some of these, such as tab
        // and newline, count as blanks at the ends but spoil a number when they stand inside it.
        QString s;
        for (int i = 0, n = int(below(10)); i < n; ++i)
            s += below(2) ? QChar(char16_t(below(32))) : QChar(u'0' + int(below(10)));
        return s;
    }
    case 3: return SqlFragments[below(int(SqlFragments.size()))];
    case 4: return NumberForms[below(int(NumberForms.size()))];
    case 5: return wholeNumber();
    case 6: return decimal();
    // Alters a known form using characters that matter to the grammars, which yields near misses
    // that random text would seldom hit.
    case 7: return mutate(NumberForms[below(int(NumberForms.size()))], u"0123456789+-.eEx ,");
    case 8: return mutate(wholeNumber(), u"0123456789+-.eEx ,");
    default: return blanks() + (below(2) ? QString() : blanks());
    }
}

// ---- the entries of the fuzz ledger -----------------------------------------

struct Posted {
    // What the fuzz test remembers of a row it wrote, so that it can work out expected lists and
    // sums without asking the store. The units are ten-thousandths, as in Money.
    qint64 id;
    int year, month; // -1 when the date is no date
    std::int64_t units;
};

} // namespace

// There is no shared state and no init() here: each test that needs a ledger creates its own
// fixture and connection. The two fuzz tests keep a model of the rows beside the real file and
// compare the store's answers with it.
class TestStoreInputs : public QObject {
    Q_OBJECT

private slots:
    void sumsIgnoreTheUsersLocale();
    void knownAnswers_data();
    void knownAnswers();
    void fuzzParameterTexts();
    void fuzzPostedValues();
};

// QVERIFY2 builds its message even when the check holds; in a loop of a
// million checks only a failure should pay for the text.
#define FUZZ_VERIFY(condition, message)                                                                                \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL(message);                                                                                            \
    } while (false)

void TestStoreInputs::sumsIgnoreTheUsersLocale()
{
    // The name is copied into a QByteArray because a later setlocale() call may overwrite the
    // string it returned. The guard restores it on every way out, including a skip or a failed
    // comparison.
    const QByteArray saved = std::setlocale(LC_NUMERIC, nullptr);
    const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, saved.constData()); });
    // A successful setlocale() is not enough; the decimal point must really have become a comma,
    // or the test would prove nothing.
    auto useGerman = [] {
        return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && QByteArray(std::localeconv()->decimal_point) == ",";
    };
    QTemporaryDir made;
    // An installed locale is tried first. Otherwise localedef builds one in a temporary folder,
    // under the very name that setlocale() then looks for.
    bool inForce = useGerman();
    if (!inForce) {
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        localedef.start(QStringLiteral("localedef"),
                        {"-i", "de_DE", "-f", "UTF-8", made.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (localedef.waitForFinished(-1) && localedef.exitCode() == 0) {
            // glibc searches the folder in LOCPATH for locales. The variable is needed just for
            // the one call that loads the locale, and is removed again so that nothing later
            // searches there.
            qputenv("LOCPATH", QFile::encodeName(made.path()));
            inForce = useGerman();
            qunsetenv("LOCPATH");
        }
    }
    if (!inForce)
        QSKIP("the German locale is not installed, and localedef could not make it");

    LedgerFixture fixture;
    // 1.5e3 is 1500 and 2.5E-1 is 0.25, while "1,5" is no number and adds nothing, hence 1500.25.
    // A reader that followed the German locale would stop at the points and take the comma for a
    // decimal sign.
    fixture.addIncome(QStringLiteral("1.5e3"), QStringLiteral("2024-03-05"), QStringLiteral("别的程序"), QString());
    fixture.addIncome(QStringLiteral("2.5E-1"), QStringLiteral("2024-03-05"), QStringLiteral("别的程序"), QString());
    fixture.addIncome(QStringLiteral("1,5"), QStringLiteral("2024-03-05"), QStringLiteral("不是数字"), QString());
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    connection.open();
    Dataset ds(&connection);
    ds.run(Statement::IncomeTotal);
    QCOMPARE(ds.value(0, 0).toString(), QStringLiteral("1500.25"));
    // parseLenient() accepts the exponent that the strict reading refuses: 1500 times 10000 units
    // is 15000000. With a comma it must give nothing even in this locale.
    QCOMPARE(Money::parseLenient("1.5e3"), std::optional<std::int64_t>(15000000));
    QCOMPARE(Money::parseLenient("1,5e3"), std::optional<std::int64_t>());
}

// Texts a user may type, with what the store must make of them, worked out
// by hand from the two grammars: a year or month parameter is a whole
// number within 64 bits, blanks around it allowed; an amount is a decimal
// of at most four places within the range of units (a ten-thousandth of a
// yuan in 64 bits), blanks around it allowed. "refused" is a clear refusal.
// The fuzz test below checks the same grammars on many more texts against
// reference readings; this table does not depend on those.
void TestStoreInputs::knownAnswers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("amount"); // as Money::toText shows it
    const auto row = [](const char *name, const char *text, const char *parameter, const char *amount) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(parameter) << QString::fromUtf8(amount);
    };
    row("seven", "7", "7", "7");
    row("blanks around", " 7 ", "7", "7");
    row("tab and newline", "\t12\n", "12", "12");
    row("plus", "+7", "7", "7");
    row("minus zero", "-0", "0", "0");
    row("leading zeros", "007", "7", "7");
    row("a year", "2024", "2024", "2024");
    row("negative", "-35", "-35", "-35");
    row("empty", "", "refused", "refused");
    row("blanks only", "   ", "refused", "refused");
    row("letters", "abc", "refused", "refused");
    // The same text can be refused as a parameter and accepted as an amount, and Money::toText
    // then shows it without superfluous zeros: "7.0" comes back as "7".
    row("a decimal", "7.0", "refused", "7");
    row("a tenth", "0.1", "refused", "0.1");
    row("no whole part", ".5", "refused", "0.5");
    row("no fraction", "5.", "refused", "5");
    row("four places", "1.2345", "refused", "1.2345");
    // A fifth decimal is refused, not rounded to 1.2346 or cut to 1.2345.
    row("five places", "1.23456", "refused", "refused");
    row("comma", "1,5", "refused", "refused");
    row("exponent", "1e3", "refused", "refused");
    row("hexadecimal", "0x10", "refused", "refused");
    row("two signs", "+-1", "refused", "refused");
    row("two numbers", "1 2", "refused", "refused");
    row("full-width digit", "７", "refused", "refused");
    row("Arabic-Indic digit", "٣", "refused", "refused");
    row("with 年", "2024年", "refused", "refused");
    row("injection", "7; drop table gain", "refused", "refused");
    row("quote", "7' or '1'='1", "refused", "refused");
    // Fits 64 bits as a whole number, but as an amount it would be multiplied by 10000 and leave
    // the range. With a point before its last four digits, as in the largest amount below, the
    // same digits fit exactly.
    row("largest whole", "9223372036854775807", "9223372036854775807", "refused");
    row("beyond the largest whole", "9223372036854775808", "refused", "refused");
    row("smallest whole", "-9223372036854775808", "-9223372036854775808", "refused");
    row("largest amount", "922337203685477.5807", "refused", "922337203685477.5807");
    row("beyond the largest amount", "922337203685477.5808", "refused", "refused");
    row("smallest amount", "-922337203685477.5808", "refused", "-922337203685477.5808");
}

void TestStoreInputs::knownAnswers()
{
    QFETCH(QString, text);
    QFETCH(QString, parameter);
    QFETCH(QString, amount);
    // Holds either the number or the word "refused", so that both outcomes can be compared with
    // the table as one text.
    QString read;
    try {
        read = QString::number(parameterValue(QStringLiteral("a"), text));
    } catch (const LedgerError &e) {
        QCOMPARE(e.kind(), Kind::BadParameter);
        QVERIFY(!e.message().isEmpty());
        read = QStringLiteral("refused");
    }
    QCOMPARE(read, parameter);
    // The fuzz test's reference readings agree with the table too.
    const std::optional<std::int64_t> whole = referenceWholeNumber(text);
    // Holding the reference to the hand-made table guards the fuzz test, which would otherwise
    // pass if the reference and the store shared the same error.
    QCOMPARE(whole ? QString::number(*whole) : QStringLiteral("refused"), parameter);
    const std::optional<std::int64_t> units = Money::parse(text);
    QCOMPARE(units ? Money::toText(*units) : QStringLiteral("refused"), amount);
    const QByteArray utf8 = text.toUtf8();
    // The overload for UTF-8 bytes must agree with the one for QString. The view carries its
    // length, so a NUL inside a text does not cut it short.
    QCOMPARE(Money::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))), units);
    QCOMPARE(referenceAmount(utf8), units);
}

void TestStoreInputs::fuzzParameterTexts()
{
    constexpr int Texts = 100000;
    const quint32 seed = testSeed();
    InputTexts maker(seed);
    // The texts and all other random choices come from one generator, so the printed seed
    // reproduces the entire run. Adding or removing a single draw changes everything that follows
    // it.
    QRandomGenerator &rng = maker.rng();

    // Entries in years that short texts spell ("0", "7", "-0", "+7", " 7 "),
    // so that an accepted text finds rows, and dates that are no dates.
    LedgerFixture fixture;
    // The model of the file: index 0 holds the income rows, index 1 the expenses, matching
    // Query::table below.
    std::vector<Posted> posted[2];
    const int years[] = {0, 1, 7, 12, 999, 2000, 2023, 2024, 2025, 9999};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 40; ++i) {
            const int y = years[rng.bounded(int(std::size(years)))];
            const int m = 1 + int(rng.bounded(12));
            // From -30000000 to 69999999 units, that is -3000 to 6999.9999, so that sums mix signs
            // and use all four decimals.
            const std::int64_t units = std::int64_t(rng.bounded(100000000)) - 30000000;
            // Year, month and day are padded with zeros, so year 7 is written as 0007-03-05 while
            // the parameter that finds it is plain 7. Days stop at 28 and thus exist in every
            // month.
            const QString date = QStringLiteral("%1-%2-%3")
                                     .arg(y, 4, 10, QLatin1Char('0'))
                                     .arg(m, 2, 10, QLatin1Char('0'))
                                     .arg(1 + rng.bounded(28), 2, 10, QLatin1Char('0'));
            const QString amount = Money::toText(units);
            const qint64 id = t == 0 ? fixture.addIncome(amount, date, QStringLiteral("收入"), QString())
                                     : fixture.addExpense(amount, date, QStringLiteral("消费"), QString());
            posted[t].push_back({id, y, m, units});
        }
        // No statement for a month or a year may count these rows; the empty text is stored as
        // NULL. Each has the amount 1, so one that slipped in would shift a total visibly.
        const QString noDates[] = {QStringLiteral("abc"), QString(), QStringLiteral("2024-13-01"),
                                   QStringLiteral("24-3-5")};
        for (const QString &d : noDates) {
            const qint64 id = t == 0 ? fixture.addIncome(QStringLiteral("1"), d.isEmpty() ? QVariant() : QVariant(d),
                                                         QStringLiteral("收入"), QString())
                                     : fixture.addExpense(QStringLiteral("1"), d.isEmpty() ? QVariant() : QVariant(d),
                                                          QStringLiteral("消费"), QString());
            posted[t].push_back({id, -1, -1, Money::Scale});
        }
    }
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    connection.open();

    struct Query {
        Statement statement;
        int table;
        QString year, month; // parameter names; month empty for a year statement
        bool list;
    };
    const Query queries[] = {
        {Statement::IncomeOfMonth, 0, QStringLiteral("b"), QStringLiteral("c"), true},
        {Statement::ExpenseOfMonth, 1, QStringLiteral("b"), QStringLiteral("c"), true},
        {Statement::IncomeTotalOfMonth, 0, QStringLiteral("a"), QStringLiteral("b"), false},
        {Statement::ExpenseTotalOfMonth, 1, QStringLiteral("c"), QStringLiteral("d"), false},
        {Statement::IncomeTotalOfYear, 0, QStringLiteral("a"), QString(), false},
        {Statement::ExpenseTotalOfYear, 1, QStringLiteral("c"), QString(), false},
    };
    // Each statement keeps one Dataset for the whole run, so a refused text often follows a
    // successful one. The check on isActive() below then shows that the earlier answer was
    // dropped.
    std::vector<std::unique_ptr<Dataset>> sets;
    for (std::size_t i = 0; i < std::size(queries); ++i)
        sets.push_back(std::make_unique<Dataset>(&connection));

    qint64 accepted = 0, rejected = 0, opens = 0, amounts = 0, numbers = 0;
    qint64 perStatement[std::size(queries)] = {};
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < Texts; ++n) {
        const QString text = maker.next();
        const QByteArray utf8 = text.toUtf8();
        // A lambda, so that the description is put together just when it is called. The text is
        // cut to 80 characters because some have tens of thousands.
        const auto context = [&] {
            return QStringLiteral("text #%1 “%2” (seed %3)").arg(n).arg(text.left(80)).arg(seed);
        };

        // The parameter reading itself.
        const std::optional<std::int64_t> whole = referenceWholeNumber(text);
        // Checked in both directions: a value must equal the reference, and an exception is right
        // only where the reference has none. A store that refused too much would fail as surely as
        // one that accepted too much.
        try {
            const std::int64_t v = parameterValue(QStringLiteral("a"), text);
            FUZZ_VERIFY(whole && *whole == v, qPrintable(context() + QStringLiteral(" read as %1").arg(v)));
            ++accepted;
        } catch (const LedgerError &e) {
            FUZZ_VERIFY(!whole, qPrintable(context() + QStringLiteral(" refused: ") + e.message()));
            FUZZ_VERIFY(e.kind() == Kind::BadParameter && !e.message().isEmpty(), qPrintable(context()));
            ++rejected;
        }

        // Amounts: exactly the decimal spelled, or nothing.
        const std::optional<std::int64_t> amount = referenceAmount(utf8);
        FUZZ_VERIFY(Money::parse(text) == amount, qPrintable(context() + QStringLiteral(" as an amount")));
        FUZZ_VERIFY(Money::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))) == amount,
                    qPrintable(context()));
        // Where the strict reading succeeds, the lenient one must agree. Where it fails nothing is
        // demanded, since the lenient one may still accept forms such as "1.5e3".
        const auto lenient = Money::parseLenient(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        if (amount) {
            FUZZ_VERIFY(lenient == amount, qPrintable(context() + QStringLiteral(" read leniently")));
            QCOMPARE(Money::parse(Money::format(*amount)), amount);
            ++amounts;
        }

        // Number texts: a number as the C library spells it, or a clear refusal.
        try {
            const long double v = NumberText::read(text);
            FUZZ_VERIFY(isCNumber(text) && !text.contains(QChar(0)),
                        qPrintable(context() + QStringLiteral(" read as a number")));
            // The value is compared when the trimmed text has at most 19 characters. Longer
            // spellings, for instance with many leading zeros, are merely checked for being
            // accepted.
            if (whole && text.trimmed().size() <= 19)
                FUZZ_VERIFY(v == static_cast<long double>(*whole), qPrintable(context()));
            ++numbers;
        } catch (const LedgerError &e) {
            FUZZ_VERIFY(!isCNumber(text) || text.contains(QChar(0)),
                        qPrintable(context() + QStringLiteral(" refused as a number")));
            FUZZ_VERIFY(e.kind() == Kind::BadValue && !e.message().isEmpty(), qPrintable(context()));
        }

        // Two of the statements with parameters in turn, so that each gets a
        // third of the texts, the text in one of its parameters.
        const std::size_t first = std::size_t(n) % std::size(queries);
        // The distance from first to second runs from 1 to 5 and changes after every six texts, so
        // the two always differ. For n = 8, first is 2, the distance is 1 + 8 / 6 % 5 = 2, and
        // second is 4.
        const std::size_t second =
            (first + 1 + std::size_t(n) / std::size(queries) % (std::size(queries) - 1)) % std::size(queries);
        for (std::size_t q : {first, second}) {
            const Query &query = queries[q];
            Dataset &ds = *sets[q];
            // A random row supplies the parameter that the text does not, which makes it likely
            // that an accepted text finds something. A row without a date supplies -1, which is a
            // valid whole number but must match no row.
            const Posted &other = posted[query.table][rng.bounded(int(posted[query.table].size()))];
            // A year statement puts the text in its only parameter; a month statement tosses a
            // coin between year and month.
            const bool inYear = query.month.isEmpty() || rng.bounded(2);
            QString yearText = QString::number(other.year), monthText = QString::number(other.month);
            (inYear ? yearText : monthText) = text;
            QList<std::pair<QString, QString>> parameters = {{query.year, yearText}};
            if (!query.month.isEmpty())
                parameters.append({query.month, monthText});
            std::optional<std::int64_t> y = referenceWholeNumber(yearText);
            // For a year statement monthText still holds the number of the chosen row, so m has a
            // value there and the checks below depend on y alone.
            std::optional<std::int64_t> m = referenceWholeNumber(monthText);
            ++opens;
            ++perStatement[q];
            try {
                ds.run(query.statement, parameters);
            } catch (const LedgerError &e) {
                FUZZ_VERIFY(!y || !m,
                            qPrintable(context()
                                       + QStringLiteral(" refused by %1: %2")
                                             .arg(QLatin1String(Statements::label(query.statement)), e.message())));
                FUZZ_VERIFY(e.kind() == Kind::BadParameter && !e.message().isEmpty(), qPrintable(context()));
                // A refused run has to leave the dataset closed, and the continue skips the
                // comparison of rows, as there are none to compare.
                FUZZ_VERIFY(!ds.isActive(), qPrintable(context()));
                continue;
            }
            FUZZ_VERIFY(
                y && m,
                qPrintable(context()
                           + QStringLiteral(" accepted by %1").arg(QLatin1String(Statements::label(query.statement)))));
            QList<qint64> ids;
            // The expected rows are picked from the model. The test for year >= 0 keeps out rows
            // without a date, which a parameter of -1 would otherwise match through their
            // placeholder year.
            __int128 sum = 0;
            for (const Posted &p : posted[query.table])
                if (p.year >= 0 && p.year == *y && (query.month.isEmpty() || p.month == *m)) {
                    ids.append(p.id);
                    sum += p.units;
                }
            if (query.list) {
                QList<qint64> got;
                for (int r = 0; r < ds.recordCount(); ++r)
                    got.append(ds.value(r, ds.keyField()).toLongLong());
                // The statements promise no order, so the ids are sorted before they are compared
                // with the model, which lists its rows as they were added.
                std::sort(got.begin(), got.end());
                FUZZ_VERIFY(got == ids, qPrintable(context() + QStringLiteral(" listed other rows")));
            } else {
                QCOMPARE(ds.recordCount(), 1);
                const QVariant v = ds.value(0, 0);
                // No matching row must give NULL, while rows whose amounts cancel out must give a
                // real 0; the list of ids tells the two cases apart.
                FUZZ_VERIFY(ids.isEmpty() ? v.isNull() : v.toString() == Money::toText(sum),
                            qPrintable(context() + QStringLiteral(" summed to ") + v.toString()));
            }
        }
    }
    QStringList statements;
    for (std::size_t q = 0; q < std::size(queries); ++q) {
        statements
            << QStringLiteral("%1 %2").arg(QLatin1String(Statements::label(queries[q].statement))).arg(perStatement[q]);
        // Two of six statements per text give each about 33333 runs. Asking for a quarter of the
        // texts, 25000, catches a change to the selection that starves one of them.
        QVERIFY(perStatement[q] >= Texts / 4);
    }
    qInfo(
        "%d texts in %lld ms: %lld read as whole numbers, %lld refused; %lld amounts, %lld numbers read; %lld statements run (%s)",
        Texts, clock.elapsed(), accepted, rejected, amounts, numbers, opens,
        qPrintable(statements.join(QStringLiteral(", "))));
}

void TestStoreInputs::fuzzPostedValues()
{
    constexpr int Posts = 1500;
    const quint32 seed = testSeed();
    InputTexts maker(seed);
    QRandomGenerator &rng = maker.rng();
    LedgerFixture fixture;
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    connection.open();

    const QString *columns[2] = {GainColumns, ExpenColumns};
    const Statement all[2] = {Statement::AllIncome, Statement::AllExpense};
    const char *tables[2] = {"gain", "expen"};
    std::unique_ptr<Dataset> sets[2];
    // Field positions are looked up once after the first run and reused for all posts, because
    // both datasets stay open throughout the loop.
    int fields[2][4];
    QMap<qint64, QVariantList> expected[2]; // what the file must hold, by id
    // A single amount can come close to the 64-bit limit, so the total of many needs 128 bits.
    __int128 totals[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        sets[t] = std::make_unique<Dataset>(&connection);
        sets[t]->run(all[t]);
        for (int c = 0; c < 4; ++c)
            fields[t][c] = sets[t]->fieldIndex(columns[t][c]);
    }

    int saved = 0, changed = 0, refused = 0;
    for (int n = 0; n < Posts; ++n) {
        const int t = int(rng.bounded(2));
        Dataset &ds = *sets[t];
        // About one post in three changes an existing row, provided the dataset has one; an empty
        // dataset can only be added to.
        const bool editing = ds.recordCount() > 0 && rng.bounded(3) == 0;
        // The amount as the calculator edit gives it: canonical text.
        const QString amountText = maker.next();
        const auto units = Money::parse(amountText);
        // When the text is no amount, a random one takes its place. The shift by 1 to 63 bits
        // leaves a value below 2^63, so the sign can be changed without overflow, and it spreads
        // the sizes from 0 or 1 up to the limit.
        const std::int64_t u =
            units ? *units : std::int64_t(rng.generate64() >> (1 + rng.bounded(63))) * (rng.bounded(2) ? 1 : -1);
        // The offset keeps the date within the years 1 to 9999, so its ISO text has a four-digit
        // year.
        const QDate date = QDate(1, 1, 1).addDays(rng.bounded(3652058));
        // The date is given sometimes as a QDate and sometimes as text, and both have to be stored
        // as the same ISO text. `values` is what is typed, `stored` what the file and the list
        // must hold afterwards.
        const QVariant values[4] = {Money::toText(u),
                                    rng.bounded(2) ? QVariant(date) : QVariant(date.toString(Qt::ISODate)),
                                    maker.next(), maker.next() + u'\n' + maker.next()};
        const QVariantList stored = {Money::toText(u), date.toString(Qt::ISODate), values[2], values[3]};
        const bool storable = !hasLoneSurrogate(values[2].toString()) && !hasLoneSurrogate(values[3].toString());
        const auto context = [&] { return QStringLiteral("post #%1 (seed %2)").arg(n).arg(seed); };

        qint64 oldId = 0;
        if (editing) {
            // The previous turn ended with a post or a cancel, so moving to another row here has
            // no pending change to post.
            ds.setCurrentRow(int(rng.bounded(ds.recordCount())));
            oldId = ds.fieldValue(ds.keyField()).toLongLong();
            ds.edit();
        } else {
            ds.append();
        }
        for (int c = 0; c < 4; ++c)
            ds.setFieldValue(fields[t][c], values[c]);
        try {
            ds.post();
        } catch (const LedgerError &e) {
            // A text that no file can hold (half of a surrogate pair) is
            // refused as such, with everything typed kept.
            QVERIFY2(!storable, qPrintable(context() + QStringLiteral(" refused: ") + e.message()));
            QVERIFY2(e.kind() == Kind::BadValue && !e.message().isEmpty(), qPrintable(context()));
            QCOMPARE(ds.state(), editing ? Dataset::State::Edit : Dataset::State::Insert);
            // Compared with `values`, not `stored`: after a refusal the fields still hold what was
            // set, a QDate included. The cancel that follows is needed, since the next move would
            // otherwise try to post the same entry again.
            for (int c = 0; c < 4; ++c)
                QCOMPARE(ds.fieldValue(fields[t][c]), values[c]);
            ds.cancel();
            ++refused;
            continue;
        }
        QVERIFY2(storable, qPrintable(context() + QStringLiteral(" saved a text with half a surrogate pair")));
        const qint64 id = ds.fieldValue(ds.keyField()).toLongLong();
        if (editing) {
            QCOMPARE(id, oldId);
            // The old amount is taken off the total before the entry in `expected` is overwritten,
            // as that is the one place where it is still known.
            totals[t] -= *Money::parse(expected[t][id][0].toString());
            ++changed;
        } else {
            // A new row must receive an id not in use, or it would replace another row in the
            // model unnoticed.
            QVERIFY(!expected[t].contains(id));
            ++saved;
        }
        expected[t][id] = stored;
        totals[t] += u;
        // What the list shows is what was saved.
        for (int c = 0; c < 4; ++c)
            QVERIFY2(ds.fieldValue(fields[t][c]) == stored[c],
                     qPrintable(context() + QStringLiteral(" shows another value")));
    }

    // The file holds the very bytes of every text, as text.
    for (int t = 0; t < 2; ++t) {
        // Each column is selected twice, as its storage type and as raw bytes. After the id at 0,
        // column c therefore has its type at 1 + 2c and its bytes at 2 + 2c, so the remark sits at
        // 7 and 8.
        QString select = QStringLiteral("select id");
        for (int c = 0; c < 4; ++c)
            select += QStringLiteral(", typeof(%1), cast(%1 as blob)").arg(columns[t][c]);
        const auto rows = fixture.rows(select + QStringLiteral(" from ") + QLatin1String(tables[t]));
        QCOMPARE(qsizetype(rows.size()), qsizetype(expected[t].size()));
        for (const QVariantList &r : rows) {
            const qint64 id = r[0].toLongLong();
            // Has to come before the lookup by id, because operator[] on this map would insert an
            // empty entry for an unknown row.
            QVERIFY2(expected[t].contains(id), qPrintable(QStringLiteral("unknown row %1").arg(id)));
            for (int c = 0; c < 4; ++c)
                QVERIFY2(r[1 + 2 * c] == QStringLiteral("text")
                             && r[2 + 2 * c].toByteArray() == expected[t][id][c].toString().toUtf8(),
                         qPrintable(QStringLiteral("%1 row %2 column %3 reads back otherwise")
                                        .arg(QLatin1String(tables[t]))
                                        .arg(id)
                                        .arg(columns[t][c])));
        }
        // And the exact sum of everything saved.
        Dataset sum(&connection);
        sum.run(t == 0 ? Statement::IncomeTotal : Statement::ExpenseTotal);
        // If no entry was saved in a table, its sum is NULL and reads as an empty text, not as
        // "0".
        QCOMPARE(sum.value(0, 0).toString(), expected[t].isEmpty() ? QString() : Money::toText(totals[t]));
    }
    qInfo("%d posts: %d new entries, %d changes read back exactly, %d refused (unpaired surrogates)", Posts, saved,
          changed, refused);
}

// The QApplication has to exist before the tests run. qExec() returns the number of failed tests,
// which becomes the exit code, so 0 means that none failed.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestStoreInputs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storeinputs.moc"
