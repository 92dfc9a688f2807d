#include "numbertext.h"

#include "ledgererror.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

// Digits in the shown text, and the decimal exponents (of the first digit)
// for which the text is plain: 0.00001 up to 999999999999999.
constexpr int kShownDigits = 15;
constexpr int kLowestPlainExponent = -5;
constexpr int kHighestPlainExponent = 14;

// No long double has more than 11,514 significant decimal digits (the most
// belong to values just below 2^-16381, whose last bit is 2^-16445), so with
// this many digits after the first, printf writes the exact expansion and
// rounds nothing.
constexpr int kExactDigits = 11600;

// The "C" locale, made once. QCoreApplication sets the process's locale from
// the environment, and a German one would print and read "1,5".
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

QString NumberText::general(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // The exact expansion of the magnitude as "d.ddd…e±x"; the locale is
    // switched for this thread only.
    std::vector<char> buf(kExactDigits + 32);
    const locale_t previous = uselocale(cLocale());
    std::snprintf(buf.data(), buf.size(), "%.*Le", kExactDigits, std::fabs(value));
    uselocale(previous);
    int exponent = std::atoi(std::strrchr(buf.data(), 'e') + 1);

    // The first digit is buf[0], the k-th (k >= 2) is buf[k], after the '.'.
    QByteArray digits(1, buf[0]);
    digits.append(buf.data() + 2, kShownDigits - 1);
    if (buf[kShownDigits + 1] >= '5') {
        int i = kShownDigits - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else { // 999…9 became 1000…0
            digits[0] = '1';
            ++exponent;
        }
    }
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    const QString d = QString::fromLatin1(digits);
    QString text = value < 0 ? QStringLiteral("-") : QString();
    if (exponent < kLowestPlainExponent || exponent > kHighestPlainExponent) {
        text += d.left(1);
        if (d.size() > 1)
            text += u'.' + d.mid(1);
        text += u'E' + QString::number(exponent);
    } else if (exponent >= 0) {
        const int whole = exponent + 1;
        text += d.left(whole).leftJustified(whole, u'0');
        if (d.size() > whole)
            text += u'.' + d.mid(whole);
    } else {
        text += QStringLiteral("0.") + QString(-exponent - 1, u'0') + d;
    }
    return text;
}

long double NumberText::read(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    const char *begin = bytes.constData();
    char *end = nullptr;
    const long double value = strtold_l(begin, &end, cLocale());
    if (bytes.isEmpty() || end != begin + bytes.size())
        throw LedgerError(LedgerError::Kind::BadValue,
                          QStringLiteral("“%1”不是有效的数字。").arg(text));
    return value;
}

QString NumberText::surplus(const QString &income, const QString &expense)
{
    return general(read(income) - read(expense));
}
