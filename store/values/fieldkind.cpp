/*
 * Reads typed text into a value to store and turns a stored value back into text, by field kind.
 * read() hands amounts and dates to their own readers, which trim the text, take a blank one as
 * NULL, and answer with a normalized value or with a message that quotes the text; other kinds
 * pass through untrimmed. Amounts go through Money in both directions, so they are stored and
 * shown in the same canonical form.
 */
#include "fieldkind.h"

#include "messagetext.h"
#include "money.h"
#include "store/messages/message.h"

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

    // Money::parse() has already failed here, so these tests only choose the message: shape first,
    // then decimals, and what remains is range. "12.34567" has too many decimals,
    // "922337203685478" is out of range.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(trimmed);
    // A lone sign or point fits the pattern but holds no digit.
    if (!m.hasMatch() || m.capturedLength(1) + m.capturedLength(2) == 0)
        return refused(LedgerMessages::text(MessageId::AmountNotValid, {quotedText(trimmed)}));
    if (m.capturedLength(2) > 4)
        return refused(LedgerMessages::text(MessageId::AmountTooManyDecimals, {quotedText(trimmed)}));
    return refused(LedgerMessages::text(MessageId::AmountOutOfRange, {quotedText(trimmed)}));
}

FieldInput readDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The \2 makes both separators agree: "2024/3/5" matches, "2024-3/5" does not.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    // The empty second group keeps month and day at captures 3 and 4, as in the other two
    // patterns.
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
    // A text of the right form that names no real day, such as "2023-02-30", ends here too.
    return refused(LedgerMessages::text(MessageId::DateNotValid, {quotedText(trimmed)}));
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
