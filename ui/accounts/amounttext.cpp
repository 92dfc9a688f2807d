/*
 * Pads the text from Money::toText to two decimals: "5" becomes "5.00", "5.1" becomes "5.10", and
 * longer fractions stay whole.
 */
#include "amounttext.h"

#include "store/values/money.h"

QString AmountText::of(__int128 units)
{
    QString text = Money::toText(units);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return text + QStringLiteral(".00");
    if (text.size() - dot - 1 < 2)
        text += QString(int(2 - (text.size() - dot - 1)), QLatin1Char('0'));
    return text;
}
