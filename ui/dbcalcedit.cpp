/*
 * Converts typed amounts to the text that is stored, and feeds the calculator from the field.
 * Typed text is read strictly by amountFromText(), which throws on refusal, while the calculator's
 * starting value is read leniently. A calculator result returns through takeFromDropDown().
 */
#include "dbcalcedit.h"

#include "calculatorpopup.h"
#include "ledgererror.h"
#include "money.h"
#include "messagetext.h"

#include <QRegularExpression>

DbCalcEdit::DbCalcEdit(DataSource *source, const QString &field, QWidget *parent)
    : DbLineEdit(source, field, parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addDropDownButton();
}

QVariant DbCalcEdit::amountFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    // Money::parse alone decides what is accepted; the code after it only finds the reason for a
    // refusal.
    if (const std::optional<std::int64_t> units = Money::parse(trimmed))
        return Money::toText(*units);

    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(trimmed);
    // The pattern lets both digit groups be empty, so "." and "-" match it; the length sum sends
    // them here along with "12a".
    if (!m.hasMatch() || m.capturedLength(1) + m.capturedLength(2) == 0)
        throw LedgerError(LedgerError::Kind::BadValue,
                          QStringLiteral("“%1”不是有效的金额。金额只能由数字和小数点组成，前面可以有负号，例如 1250.5。")
                              .arg(quotedText(trimmed)));
    // For "1.23456" the second group holds five digits. A refused text that passes this test too
    // is a well-formed number, which leaves the range as the reason.
    if (m.capturedLength(2) > 4)
        throw LedgerError(LedgerError::Kind::BadValue,
                          QStringLiteral("金额“%1”的小数超过了四位。金额最多只能有四位小数。").arg(quotedText(trimmed)));
    throw LedgerError(LedgerError::Kind::BadValue,
                      QStringLiteral("金额“%1”超出了可以记录的范围（最多 922337203685477.5807）。").arg(quotedText(trimmed)));
}

QVariant DbCalcEdit::valueFromText(const QString &text) const { return amountFromText(text); }

CalculatorPopup *DbCalcEdit::calculator()
{
    // Connected once, at creation, so each result arrives a single time however often the popup
    // opens. The popup is a child of the field and is deleted with it.
    if (!m_calculator) {
        m_calculator = new CalculatorPopup(this);
        connect(m_calculator, &CalculatorPopup::resultChosen, this, &DbCalcEdit::takeFromDropDown);
    }
    return m_calculator;
}

void DbCalcEdit::showDropDown()
{
    if (isReadOnly())
        return;
    // Starts from the amount shown, also when another program stored it in
    // another form ("1.5e3"); from 0 when the text is no amount.
    const QByteArray shown = text().toUtf8();
    // The view only points into the bytes, so they are kept in a named array that outlives the
    // call.
    const std::int64_t start =
        Money::parseLenient(std::string_view(shown.constData(), std::size_t(shown.size()))).value_or(0);
    calculator()->popUp(this, start);
}
