#include "numbertext.h"

#include "ledgererror.h"
#include "store/messages/message.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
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

// A decimal number in the general format: `digits` are its exact decimal
// digits from the first non-zero one on (any number of them), `exponent`
// the power of ten of that first digit. Rounds to 15 significant digits,
// halves away from zero: with the exact digits at hand, a 16th digit of 5 or
// more means at least half a unit of the 15th.
QString shown(bool negative, QByteArray digits, int exponent)
{
    if (digits.size() > kShownDigits) {
        const bool up = digits[kShownDigits] >= '5';
        digits.truncate(kShownDigits);
        if (up) {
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
    }
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    const QString d = QString::fromLatin1(digits);
    QString text = negative ? QStringLiteral("-") : QString();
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

// An exact decimal: (-1)^negative × digits × 10^scale, digits without
// leading zeros (empty for zero).
struct Decimal {
    bool negative = false;
    QByteArray digits;
    long scale = 0;
};

// The decimal texts a label can hold: sign, digits with an optional '.',
// an optional exponent ("1350.5", "-80", "1E15", "1.23456789012346E17",
// "0.00009"); blanks around it are allowed. Nothing for any other text.
// Exponents are bounded so that aligning two numbers stays small.
std::optional<Decimal> readDecimal(const QString &text)
{
    constexpr long kExponentBound = 100000;
    const QByteArray t = text.trimmed().toLatin1();
    Decimal d;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        d.negative = t[i++] == '-';
    qsizetype mantissaDigits = 0;
    for (; i < t.size() && std::isdigit(uchar(t[i])); ++i, ++mantissaDigits)
        d.digits.append(t[i]);
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && std::isdigit(uchar(t[i])); ++i, ++mantissaDigits) {
            d.digits.append(t[i]);
            --d.scale;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            negativeExponent = t[i++] == '-';
        long e = 0;
        qsizetype exponentDigits = 0;
        for (; i < t.size() && std::isdigit(uchar(t[i])); ++i, ++exponentDigits) {
            e = e * 10 + (t[i] - '0');
            if (e > kExponentBound)
                return std::nullopt;
        }
        if (exponentDigits == 0)
            return std::nullopt;
        d.scale += negativeExponent ? -e : e;
    }
    if (i != t.size() || d.scale > kExponentBound || d.scale < -2 * kExponentBound)
        return std::nullopt;
    qsizetype lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    d.digits.remove(0, lead);
    return d;
}

// |a| compared with |b|, both of the same length.
int compareMagnitude(const QByteArray &a, const QByteArray &b)
{
    return std::memcmp(a.constData(), b.constData(), a.size());
}

// a + b or a - b (a >= b) of digit strings of the same length.
QByteArray addDigits(const QByteArray &a, const QByteArray &b)
{
    QByteArray r(a.size() + 1, '0');
    int carry = 0;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        const int s = (a[i] - '0') + (b[i] - '0') + carry;
        r[i + 1] = char('0' + s % 10);
        carry = s / 10;
    }
    r[0] = char('0' + carry);
    return r;
}

QByteArray subtractDigits(const QByteArray &a, const QByteArray &b)
{
    QByteArray r(a.size(), '0');
    int borrow = 0;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        int s = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = s < 0;
        r[i] = char('0' + (s + 10) % 10);
    }
    return r;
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

    // The first digit is buf[0], the others follow the '.'.
    QByteArray digits(1, buf[0]);
    digits.append(buf.data() + 2, kExactDigits);
    return shown(value < 0, digits, exponent);
}

long double NumberText::read(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    const char *begin = bytes.constData();
    char *end = nullptr;
    const long double value = strtold_l(begin, &end, cLocale());
    if (bytes.isEmpty() || end != begin + bytes.size())
        throw LedgerError(LedgerError::Kind::BadValue, Message{MessageId::NumberNotValid, {text}});
    return value;
}

QString NumberText::surplus(const QString &income, const QString &expense)
{
    const auto bad = [](const QString &text) {
        return LedgerError(LedgerError::Kind::BadValue, Message{MessageId::NumberNotValid, {text}});
    };
    const std::optional<Decimal> a = readDecimal(income);
    if (!a)
        throw bad(income);
    std::optional<Decimal> b = readDecimal(expense);
    if (!b)
        throw bad(expense);
    b->negative = !b->negative; // income + (-expense)

    // Both to the smaller scale, then to the same length.
    const long scale = std::min(a->scale, b->scale);
    QByteArray x = a->digits + QByteArray(a->scale - scale, '0');
    QByteArray y = b->digits + QByteArray(b->scale - scale, '0');
    const qsizetype length = std::max(x.size(), y.size());
    x.prepend(QByteArray(length - x.size(), '0'));
    y.prepend(QByteArray(length - y.size(), '0'));

    bool negative;
    QByteArray sum;
    if (a->negative == b->negative) {
        negative = a->negative;
        sum = addDigits(x, y);
    } else if (compareMagnitude(x, y) >= 0) {
        negative = a->negative;
        sum = subtractDigits(x, y);
    } else {
        negative = b->negative;
        sum = subtractDigits(y, x);
    }
    qsizetype lead = 0;
    while (lead < sum.size() && sum[lead] == '0')
        ++lead;
    if (lead == sum.size())
        return QStringLiteral("0");
    sum.remove(0, lead);
    const long exponent = scale + long(sum.size()) - 1;
    return shown(negative, sum, int(exponent));
}
