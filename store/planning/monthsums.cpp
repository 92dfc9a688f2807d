/*
 * Adds up income and expense by month inside the database. Both queries turn month numbers into
 * the text keys of those months, bind them to an IN list over the first seven characters of the
 * date, and leave the adding to sum(). What comes back is turned into month numbers and 128-bit
 * units here.
 */
#include "monthsums.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/values/money.h"

#include <vector>

namespace {

// The month ends at the next dash, if there is one, so "2027-01" and "2027-1-" both give 202701.
int monthOfKey(const QString &key)
{
    // "2027-01", "2027-1-", "2027-1", "2027-10"
    const int year = key.left(4).toInt();
    const int month = key.mid(5).section(QLatin1Char('-'), 0, 0).toInt();
    return MonthSums::monthNumber(year, month);
}

QString placeholders(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

std::vector<QVariant> keyValues(int firstMonth, int lastMonth)
{
    std::vector<QVariant> values;
    // From December the number jumps by 89 to the next January: 202712 + 89 = 202801.
    for (int m = firstMonth; m <= lastMonth; m = (m % 100 == 12) ? m + 89 : m + 1)
        for (const QString &key : MonthSums::keysOf(m / 100, m % 100))
            values.emplace_back(key);
    return values;
}

// A value Money reads no units from counts as 0.
__int128 unitsOf(const QVariant &value)
{
    const auto units = Money::unitsOf(value);
    return units ? __int128(*units) : 0;
}

} // namespace

QStringList MonthSums::keysOf(int year, int month)
{
    const QString y = QString::number(year).rightJustified(4, QLatin1Char('0'));
    if (month >= 10)
        return {y + QLatin1Char('-') + QString::number(month)};
    const QString m = QString::number(month);
    return {y + QStringLiteral("-0") + m, y + QLatin1Char('-') + m + QLatin1Char('-'), y + QLatin1Char('-') + m};
}

MonthSums::ItemMonths MonthSums::expenseByItem(LedgerBackend &backend, int firstMonth, int lastMonth)
{
    ItemMonths result;
    const std::vector<QVariant> values = keyValues(firstMonth, lastMonth);
    // A first month later than the last gives no keys, and so no query.
    if (values.empty())
        return result;
    const QString sql = QStringLiteral("SELECT 消费者, substr(消费日期, 1, 7) AS k, sum(消费金额) FROM expen "
                                       "WHERE substr(消费日期, 1, 7) IN (%1) AND month(消费日期) IS NOT NULL "
                                       "GROUP BY 消费者, substr(消费日期, 1, 7)")
                            .arg(placeholders(qsizetype(values.size())));
    // Added, not assigned: "2027-01" and "2027-1-" arrive as two groups of the same month.
    for (const auto &row : backend.run(sql, values))
        result[row[0].toString()][monthOfKey(row[1].toString())] += unitsOf(row[2]);
    return result;
}

MonthSums::Totals MonthSums::ofMonth(LedgerBackend &backend, int year, int month)
{
    Totals totals;
    const int m = monthNumber(year, month);
    const std::vector<QVariant> keys = keyValues(m, m);
    std::vector<QVariant> values = keys;
    // The one arg() fills %1 in both halves of the UNION, so the keys are bound twice: January has
    // three keys and needs six values.
    values.insert(values.end(), keys.begin(), keys.end());
    const QString in = placeholders(qsizetype(keys.size()));
    const QString sql = QStringLiteral("SELECT 0, sum(本次进帐) FROM gain WHERE substr(进帐时间, 1, 7) IN (%1) AND "
                                       "month(进帐时间) IS NOT NULL UNION ALL "
                                       "SELECT 1, sum(消费金额) FROM expen WHERE substr(消费日期, 1, 7) IN (%1) AND "
                                       "month(消费日期) IS NOT NULL")
                            .arg(in);
    // The leading 0 or 1 tells income from expense, so the order of the two rows does not matter.
    for (const auto &row : backend.run(sql, values))
        (row[0].toLongLong() == 0 ? totals.income : totals.expense) += unitsOf(row[1]);
    return totals;
}
