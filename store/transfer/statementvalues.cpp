#include "statementvalues.h"

#include "store/values/money.h"

#include <QRegularExpression>

namespace StatementValues {

QString narrow(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // The block mirrors ASCII 0x21 to 0x7E in order: "１" is 0xFF11 and becomes 0x31, "1".
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(u - 0xFF01 + 0x21);
        else if (u == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

std::optional<std::int64_t> amount(const QString &text)
{
    QString s = narrow(text);
    s.remove(QChar(0x00A5)); // ¥
    s.remove(QChar(0xFFE5)); // ￥ (not in the full-width block narrowed above)
    s.remove(QChar(0x5143)); // 元
    s.remove(QLatin1Char(','));
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\t'));
    s.remove(QChar(0x00A0));
    bool negative = false;
    if (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')')) && s.size() > 2) {
        negative = true;
        s = s.mid(1, s.size() - 2);
    }
    if (s.isEmpty())
        return std::nullopt;
    // One sign at most, and none inside parentheses.
    if (negative && (s.front() == QLatin1Char('-') || s.front() == QLatin1Char('+')))
        return std::nullopt;
    for (QChar c : s)
        if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('+'))
            return std::nullopt;
    const auto units = Money::parse(s);
    // The lowest amount has no positive counterpart (see the header).
    if (!units || *units < -Money::MaxUnits)
        return std::nullopt;
    if (negative)
        return -*units;
    return units;
}

std::optional<QDate> date(const QString &text, CellKind cell)
{
    static const QRegularExpression written(QStringLiteral(
        R"(^\s*(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})\s*日?(?:(?:\s+|T)\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?)?\s*$)"));
    static const QRegularExpression compact(QStringLiteral(R"(^\s*(\d{4})(\d{2})(\d{2})\s*$)"));
    static const QRegularExpression serial(QStringLiteral(R"(^\s*([1-9]\d{4})(?:\.\d+)?\s*$)"));
    const QString s = narrow(text);
    if (const auto m = written.match(s); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid())
            return d;
        return std::nullopt;
    }
    if (const auto m = compact.match(s); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid())
            return d;
        return std::nullopt;
    }
    if (const auto m = cell == CellKind::Number ? serial.match(s) : QRegularExpressionMatch(); m.hasMatch()) {
        // Five digits without a leading zero only (1927 to 2173), so that a
        // year or a small number is never read as a day; the 1900 system's
        // phantom 29 February 1900 lies before that, so day 0 is 1899-12-30
        // throughout.
        const int day = m.captured(1).toInt();
        return QDate(1899, 12, 30).addDays(day);
    }
    return std::nullopt;
}

} // namespace StatementValues
