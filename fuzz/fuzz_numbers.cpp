// libFuzzer target over the store's number texts: Money::parse,
// parseLenient, fromDouble and format; NumberText::read and general; and
// parameterValue. Besides crashes and undefined behaviour it stops on a
// broken promise: an amount that does not read back from its own text, a
// parameter accepted as another number than it spells, a refusal that is
// not a LedgerError with a message, a shown number that reads back as
// another shown number.

#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "store/values/numbertext.h"
#include "store/values/parameter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

[[noreturn]] void broken(const char *promise, const QString &detail = QString())
{
    std::fprintf(stderr, "broken: %s %s\n", promise, detail.toUtf8().constData());
    std::abort();
}

void checkAmount(std::string_view text)
{
    const auto strict = Money::parse(text);
    const auto lenient = Money::parseLenient(text);
    if (strict) {
        if (lenient != strict)
            broken("parseLenient differs from parse on a plain amount");
        const std::string canonical = Money::format(*strict);
        if (Money::parse(canonical) != strict)
            broken("an amount does not read back from its canonical text", QString::fromStdString(canonical));
        if (canonical.find('.') != std::string::npos && canonical.back() == '0')
            broken("a canonical amount ends in a zero decimal", QString::fromStdString(canonical));
    }
}

// The whole number a text spells, as the canonical decimal ("-0" is "0").
QString spelled(const QString &text)
{
    QString t = text.trimmed();
    QString sign;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        if (t.startsWith(u'-'))
            sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    while (t.size() > 1 && t.startsWith(u'0'))
        t.remove(0, 1);
    return t == QStringLiteral("0") ? t : sign + t;
}

void checkTexts(const QString &text)
{
    try {
        const std::int64_t v = parameterValue(QStringLiteral("a"), text);
        if (QString::number(v) != spelled(text))
            broken("a parameter was read as another number",
                   text.left(80) + QStringLiteral(" -> ") + QString::number(v));
    } catch (const LedgerError &e) {
        if (e.kind() != LedgerError::Kind::BadParameter || e.message().isEmpty())
            broken("a parameter refusal without its kind or message");
    }
    const QByteArray utf8 = text.toUtf8();
    if (Money::parse(text) != Money::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        broken("Money::parse differs between a QString and its UTF-8");
    try {
        const long double v = NumberText::read(text);
        const QString shown = NumberText::general(v);
        if (NumberText::general(NumberText::read(shown)) != shown && std::fabs(v) < 1e4931L)
            broken("a shown number reads back as another", shown);
    } catch (const LedgerError &e) {
        if (e.kind() != LedgerError::Kind::BadValue || e.message().isEmpty())
            broken("a number refusal without its kind or message");
    }
}

void checkValues(const std::uint8_t *data, std::size_t size)
{
    if (size >= 16) {
        __int128 units;
        std::memcpy(&units, data, sizeof units);
        const std::string text = Money::format(units);
        if (units >= INT64_MIN && units <= INT64_MAX
            && Money::parse(text) != std::optional<std::int64_t>(std::int64_t(units)))
            broken("a formatted amount does not read back", QString::fromStdString(text));
    }
    if (size >= 8) {
        double d;
        std::memcpy(&d, data, sizeof d);
        if (const auto u = Money::fromDouble(d);
            u && std::isfinite(d) && std::fabs(d * 10000 - double(*u)) > 1 + std::fabs(d) * 1e-11)
            broken("fromDouble is far from its double");
    }
    if (size >= 10) {
        std::int64_t mantissa;
        std::int16_t exponent;
        std::memcpy(&mantissa, data, sizeof mantissa);
        std::memcpy(&exponent, data + 8, sizeof exponent);
        const long double v = std::ldexp(static_cast<long double>(mantissa), exponent % 16500);
        const QString shown = NumberText::general(v);
        try {
            if (std::fabs(v) < 1e4931L && NumberText::general(NumberText::read(shown)) != shown)
                broken("a shown number reads back as another", shown);
        } catch (const LedgerError &) {
            broken("a shown number cannot be read back", shown);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    checkAmount(bytes);
    // The same bytes as UTF-8 (invalid sequences replaced) and as UTF-16
    // (unpaired surrogates kept), as a field's text may hold them.
    checkTexts(QString::fromUtf8(bytes.data(), qsizetype(size)));
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, size / 2 * 2);
    checkTexts(utf16);
    checkValues(data, size);
    return 0;
}
