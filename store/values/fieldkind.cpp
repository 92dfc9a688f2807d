#include "fieldkind.h"

#include "messagetext.h"
#include "money.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

FieldInput refused(const QString &message) { return {QVariant(), message}; }

FieldInput readAmount(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (const std::optional<std::int64_t> units = Money::parse(trimmed))
        return {Money::toText(*units), QString()};

    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(trimmed);
    if (!m.hasMatch() || m.capturedLength(1) + m.capturedLength(2) == 0)
        return refused(QStringLiteral("“%1”不是有效的金额。金额只能由数字和小数点组成，前面可以有负号，例如 1250.5。")
                           .arg(quotedText(trimmed)));
    if (m.capturedLength(2) > 4)
        return refused(QStringLiteral("金额“%1”的小数超过了四位。金额最多只能有四位小数。").arg(quotedText(trimmed)));
    return refused(
        QStringLiteral("金额“%1”超出了可以记录的范围（最多 922337203685477.5807）。").arg(quotedText(trimmed)));
}

FieldInput readDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression form(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})()(\\d{2})(\\d{2})$"));
    static const QRegularExpression withTime(
        QStringLiteral("^(\\d{4})(-)(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$"));
    QRegularExpressionMatch m = form.match(trimmed);
    if (!m.hasMatch())
        m = digits.match(trimmed);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (date.isValid())
            return {date.toString(Qt::ISODate), QString()};
    } else if ((m = withTime.match(trimmed)).hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        const QTime time(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
        // Midnight is the day alone, as the store writes a date without a time.
        if (date.isValid() && time.isValid())
            return {time == QTime(0, 0) ? date.toString(Qt::ISODate) : trimmed, QString()};
    }
    return refused(QStringLiteral("“%1”不是有效的日期。请按“年-月-日”输入，例如 2024-03-05；没有日期时请清空。")
                       .arg(quotedText(trimmed)));
}

} // namespace

namespace FieldKinds {

FieldInput read(FieldKind kind, const QString &text)
{
    switch (kind) {
    case FieldKind::Amount: return readAmount(text);
    case FieldKind::Date: return readDate(text);
    case FieldKind::Text:
    case FieldKind::Memo: break;
    }
    return {text.isEmpty() ? QVariant() : QVariant(text), QString()};
}

QString shown(FieldKind kind, const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return QString();
    if (kind == FieldKind::Amount) {
        if (const std::optional<std::int64_t> units = Money::unitsOf(stored))
            return Money::toText(*units);
    }
    return stored.toString();
}

} // namespace FieldKinds
